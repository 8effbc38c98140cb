// Inverting polygons by the even-odd rule on pixel centres, exactly, on either storage.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/canvas_internal.h"

namespace kirlo {

using namespace canvas_detail;

namespace {

__extension__ typedef __int128 Int128;

// Ceiling of a / b for b > 0, for any sign of a.
template <typename Int>
Int CeilDiv(Int a, Int b) {
    Int q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

}  // namespace

// Pixel (x, y) is inside when its centre (x + 1/2, y + 1/2) has an odd number of edges
// (xi, yi)-(xj, yj) with (yi > cy) != (yj > cy) and cx < xi + (xj - xi)(cy - yi)/(yj - yi).
// In doubled coordinates and with ya < yb for the edge's ends, the crossing on row y lies at
// X = N / d, d = yb - ya, N = 2 xa d + (xb - xa)(2y + 1 - 2ya), and pixel x counts it when
// 2x + 1 < X, that is x < T = ceil((N - d) / 2d). Exact in 128-bit integers, so centres on
// a diagonal edge are decided by the same strict inequality; when every vertex lies within
// kNarrow of the origin, N fits in 64 bits and the division is done there.
// A row's crossings come in pairs; with their thresholds sorted, the pixels in [T1, T2),
// [T3, T4), ... are inside.
//
// Each way of applying the rule below is checked pixel by pixel against the rule written out
// directly for one centre, `Inside` in tests/canvas/canvas_test.cpp (vertices anywhere in the
// 32-bit range, on either storage).
//
// The rule is applied down the columns (InvertByColumns): the work is the rows each slanted
// edge spans on the buffer, the other edges, the columns of the box and the runs inverted,
// by words where the complement plane takes them. A polygon within 64 x 64 pixels of the
// buffer goes by row masks instead (InvertSmallPolygon).
namespace {

constexpr std::int64_t kNarrow = std::int64_t{1} << 28;

// Threshold T of the edge (xa, ya)-(xb, yb), ya < yb, on row `row`.
template <bool kWide>
std::int64_t Threshold(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t row) {
    if (xa == xb) return xa;
    // An edge across one row (most of the slanted edges of the tracer's outlines) has d = 1
    // and row = ya, so T = ceil((xa + xb - 1) / 2) = floor((xa + xb) / 2): no division.
    if (yb - ya == 1) return (xa + xb) >> 1;
    if constexpr (kWide) {
        const Int128 d = yb - ya;
        const Int128 num = 2 * Int128{xa} * d + Int128{xb - xa} * (2 * Int128{row} + 1 - 2 * Int128{ya});
        return static_cast<std::int64_t>(CeilDiv(num - d, 2 * d));
    } else {
        const std::int64_t d = yb - ya;
        const std::int64_t num = 2 * xa * d + (xb - xa) * (2 * row + 1 - 2 * ya);
        return CeilDiv(num - d, 2 * d);
    }
}

// Calls visit(xa, ya, xb, yb, lo, hi) for each edge of the n points (point i to the next, the
// last to the first) that crosses a row of a buffer `height` rows high: its ends ordered so
// that ya < yb, and the rows lo <= y < hi it crosses. Horizontal edges are skipped.
template <typename Visit>
inline void ForEachEdgeInRows(const std::int32_t* pts, std::size_t n, std::int64_t height, Visit&& visit) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        std::int64_t xa = pts[2 * i], ya = pts[2 * i + 1];
        std::int64_t xb = pts[2 * j], yb = pts[2 * j + 1];
        if (ya == yb) continue;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        const std::int64_t lo = std::max<std::int64_t>(ya, 0);
        const std::int64_t hi = std::min<std::int64_t>(yb, height);
        if (lo >= hi) continue;
        visit(xa, ya, xb, yb, lo, hi);
    }
}

}  // namespace

