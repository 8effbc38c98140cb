// Helpers shared by the canvas's operations (canvas.cpp, canvas_fill.cpp, canvas_invert.cpp).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "profile/simd.h"
#if KIRLO_SSE2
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

// kSpread[b]: bit k of b as byte k (0 or 1) of a little-endian word, for flipping eight
// palette indices at once.
inline constexpr auto kSpread = [] {
    std::array<std::uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b & (1u << k)) t[b] |= std::uint64_t{1} << (8 * k);
    return t;
}();

// Flips bit 0 of column[r] for every bit r set in `mask`, eight bytes at a time where all
// eight lie below `rows` (the rows the column has from there).
inline void FlipMaskedRows(std::uint8_t* column, std::uint64_t mask, std::int64_t rows) {
    for (int j = 0; j < 8; ++j) {
        const unsigned eight = static_cast<unsigned>(mask >> (8 * j)) & 0xFF;
        if (eight == 0) continue;
        if (8 * j + 8 <= rows && std::endian::native == std::endian::little) {
            std::uint64_t word;
            std::memcpy(&word, column + 8 * j, 8);
            word ^= kSpread[eight];
            std::memcpy(column + 8 * j, &word, 8);
        } else {
            for (unsigned bits = eight; bits != 0; bits &= bits - 1) column[8 * j + std::countr_zero(bits)] ^= 1;
        }
    }
}

// Transposes the side x side bit matrix whose row r is a[r] (bit c is column c), side a power
// of two from 2 to 64 and no bit at column side or beyond: afterwards a[c] bit r is the old
// a[r] bit c. Swaps ever smaller off-diagonal blocks.
inline void Transpose(std::uint64_t* a, int side) {
    // The low j bits of every 2j-bit block, for j = 32, 16, ..., 1.
    static constexpr std::uint64_t kLow[] = {0x00000000FFFFFFFFu, 0x0000FFFF0000FFFFu, 0x00FF00FF00FF00FFu,
                                             0x0F0F0F0F0F0F0F0Fu, 0x3333333333333333u, 0x5555555555555555u};
    int level = 6 - std::countr_zero(static_cast<unsigned>(side));
    for (int j = side / 2; j != 0; j >>= 1, ++level) {
        const std::uint64_t m = kLow[level];
        for (int k = 0; k < side; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k | j] ^= t;
            a[k] ^= t << j;
        }
    }
}

#if KIRLO_SSE2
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
