// The operating system's side of the file layer: descriptors, advisory locks, unnamed and
// named temporary files, renames and folder listings. Everything that differs between
// systems lives behind these functions (file_io_posix.cpp); the rules that combine them are in
// file_io.cpp. Functions that fail leave the system's error code as the failing call set it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace profile::file_io::platform {

namespace fs = std::filesystem;

// An open file, closed when the object goes. Closing also drops a lock taken through it.
class Handle {
public:
    Handle() = default;
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    void Reset();
    // Closes now and tells whether the close succeeded (a deferred write error shows here).
    bool Close();

private:
    int fd_ = -1;
};

// The file that a write to `file` must replace: `file` itself, or the final target of the
// symbolic links it names (which need not exist yet). Empty when the links loop.
fs::path FinalTarget(fs::path file);

// What a save needs to know about the file it replaces.
struct FileFacts {
    bool exists = false;
    bool regular = false;
    bool writable = false;   // this process may write it
    unsigned mode = 0;       // permission bits
    bool ownedByUs = false;  // owner and group are this process's own
    unsigned owner = 0;
    unsigned group = 0;
};
// False when the file's state cannot be told (a missing file is not a failure).
bool Inspect(const fs::path& file, FileFacts& facts);

// A folder's identity, the same whatever path leads to it. False when it is no folder.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const FolderId&) const = default;
};
bool IdentifyFolder(const fs::path& folder, FolderId& id);

// Reading: Missing for a file that does not exist (or a path through a non-folder), Failed
// for anything that is not a readable regular file.
enum class ReadOutcome { Read, Missing, Failed };
ReadOutcome ReadAll(const fs::path& file, std::string& bytes);
// Opens `file` for reading piece by piece, with the outcomes of ReadAll.
ReadOutcome OpenToRead(const fs::path& file, Handle& handle);
// Reads up to `room` bytes into `into`; `got` 0 at the end of the file. False on an error.
bool ReadSome(const Handle& handle, char* into, std::size_t room, std::size_t& got);

// Writes every byte; false on the first failed write.
bool WriteAll(int fd, std::string_view bytes);

// --- Locks. A lock file is locked as a whole, exclusively; the system drops the lock when
// the handle is closed or the process ends in any way.
// Opens `lockFile`, creating it when missing (never through a symbolic link) and readable by
// everyone who may write the folder. Invalid when it can be neither opened nor created.
Handle OpenLockFile(const fs::path& lockFile);
enum class LockOutcome { Locked, Busy, Unsupported, Failed };
// Takes the lock without waiting: Busy while another open file holds it, Unsupported on a
// file system that has no locks.
LockOutcome TryLock(const Handle& handle);
// Whether `lockFile` still names the file open in `handle`: its last holder may have removed
// it while this process waited on it.
bool StillNamed(const Handle& handle, const fs::path& lockFile);

// --- Temporary files.
// A file in `folder` that has no name yet, so that nothing is left when the process dies
// before it is named. Invalid when the file system (or the system) has no such files.
Handle CreateUnnamed(const fs::path& folder, unsigned mode);
enum class NameOutcome { Done, Exists, Failed };
// Creates `file`, which must not exist yet, for writing.
NameOutcome CreateNamed(const fs::path& file, unsigned mode, Handle& handle);
// Gives the unnamed file open in `handle` the name `file`, which must not exist yet.
NameOutcome GiveName(const Handle& handle, const fs::path& file);
// Copies every byte of the file open in `from` (from its start) to `to`.
bool CopyAll(const Handle& from, const Handle& to);
// Sets the new file's owner (where the process may) and permission bits.
bool SetOwnerAndMode(const Handle& handle, const FileFacts& like);
// Pushes the file's bytes to the disk.
bool Sync(const Handle& handle);
// Makes the folder's entries durable; failures are ignored (the files are complete anyway).
void SyncFolder(const fs::path& folder);
// Puts `from` in the place of `to` in one step: a reader sees the old or the new file.
bool Replace(const fs::path& from, const fs::path& to);
// Removes a name; failures (it is gone already, say) are ignored.
void RemoveName(const fs::path& file);
// The names in `folder`, dot files included; empty when it cannot be read.
std::vector<std::string> FolderNames(const fs::path& folder);

// Whether the last failed call failed because the disk or the user's quota is full.
bool FailedForSpace();
// Whether the last failed call failed because another program has the file open in a way
// that keeps it from being read or replaced (Windows' sharing rules; never on POSIX, where
// an open file can always be read and replaced).
bool FailedForHold();

// A random number for a new file's name, different in every process and every call.
std::uint64_t RandomNumber();

}  // namespace profile::file_io::platform
