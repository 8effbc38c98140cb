// Whole-file reading, atomic replacement and the lock that several processes writing one
// file share, for profile files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace profile::file_io {

enum class ReadResult { Read, Missing, Failed };

// Reads every byte of `file` into `bytes`. A file that does not exist (or a path through
// something that is not a folder) is Missing; a file that exists but is not a regular file or
// cannot be read is Failed. Reading never creates anything.
ReadResult ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

namespace platform {
class Handle;
}

// Reads a file piece by piece, through a buffer of the caller's, as ReadWholeFile would read
// it whole: the same outcomes of Open, the bytes up to the end the file has while it is read.
class FileReader {
public:
    FileReader();
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    ReadResult Open(const std::filesystem::path& file);
    // Reads up to `room` bytes into `into`; `got` is 0 at the end of the file (or when none
    // was opened). False when the read failed.
    bool Read(char* into, std::size_t room, std::size_t& got);
    void Close();

private:
    std::unique_ptr<platform::Handle> handle_;
};

// The size of the pieces in which a save over a file reads it: 1 MiB unless set. Tests set a
// few bytes, so that pieces end at every place of a line. Returns the setting before.
std::size_t SetReadBlock(std::size_t bytes);
std::size_t ReadBlock();

// Replaces `file` with `bytes` so that the file holds either its old or its new bytes, never a
// mix: the bytes go to a temporary file in the same folder, which is synced and then renamed
// over the file. A symbolic link is followed and its target replaced. The new file keeps the
// old one's permission bits (and, where allowed, its owner). Fails, leaving everything as it
// was and no temporary file behind, when the file exists but may not be written or is not a
// regular file, when its folder is missing or cannot take the temporary file, or when another
// process holds the file's lock (below) for longer than LockWait().
//
// The save holds the file's lock (a FileLock of its own, or the caller's) while it writes.
// Its temporary file has no name until it is complete, where the file system allows that
// (Linux's unnamed temporary files), so a process killed half way leaves nothing behind;
// elsewhere it is named ".kirlo-<file's lock number>-<random>.tmp" from the start. Before it
// writes, a save removes from the folder such temporary files and lock files left by
// processes that died: those whose lock it can take at once. A file whose writer still holds
// the lock is never touched.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

// Why the latest save on this thread failed, as far as the system tells: LackedSpace when
// the disk (or the user's quota) was full; InUse when another program kept the file from
// being read or replaced (a file open without sharing on Windows) or another process held
// the file's lock for the whole wait (FileLock); Other for every other failure. Set by
// ReplaceFile, by a FileLock that waited in vain, and by a read that failed; None after a
// success and after a read since, so a failed load is never taken for a full disk.
enum class WriteFailure { None, LackedSpace, InUse, Other };
WriteFailure LastWriteFailure();
// LastWriteFailure() == WriteFailure::LackedSpace.
bool LastWriteLackedSpace();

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

// An exclusive lock on one file, shared by every Kirlo process: a read-modify-replace holds it
// from before it reads the file until after the new file has replaced it, so that a second
// writer waits and then works on the first one's result. Readers take no lock: they always
// see a whole file. The lock is advisory (programs that do not take it are not held back)
// and lives in a lock file beside the file, ".kirlo-<number>.lock", the number coming from
// the file's name (its ASCII letters without regard to case), so that the lock outlives the
// replacement of the file; its holder removes the lock file when it lets go, and the system
// releases the lock of a process that dies. Symbolic links are followed, as a save does.
//
// The constructor waits up to LockWait() for another holder to let go. A thread that holds
// the lock of a file already gets it again at once (a save under the caller's lock), so the
// lock must stay with the thread that took it. On a file system without locks the lock is
// counted as held, and the writes go on unguarded, as they would without this lock.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether the caller may go on to write: false when another process held the lock for
    // the whole wait, or the lock file could not be made (a missing or read-only folder).
    bool Held() const;
    explicit operator bool() const { return Held(); }
    // Whether the lock was refused only because another process held it all the time.
    bool Contended() const;

private:
    struct Hold;
    friend struct FileLockAccess;
    enum class State { Held, Again, Unguarded, Busy, Failed };
    // The lock numbered `number` in `folder` (the sweep of stale files takes these).
    FileLock(const std::filesystem::path& folder, std::uint64_t number, std::chrono::milliseconds wait);
    void Take(const std::filesystem::path& folder, std::uint64_t number, std::chrono::milliseconds wait);
    State state_ = State::Failed;
    std::unique_ptr<Hold> hold_;
};

// How long a writer waits for another process's lock before it gives up and reports its save
// as failed: 5 seconds unless set. Returns the wait set before.
std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait);
std::chrono::milliseconds LockWait();

// Runs, on the writer's thread, when a FileLock finds the lock held by another process and
// starts to wait for it (once per FileLock): tests use it to act at that moment. None unless
// set. Returns the one set before.
using LockWaitStarts = void (*)();
LockWaitStarts SetLockWaitStarts(LockWaitStarts starts);

// Whether saves may use temporary files that have no name until they are complete, where the
// file system has them (the default). With false every save names its temporary file from
// the start, as on file systems without them; tests use it to run that way. Returns the
// setting before.
bool SetUnnamedTemporaries(bool allowed);

}  // namespace profile::file_io
