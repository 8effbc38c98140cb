// Decoding a bitmap file into a Picture on Windows, behind the same header checks as the Qt
// reader (canvas/bmp_header.h). The file is read once into memory, so the checks and the
// decoder see the same bytes. Uncompressed rows are decoded by the Windows Imaging Component
// in the frame's own pixel format, and the colours taken from it here, exactly: palette
// indices checked against the palette the file defines, narrow channels widened to the full
// range. Run-length data and words with bit masks are taken by this file itself (see
// ReadPicture for why).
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

// Expands a run-length stream (RLE8, or RLE4 when `four`) into palette indices, rows
// bottom-up as the file stores them. Pixels the stream never reaches keep index 0; runs are
// cut at the row's end; a move or a row past the picture, an end-of-bitmap mark or the end
// of the data ends it. False when the stream is empty.
bool ExpandRle(const unsigned char* p, std::size_t n, const BmpHeader& h, bool four, std::vector<std::uint8_t>& idx) {
    if (n == 0) return false;
    idx.assign(static_cast<std::size_t>(h.width) * h.height, 0);
    std::int64_t x = 0, y = h.height - 1;  // y counts rows from the top
    std::size_t i = 0;
    auto put = [&](int v) {
        if (x < h.width && y >= 0) idx[static_cast<std::size_t>(y) * h.width + x] = static_cast<std::uint8_t>(v);
        ++x;
    };
    while (y >= 0 && i + 1 < n) {
        const int count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count && x < h.width; ++k) put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            --y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            if (i + 1 >= n) break;
            x += p[i];
            y -= p[i + 1];
            i += 2;
            if (x >= h.width || y < 0) break;
        } else {  // `value` indices as they stand, padded to a 16-bit boundary
            const std::size_t bytes = four ? (static_cast<std::size_t>(value) + 1) / 2 : static_cast<std::size_t>(value);
            for (int k = 0; k < value && x < h.width; ++k) {
                const std::size_t at = i + (four ? static_cast<std::size_t>(k) / 2 : static_cast<std::size_t>(k));
                if (at >= n) break;
                put(four ? ((k & 1) ? p[at] & 0xF : p[at] >> 4) : p[at]);
            }
            i += bytes + (bytes & 1);
        }
    }
    return true;
}

// A picture of run-length data: the stream expanded here, every index checked against the
// file's palette.
PictureError FromRle(const std::vector<unsigned char>& bytes, const BmpHeader& h, Picture& out) {
    std::vector<Colour> palette;
    for (int i = 0; i < h.colours; ++i) {
        const unsigned char* e = bytes.data() + h.paletteOffset + static_cast<std::int64_t>(i) * h.paletteEntry;
        palette.push_back(MakeColour(e[2], e[1], e[0]));
    }
    std::vector<std::uint8_t> idx;
    if (!ExpandRle(bytes.data() + h.dataOffset, bytes.size() - static_cast<std::size_t>(h.dataOffset), h,
                   h.compression == kCompressionRle4, idx))
        return PictureError::Damaged;
    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(idx.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
        if (idx[i] >= palette.size()) return PictureError::Damaged;
        out.pixels[i] = palette[idx[i]];
    }
    return PictureError::None;
}

// A picture of 16- or 32-bit words with the file's own bit masks, read as they stand (every
// row is there: the checks saw to it).
PictureError FromMaskedRows(const std::vector<unsigned char>& bytes, const BmpHeader& h, Picture& out) {
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    const std::int64_t stride = (std::int64_t{h.width} * h.bits + 31) / 32 * 4;
    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(static_cast<std::size_t>(h.width) * h.height);
    Colour* dst = out.pixels.data();
    for (int y = 0; y < h.height; ++y) {
        const unsigned char* line = bytes.data() + h.dataOffset + stride * (h.topDown ? y : h.height - 1 - y);
        for (int x = 0; x < h.width; ++x) {
            const unsigned char* p = line + (h.bits / 8) * x;
            std::uint32_t v = p[0] | (p[1] << 8);
            if (h.bits == 32) v |= (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            *dst++ = MakeColour(red.Of(v), green.Of(v), blue.Of(v));
        }
    }
    return PictureError::None;
}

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

    // Uncompressed words: 5-5-5 for 16 bits (the checks set those masks), blue, green, red
    // bytes otherwise.
    const std::array<std::uint32_t, 3> masks =
        bits == 16 && h.bits == 16 ? h.masks : std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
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

    // Run-length data and words with masks of the file's own are taken here: the Imaging
    // Component expands runs to colours, so the palette check could not see an index past the
    // palette, refuses streams that stop early, and refuses masks other than its own few.
    PictureError e = PictureError::None;
    if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4)
        e = FromRle(bytes, h, out);
    else if (h.compression == kCompressionBitfields)
        e = FromMaskedRows(bytes, h, out);
    if (h.compression != kCompressionNone) {
        if (e != PictureError::None) out = Picture{};
        return e;
    }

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
    e = ToPicture(factory.get(), frame.get(), h, out);
    if (e != PictureError::None) out = Picture{};
    return e;
}

}  // namespace kirlo
