// Inverting polygons by the even-odd rule on pixel centres, exactly, on either storage.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "canvas/canvas.h"

namespace kirlo {

namespace {

__extension__ typedef __int128 Wide;

// Ceiling of a / b for b > 0, for any sign of a.
Wide CeilDiv(Wide a, Wide b) {
    Wide q = a / b;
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
// The edges are swept row by row (an active edge list), so the work is the rows each edge
// spans on the buffer plus the pixels inverted, and the memory is a few words per edge.
// A polygon within 64 x 64 pixels of the buffer goes without the sweep (InvertSmallPolygon).
namespace {

constexpr std::int64_t kNarrow = std::int64_t{1} << 28;

// kSpread[b]: bit k of b as byte k (0 or 1) of a little-endian word, for flipping eight
// palette indices at once.
constexpr auto kSpread = [] {
    std::array<std::uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b & (1u << k)) t[b] |= std::uint64_t{1} << (8 * k);
    return t;
}();

// Transposes the side x side bit matrix whose row r is a[r] (bit c is column c), side a power
// of two from 2 to 64 and no bit at column side or beyond: afterwards a[c] bit r is the old
// a[r] bit c. Swaps ever smaller off-diagonal blocks.
void Transpose(std::uint64_t* a, int side) {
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

// Ceiling of a / b for b > 0, for any sign of a.
std::int64_t CeilDiv64(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

// Threshold T of the edge (xa, ya)-(xb, yb), ya < yb, on row `row`.
template <bool kWide>
std::int64_t Threshold(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t row) {
    if (xa == xb) return xa;
    // An edge across one row (most of the slanted edges of the tracer's outlines) has d = 1
    // and row = ya, so T = ceil((xa + xb - 1) / 2) = floor((xa + xb) / 2): no division.
    if (yb - ya == 1) return (xa + xb) >> 1;
    if constexpr (kWide) {
        const Wide d = yb - ya;
        const Wide num = 2 * Wide{xa} * d + Wide{xb - xa} * (2 * Wide{row} + 1 - 2 * Wide{ya});
        return static_cast<std::int64_t>(CeilDiv(num - d, 2 * d));
    } else {
        const std::int64_t d = yb - ya;
        const std::int64_t num = 2 * xa * d + (xb - xa) * (2 * row + 1 - 2 * ya);
        return CeilDiv64(num - d, 2 * d);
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
    // exactly the pixels of its box inside.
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
    const bool wide = minX < -kNarrow || maxX > kNarrow || minY < -kNarrow || maxY > kNarrow;

    std::vector<Edge>& edges = edges_;
    edges.clear();
    ForEachEdgeInRows(pts, count, height_,
                      [&](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t lo,
                          std::int64_t hi) { edges.push_back({lo, hi, xa, ya, xb, yb, xa, xa == xb}); });
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.rowLo < b.rowLo; });

    auto threshold = [wide](const Edge& e, std::int64_t row) -> std::int64_t {
        if (e.vertical) return e.xa;
        return wide ? Threshold<true>(e.xa, e.ya, e.xb, e.yb, row) : Threshold<false>(e.xa, e.ya, e.xb, e.yb, row);
    };

    // The inside runs of a band of kBand rows are collected and then inverted column by
    // column, where the buffer is contiguous: row by row, every pixel would be a cache miss.
    constexpr int kBand = 32;
    std::vector<Toggle>& toggles = toggles_;
    toggles.clear();
    std::size_t previous = 0;  // where the toggles of the last row with runs begin
    std::vector<std::int64_t>& runs = runs_;
    std::int64_t bandStart = -1;
    Colour* const data = data_.data();
    std::uint8_t* const bytes = bytes_.data();
    const bool indexed = indexed_;
    const std::size_t h = static_cast<std::size_t>(height_);
    auto flushBand = [&] {
        if (toggles.empty()) return;
        std::sort(toggles.begin(), toggles.end(), [](const Toggle& a, const Toggle& b) { return a.x < b.x; });
        std::uint32_t inside = 0;
        for (std::size_t k = 0; k < toggles.size(); ++k) {
            inside ^= toggles[k].rows;
            if (inside == 0 || k + 1 == toggles.size()) continue;
            for (std::int64_t x = toggles[k].x; x < toggles[k + 1].x; ++x) {
                const std::size_t at = static_cast<std::size_t>(x) * h + static_cast<std::size_t>(bandStart);
                if (indexed) {
                    std::uint8_t* column = bytes + at;
                    if (inside == ~std::uint32_t{0}) {
                        // A whole band: 32 bytes, flipped four words at a time.
                        for (int q = 0; q < 4; ++q) {
                            std::uint64_t word;
                            std::memcpy(&word, column + 8 * q, 8);
                            word ^= 0x0101010101010101u;
                            std::memcpy(column + 8 * q, &word, 8);
                        }
                    } else {
                        for (std::uint32_t m = inside; m != 0; m &= m - 1) column[std::countr_zero(m)] ^= 1;
                    }
                } else {
                    Colour* column = data + at;
                    for (std::uint32_t m = inside; m != 0; m &= m - 1) column[std::countr_zero(m)] ^= 0xFFFFFF;
                }
            }
        }
        toggles.clear();
        previous = 0;
    };

    std::vector<Edge*>& active = active_;
    active.clear();
    std::size_t next = 0;
    int dx0 = width_, dx1 = 0;
    const std::int64_t firstRow = edges.front().rowLo;
    std::int64_t lastRow = firstRow;
    for (std::int64_t row = firstRow; row < height_; ++row) {
        active.erase(std::remove_if(active.begin(), active.end(), [&](Edge* e) { return e->rowHi <= row; }),
                     active.end());
        while (next < edges.size() && edges[next].rowLo == row) active.push_back(&edges[next++]);
        if (active.empty()) {
            if (next == edges.size()) break;
            row = edges[next].rowLo - 1;
            continue;
        }
        // Thresholds change little from row to row: insertion sort is about linear here.
        for (Edge* e : active) e->t = threshold(*e, row);
        for (std::size_t k = 1; k < active.size(); ++k) {
            Edge* e = active[k];
            std::size_t m = k;
            for (; m > 0 && active[m - 1]->t > e->t; --m) active[m] = active[m - 1];
            active[m] = e;
        }
        if (row - row % kBand != bandStart) {
            flushBand();
            bandStart = row - row % kBand;
        }
        const std::uint32_t bit = std::uint32_t{1} << (row - bandStart);
        runs.clear();
        for (std::size_t k = 0; k + 1 < active.size(); k += 2) {
            const std::int64_t a = std::max<std::int64_t>(active[k]->t, 0);
            const std::int64_t b = std::min<std::int64_t>(active[k + 1]->t, width_);
            if (a >= b) continue;
            runs.push_back(a);
            runs.push_back(b);
            dx0 = std::min(dx0, static_cast<int>(a));
            dx1 = std::max(dx1, static_cast<int>(b));
        }
        // Outlines of pixel regions have mostly vertical edges: a row that repeats the runs of
        // the row before joins its toggles instead of adding its own.
        bool same = previous < toggles.size() && toggles.size() - previous == runs.size();
        for (std::size_t k = 0; same && k < runs.size(); ++k) same = toggles[previous + k].x == runs[k];
        if (same) {
            for (std::size_t k = previous; k < toggles.size(); ++k) toggles[k].rows |= bit;
        } else {
            previous = toggles.size();
            for (std::int64_t x : runs) toggles.push_back({x, bit});
        }
        lastRow = row;
    }
    flushBand();
    if (dx0 < dx1) Touch(dx0, static_cast<int>(firstRow), dx1, static_cast<int>(lastRow) + 1);
}

// The crossing rule applied edge by edge: pixel x of a row is inside when an odd number of
// the edges crossing the row have x < T, so each such edge toggles the pixels left of its
// threshold in the row's 64-bit mask of the box's columns. No sorting and no active list;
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
    ForEachEdgeInRows(pts, n, height_, [&](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb,
                                           std::int64_t lo, std::int64_t hi) {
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
            masks[row - cy0] ^= toggle(wide ? Threshold<true>(xa, ya, xb, yb, row) : Threshold<false>(xa, ya, xb, yb, row));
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
            std::uint8_t* column = bytes + static_cast<std::size_t>(c) * h;
            for (int j = 0; j < 8; ++j) {
                const unsigned eight = static_cast<unsigned>(m >> (8 * j)) & 0xFF;
                if (eight == 0) continue;
                if (8 * j + 8 <= rows) {
                    std::uint64_t word;
                    std::memcpy(&word, column + 8 * j, 8);
                    word ^= kSpread[eight];
                    std::memcpy(column + 8 * j, &word, 8);
                } else {
                    for (unsigned bits = eight; bits != 0; bits &= bits - 1) column[8 * j + std::countr_zero(bits)] ^= 1;
                }
            }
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