void Canvas::InvertPolygon(const std::int32_t* pts, std::int32_t n) {
    if (n < 3 || pts == nullptr) return;
    ToColumns();
    const std::size_t count = static_cast<std::size_t>(n);

    std::int64_t minX = pts[0], maxX = pts[0], minY = pts[1], maxY = pts[1];
    for (std::size_t i = 1; i < count; ++i) {
        minX = std::min<std::int64_t>(minX, pts[2 * i]);
        maxX = std::max<std::int64_t>(maxX, pts[2 * i]);
        minY = std::min<std::int64_t>(minY, pts[2 * i + 1]);
        maxY = std::max<std::int64_t>(maxY, pts[2 * i + 1]);
    }
    // Only pixels x with minX <= x < maxX and rows minY <= y < maxY can be inside.
    const std::int64_t cx0 = std::max<std::int64_t>(minX, 0), cx1 = std::min<std::int64_t>(maxX, width_);
    const std::int64_t cy0 = std::max<std::int64_t>(minY, 0), cy1 = std::min<std::int64_t>(maxY, height_);
    if (cx0 >= cx1 || cy0 >= cy1) return;
    // An axis-parallel rectangle (most regions of a busy picture are a pixel or two) has
    // exactly the pixels of its box inside (reference: `Inside` in the canvas tests, as for
    // every path here).
    if (count == 4 && ((pts[0] == pts[2] && pts[3] == pts[5] && pts[4] == pts[6] && pts[7] == pts[1]) ||
                       (pts[1] == pts[3] && pts[2] == pts[4] && pts[5] == pts[7] && pts[6] == pts[0]))) {
        const std::size_t h = static_cast<std::size_t>(height_);
        for (std::int64_t x = cx0; x < cx1; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * h;
            if (indexed_) {
                for (std::int64_t y = cy0; y < cy1; ++y) bytes_[at + static_cast<std::size_t>(y)] ^= 1;
            } else {
                for (std::int64_t y = cy0; y < cy1; ++y) data_[at + static_cast<std::size_t>(y)] ^= 0xFFFFFF;
            }
        }
        Touch(static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1), static_cast<int>(cy1));
        return;
    }
    if (cx1 - cx0 <= 64 && cy1 - cy0 <= 64) {
        InvertSmallPolygon(pts, count, minX, maxX, minY, maxY);
        return;
    }
    InvertByColumns(pts, count, minX, maxX, minY, maxY);
}

