// Helpers shared by the canvas's operations (canvas.cpp, canvas_fill.cpp, canvas_invert.cpp).
#pragma once

#include <cstring>

#include "canvas/picture.h"

namespace kirlo::canvas_detail {

// Whether the value is a colour: no bits above the 24 of red, green and blue.
inline bool IsPlainColour(Colour c) { return (c & ~0xFFFFFF) == 0; }

// Four lanes of pixels, for the loops that look at every pixel of a column.
typedef Colour Lanes __attribute__((vector_size(16)));
inline constexpr int kLanes = 4;

inline Lanes LoadLanes(const Colour* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreLanes(Colour* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

inline bool AnyLane(Lanes m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

}  // namespace kirlo::canvas_detail
