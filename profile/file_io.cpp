#include "profile/file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile::file_io {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and tells whether the close succeeded (a deferred write error shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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

// The file that a write to `file` must replace: `file` itself, or the final target of the
// symbolic links it names (which need not exist yet). Empty when the links loop.
fs::path FollowLinks(fs::path file) {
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

// A name in `folder` for a temporary file that does not exist yet, opened exclusively.
int CreateTemporary(const fs::path& folder, mode_t mode, fs::path& created) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".kirlo-%016llx.tmp",
                      static_cast<unsigned long long>(generator()));
        fs::path candidate = folder / name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            created = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

ReadResult ReadWholeFile(const fs::path& file, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    }
    // A folder, a pipe or a device is not a profile file; reading a pipe could wait for ever.
    if (!S_ISREG(st.st_mode)) return ReadResult::Failed;
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Failed;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return ReadResult::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadResult::Read;
}

void Output::PutLarge(std::string_view bytes) {
    if (!Flush()) return;
    if (bytes.size() >= kBlock) {
        failed_ = !WriteAll(fd_, bytes);
        return;
    }
    bytes.copy(buffer_, bytes.size());
    used_ = bytes.size();
}

bool Output::Flush() {
    if (!failed_ && used_ > 0) failed_ = !WriteAll(fd_, {buffer_, used_});
    used_ = 0;
    return !failed_;
}

bool ReplaceFile(const fs::path& file, std::string_view bytes) {
    return ReplaceFile(file, [bytes](Output& out) { out.Put(bytes); });
}

bool ReplaceFile(const fs::path& file, const std::function<void(Output&)>& produce) {
    const fs::path target = FollowLinks(file);
    if (target.empty() || !target.has_filename()) return false;

    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return false;
        // A read-only file is not replaced, even though its folder would allow the rename.
        if (::access(target.c_str(), W_OK) != 0) return false;
    }

    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    fs::path temporary;
    // A new file gets the usual mode less the umask, which open() applies.
    Descriptor fd(CreateTemporary(folder, exists ? S_IRUSR | S_IWUSR : 0666, temporary));
    if (fd.get() < 0) return false;

    bool ok = true;
    if (exists) {
        // The owner can only be kept by a privileged process; the mode always can.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            (void)::fchown(fd.get(), st.st_uid, st.st_gid);
        }
        ok = ::fchmod(fd.get(), st.st_mode & 07777) == 0;
    }
    if (ok) {
        try {
            // The block buffer is too large for the stack of every caller.
            auto out = std::make_unique<Output>(fd.get());
            produce(*out);
            ok = out->Flush();
        } catch (...) {
            // Out of memory while the bytes were made: the file stays as it was, and so
            // does its folder.
            ::unlink(temporary.c_str());
            throw;
        }
    }
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; the file is already complete either way.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
    return true;
}

}  // namespace profile::file_io
