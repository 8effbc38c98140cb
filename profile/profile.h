// INI-style profile files, read and written the way the launcher's platform reads them:
// one key of one section at a time, every byte that a write does not address kept as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace profile {

// Writes one key of one section; creates the file and the section when missing.
// Returns false, leaving the file as it was, when the file cannot be written or another
// process holds its lock for too long. The load and the save happen under the file's lock
// (file_io::FileLock), so concurrent writers of other keys never undo each other's writes.
bool WriteKey(std::string_view section, std::string_view key, std::string_view value,
              const std::filesystem::path& file);

// Delivers into `out` the key's value, or the default when the file, the section or the key
// is missing, cut to capacity - 1 bytes; returns the number of bytes delivered.
int ReadKey(std::string_view section, std::string_view key, std::string_view defaultValue, int capacity,
            const std::filesystem::path& file, std::string& out);

// Many writes to one file: load once, apply the writes in order, save once. The saved bytes
// equal those of the same writes made one by one with WriteKey. A caller that may share the
// file with another process holds a file_io::FileLock for it from before Load until after
// Save; Save alone takes the lock only for the replacement.
class Document {
public:
    // Loads the file's bytes; a missing file is an empty document. Returns false when the
    // file exists but cannot be read.
    bool Load(const std::filesystem::path& file);
    // Applies one write in memory. Returns false (and changes nothing) for a write that
    // WriteKey would refuse.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Replaces the file atomically with the document's bytes. Returns false, leaving the file
    // as it was, when it cannot be written.
    bool Save(const std::filesystem::path& file) const;

    const std::string& Bytes() const;

private:
    // The document's lines as places in the loaded bytes or in the text added since, with a
    // table of the first section of each name and, for a section of more than a few lines,
    // a table of the first entry of each name within it (built when the section is first
    // written), so that every write costs only its own line. Copies share it until one of
    // them writes.
    struct Index;
    std::shared_ptr<Index> index_;
    // The bytes, rebuilt from the lines when asked for after writes.
    mutable std::string bytes_;
    mutable bool stale_ = false;
};

}  // namespace profile
