#include "profile/file_io.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "profile/ascii.h"
#include "profile/file_io_platform.h"

namespace profile::file_io {

namespace {

namespace fs = std::filesystem;
using platform::Handle;

thread_local WriteFailure lastFailure = WriteFailure::None;

// Passes `ok` on; a failure that the system put down to a full disk or quota, or to another
// program's hold on the file, is remembered.
bool NoteSpace(bool ok) {
    if (!ok) {
        if (platform::FailedForSpace()) lastFailure = WriteFailure::LackedSpace;
        else if (platform::FailedForHold()) lastFailure = WriteFailure::InUse;
    }
    return ok;
}

// A failed read of the file a save works on: another program's hold is remembered.
void NoteRead(platform::ReadOutcome outcome) {
    lastFailure = outcome == platform::ReadOutcome::Failed && platform::FailedForHold() ? WriteFailure::InUse
                                                                                        : WriteFailure::None;
}

std::atomic<long long> lockWaitMilliseconds{5000};
std::atomic<LockWaitStarts> lockWaitStarts{nullptr};
std::atomic<bool> unnamedAllowed{true};
std::atomic<std::size_t> readBlock{std::size_t{1} << 20};
// Cleared for the rest of the process when an unnamed file could not be named.
std::atomic<bool> unnamedNameable{true};

// Kirlo's own files in a folder: ".kirlo-<number>.lock", the lock file of lock `number`, and
// ".kirlo-<number>-<random>.tmp", a temporary file written under that lock; each number is
// 16 lower-case hexadecimal digits.
constexpr std::string_view kOwnPrefix = ".kirlo-";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kDigits = 16;

void AppendHex(std::string& text, std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) text += digits[(value >> shift) & 15];
}

std::string LockName(std::uint64_t number) {
    std::string name(kOwnPrefix);
    AppendHex(name, number);
    name += kLockSuffix;
    return name;
}

std::string TemporaryName(std::uint64_t number, std::uint64_t random) {
    std::string name(kOwnPrefix);
    AppendHex(name, number);
    name += '-';
    AppendHex(name, random);
    name += kTemporarySuffix;
    return name;
}

bool ReadHex(std::string_view text, std::uint64_t& value) {
    if (text.size() != kDigits) return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

enum class OwnFile { None, Lock, Temporary };

// Which of Kirlo's own files `name` is, and its lock number. Temporary files of an older
// naming (".kirlo-<random>.tmp", written without a lock) are not recognised: nothing tells
// whether their writer is still at work.
OwnFile Recognise(std::string_view name, std::uint64_t& number) {
    if (!name.starts_with(kOwnPrefix)) return OwnFile::None;
    name.remove_prefix(kOwnPrefix.size());
    if (name.size() < kDigits || !ReadHex(name.substr(0, kDigits), number)) return OwnFile::None;
    name.remove_prefix(kDigits);
    if (name == kLockSuffix) return OwnFile::Lock;
    std::uint64_t random = 0;
    if (name.size() == 1 + kDigits + kTemporarySuffix.size() && name[0] == '-' &&
        ReadHex(name.substr(1, kDigits), random) && name.ends_with(kTemporarySuffix)) {
        return OwnFile::Temporary;
    }
    return OwnFile::None;
}

// The lock number of a file name: a hash of its bytes with ASCII letters folded to lower
// case, so that names which a case-blind file system takes for one file share one lock. Two
// names that happen to share a number only wait for each other.
std::uint64_t LockNumber(std::string_view fileName) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : fileName) {
        h ^= static_cast<unsigned char>(FoldAscii(c));
        h *= 0x100000001b3ull;
    }
    return h;
}

// A lock this thread holds: whether a real lock stands behind it, and how many saves under it
// have a temporary file at the moment. Taking it again adds no entry; the first FileLock
// that took it lets it go.
struct HeldLock {
    platform::FolderId folder;
    std::uint64_t number = 0;
    bool guarded = false;
    int writing = 0;
};

thread_local std::vector<HeldLock> heldLocks;

HeldLock* FindHeld(const platform::FolderId& folder, std::uint64_t number) {
    for (HeldLock& lock : heldLocks) {
        if (lock.number == number && lock.folder == folder) return &lock;
    }
    return nullptr;
}

}  // namespace

