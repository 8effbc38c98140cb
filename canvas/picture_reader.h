// Decoding a bitmap file into a Picture: every kind of Windows bitmap the program takes
// (1-, 4- and 8-bit palettes, run-length 4 and 8, 16- and 32-bit words with bit masks, 24-
// and 32-bit plain rows; OS/2 and Windows headers of 12 to 124 bytes; rows bottom-up or
// top-down), by the program's own decoder, the same on every platform. Only opening and
// reading the file is the platform's (picture_reader_posix.cpp, win32/picture_reader_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "canvas/picture.h"

namespace kirlo {

class Canvas;

// Where the decoder takes a file's bytes from.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Reads up to `want` bytes at `offset` into `to`: how many were read (fewer only where the
    // file ends), or -1 when reading fails.
    virtual std::int64_t ReadAt(std::int64_t offset, unsigned char* to, std::size_t want) = 0;
};

// Decodes the bitmap file of `fileSize` bytes that `file` reads into `out` as exact 8-bit RGB
// colours: the headers checked first (canvas/bmp_header.h), narrow channels widened to the
// full range, an index past the file's palette refused as damage. On failure returns the
// reason and leaves `out` empty. Memory that cannot be had is not a fault of the file:
// std::bad_alloc goes on to the caller.
PictureError DecodePicture(PictureSource& file, std::int64_t fileSize, Picture& out);

// DecodePicture straight onto the canvas (Canvas::BeginPicture, PictureRows, EndPicture), a
// band of rows at a time: the picture never needs memory of its own. Gives the picture's
// size in `width` and `height`; on failure, and when memory runs out, the canvas is cleared.
PictureError DecodePicture(PictureSource& file, std::int64_t fileSize, Canvas& canvas, int& width, int& height);

// Reads a Windows bitmap file ("BM") into `out` with DecodePicture. On failure returns the
// reason and leaves `out` empty.
PictureError ReadPicture(const std::filesystem::path& file, Picture& out);
// Reads a Windows bitmap file straight onto the canvas, as DecodePicture does.
PictureError ReadPictureOnto(const std::filesystem::path& file, Canvas& canvas, int& width, int& height);

}  // namespace kirlo
