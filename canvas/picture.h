// A decoded picture: plain 8-bit RGB colours, row by row. Qt-free, so that the core and its
// tests can build pictures in code; canvas/picture_reader.h decodes files into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kirlo {

// Red + 256 * green + 65536 * blue; -1 is what a read off the canvas gives.
using Colour = std::int32_t;

constexpr Colour MakeColour(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

inline constexpr Colour kBlack = 0;
inline constexpr Colour kWhite = MakeColour(255, 255, 255);
inline constexpr Colour kRed = MakeColour(255, 0, 0);
inline constexpr Colour kGrey = MakeColour(224, 224, 224);      // window background
inline constexpr Colour kSelected = MakeColour(192, 192, 192);  // selected box selector
inline constexpr Colour kOffCanvas = -1;

// Largest picture side that is processed (one more column and row must fit beside it).
inline constexpr int kMaxPictureSide = 8192;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;  // row-major, width * height entries

    Colour At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Why a picture file could not be used.
enum class PictureError {
    None,
    Missing,      // no such file, or not a regular file
    Unreadable,   // the file exists but cannot be opened or read
    NotBitmap,    // does not start with "BM"
    Unsupported,  // a bitmap of a kind the decoder does not handle
    TooLarge,     // wider or taller than kMaxPictureSide, or zero-sized
    Damaged,      // truncated or inconsistent data
};

}  // namespace kirlo
