// Picture bytes -> decoding -> the canvas. Every input is either refused with a reason and
// an empty picture, or gives a picture of a supported size whose pixels the canvas then shows
// exactly, with the column and row beside it on the buffer. Decoded straight onto a canvas,
// the same input gives the same reason (and a cleared canvas) or the same pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "canvas/canvas.h"
#include "canvas/picture.h"
#include "canvas/picture_reader.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kirlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::Scratch() / "input.bmp";
    fuzz::WriteBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));

    Picture picture;
    picture.width = 7;  // the reader must reset what it was given
    const PictureError error = ReadPicture(file, picture);
    const std::string sizes = std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", " +
                              std::to_string(picture.pixels.size()) + " pixels, error " +
                              std::to_string(static_cast<int>(error));
    Canvas onto;
    onto.SetPicture(Picture{2, 1, {kRed, kBlack}});
    int ontoWidth = -1, ontoHeight = -1;
    KIRLO_FUZZ_CHECK(ReadPictureOnto(file, onto, ontoWidth, ontoHeight) == error, sizes);
    if (error != PictureError::None) {
        KIRLO_FUZZ_CHECK(picture.width == 0 && picture.height == 0 && picture.pixels.empty(), sizes);
        KIRLO_FUZZ_CHECK(onto.Width() == Canvas::kAreaWidth && onto.Point(0, 0) == kGrey, sizes);
        return 0;
    }
    KIRLO_FUZZ_CHECK(ontoWidth == picture.width && ontoHeight == picture.height, sizes);
    KIRLO_FUZZ_CHECK(picture.width >= 1 && picture.width <= kMaxPictureSide, sizes);
    KIRLO_FUZZ_CHECK(picture.height >= 1 && picture.height <= kMaxPictureSide, sizes);
    KIRLO_FUZZ_CHECK(picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height, sizes);
    for (Colour c : picture.pixels) KIRLO_FUZZ_CHECK(c >= 0 && c <= 0xFFFFFF, sizes);

    Canvas canvas;
    canvas.SetPicture(picture);
    KIRLO_FUZZ_CHECK(canvas.Width() >= std::max(Canvas::kAreaWidth, picture.width + 1), sizes);
    KIRLO_FUZZ_CHECK(canvas.Height() >= std::max(Canvas::kAreaHeight, picture.height + 1), sizes);
    // Large pictures are compared on a lattice of rows and columns, small ones whole.
    const int stepX = std::max(1, picture.width / 64);
    const int stepY = std::max(1, picture.height / 64);
    for (int y = 0; y < picture.height; y += stepY)
        for (int x = 0; x < picture.width; x += stepX)
            KIRLO_FUZZ_CHECK(canvas.Point(x, y) == picture.At(x, y) && onto.Point(x, y) == picture.At(x, y),
                             sizes + " at " + std::to_string(x) + "," + std::to_string(y));
    KIRLO_FUZZ_CHECK(canvas.Point(picture.width, 0) != kOffCanvas, sizes);
    KIRLO_FUZZ_CHECK(canvas.Point(0, picture.height) != kOffCanvas, sizes);
    KIRLO_FUZZ_CHECK(canvas.Point(canvas.Width(), 0) == kOffCanvas, sizes);

    canvas.Clear();
    KIRLO_FUZZ_CHECK(canvas.Width() == Canvas::kAreaWidth && canvas.Height() == Canvas::kAreaHeight, sizes);
    return 0;
}