// The crossing rule applied edge by edge (reference: `Inside` in the canvas tests): pixel x
// of a row is inside when an odd number of the edges crossing the row have x < T, so each
// such edge toggles the pixels left of its threshold in the row's 64-bit mask of the box's
// columns. No sorting and no active list;
// the work is the rows the edges span plus the pixels inverted. The changed area is recorded
// as the sweep would: the columns of the pixels inverted, the rows the edges cross.
void Canvas::InvertSmallPolygon(const std::int32_t* pts, std::size_t n, std::int64_t minX, std::int64_t maxX,
                                std::int64_t minY, std::int64_t maxY) {
    const std::int64_t cx0 = std::max<std::int64_t>(minX, 0), cx1 = std::min<std::int64_t>(maxX, width_);
    const std::int64_t cy0 = std::max<std::int64_t>(minY, 0);
    const bool wide = minX < -kNarrow || maxX > kNarrow || minY < -kNarrow || maxY > kNarrow;
    // Rows cy0 + r, r < boxRows, of the box can be inside; only their masks are cleared.
    const int boxRows = static_cast<int>(std::min<std::int64_t>(maxY, height_) - cy0);
    const int boxCols = static_cast<int>(cx1 - cx0);
    std::uint64_t masks[64];
    std::fill(masks, masks + boxRows, std::uint64_t{0});
    std::int64_t rowLo = height_, rowHi = -1;
    ForEachEdgeInRows(pts, n, height_,
                      [&](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t lo,
                          std::int64_t hi) {
                          rowLo = std::min(rowLo, lo);
                          rowHi = std::max(rowHi, hi);
                          auto toggle = [&](std::int64_t t) {
                              const std::int64_t bits = std::clamp(t, cx0, cx1) - cx0;
                              return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
                          };
                          if (xa == xb) {
                              // The outlines the tracer makes have only such edges: one mask for all its rows.
                              const std::uint64_t m = toggle(xa);
                              for (std::int64_t row = lo; row < hi; ++row) masks[row - cy0] ^= m;
                              return;
                          }
                          for (std::int64_t row = lo; row < hi; ++row)
                              masks[row - cy0] ^= toggle(wide ? Threshold<true>(xa, ya, xb, yb, row)
                                                              : Threshold<false>(xa, ya, xb, yb, row));
                      });
    if (rowHi < 0) return;
    const std::size_t first = static_cast<std::size_t>(cx0) * static_cast<std::size_t>(height_);
    const std::size_t h = static_cast<std::size_t>(height_);
    std::uint64_t all = 0;
    // A box of at most 128 pixels cannot hold more inside: the count is skipped (most
    // regions of a busy picture are that small).
    int pixels = 0;
    if (static_cast<std::int64_t>(boxCols) * (rowHi - rowLo) > 128)
        for (std::int64_t row = rowLo; row < rowHi; ++row) pixels += std::popcount(masks[row - cy0]);
    if (indexed_ && pixels > 128 && std::endian::native == std::endian::little) {
        // Turned into column masks, a column's inside rows flip eight bytes at a time, where
        // the buffer is contiguous.
        for (std::int64_t row = rowLo; row < rowHi; ++row) all |= masks[row - cy0];
        const int side = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max({boxRows, boxCols, 2}))));
        std::fill(masks + boxRows, masks + side, std::uint64_t{0});
        Transpose(masks, side);
        std::uint8_t* const bytes = bytes_.data() + first + static_cast<std::size_t>(cy0);
        const std::int64_t rows = height_ - cy0;
        for (int c = 0; c < boxCols; ++c) {
            const std::uint64_t m = masks[c];
            if (m == 0) continue;
            FlipMaskedRows(bytes + static_cast<std::size_t>(c) * h, m, rows);
        }
    } else if (indexed_) {
        std::uint8_t* const bytes = bytes_.data() + first;
        for (std::int64_t row = rowLo; row < rowHi; ++row) {
            const std::uint64_t m = masks[row - cy0];
            all |= m;
            for (std::uint64_t bits = m; bits != 0; bits &= bits - 1)
                bytes[static_cast<std::size_t>(std::countr_zero(bits)) * h + static_cast<std::size_t>(row)] ^= 1;
        }
    } else {
        Colour* const data = data_.data() + first;
        for (std::int64_t row = rowLo; row < rowHi; ++row) {
            const std::uint64_t m = masks[row - cy0];
            all |= m;
            for (std::uint64_t bits = m; bits != 0; bits &= bits - 1)
                data[static_cast<std::size_t>(std::countr_zero(bits)) * h + static_cast<std::size_t>(row)] ^= 0xFFFFFF;
        }
    }
    if (all == 0) return;
    const int dx0 = static_cast<int>(cx0) + std::countr_zero(all);
    const int dx1 = static_cast<int>(cx0) + 64 - std::countl_zero(all);
    Touch(dx0, static_cast<int>(rowLo), dx1, static_cast<int>(rowHi));
}

}  // namespace kirlo

