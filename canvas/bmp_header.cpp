#include "canvas/bmp_header.h"

#include <algorithm>
#include <bit>

namespace kirlo {

namespace {

std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Shifts the trailing zeros out, after which an unbroken run of ones shares no bit with its
// successor: 0x7C00 becomes 0x1F, and 0x1F & 0x20 is 0. Zero returns early because countr_zero
// would give 32, an undefined shift for 32 bits. An absent channel thus passes.
bool Contiguous(std::uint32_t mask) {
    if (mask == 0) return true;
    const std::uint32_t low = mask >> std::countr_zero(mask);
    return (low & (low + 1)) == 0;
}

}  // namespace

PictureError CheckBmpHeader(const unsigned char* headBytes, std::size_t gotBytes, std::int64_t fileSize, BmpHeader& h) {
    unsigned char head[kBmpHeadBytes] = {};
    const std::int64_t got = static_cast<std::int64_t>(gotBytes < kBmpHeadBytes ? gotBytes : kBmpHeadBytes);
    for (std::int64_t i = 0; i < got; ++i) head[i] = headBytes[i];
    if (got < 2 || head[0] != 'B' || head[1] != 'M') return PictureError::NotBitmap;
    if (got < 14 + 4) return PictureError::Damaged;

    const std::uint32_t dataOffset = Le32(head + 10);
    const std::uint32_t infoSize = Le32(head + 14);
    const unsigned char* info = head + 14;
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, colorsUsed = 0, paletteEntry = 4;
    std::int64_t headersEnd = 14 + static_cast<std::int64_t>(infoSize);
    if (infoSize == 12) {
        // OS/2 and Windows 2 core header: unsigned 16-bit sizes, 3-byte palette entries.
        if (got < 14 + 12) return PictureError::Damaged;
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        h.bits = static_cast<int>(Le16(info + 10));
        paletteEntry = 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
        // Windows headers; from 52 bytes on, the bit masks are part of the header.
        if (got < headersEnd) return PictureError::Damaged;
        width = static_cast<std::int32_t>(Le32(info + 4));
        height = static_cast<std::int32_t>(Le32(info + 8));
        planes = Le16(info + 12);
        h.bits = static_cast<int>(Le16(info + 14));
        h.compression = Le32(info + 16);
        colorsUsed = Le32(info + 32);
        if (h.compression == kCompressionBitfields) {
            const unsigned char* m = info + 40;
            if (infoSize == 40) {
                // The masks follow the 40-byte header.
                headersEnd += 12;
                if (got < headersEnd) return PictureError::Damaged;
            }
            h.masks = {Le32(m), Le32(m + 4), Le32(m + 8)};
        }
    } else {
        return PictureError::Unsupported;
    }

    h.topDown = height < 0;
    if (h.topDown) height = -height;  // 64 bits: INT_MIN negates safely
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return PictureError::TooLarge;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);

    // Editors write planes other than 1 now and then; a bitmap has one plane whatever it says.
    static_cast<void>(planes);
    switch (h.compression) {
    case kCompressionNone:
        if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
            return PictureError::Unsupported;
        break;
    case kCompressionRle8:
    case kCompressionRle4:
        if (h.bits != (h.compression == kCompressionRle8 ? 8 : 4)) return PictureError::Unsupported;
        if (h.topDown) return PictureError::Unsupported;  // compressed files are always bottom-up
        break;
    case kCompressionBitfields:
        if (h.bits != 16 && h.bits != 32) return PictureError::Unsupported;
        break;
    default:
        return PictureError::Unsupported;
    }
    if (h.bits == 16 && h.compression == kCompressionNone) h.masks = {0x7C00, 0x03E0, 0x001F};
    if (h.bits == 32 && h.compression == kCompressionNone) h.masks = {0xFF0000, 0xFF00, 0xFF};
    if (h.compression == kCompressionBitfields) {
        const std::uint32_t limit = h.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        const auto [r, g, b] = h.masks;
        if ((r | g | b) == 0) return PictureError::Damaged;  // no colour at all
        if ((r & g) || (r & b) || (g & b) || ((r | g | b) & ~limit)) return PictureError::Damaged;
        if (!Contiguous(r) || !Contiguous(g) || !Contiguous(b)) return PictureError::Unsupported;
    }

    // The palette lies between the headers and the pixel data.
    std::int64_t paletteEnd = headersEnd;
    h.paletteOffset = headersEnd;
    h.paletteEntry = static_cast<int>(paletteEntry);
    h.dataOffset = dataOffset;
    if (h.bits <= 8) {
        const std::uint32_t most = 1u << h.bits;
        if (colorsUsed > most) return PictureError::Damaged;
        if (colorsUsed == 0) {
            // The full palette, or as much of it as lies before the pixel data: editors write
            // short palettes without saying so.
            const std::int64_t room = std::max<std::int64_t>(0, (std::int64_t{dataOffset} - headersEnd) / paletteEntry);
            colorsUsed = static_cast<std::uint32_t>(std::min<std::int64_t>(most, room));
            if (colorsUsed == 0) return PictureError::Damaged;  // no colour at all
        }
        h.colours = static_cast<int>(colorsUsed);
        paletteEnd += static_cast<std::int64_t>(h.colours) * paletteEntry;
    }
    if (dataOffset < paletteEnd || dataOffset > fileSize) return PictureError::Damaged;
    if (h.compression == kCompressionNone || h.compression == kCompressionBitfields) {
        // Every pixel must be there; the padding of the last row may be cut off.
        const std::int64_t stride = (width * h.bits + 31) / 32 * 4;
        const std::int64_t lastRow = (width * h.bits + 7) / 8;
        if (fileSize - dataOffset < stride * (height - 1) + lastRow) return PictureError::Damaged;
    }
    return PictureError::None;
}

}  // namespace kirlo
