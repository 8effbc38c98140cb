// The file layer's system calls on POSIX systems (Linux first: unnamed temporary files need
// O_TMPFILE, which other systems lack; there every save names its temporary file at once).
#include "profile/file_io_platform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile::file_io::platform {

void Handle::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Handle::Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
}

fs::path FinalTarget(fs::path file) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
        std::error_code ec;
        fs::path target = fs::read_symlink(file, ec);
        if (ec) return {};
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return {};
}

bool Inspect(const fs::path& file, FileFacts& facts) {
    facts = FileFacts{};
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return errno == ENOENT;
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    facts.writable = ::access(file.c_str(), W_OK) == 0;
    facts.mode = st.st_mode & 07777;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
    facts.ownedByUs = st.st_uid == ::geteuid() && st.st_gid == ::getegid();
    return true;
}

bool IdentifyFolder(const fs::path& folder, FolderId& id) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.node = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

namespace {

// Asks for the memory of a large file's bytes, not yet touched, in large pages where the
// system has them: a read into fresh memory otherwise spends more time on its page faults
// than on copying the bytes.
void PreferLargePages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = std::uintptr_t{1} << 21;
    if (size < 2 * kLarge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLarge - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace

ReadOutcome ReadAll(const fs::path& file, std::string& bytes) {
    bytes.clear();
    Handle fd;
    if (const ReadOutcome opened = OpenToRead(file, fd); opened != ReadOutcome::Read) return opened;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return ReadOutcome::Failed;
    // The bytes are read straight into the string, in as few calls as the system allows; a
    // file that grew meanwhile is read on to its end.
    const auto size = static_cast<std::size_t>(st.st_size);
    bytes.reserve(size);
    PreferLargePages(bytes.data(), size);
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    if (done < size) return ReadOutcome::Read;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadOutcome::Read;
}

ReadOutcome OpenToRead(const fs::path& file, Handle& handle) {
    handle.Reset();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    // A folder, a pipe or a device is not a profile file; reading a pipe could wait for ever.
    if (!S_ISREG(st.st_mode)) return ReadOutcome::Failed;
    Handle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadOutcome::Failed;
    handle = std::move(fd);
    return ReadOutcome::Read;
}

bool ReadSome(const Handle& handle, char* into, std::size_t room, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(handle.Get(), into, room);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return true;
        }
        if (errno != EINTR) return false;
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Handle OpenLockFile(const fs::path& lockFile) {
    // A lock needs no write access (flock), so a lock file made by another user serves too.
    Handle handle(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
    if (!handle.Valid()) return handle;
    struct stat st {};
    if (::fstat(handle.Get(), &st) != 0) return Handle();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return Handle();
    }
    // A restrictive umask would lock other users out of a folder they may write.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0444) {
        (void)::fchmod(handle.Get(), (st.st_mode & 07777) | 0444);
    }
    return handle;
}

LockOutcome TryLock(const Handle& handle) {
    for (;;) {
        if (::flock(handle.Get(), LOCK_EX | LOCK_NB) == 0) return LockOutcome::Locked;
        switch (errno) {
        case EINTR:
            continue;
        case EWOULDBLOCK:
            return LockOutcome::Busy;
        case ENOLCK:
        case EOPNOTSUPP:
        case ENOSYS:
        case EINVAL:
            return LockOutcome::Unsupported;
        default:
            return LockOutcome::Failed;
        }
    }
}

bool StillNamed(const Handle& handle, const fs::path& lockFile) {
    struct stat open {};
    struct stat named {};
    return ::fstat(handle.Get(), &open) == 0 && open.st_nlink > 0 && ::lstat(lockFile.c_str(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

Handle CreateUnnamed(const fs::path& folder, unsigned mode) {
#ifdef O_TMPFILE
    // Read access too: when the file cannot be named later, its bytes are copied out.
    return Handle(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode)));
#else
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP;
    return Handle();
#endif
}

NameOutcome CreateNamed(const fs::path& file, unsigned mode, Handle& handle) {
    handle = Handle(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (handle.Valid()) return NameOutcome::Done;
    return errno == EEXIST ? NameOutcome::Exists : NameOutcome::Failed;
}

NameOutcome GiveName(const Handle& handle, const fs::path& file) {
    // Naming a file by its descriptor needs a privilege; through /proc it needs none.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", handle.Get());
    if (::linkat(AT_FDCWD, path, AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0) return NameOutcome::Done;
    if (errno == EEXIST) return NameOutcome::Exists;
#ifdef AT_EMPTY_PATH
    if (::linkat(handle.Get(), "", AT_FDCWD, file.c_str(), AT_EMPTY_PATH) == 0) return NameOutcome::Done;
    if (errno == EEXIST) return NameOutcome::Exists;
#endif
    return NameOutcome::Failed;
}

bool CopyAll(const Handle& from, const Handle& to) {
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(from.Get(), buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(to.Get(), {buffer, static_cast<std::size_t>(n)})) return false;
        offset += n;
    }
}

bool SetOwnerAndMode(const Handle& handle, const FileFacts& like) {
    // The owner can only be kept by a privileged process; the mode always can.
    if (!like.ownedByUs) {
        (void)::fchown(handle.Get(), static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group));
    }
    return ::fchmod(handle.Get(), static_cast<mode_t>(like.mode)) == 0;
}

bool Sync(const Handle& handle) { return ::fsync(handle.Get()) == 0; }

void SyncFolder(const fs::path& folder) {
    Handle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) (void)::fsync(dir.Get());
}

bool Replace(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

void RemoveName(const fs::path& file) {
    const int saved = errno;
    (void)::unlink(file.c_str());
    errno = saved;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

std::uint64_t RandomNumber() {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
    // Without the system's random source: the process, the time and a count, well mixed.
    static std::atomic<std::uint64_t> count{0};
    value = static_cast<std::uint64_t>(::getpid()) * 0x9e3779b97f4a7c15ull ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (++count << 48);
    value ^= value >> 31;
    value *= 0xbf58476d1ce4e5b9ull;
    value ^= value >> 29;
    return value;
}

bool FailedForSpace() { return errno == ENOSPC || errno == EDQUOT; }

bool FailedForHold() { return false; }

}  // namespace profile::file_io::platform
