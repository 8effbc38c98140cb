// Decoding a bitmap file into a Picture with the Windows Imaging Component, behind the same
// header checks as the Qt reader (canvas/bmp_header.h). The file is read once into memory,
// so the checks and the decoder see the same bytes; the decoder is asked for the frame's own
// pixel format, and the colours are taken from it here, exactly: palette indices are checked
// against the palette the file defines, and narrow channels are widened to the full range.
#include "canvas/picture_reader.h"

#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <system_error>
#include <vector>

#include "canvas/bmp_header.h"

namespace kirlo {

namespace {

// Releases a COM interface when it goes.
template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM for this thread for as long as it lives, when the caller has not started it already.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

class File {
public:
    explicit File(HANDLE h) : h_(h) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Reads up to `size` bytes from the start of the file; false when reading fails.
bool ReadAll(HANDLE file, std::vector<unsigned char>& bytes, std::int64_t size) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

// One channel of a pixel value given by a contiguous mask, widened to 0 ... 255.
struct Channel {
    int shift = 0;
    int width = 0;
    explicit Channel(std::uint32_t mask) : shift(mask ? std::countr_zero(mask) : 0), width(std::popcount(mask)) {}
    int Of(std::uint32_t v) const {
        if (width == 0) return 0;
        const std::uint32_t field = (v >> shift) & ((width >= 32) ? 0xFFFFFFFFu : ((1u << width) - 1));
        if (width > 8) return static_cast<int>(field >> (width - 8));
        return WidenChannel(field, width);
    }
};

// Copies the decoded frame into `out`, by its pixel format.
PictureError ToPicture(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const BmpHeader& h,
                       Picture& out) {
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetPixelFormat(&format))) return PictureError::Damaged;
    int bits = 0;
    bool indexed = false;
    if (format == GUID_WICPixelFormat1bppIndexed) bits = 1, indexed = true;
    else if (format == GUID_WICPixelFormat4bppIndexed) bits = 4, indexed = true;
    else if (format == GUID_WICPixelFormat8bppIndexed) bits = 8, indexed = true;
    else if (format == GUID_WICPixelFormat16bppBGR555 || format == GUID_WICPixelFormat16bppBGR565) bits = 16;
    else if (format == GUID_WICPixelFormat24bppBGR) bits = 24;
    else if (format == GUID_WICPixelFormat32bppBGR || format == GUID_WICPixelFormat32bppBGRA) bits = 32;
    else return PictureError::Unsupported;

    std::vector<Colour> palette;
    if (indexed) {
        Com<IWICPalette> wicPalette;
        if (FAILED(factory->CreatePalette(&wicPalette)) || FAILED(frame->CopyPalette(wicPalette.get())))
            return PictureError::Damaged;
        WICColor colours[256] = {};
        UINT count = 0;
        if (FAILED(wicPalette->GetColors(256, colours, &count))) return PictureError::Damaged;
        // Only the entries the file itself defines have a colour.
        count = std::min<UINT>(count, static_cast<UINT>(h.colours));
        for (UINT i = 0; i < count; ++i)
            palette.push_back(MakeColour((colours[i] >> 16) & 0xFF, (colours[i] >> 8) & 0xFF, colours[i] & 0xFF));
    }

    const UINT stride = static_cast<UINT>((static_cast<std::uint64_t>(h.width) * bits + 31) / 32 * 4);
    std::vector<BYTE> rows(static_cast<std::size_t>(stride) * h.height);
    if (FAILED(frame->CopyPixels(nullptr, stride, static_cast<UINT>(rows.size()), rows.data())))
        return PictureError::Damaged;

    // The file's own masks where it has them; the decoder's formats otherwise.
    std::array<std::uint32_t, 3> masks = h.masks;
    if (bits == 16 && format == GUID_WICPixelFormat16bppBGR565 && h.compression != kCompressionBitfields)
        masks = {0xF800, 0x07E0, 0x001F};
    if (bits == 32 && (h.bits != 32 || format == GUID_WICPixelFormat32bppBGRA)) masks = {0xFF0000, 0xFF00, 0xFF};
    if (bits == 24) masks = {0xFF0000, 0xFF00, 0xFF};
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(static_cast<std::size_t>(h.width) * h.height);
    Colour* dst = out.pixels.data();
    for (int y = 0; y < h.height; ++y) {
        const BYTE* line = rows.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < h.width; ++x) {
            if (indexed) {
                int index = 0;
                if (bits == 1) index = (line[x >> 3] >> (7 - (x & 7))) & 1;
                else if (bits == 4) index = (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
                else index = line[x];
                if (index >= static_cast<int>(palette.size())) {
                    out = Picture{};
                    return PictureError::Damaged;
                }
                *dst++ = palette[index];
                continue;
            }
            std::uint32_t v = 0;
            if (bits == 16) {
                v = line[2 * x] | (line[2 * x + 1] << 8);
            } else if (bits == 24) {
                const BYTE* p = line + 3 * x;
                v = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
            } else {
                const BYTE* p = line + 4 * x;
                v = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
                    (static_cast<std::uint32_t>(p[3]) << 24);
            }
            *dst++ = MakeColour(red.Of(v), green.Of(v), blue.Of(v));
        }
    }
    return PictureError::None;
}

}  // namespace

PictureError ReadPicture(const std::filesystem::path& file, Picture& out) {
    out = Picture{};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return PictureError::Missing;

    File f(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (f.get() == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? PictureError::Missing
                                                                         : PictureError::Unreadable;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f.get(), &size)) return PictureError::Unreadable;
    const std::int64_t fileSize = size.QuadPart;

    std::vector<unsigned char> bytes;
    if (!ReadAll(f.get(), bytes, std::min<std::int64_t>(fileSize, kBmpHeadBytes))) return PictureError::Unreadable;
    BmpHeader h;
    if (const PictureError e = CheckBmpHeader(bytes.data(), bytes.size(), fileSize, h); e != PictureError::None)
        return e;

    // All a decoder can use: the pixel rows, or a run-length stream of at most four bytes a
    // pixel; a longer file's tail is not read.
    const std::int64_t wanted = std::min<std::int64_t>(
        fileSize, std::int64_t{kBmpHeadBytes} + 1024 * 4 + 4 * (std::int64_t{h.width} + 2) * h.height + (1 << 20));
    SetFilePointer(f.get(), 0, nullptr, FILE_BEGIN);
    if (!ReadAll(f.get(), bytes, wanted)) return PictureError::Unreadable;
    if (static_cast<std::int64_t>(bytes.size()) != wanted) return PictureError::Damaged;  // shrank meanwhile

    ComScope com;
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return PictureError::Unsupported;
    Com<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()))))
        return PictureError::Damaged;
    // The bitmap decoder itself: a "BM" file it refuses is not tried as another kind.
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(CoCreateInstance(CLSID_WICBmpDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&decoder))))
        return PictureError::Unsupported;
    if (FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))) return PictureError::Unsupported;
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, &frame))) return PictureError::Damaged;
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height))) return PictureError::Damaged;
    if (static_cast<int>(width) != h.width || static_cast<int>(height) != h.height) return PictureError::Damaged;
    const PictureError e = ToPicture(factory.get(), frame.get(), h, out);
    if (e != PictureError::None) out = Picture{};
    return e;
}

}  // namespace kirlo