namespace kirlo {

namespace {

// A polygon whose box holds at least this many pixels of the byte storage is inverted in the
// complement plane: eight times fewer bytes to flip, where nested figures flip the same
// pixels over and over.
constexpr std::int64_t kPlaneArea = std::int64_t{1} << 16;

// The area the polygon encloses, as the shoelace formula gives it, roughly (for choosing how
// to invert it: a long thin stroke across a large box flips few pixels).
double EnclosedArea(const std::int32_t* pts, std::size_t n) {
    double twice = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        twice += static_cast<double>(pts[2 * i]) * pts[2 * j + 1] - static_cast<double>(pts[2 * j]) * pts[2 * i + 1];
    }
    return std::abs(twice) / 2;
}

// Rows lo <= y < hi of a column of palette indices, bit 0 flipped, eight at a time.
void FlipIndexRows(std::uint8_t* column, int lo, int hi) {
    int y = lo;
    for (; y < hi && (y & 7) != 0; ++y) column[y] ^= 1;
    for (; y + 8 <= hi; y += 8) {
        std::uint64_t word;
        std::memcpy(&word, column + y, 8);
        word ^= 0x0101010101010101u;
        std::memcpy(column + y, &word, 8);
    }
    for (; y < hi; ++y) column[y] ^= 1;
}

// The rows of `events` (one per horizontal edge starting or stopping to cross a column), each
// toggling whether its row is among the sorted `crossing` rows: the symmetric difference.
// A row entered twice cancels out, as two crossings at one row do for the rule.
void ToggleRows(std::vector<std::int32_t>& crossing, std::int32_t* events, std::size_t count,
                std::vector<std::int32_t>& merged) {
    if (count == 1 && !crossing.empty()) {
        const auto at = std::lower_bound(crossing.begin(), crossing.end(), events[0]);
        if (at != crossing.end() && *at == events[0]) crossing.erase(at);
        else crossing.insert(at, events[0]);
        return;
    }
    std::sort(events, events + count);
    merged.clear();
    std::size_t i = 0, j = 0;
    const std::size_t n = crossing.size();
    while (i < n || j < count) {
        std::int32_t row;
        int times = 0;
        if (j >= count || (i < n && crossing[i] <= events[j])) row = crossing[i];
        else row = events[j];
        while (i < n && crossing[i] == row) ++i, ++times;
        while (j < count && events[j] == row) ++j, ++times;
        if (times & 1) merged.push_back(row);
    }
    crossing.swap(merged);
}

// Pieces are inverted column by column on their own where they lie over at most this many
// columns for each column of the box.
constexpr std::int64_t kFewRowsPerColumn = 4;

// The row-mask sweep is taken where the edges' width in the box (plus their number) is at
// least this many times the box's words of rows.
constexpr std::int64_t kMaskSweepWidth = 2;

// Bit r of the result is the parity of the bits r ... 63 of `word`.
inline std::uint64_t ParityOfHigherBits(std::uint64_t word) {
    word ^= word >> 1;
    word ^= word >> 2;
    word ^= word >> 4;
    word ^= word >> 8;
    word ^= word >> 16;
    word ^= word >> 32;
    return word;
}

}  // namespace

