// What a bitmap file's headers announce, checked against the file before the decoder
// (canvas/picture_reader.cpp) sees it: the decoder trusts what these checks let through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "canvas/picture.h"

namespace kirlo {

inline constexpr std::uint32_t kCompressionNone = 0;
inline constexpr std::uint32_t kCompressionRle8 = 1;
inline constexpr std::uint32_t kCompressionRle4 = 2;
inline constexpr std::uint32_t kCompressionBitfields = 3;

// The bytes at the start of the file that the check needs at most: the file header, the
// largest info header and the masks that may follow a 40-byte one.
inline constexpr std::size_t kBmpHeadBytes = 14 + 124 + 12;

struct BmpHeader {
    int width = 0;
    int height = 0;  // always positive; see topDown
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kCompressionNone;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue; set for 16 and 32 bits
    int colours = 0;                       // palette entries the file holds (bits <= 8), at least 1
    std::int64_t paletteOffset = 0;        // where the palette starts in the file
    int paletteEntry = 4;                  // bytes a palette entry takes (blue, green, red[, 0])
    std::int64_t dataOffset = 0;           // where the pixel data starts
};

// Checks the headers in `head` (the first `got` bytes of a file of `fileSize` bytes; at
// most kBmpHeadBytes are looked at): the signature, a known header size (12, 40, 52, 56, 108
// or 124 bytes), the sizes (1 to kMaxPictureSide), a depth and compression that go together,
// sound bit masks, a palette and a data offset inside the file and, for uncompressed data,
// every pixel present (the last row's padding may be cut off). The number of planes is not
// looked at, as image editors and the common readers do not. A palette whose entry count is
// left open (0) holds the entries that lie before the pixel data, at most 2^bits. A decoder
// trusts the announced sizes, so nothing is decoded unless this returns None.
PictureError CheckBmpHeader(const unsigned char* head, std::size_t got, std::int64_t fileSize, BmpHeader& h);

// A channel value of `width` bits (1 to 8) widened to 0 ... 255, the full range of the field
// mapping to the full range of the byte, rounded to the nearest.
constexpr std::uint8_t WidenChannel(std::uint32_t value, int width) {
    if (width >= 8) return static_cast<std::uint8_t>(value);
    const std::uint32_t max = (1u << width) - 1;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

}  // namespace kirlo
