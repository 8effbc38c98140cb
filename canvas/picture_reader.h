// Decoding a bitmap file into a Picture with Qt's image reader.
#pragma once

#include <filesystem>

#include "canvas/picture.h"

namespace kirlo {

// Reads a Windows bitmap file ("BM") into `out` as exact 8-bit RGB colours. On failure
// returns the reason and leaves `out` empty.
PictureError ReadPicture(const std::filesystem::path& file, Picture& out);

}  // namespace kirlo