// The same rule as InvertByColumns, by words (reference: `Inside` in the canvas tests): a piece at row y over columns a <= x < b
// inverts rows 0 <= r < y of those columns, so it toggles bit y - 1 of a column of row bits
// where it begins (column a) and again where it ends (column b). Going across the box, each
// column's bits are those of the column before with its toggles applied, and row r is
// inside where an odd number of bits lie at r or below it: the parity of the bits from r
// on, taken word by word from the bottom. The toggles are bits in a table of the box's
// words, cleared again as the sweep reads them, so the work is the pieces plus a few
// operations a word of the box.
template <class ForEachPiece>
void Canvas::InvertByRowMasks(ForEachPiece&& forEachPiece, std::int64_t cx0, std::int64_t cx1, std::int64_t cy0,
                              std::int64_t cy1, bool usePlane) {
    const std::size_t cols = static_cast<std::size_t>(cx1 - cx0);
    const int w0 = static_cast<int>(cy0 >> 6);
    const std::size_t words = static_cast<std::size_t>(((cy1 - 1) >> 6) - w0 + 1);
    // Kept all zero between calls.
    if (rowToggles_.size() < cols * words) rowToggles_.resize(cols * words, 0);
    rowBits_.assign(3 * words, 0);
    std::uint64_t* const toggles = rowToggles_.data();
    std::uint64_t* const bits = rowBits_.data();    // the current column's row bits
    std::uint64_t* const inside = bits + words;     // its inside rows
    std::uint64_t* const touched = inside + words;  // every row inside somewhere
    const std::int64_t base = 64 * static_cast<std::int64_t>(w0);
    // The parity is taken of every piece below a row, so rows above the box come out inside
    // nowhere; bits above the box's first word would change none of its rows.
    forEachPiece([&](std::int32_t a, std::int32_t b, std::int32_t y) {
        const std::int64_t at = y - 1 - base;
        if (at < 0) return;
        const std::uint64_t bit = std::uint64_t{1} << (at & 63);
        const std::size_t w = static_cast<std::size_t>(at >> 6);
        toggles[static_cast<std::size_t>(a) * words + w] ^= bit;
        if (static_cast<std::size_t>(b) < cols) toggles[static_cast<std::size_t>(b) * words + w] ^= bit;
    });

    const std::size_t h = static_cast<std::size_t>(height_);
    bool any = false;
    int dx0 = INT_MAX, dx1 = -1;
    for (std::size_t c = 0; c < cols; ++c) {
        std::uint64_t* const column = toggles + c * words;
        std::uint64_t changed = 0;
        for (std::size_t w = 0; w < words; ++w) {
            changed |= column[w];
            bits[w] ^= column[w];
            column[w] = 0;
        }
        if (changed != 0) {
            std::uint64_t carry = 0, all = 0;
            for (std::size_t w = words; w-- > 0;) {
                const std::uint64_t m = ParityOfHigherBits(bits[w]) ^ carry;
                inside[w] = m;
                carry = std::uint64_t{0} - (m & 1);
            }
            for (std::size_t w = 0; w < words; ++w) {
                touched[w] |= inside[w];
                all |= inside[w];
            }
            any = all != 0;
        }
        if (!any) continue;
        const int x = static_cast<int>(cx0 + static_cast<std::int64_t>(c));
        if (usePlane) {
            std::uint64_t* plane = plane_.data() + static_cast<std::size_t>(x) * planeWords_ + w0;
            for (std::size_t w = 0; w < words; ++w) plane[w] ^= inside[w];
        } else if (indexed_) {
            std::uint8_t* bytes = bytes_.data() + static_cast<std::size_t>(x) * h + static_cast<std::size_t>(base);
            for (std::size_t w = 0; w < words; ++w)
                if (inside[w] != 0)
                    FlipMaskedRows(bytes + 64 * w, inside[w], height_ - base - 64 * static_cast<std::int64_t>(w));
        } else {
            Colour* data = data_.data() + static_cast<std::size_t>(x) * h + static_cast<std::size_t>(base);
            for (std::size_t w = 0; w < words; ++w)
                for (std::uint64_t m = inside[w]; m != 0; m &= m - 1)
                    data[64 * w + static_cast<std::size_t>(std::countr_zero(m))] ^= 0xFFFFFF;
        }
        dx0 = std::min(dx0, x);
        dx1 = x + 1;
    }
    if (dx0 >= dx1) return;
    int dy0 = INT_MAX, dy1 = -1;
    for (std::size_t w = 0; w < words; ++w) {
        if (touched[w] == 0) continue;
        const int row = static_cast<int>(base) + 64 * static_cast<int>(w);
        dy0 = std::min(dy0, row + std::countr_zero(touched[w]));
        dy1 = std::max(dy1, row + 64 - std::countl_zero(touched[w]));
    }
    Touch(dx0, dy0, dx1, dy1);
}

void Canvas::ReleaseInversionMemory() {
    Settle();
    std::vector<std::uint64_t>().swap(rowToggles_);
    std::vector<std::uint64_t>().swap(rowBits_);
    std::vector<Piece>().swap(pieces_);
    std::vector<std::uint32_t>().swap(bucketStart_);
    std::vector<std::uint32_t>().swap(bucketFill_);
    std::vector<std::int32_t>().swap(bucketRows_);
    std::vector<std::int32_t>().swap(crossing_);
    std::vector<std::int32_t>().swap(merged_);
}

void Canvas::FlipPlaneRows(int x, int lo, int hi) {
    std::uint64_t* column = plane_.data() + static_cast<std::size_t>(x) * planeWords_;
    const int w0 = lo >> 6, w1 = (hi - 1) >> 6;
    const std::uint64_t first = ~std::uint64_t{0} << (lo & 63);
    const std::uint64_t last = ~std::uint64_t{0} >> (63 - ((hi - 1) & 63));
    if (w0 == w1) {
        column[w0] ^= first & last;
        return;
    }
    column[w0] ^= first;
    for (int w = w0 + 1; w < w1; ++w) column[w] = ~column[w];
    column[w1] ^= last;
}

