// The byte storage's rows as bits, for the tracer's long walks along rows: the storage is
// column-major, so that a step along a row reaches a new cache line (and a new page) each time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/canvas_internal.h"

namespace kirlo {

using namespace canvas_detail;

namespace {

// Bit r of the result is set where column[r] == index, for r < rows (at most 64).
std::uint64_t EqualRows(const std::uint8_t* column, int rows, std::uint8_t index) {
#if KIRLO_SSE2
    if (rows == 64) {
        const __m128i v = _mm_set1_epi8(static_cast<char>(index));
        std::uint64_t m = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16 * k));
            m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, v)))) << (16 * k);
        }
        return m;
    }
#endif
    std::uint64_t m = 0;
    for (int r = 0; r < rows; ++r) m |= static_cast<std::uint64_t>(column[r] == index) << r;
    return m;
}

}  // namespace

// By blocks of 64 columns: each column's bands of 64 rows as masks (down the column, in
// memory order), then each band's 64 x 64 bits transposed into its rows. (Reference: the walks
// that read them give the scan of the plain replay on full colours, which has no such rows,
// `ReplayScan` in tests/making_scan/property_test.cpp.)
void Canvas::RowBits(std::uint8_t index, std::vector<std::uint64_t>& bits, std::size_t& stride) const {
    stride = static_cast<std::size_t>(width_) / 64 + 2;
    const int bands = (height_ + 63) / 64;
    bits.assign(stride * static_cast<std::size_t>(height_), 0);
    std::vector<std::uint64_t> masks(static_cast<std::size_t>(bands) * 64);
    for (int x0 = 0; x0 < width_; x0 += 64) {
        const int cols = std::min(64, width_ - x0);
        std::fill(masks.begin(), masks.end(), std::uint64_t{0});
        for (int c = 0; c < cols; ++c) {
            const int x = x0 + c;
            const std::uint8_t* column = bytes_.data() + Index(x, 0);
            for (int b = 0; b < bands; ++b) {
                const int rows = std::min(64, height_ - 64 * b);
                std::uint64_t m = EqualRows(column + 64 * b, rows, index);
                if (planeUsed_) {
                    // A byte with its plane bit set reads as the other index of its pair.
                    const std::uint64_t flipped =
                        plane_[static_cast<std::size_t>(x) * planeWords_ + static_cast<std::size_t>(b)];
                    if (flipped != 0) m = (m & ~flipped) | (EqualRows(column + 64 * b, rows, index ^ 1) & flipped);
                }
                masks[static_cast<std::size_t>(b) * 64 + static_cast<std::size_t>(c)] = m;
            }
        }
        for (int b = 0; b < bands; ++b) {
            std::uint64_t* block = masks.data() + static_cast<std::size_t>(b) * 64;
            Transpose(block, 64);
            const int rows = std::min(64, height_ - 64 * b);
            for (int r = 0; r < rows; ++r)
                bits[static_cast<std::size_t>(64 * b + r) * stride + static_cast<std::size_t>(x0 / 64)] = block[r];
        }
    }
}

}  // namespace kirlo
