// Whole-file reading and atomic replacement for profile files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace profile::file_io {

enum class ReadResult { Read, Missing, Failed };

// Reads every byte of `file` into `bytes`. A file that does not exist (or a path through
// something that is not a folder) is Missing; a file that exists but is not a regular file or
// cannot be read is Failed. Reading never creates anything.
ReadResult ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

// Replaces `file` with `bytes` so that the file holds either its old or its new bytes, never a
// mix: the bytes go to a temporary file in the same folder, which is synced and then renamed
// over the file. A symbolic link is followed and its target replaced. The new file keeps the
// old one's permission bits (and, where allowed, its owner). Fails, leaving everything as it
// was and no temporary file behind, when the file exists but may not be written or is not a
// regular file, or when its folder is missing or cannot take the temporary file.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

// Collects the pieces of a new file's bytes and writes them out in large blocks, so that a
// file made of many small pieces needs neither one call per piece nor all of it in memory.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // Adds bytes after the ones given before. A failed write shows in Flush().
    void Put(std::string_view bytes) {
        if (bytes.size() <= kBlock - used_) {
            bytes.copy(buffer_ + used_, bytes.size());
            used_ += bytes.size();
        } else {
            PutLarge(bytes);
        }
    }
    // Writes what is still held; true when every byte so far reached the file.
    bool Flush();
    // A place for at most `size` (up to 4096) more bytes after the ones given before, to be
    // filled and handed over with Took(the end of what was filled): small pieces written in
    // place, with no call per piece.
    char* Room(std::size_t size) {
        if (kBlock - used_ < size) Flush();
        return buffer_ + used_;
    }
    void Took(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 18;
    void PutLarge(std::string_view bytes);
    int fd_;
    bool failed_ = false;
    std::size_t used_ = 0;
    char buffer_[kBlock];
};

// As above, with the new bytes given piece by piece by `produce`, in order.
bool ReplaceFile(const std::filesystem::path& file, const std::function<void(Output&)>& produce);

}  // namespace profile::file_io