// The pieces_ over columns cx0 ... cx0 + cols - 1 of the box, `width` columns in all, inverted
// column by column: each column's rows sorted on their own and paired from the bottom, as
// the sweep of InvertByColumns pairs the rows over its current column (a row met twice pairs
// with itself, an empty run). Where few pieces lie over each column (long thin strokes,
// rings) this is cheaper than keeping the sorted rows from one column to the next.
void Canvas::InvertColumnByColumn(std::int64_t cx0, int cols, std::int64_t width, bool usePlane) {
    // Bucket c is bucketRows_[start[c] ... start[c + 1]).
    std::vector<std::uint32_t>& start = bucketStart_;
    start.assign(static_cast<std::size_t>(cols) + 1, 0);
    for (const Piece& p : pieces_)
        for (std::int32_t c = p.a; c < p.b; ++c) ++start[static_cast<std::size_t>(c) + 1];
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    bucketRows_.resize(static_cast<std::size_t>(width));
    // Filled from the end of each bucket down, so that start[c] is its beginning again after.
    std::vector<std::uint32_t>& at = bucketFill_;
    at.assign(start.begin() + 1, start.end());
    for (const Piece& p : pieces_)
        for (std::int32_t c = p.a; c < p.b; ++c) bucketRows_[--at[static_cast<std::size_t>(c)]] = p.y;

    int dx0 = INT_MAX, dx1 = -1, dy0 = INT_MAX, dy1 = -1;
    const std::size_t h = static_cast<std::size_t>(height_);
    for (int c = 0; c < cols; ++c) {
        std::int32_t* const rows = bucketRows_.data() + start[static_cast<std::size_t>(c)];
        const std::size_t size = start[static_cast<std::size_t>(c) + 1] - start[static_cast<std::size_t>(c)];
        if (size == 0) continue;
        if (size == 2) {
            if (rows[0] > rows[1]) std::swap(rows[0], rows[1]);
        } else if (size <= 16) {
            for (std::size_t i = 1; i < size; ++i)
                for (std::size_t j = i; j > 0 && rows[j - 1] > rows[j]; --j) std::swap(rows[j - 1], rows[j]);
        } else {
            std::sort(rows, rows + size);
        }
        const int x = static_cast<int>(cx0) + c;
        bool flipped = false;
        for (std::size_t k = size & 1; k <= size; k += 2) {
            if (k == 0) continue;
            const int lo = k == 1 ? 0 : static_cast<int>(std::max<std::int64_t>(rows[k - 2], 0));
            const int hi = static_cast<int>(std::min<std::int64_t>(rows[k - 1], height_));
            if (lo >= hi) continue;
            if (usePlane) {
                FlipPlaneRows(x, lo, hi);
            } else if (indexed_) {
                FlipIndexRows(bytes_.data() + static_cast<std::size_t>(x) * h, lo, hi);
            } else {
                Colour* column = data_.data() + static_cast<std::size_t>(x) * h;
                for (int y = lo; y < hi; ++y) column[y] ^= 0xFFFFFF;
            }
            flipped = true;
            dy0 = std::min(dy0, lo);
            dy1 = std::max(dy1, hi);
        }
        if (flipped) {
            dx0 = std::min(dx0, x);
            dx1 = x + 1;
        }
    }
    if (dx0 < dx1) Touch(dx0, dy0, dx1, dy1);
}