struct FileLock::Hold {
    platform::FolderId folder;
    std::uint64_t number = 0;
    fs::path lockFile;
    Handle handle;
};

// What the save needs of a lock beyond holding it: which lock it is, and the locks of other
// numbers that the sweep of stale files takes without waiting.
struct FileLockAccess {
    static bool Identify(const FileLock& lock, platform::FolderId& folder, std::uint64_t& number) {
        if (!lock.hold_) return false;
        folder = lock.hold_->folder;
        number = lock.hold_->number;
        return true;
    }
    // The lock, when it can be had at once and a real lock stands behind it.
    static std::unique_ptr<FileLock> TakeAtOnce(const fs::path& folder, std::uint64_t number) {
        std::unique_ptr<FileLock> lock(new FileLock(folder, number, std::chrono::milliseconds(0)));
        if (lock->state_ != FileLock::State::Held) lock.reset();
        return lock;
    }
};

FileLock::FileLock(const fs::path& file) {
    lastFailure = WriteFailure::None;
    const fs::path target = platform::FinalTarget(file);
    if (target.empty() || !target.has_filename()) return;
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    Take(folder, LockNumber(target.filename().string()), LockWait());
    // The save that wanted it fails because another process is at work on the file.
    if (state_ == State::Busy) lastFailure = WriteFailure::InUse;
}

FileLock::FileLock(const fs::path& folder, std::uint64_t number, std::chrono::milliseconds wait) {
    Take(folder, number, wait);
}

