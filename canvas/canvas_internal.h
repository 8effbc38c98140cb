// Helpers shared by the canvas's operations (canvas.cpp, canvas_fill.cpp, canvas_invert.cpp).
#pragma once

#include <cstring>

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Transposes the 16 x 16 block of bytes whose column c starts at from + c * fromStride into
// the block whose column r starts at to + r * toStride.
inline void Transpose16(const std::uint8_t* from, std::size_t fromStride, std::uint8_t* to, std::size_t toStride) {
    __m128i r[16];
    for (int c = 0; c < 16; ++c) r[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + c * fromStride));
    // Four rounds of interleaving, bytes, then pairs, quadruples and eights of them.
    __m128i t[16];
    for (int k = 0; k < 8; ++k) {
        t[2 * k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 2; ++j) {
            r[4 * k + 2 * j] = _mm_unpacklo_epi16(t[4 * k + j], t[4 * k + j + 2]);
            r[4 * k + 2 * j + 1] = _mm_unpackhi_epi16(t[4 * k + j], t[4 * k + j + 2]);
        }
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 4; ++j) {
            t[8 * k + 2 * j] = _mm_unpacklo_epi32(r[8 * k + j], r[8 * k + j + 4]);
            t[8 * k + 2 * j + 1] = _mm_unpackhi_epi32(r[8 * k + j], r[8 * k + j + 4]);
        }
    for (int j = 0; j < 8; ++j) {
        r[2 * j] = _mm_unpacklo_epi64(t[j], t[j + 8]);
        r[2 * j + 1] = _mm_unpackhi_epi64(t[j], t[j + 8]);
    }
    for (int c = 0; c < 16; ++c) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c * toStride), r[c]);
}
#endif

}  // namespace kirlo::canvas_detail