// The crossing rule read down the columns (reference: `Inside` in the canvas tests). For a polygon of horizontal and vertical edges,
// pixel (x, y) is inside when an odd number of the horizontal edges over column x lie below
// its centre (a vertical ray counts as well as a horizontal one: both give the parity of the
// point). A slanted edge is first replaced by a staircase that crosses every row exactly
// where the edge does for the rule: on row y a vertical step at its threshold T(y), joined
// by horizontal pieces from T(y - 1) to T(y) at y, from the edge's upper end to T(ya) at ya,
// and from T(yb - 1) to its lower end at yb. Pieces at y <= 0 lie below no centre of the
// buffer and are left out; those at y >= height lie below all of them and, as they chain
// from one to the next, count as the one piece from the first one's start to the end.
//
// The horizontal pieces go into buckets by the column where they begin and cease to lie
// over it (a counting sort, no comparisons); a sweep across the columns keeps the rows of
// the pieces over the current column, sorted, and inverts the rows above an odd number of
// them: from the bottom, between the last but one and the last, and so on (from row 0 to
// the first when their number is odd). Each is a contiguous run of the column-major buffer,
// flipped by words in the plane.
void Canvas::InvertByColumns(const std::int32_t* pts, std::size_t n, std::int64_t minX, std::int64_t maxX,
                             std::int64_t minY, std::int64_t maxY) {
    const std::int64_t cx0 = std::max<std::int64_t>(minX, 0), cx1 = std::min<std::int64_t>(maxX, width_);
    const std::int64_t cy0 = std::max<std::int64_t>(minY, 0), cy1 = std::min<std::int64_t>(maxY, height_);
    if (cx0 >= cx1 || cy0 >= cy1) return;
    const int cols = static_cast<int>(cx1 - cx0);

    // The horizontal pieces, their ends clamped to the box's columns (which keeps the columns
    // each lies over there), are handed to `put` as (a, b, y): columns a <= x < b of the box.
    const bool wide = minX < -kNarrow || maxX > kNarrow || minY < -kNarrow || maxY > kNarrow;
    const std::int64_t height = height_;
    auto forEachPiece = [&](auto&& put) {
        auto piece = [&](std::int64_t a, std::int64_t b, std::int64_t y) {
            if (y <= 0) return;
            a = std::clamp(a, cx0, cx1);
            b = std::clamp(b, cx0, cx1);
            if (a == b) return;
            if (a > b) std::swap(a, b);
            put(static_cast<std::int32_t>(a - cx0), static_cast<std::int32_t>(b - cx0),
                static_cast<std::int32_t>(std::min<std::int64_t>(y, height_)));
        };
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = i + 1 == n ? 0 : i + 1;
            std::int64_t xa = pts[2 * i], ya = pts[2 * i + 1];
            std::int64_t xb = pts[2 * j], yb = pts[2 * j + 1];
            if (ya == yb) {
                piece(xa, xb, ya);
                continue;
            }
            if (xa == xb) continue;  // a vertical edge lies over no column
            if (ya > yb) {
                std::swap(xa, xb);
                std::swap(ya, yb);
            }
            if (yb <= 0) continue;
            auto t = [&](std::int64_t row) {
                return wide ? Threshold<true>(xa, ya, xb, yb, row) : Threshold<false>(xa, ya, xb, yb, row);
            };
            // Pieces at 0 < y < height one by one, from the first row on the buffer.
            const std::int64_t first = std::max<std::int64_t>(ya, 1);
            std::int64_t left = first == ya ? xa : t(first - 1);
            for (std::int64_t y = first; y <= yb && y < height; ++y) {
                const std::int64_t right = y == yb ? xb : t(y);
                piece(left, right, y);
                left = right;
            }
            if (yb >= height) {
                if (ya >= height) left = xa;
                piece(left, xb, height);
            }
        }
    };

    bool usePlane = false;
    if (indexed_ && (cx1 - cx0) * (cy1 - cy0) >= kPlaneArea && EnclosedArea(pts, n) >= kPlaneArea) {
        const DirtyRect box = {static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1),
                               static_cast<int>(cy1)};
        DirtyRect& seen = largeBox_;
        if (seen.Empty()) {
            seen = box;
        } else {
            usePlane = box.x0 < seen.x1 && seen.x0 < box.x1 && box.y0 < seen.y1 && seen.y0 < box.y1;
            seen = {std::min(seen.x0, box.x0), std::min(seen.y0, box.y0), std::max(seen.x1, box.x1),
                    std::max(seen.y1, box.y1)};
        }
    }
    if (usePlane && !planeUsed_) {
        planeWords_ = (height_ + 63) / 64;
        plane_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(planeWords_), 0);
        planeUsed_ = true;
    }
    // The sweep below keeps, column by column, the rows of the pieces over it: its work is
    // about the pieces' total width (the edges' width within the box). Where that is more
    // than twice the box's words of rows (a comb's teeth, a long spiral), the box is swept by
    // words of rows instead.
    const std::int64_t boxWords = static_cast<std::int64_t>(cols) * (((cy1 - 1) >> 6) - (cy0 >> 6) + 1);
    std::int64_t across = static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n && across < kMaskSweepWidth * boxWords; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const std::int64_t a = std::clamp<std::int64_t>(pts[2 * i], cx0, cx1);
        const std::int64_t b = std::clamp<std::int64_t>(pts[2 * j], cx0, cx1);
        across += a < b ? b - a : a - b;
    }
    if (across >= kMaskSweepWidth * boxWords) {
        InvertByRowMasks(forEachPiece, cx0, cx1, cy0, cy1, usePlane);
        return;
    }

    std::vector<Piece>& pieces = pieces_;
    pieces.clear();
    pieces.reserve(n);
    forEachPiece([&](std::int32_t a, std::int32_t b, std::int32_t y) { pieces.push_back({a, b, y}); });

    std::int64_t width = 0;
    for (const Piece& p : pieces) width += p.b - p.a;
    if (width <= kFewRowsPerColumn * static_cast<std::int64_t>(cols)) {
        InvertColumnByColumn(cx0, cols, width, usePlane);
        return;
    }

    // Counting sort of the pieces' ends by column: bucket c ends up as the rows
    // bucketRows_[start(c) ... bucketStart_[c]), start(c) being bucketStart_[c - 1] (0 for c = 0).
    std::vector<std::uint32_t>& start = bucketStart_;
    start.assign(static_cast<std::size_t>(cols) + 2, 0);
    for (const Piece& p : pieces) {
        ++start[static_cast<std::size_t>(p.a) + 1];
        ++start[static_cast<std::size_t>(p.b) + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    bucketRows_.resize(start.back());
    for (const Piece& p : pieces) {
        bucketRows_[start[static_cast<std::size_t>(p.a)]++] = p.y;
        bucketRows_[start[static_cast<std::size_t>(p.b)]++] = p.y;
    }

    std::vector<std::int32_t>& crossing = crossing_;
    crossing.clear();
    int dx0 = INT_MAX, dx1 = -1, dy0 = INT_MAX, dy1 = -1;
    const std::size_t h = static_cast<std::size_t>(height_);
    for (int c = 0; c < cols; ++c) {
        const std::uint32_t from = c == 0 ? 0 : start[static_cast<std::size_t>(c) - 1];
        const std::uint32_t to = start[static_cast<std::size_t>(c)];
        if (from != to) ToggleRows(crossing, bucketRows_.data() + from, to - from, merged_);
        const int x = static_cast<int>(cx0) + c;
        bool flipped = false;
        // Row y is inside when an odd number of the rows lie below it: counted from the
        // bottom, the rows pair up, and an odd one left at the top (a piece above the buffer
        // was left out) opens a run from row 0.
        const std::size_t size = crossing.size();
        for (std::size_t k = size & 1; k <= size; k += 2) {
            if (k == 0) continue;
            const int lo = k == 1 ? 0 : static_cast<int>(std::max<std::int64_t>(crossing[k - 2], 0));
            const int hi = static_cast<int>(std::min<std::int64_t>(crossing[k - 1], height_));
            if (lo >= hi) continue;
            if (usePlane) {
                FlipPlaneRows(x, lo, hi);
            } else if (indexed_) {
                FlipIndexRows(bytes_.data() + static_cast<std::size_t>(x) * h, lo, hi);
            } else {
                Colour* column = data_.data() + static_cast<std::size_t>(x) * h;
                for (int y = lo; y < hi; ++y) column[y] ^= 0xFFFFFF;
            }
            flipped = true;
            dy0 = std::min(dy0, lo);
            dy1 = std::max(dy1, hi);
        }
        if (flipped) {
            dx0 = std::min(dx0, x);
            dx1 = x + 1;
        }
    }
    if (dx0 < dx1) Touch(dx0, dy0, dx1, dy1);
}

}  // namespace kirlo
