// Opening and reading a picture file on POSIX systems, for the program's decoder.
#include "canvas/picture_reader.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlo {

namespace {

// The open file, closed when it goes.
class FileSource final : public PictureSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override { ::close(fd_); }

    std::int64_t ReadAt(std::int64_t offset, unsigned char* to, std::size_t want) override {
        for (;;) {
            const ssize_t got = ::pread(fd_, to, want, static_cast<off_t>(offset));
            if (got >= 0) return got;
            if (errno != EINTR) return -1;
        }
    }

private:
    int fd_;
};

// Opens the file for DecodePicture: its size in `size`, or the reason it cannot be read.
PictureError Open(const std::filesystem::path& file, int& fd, std::int64_t& size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return PictureError::Missing;
    // Opened by the name's own bytes, whatever the local encoding of file names.
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? PictureError::Missing : PictureError::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const PictureError e = S_ISREG(st.st_mode) ? PictureError::Unreadable : PictureError::Missing;
        ::close(fd);
        return e;
    }
    size = static_cast<std::int64_t>(st.st_size);
    return PictureError::None;
}

}  // namespace

PictureError ReadPicture(const std::filesystem::path& file, Picture& out) {
    out = Picture{};
    int fd = -1;
    std::int64_t size = 0;
    if (const PictureError e = Open(file, fd, size); e != PictureError::None) return e;
    FileSource source(fd);
    return DecodePicture(source, size, out);
}

PictureError ReadPictureOnto(const std::filesystem::path& file, Canvas& canvas, int& width, int& height) {
    width = height = 0;
    int fd = -1;
    std::int64_t size = 0;
    if (const PictureError e = Open(file, fd, size); e != PictureError::None) return e;
    FileSource source(fd);
    return DecodePicture(source, size, canvas, width, height);
}

}  // namespace kirlo
