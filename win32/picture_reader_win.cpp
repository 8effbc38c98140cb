// Opening and reading a picture file on Windows, for the program's decoder
// (canvas/picture_reader.cpp); the same decoder as on every other platform.
#include "canvas/picture_reader.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace kirlo {

namespace {

// The open file, closed when it goes.
class FileSource final : public PictureSource {
public:
    explicit FileSource(HANDLE h) : h_(h) {}
    // A copy would close the same handle a second time.
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override { CloseHandle(h_); }

    // Returns the number of bytes read, which may be fewer than `want`, 0 at the end of the file,
    // or -1 on failure.
    std::int64_t ReadAt(std::int64_t offset, unsigned char* to, std::size_t want) override {
        OVERLAPPED at{};
        // The offset travels in two 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        DWORD got = 0;
        // At most 16 MiB per call; the limit is applied before the cast, which would turn a `want`
        // of 0x100000000 into 0.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(want, 1u << 24));
        // With an OVERLAPPED offset, a synchronous read starting at or past the end fails with
        // ERROR_HANDLE_EOF, which is no error here.
        if (!ReadFile(h_, to, ask, &got, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
        return got;
    }

private:
    HANDLE h_;
};

// Opens the file for DecodePicture: the handle and its size, or the reason it cannot be read.
PictureError Open(const std::filesystem::path& file, HANDLE& h, std::int64_t& size) {
    std::error_code ec;
    // With `ec` the check does not throw: a folder, or a path that cannot be queried, counts as
    // Missing.
    if (!std::filesystem::is_regular_file(file, ec)) return PictureError::Missing;
    h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file can still vanish between the check above and the opening.
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? PictureError::Missing
                                                                        : PictureError::Unreadable;
    }
    LARGE_INTEGER got{};
    if (!GetFileSizeEx(h, &got)) {
        // No FileSource owns the handle yet, so it is closed here; on success the caller must
        // close it.
        CloseHandle(h);
        return PictureError::Unreadable;
    }
    size = got.QuadPart;
    return PictureError::None;
}

}  // namespace

PictureError ReadPicture(const std::filesystem::path& file, Picture& out) {
    out = Picture{};
    HANDLE h = INVALID_HANDLE_VALUE;
    std::int64_t size = 0;
    if (const PictureError e = Open(file, h, size); e != PictureError::None) return e;
    // Made only after Open succeeds, so its destructor always has a valid handle to close.
    FileSource source(h);
    return DecodePicture(source, size, out);
}

PictureError ReadPictureOnto(const std::filesystem::path& file, Canvas& canvas, int& width, int& height) {
    // If opening fails, both stay 0 and the canvas is untouched.
    width = height = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    std::int64_t size = 0;
    if (const PictureError e = Open(file, h, size); e != PictureError::None) return e;
    FileSource source(h);
    return DecodePicture(source, size, canvas, width, height);
}

}  // namespace kirlo