// Opens the lock file and takes its lock, polling until the wait is over. A lock file that
// its last holder removed while this one waited on it no longer guards anything: then the
// lock file now under that name (made afresh if need be) is the one to take.
void FileLock::Take(const fs::path& folder, std::uint64_t number, std::chrono::milliseconds wait) {
    auto hold = std::make_unique<Hold>();
    if (!platform::IdentifyFolder(folder, hold->folder)) return;
    hold->number = number;
    if (FindHeld(hold->folder, number) != nullptr) {
        state_ = State::Again;
        hold_ = std::move(hold);
        return;
    }
    hold->lockFile = folder / LockName(number);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    int removedMeanwhile = 0;
    bool waiting = false;
    for (;;) {
        if (!hold->handle.Valid()) {
            hold->handle = platform::OpenLockFile(hold->lockFile);
            if (!hold->handle.Valid()) return;
        }
        const platform::LockOutcome outcome = platform::TryLock(hold->handle);
        if (outcome == platform::LockOutcome::Failed) return;
        if (outcome == platform::LockOutcome::Unsupported) {
            state_ = State::Unguarded;
            break;
        }
        if (outcome == platform::LockOutcome::Locked) {
            if (platform::StillNamed(hold->handle, hold->lockFile)) {
                state_ = State::Held;
                break;
            }
            hold->handle.Reset();
            if (++removedMeanwhile < 100) continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            state_ = State::Busy;
            return;
        }
        if (!waiting) {
            waiting = true;
            if (const LockWaitStarts starts = lockWaitStarts.load()) starts();
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    heldLocks.push_back(HeldLock{hold->folder, number, state_ == State::Held, 0});
    hold_ = std::move(hold);
}

FileLock::~FileLock() {
    if (!hold_) return;
    if (state_ == State::Again) return;
    HeldLock* entry = FindHeld(hold_->folder, hold_->number);
    if (entry == nullptr) return;
    heldLocks.erase(heldLocks.begin() + (entry - heldLocks.data()));
    // The name goes while the lock is still held; a process waiting on this lock file then
    // finds it removed and takes the next one.
    platform::RemoveName(hold_->lockFile);
    hold_->handle.Reset();
}

bool FileLock::Held() const { return state_ == State::Held || state_ == State::Again || state_ == State::Unguarded; }

bool FileLock::Contended() const { return state_ == State::Busy; }

std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait) {
    return std::chrono::milliseconds(lockWaitMilliseconds.exchange(wait.count()));
}

std::chrono::milliseconds LockWait() { return std::chrono::milliseconds(lockWaitMilliseconds.load()); }

LockWaitStarts SetLockWaitStarts(LockWaitStarts starts) { return lockWaitStarts.exchange(starts); }

bool SetUnnamedTemporaries(bool allowed) { return unnamedAllowed.exchange(allowed); }

WriteFailure LastWriteFailure() { return lastFailure; }

bool LastWriteLackedSpace() { return lastFailure == WriteFailure::LackedSpace; }

namespace {

ReadResult ToResult(platform::ReadOutcome outcome) {
    switch (outcome) {
    case platform::ReadOutcome::Read:
        return ReadResult::Read;
    case platform::ReadOutcome::Missing:
        return ReadResult::Missing;
    case platform::ReadOutcome::Failed:
        break;
    }
    return ReadResult::Failed;
}

}  // namespace

ReadResult ReadWholeFile(const fs::path& file, std::string& bytes) {
    const platform::ReadOutcome outcome = platform::ReadAll(file, bytes);
    NoteRead(outcome);
    return ToResult(outcome);
}

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

ReadResult FileReader::Open(const fs::path& file) {
    auto handle = std::make_unique<platform::Handle>();
    const platform::ReadOutcome outcome = platform::OpenToRead(file, *handle);
    NoteRead(outcome);
    const ReadResult result = ToResult(outcome);
    if (result == ReadResult::Read) handle_ = std::move(handle);
    return result;
}

bool FileReader::Read(char* into, std::size_t room, std::size_t& got) {
    got = 0;
    if (!handle_ || room == 0) return true;
    return platform::ReadSome(*handle_, into, room, got);
}

void FileReader::Close() { handle_.reset(); }

std::size_t SetReadBlock(std::size_t bytes) { return readBlock.exchange(std::max<std::size_t>(bytes, 1)); }

std::size_t ReadBlock() { return readBlock.load(); }

void Output::PutLarge(std::string_view bytes) {
    if (!Flush()) return;
    if (bytes.size() >= kBlock) {
        failed_ = !platform::WriteAll(fd_, bytes);
        return;
    }
    bytes.copy(buffer_, bytes.size());
    used_ = bytes.size();
}

bool Output::Flush() {
    if (!failed_ && used_ > 0) failed_ = !platform::WriteAll(fd_, {buffer_, used_});
    used_ = 0;
    return !failed_;
}

namespace {

// Removes from `folder` Kirlo's temporary files and lock files whose writers are gone: the
// lock of each is taken without waiting, and a lock that can be had proves that nobody is
// writing under it (a writer holds its lock for as long as its temporary file exists). The
// locks this thread holds are its own; their temporary files are stale unless one of its
// saves is writing one.
void RemoveStaleFiles(const fs::path& folder, const platform::FolderId& id) {
    std::vector<std::pair<std::uint64_t, std::string>> found;
    for (std::string& name : platform::FolderNames(folder)) {
        std::uint64_t number = 0;
        if (Recognise(name, number) != OwnFile::None) found.emplace_back(number, std::move(name));
    }
    std::sort(found.begin(), found.end());
    for (std::size_t i = 0; i < found.size();) {
        const std::uint64_t number = found[i].first;
        std::size_t end = i;
        while (end < found.size() && found[end].first == number) ++end;
        bool stale = false;
        std::unique_ptr<FileLock> taken;
        if (const HeldLock* mine = FindHeld(id, number)) {
            stale = mine->guarded && mine->writing == 0;
        } else {
            taken = FileLockAccess::TakeAtOnce(folder, number);
            stale = taken != nullptr;
        }
        if (stale) {
            for (std::size_t k = i; k < end; ++k) {
                std::uint64_t ignored = 0;
                if (Recognise(found[k].second, ignored) == OwnFile::Temporary) {
                    platform::RemoveName(folder / found[k].second);
                }
            }
        }
        // `taken` lets go here, removing the stale lock file with its lock.
        i = end;
    }
}

// Counts a save's temporary file in the bookkeeping of its lock while it exists.
class Writing {
public:
    Writing(const platform::FolderId& folder, std::uint64_t number) : folder_(folder), number_(number) {
        if (HeldLock* entry = FindHeld(folder_, number_)) ++entry->writing;
    }
    ~Writing() {
        if (HeldLock* entry = FindHeld(folder_, number_)) --entry->writing;
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    platform::FolderId folder_;
    std::uint64_t number_;
};

// A save's temporary file: unnamed while it is written where the system allows, named once
// it is complete.
struct Temporary {
    Handle handle;
    fs::path name;  // empty while it has none
};

bool CreateNamedTemporary(const fs::path& folder, std::uint64_t number, unsigned mode, Temporary& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / TemporaryName(number, platform::RandomNumber());
        switch (platform::CreateNamed(candidate, mode, temporary.handle)) {
        case platform::NameOutcome::Done:
            temporary.name = std::move(candidate);
            return true;
        case platform::NameOutcome::Exists:
            continue;
        case platform::NameOutcome::Failed:
            return false;
        }
    }
    return false;
}

bool CreateTemporary(const fs::path& folder, std::uint64_t number, unsigned mode, Temporary& temporary) {
    if (unnamedAllowed && unnamedNameable) {
        temporary.handle = platform::CreateUnnamed(folder, mode);
        if (temporary.handle.Valid()) return true;
    }
    return CreateNamedTemporary(folder, number, mode, temporary);
}

// Gives a complete unnamed temporary file its name. Where the system refuses to name it, its
// bytes go into a named one instead (and later saves name theirs from the start).
bool NameTemporary(const fs::path& folder, std::uint64_t number, unsigned mode, const platform::FileFacts& facts,
                   Temporary& temporary) {
    if (!temporary.name.empty()) return true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / TemporaryName(number, platform::RandomNumber());
        const platform::NameOutcome outcome = platform::GiveName(temporary.handle, candidate);
        if (outcome == platform::NameOutcome::Done) {
            temporary.name = std::move(candidate);
            return true;
        }
        if (outcome == platform::NameOutcome::Failed) break;
    }
    unnamedNameable = false;
    Temporary copy;
    if (!CreateNamedTemporary(folder, number, mode, copy)) return false;
    const bool ok = (!facts.exists || platform::SetOwnerAndMode(copy.handle, facts)) &&
                    platform::CopyAll(temporary.handle, copy.handle) && platform::Sync(copy.handle);
    if (!ok) {
        platform::RemoveName(copy.name);
        return false;
    }
    temporary = std::move(copy);
    return true;
}

}  // namespace

