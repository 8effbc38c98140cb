// The canvas as the tests compare it: its top-left part as rows of characters, and all its
// pixels in storage order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "tests/support/fixtures.h"

namespace kirlo::testing {

// The canvas's top-left width x height pixels as rows of the characters of `palette` ('?' for
// a colour it does not hold), so that a result reads like the fixture it came from.
inline std::vector<std::string> CanvasRows(const Canvas& canvas, int width, int height,
                                           const std::map<char, Colour>& palette = DefaultPalette()) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            char ch = '?';
            for (const auto& [c, colour] : palette)
                if (colour == canvas.Point(x, y)) ch = c;
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

// Every pixel of the canvas, column by column.
inline std::vector<Colour> AllPixels(const Canvas& canvas) {
    std::vector<Colour> pixels;
    for (int x = 0; x < canvas.Width(); ++x)
        for (int y = 0; y < canvas.Height(); ++y) pixels.push_back(canvas.Point(x, y));
    return pixels;
}

}  // namespace kirlo::testing