bool ReplaceFile(const fs::path& file, std::string_view bytes) {
    return ReplaceFile(file, [bytes](Output& out) { out.Put(bytes); });
}

bool ReplaceFile(const fs::path& file, const std::function<void(Output&)>& produce) {
    lastFailure = WriteFailure::None;
    const fs::path target = platform::FinalTarget(file);
    if (target.empty() || !target.has_filename()) return false;
    FileLock lock(target);
    if (!lock.Held()) return false;
    platform::FolderId folderId;
    std::uint64_t number = 0;
    if (!FileLockAccess::Identify(lock, folderId, number)) return false;

    platform::FileFacts facts;
    if (!platform::Inspect(target, facts)) return false;
    // A read-only file is not replaced, even though its folder would allow the rename.
    if (facts.exists && (!facts.regular || !facts.writable)) return false;

    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    RemoveStaleFiles(folder, folderId);

    // A new file gets the usual mode less the umask, which the system applies.
    const unsigned mode = facts.exists ? 0600 : 0666;
    Temporary temporary;
    if (!NoteSpace(CreateTemporary(folder, number, mode, temporary))) return false;
    Writing writing(folderId, number);

    bool ok = !facts.exists || platform::SetOwnerAndMode(temporary.handle, facts);
    if (ok) {
        try {
            // The block buffer is too large for the stack of every caller.
            auto out = std::make_unique<Output>(temporary.handle.Get());
            produce(*out);
            ok = NoteSpace(out->Flush());
        } catch (...) {
            // Out of memory while the bytes were made: the file stays as it was, and so
            // does its folder.
            if (!temporary.name.empty()) platform::RemoveName(temporary.name);
            throw;
        }
    }
    ok = ok && NoteSpace(platform::Sync(temporary.handle));
    ok = ok && NoteSpace(NameTemporary(folder, number, mode, facts, temporary));
    ok = NoteSpace(temporary.handle.Close()) && ok;
    ok = ok && NoteSpace(platform::Replace(temporary.name, target));
    if (!ok) {
        if (!temporary.name.empty()) platform::RemoveName(temporary.name);
        return false;
    }
    // Make the rename itself durable; the file is already complete either way.
    platform::SyncFolder(folder);
    return true;
}

}  // namespace profile::file_io
