// The border fill: a four-neighbour scanline fill bounded by black pixels and the buffer's
// edge, on either storage.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/canvas.h"
#include "canvas/canvas_internal.h"

namespace kirlo {

using namespace canvas_detail;

namespace {

// Marks pixels already reached by a border fill whose fill colour is not the border colour.
// Decoded and drawn colours never have bits above 24; when some pixel might (a caller wrote
// such a value), the fill keeps a separate record of what it reached instead.
constexpr Colour kFillMark = 0x7F000000;

// Which pixels a border fill may still enter: those holding neither of two colours. Where
// SSE2 is there, sixteen pixels are looked at at once, as a mask of the closed ones: on a
// busy picture, a branch per pixel would be mispredicted at every other run.
// Pixels are T: full colours, or palette indices of the byte storage.
template <class T>
struct OpenUnlike {
    using Pixel = T;
    T a, b;
    const T* begin;  // the buffer, which the masks never read beyond
    const T* end;
    bool operator()(const T* p) const { return *p != a && *p != b; }
#if defined(__SSE2__)
    static constexpr bool kMasks = true;
    // Bit k set when pixel p[k] is closed, for k < 16; p ... p + 15 must lie on the buffer.
    unsigned Closed16(const T* p) const {
        if constexpr (sizeof(T) == 1) {
            const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        } else {
            const __m128i va = _mm_set1_epi32(a), vb = _mm_set1_epi32(b);
            __m128i m[4];
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
                m[k] = _mm_or_si128(_mm_cmpeq_epi32(v, va), _mm_cmpeq_epi32(v, vb));
            }
            const __m128i packed = _mm_packs_epi16(_mm_packs_epi32(m[0], m[1]), _mm_packs_epi32(m[2], m[3]));
            return static_cast<unsigned>(_mm_movemask_epi8(packed));
        }
    }
#else
    static constexpr bool kMasks = false;
    unsigned Closed16(const T*) const { return 0; }
#endif
};

// The same for a buffer whose pixels may hold any value: a record beside it says what the
// fill has reached.
struct OpenUnreached {
    using Pixel = Colour;
    Colour border;
    const Colour* data;
    const std::vector<bool>* reached;
    static constexpr bool kMasks = false;
    bool operator()(const Colour* p) const {
        return *p != border && !(*reached)[static_cast<std::size_t>(p - data)];
    }
    unsigned Closed16(const Colour*) const { return 0; }
};

// The bits below k, for 0 <= k <= 16.
unsigned LowBits(int k) { return (1u << k) - 1; }

// The first row y, lo <= y <= hi, of the column whose pixel is open; hi + 1 when there is none.
// This and the two below are inlined into the fill: a busy picture has about a million runs.
template <class Open>
[[gnu::always_inline]] inline int FindOpen(const typename Open::Pixel* column, int lo, int hi, const Open& open) {
    int y = lo;
    if constexpr (Open::kMasks) {
        for (; y <= hi && open.end - column - y >= 16; y += 16) {
            const unsigned found = ~open.Closed16(column + y) & LowBits(std::min(16, hi + 1 - y));
            if (found != 0) return y + std::countr_zero(found);
        }
    }
    for (; y <= hi; ++y)
        if (open(column + y)) return y;
    return hi + 1;
}

// The first row y, from <= y < end, of the column whose pixel is closed; end when there is none.
template <class Open>
[[gnu::always_inline]] inline int FindClosed(const typename Open::Pixel* column, int from, int end, const Open& open) {
    int y = from;
    if constexpr (Open::kMasks) {
        for (; y < end && open.end - column - y >= 16; y += 16) {
            const unsigned found = open.Closed16(column + y) | ~LowBits(std::min(16, end - y));
            if ((found & 0xFFFF) != 0) return y + std::countr_zero(found);
        }
    }
    for (; y < end; ++y)
        if (!open(column + y)) return y;
    return end;
}

// The first row y, lowest <= y <= from, such that the pixels y ... from of the column are
// open (from itself is taken as open).
template <class Open>
[[gnu::always_inline]] inline int FindClosedUp(const typename Open::Pixel* column, int from, int lowest, const Open& open) {
    int y = from;  // the rows y ... from are open
    if constexpr (Open::kMasks) {
        for (; y > lowest && column - open.begin + y >= 16; y -= 16) {
            // Bit k: row y - 16 + k; the rows below lowest count as closed.
            unsigned found = open.Closed16(column + y - 16);
            if (y - 16 < lowest) found |= LowBits(lowest - (y - 16));
            if (found != 0) return y - 16 + (32 - std::countl_zero(found));
        }
    }
    for (; y > lowest; --y)
        if (!open(column + y - 1)) return y;
    return y;
}

// A column run of pixels that the fill has reached and whose neighbour columns are still to
// be looked at. The run was found beside the run fromTop <= y <= fromBottom of column `from`
// (from == x for the first run), which the fill had reached already.
struct Span {
    int x, top, bottom;
    int from, fromTop, fromBottom;
};

// Four-neighbour scanline fill from (x, y), an open pixel, over the pixels p for which
// open(p) holds, p pointing into the column-major buffer `data` of height rows;
// mark(x, top, bottom) is called once for each maximal column run reached and must make its
// pixels closed. Pending runs wait in first-in first-out order, each once: the queue holds
// about one front of the fill (a few columns' runs for ordinary pictures) rather than the
// whole area a depth-first order can pile up. A run looks back at the column it was found
// from only beyond the run it was found beside, which is reached already. Returns the
// bounding box of what was reached.
template <class Open, class Mark>
DirtyRect SpanFill(typename Open::Pixel* data, int width, int height, int x, int y, const Open& open, Mark mark) {
    const std::size_t h = static_cast<std::size_t>(height);
    std::vector<Span> queue;
    std::size_t head = 0;
    {
        const auto* column = data + static_cast<std::size_t>(x) * h;
        const int top = FindClosedUp(column, y, 0, open);
        const int bottom = FindClosed(column, y + 1, height, open) - 1;
        mark(x, top, bottom);
        queue.push_back({x, top, bottom, x, 0, -1});
    }
    int x0 = x, x1 = x, y0 = queue[0].top, y1 = queue[0].bottom;
    while (head < queue.size()) {
        const Span s = queue[head++];
        if (head > 4096 && head * 2 > queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        for (const int nx : {s.x - 1, s.x + 1}) {
            if (nx < 0 || nx >= width) continue;
            const auto* column = data + static_cast<std::size_t>(nx) * h;
            // Rows s.top ... s.bottom of column nx, less the run s was found beside.
            int ranges[2][2] = {{s.top, s.bottom}, {0, -1}};
            if (nx == s.from) {
                ranges[0][1] = std::min(s.bottom, s.fromTop - 1);
                ranges[1][0] = std::max(s.top, s.fromBottom + 1);
                ranges[1][1] = s.bottom;
            }
            for (const auto& range : ranges) {
                const int lo = range[0], hi = range[1];
                for (int yy = FindOpen(column, lo, hi, open); yy <= hi; yy = FindOpen(column, yy, hi, open)) {
                    // Above yy the pixels of the range are closed, so only a run met at the
                    // range's first row can reach further up.
                    const int top = yy == lo ? FindClosedUp(column, yy, 0, open) : yy;
                    const int bottom = FindClosed(column, yy + 1, height, open) - 1;
                    mark(nx, top, bottom);
                    queue.push_back({nx, top, bottom, s.x, s.top, s.bottom});
                    x0 = std::min(x0, nx);
                    x1 = std::max(x1, nx);
                    y0 = std::min(y0, top);
                    y1 = std::max(y1, bottom);
                    yy = bottom + 2;  // bottom + 1 is closed or off the buffer
                }
            }
        }
    }
    return {x0, y0, x1 + 1, y1 + 1};
}

// The border fill on a column-major buffer of palette indices, width x height, from (x, y):
// b is the border's index, f the fill's, and `mark` marks what was reached: f itself when no
// pixel holds f yet, otherwise a byte that no pixel holds, recoloured to f afterwards.
// Returns the bounding box of what was reached.
DirtyRect FillBytes(std::uint8_t* const bytes, int width, int height, int x, int y, std::uint8_t b, std::uint8_t f,
                    std::uint8_t mark) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool single = mark == f;
    std::vector<int> low, high;
    const std::uint8_t* const bytesEnd = bytes + size;
#if defined(__SSE2__)
    const __m128i kRowsOfBlock = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i markBytes = _mm_set1_epi8(static_cast<char>(mark));
#endif
    if (!single) {
        low.assign(static_cast<std::size_t>(width), INT_MAX);
        high.assign(static_cast<std::size_t>(width), -1);
    }
    const DirtyRect box = SpanFill(
        bytes, width, height, x, y, OpenUnlike<std::uint8_t>{b, mark, bytes, bytes + size},
        [&](int cx, int top, int bottom) {
            std::uint8_t* column = bytes + static_cast<std::size_t>(cx) * static_cast<std::size_t>(height);
            const int length = bottom - top + 1;
#if defined(__SSE2__)
            // On a busy picture most runs are a few pixels: one blended block of sixteen
            // instead of a call; the pixels past the run are written back unchanged.
            if (length <= 16 && bytesEnd - (column + top) >= 16) {
                std::uint8_t* p = column + top;
                const __m128i inRun = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length)), kRowsOfBlock);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                                 _mm_or_si128(_mm_and_si128(inRun, markBytes), _mm_andnot_si128(inRun, v)));
            } else
#endif
                std::memset(column + top, mark, static_cast<std::size_t>(length));
            if (!single) {
                low[cx] = std::min(low[cx], top);
                high[cx] = std::max(high[cx], bottom);
            }
        });
    if (!single) {
        for (int cx = box.x0; cx < box.x1; ++cx) {
            std::uint8_t* column = bytes + static_cast<std::size_t>(cx) * static_cast<std::size_t>(height);
            for (int cy = low[cx]; cy <= high[cx]; ++cy)
                if (column[cy] == mark) column[cy] = f;
        }
    }
    return box;
}

// Whether the pixels other than `border` make much longer runs along the rows than down the
// columns, judged on every 32nd column: the border fill then does better on the transposed
// buffer.
bool RowsAreLonger(const std::uint8_t* bytes, int width, int height, std::uint8_t border) {
    if (width < 64 || height < 64) return false;
    const std::size_t h = static_cast<std::size_t>(height);
    std::size_t down = 0, across = 0;  // changes between closed and open
    for (int x = 0; x + 1 < width; x += 32) {
        const std::uint8_t* column = bytes + static_cast<std::size_t>(x) * h;
        const std::uint8_t* next = column + h;
        for (int y = 0; y + 1 < height; ++y) {
            const bool closed = column[y] == border;
            down += closed != (column[y + 1] == border);
            across += closed != (next[y] == border);
        }
    }
    // Worth two transpositions only where the column runs are short: under 16 pixels on
    // average, and at least four times as many as the row runs.
    const std::size_t sampled = static_cast<std::size_t>((width + 30) / 32) * h;
    return down * 16 > sampled && across * 4 < down;
}

// Writes the width x height column-major buffer `from` as its transposed, height x width
// column-major (so `to` holds the rows of `from`), in tiles that stay in the cache.
void Transpose(const std::uint8_t* from, int width, int height, std::uint8_t* to) {
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    int fullX = 0, fullY = 0;  // the whole blocks of 16 x 16 go by Transpose16
#if defined(__SSE2__)
    fullX = width / 16 * 16;
    fullY = height / 16 * 16;
    constexpr int kTile = 64;
    for (int tx = 0; tx < fullX; tx += kTile)
        for (int ty = 0; ty < fullY; ty += kTile)
            for (int x = tx; x < std::min(fullX, tx + kTile); x += 16)
                for (int y = ty; y < std::min(fullY, ty + kTile); y += 16)
                    Transpose16(from + static_cast<std::size_t>(x) * h + static_cast<std::size_t>(y), h,
                                to + static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x), w);
#endif
    // The columns and rows past the last whole block, one byte at a time.
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* column = from + static_cast<std::size_t>(x) * h;
        for (int y = x < fullX ? fullY : 0; y < height; ++y)
            to[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = column[y];
    }
}

}  // namespace

void Canvas::PaintArea(std::int16_t red, std::int16_t x, std::int16_t y) {
    FillStyle = 0;
    FillColor = MakeColour(std::clamp<int>(red, 0, 255), 0, 0);
    ForeColor = kBlack;
    const Colour border = ForeColor;
    const Colour fill = FillColor;

    Settle();
    const Colour start = Point(x, y);
    if (start == kOffCanvas || start == border) {
        FillStyle = 1;
        return;
    }

    DirtyRect box;
    if (std::uint8_t f; IndexFor(fill, f)) {
        // The same on the byte storage. A colour outside the palette is on no pixel, and no
        // pixel holds kFillByte, which therefore marks what the fill reached.
        const std::uint8_t b = IndexOf(border);
        const bool single = fill == border || std::memchr(bytes_.data(), f, bytes_.size()) == nullptr;
        const std::uint8_t mark = single ? f : kFillByte;
        if (RowsAreLonger(bytes_.data(), width_, height_, b)) {
            // Along the rows the area's runs are longer (a comb of horizontal teeth has
            // one-pixel column runs): the fill runs on the transposed buffer, where they are
            // columns, and the result is transposed back.
            std::vector<std::uint8_t> rows(bytes_.size());
            Transpose(bytes_.data(), width_, height_, rows.data());
            const DirtyRect t = FillBytes(rows.data(), height_, width_, y, x, b, f, mark);
            Transpose(rows.data(), height_, width_, bytes_.data());
            box = {t.y0, t.x0, t.y1, t.x1};
        } else {
            box = FillBytes(bytes_.data(), width_, height_, x, y, b, f, mark);
        }
        Touch(box.x0, box.y0, box.x1, box.y1);
        FillStyle = 1;
        return;
    }
    Colour* const data = data_.data();
    if (fill == border || !Holds(fill)) {
        // What the fill reaches takes a colour no pixel it could reach had before (or the
        // border colour), so it cannot be reached again: one pass does.
        box = SpanFill(
            data, width_, height_, x, y, OpenUnlike<Colour>{border, fill, data, data + data_.size()},
            [&](int cx, int top, int bottom) {
                Colour* column = data + Index(cx, 0);
                std::fill(column + top, column + bottom + 1, fill);
            });
    } else if (!foreign_) {
        // Pixels already of the fill colour are passed through like any other, so what the
        // fill reaches is marked first and recoloured afterwards, column run by column run.
        std::vector<int> low(static_cast<std::size_t>(width_), INT_MAX), high(static_cast<std::size_t>(width_), -1);
        box = SpanFill(
            data, width_, height_, x, y, OpenUnlike<Colour>{border, kFillMark, data, data + data_.size()},
            [&](int cx, int top, int bottom) {
                Colour* column = data + Index(cx, 0);
                std::fill(column + top, column + bottom + 1, kFillMark);
                low[cx] = std::min(low[cx], top);
                high[cx] = std::max(high[cx], bottom);
            });
        for (int cx = box.x0; cx < box.x1; ++cx) {
            Colour* column = data + Index(cx, 0);
            for (int cy = low[cx]; cy <= high[cx]; ++cy)
                if (column[cy] == kFillMark) column[cy] = fill;
        }
    } else {
        // Some pixel may hold any value at all: record what was reached beside the buffer.
        std::vector<bool> reached(data_.size(), false);
        box = SpanFill(
            data, width_, height_, x, y,
            OpenUnreached{border, data, &reached},
            [&](int cx, int top, int bottom) {
                Colour* column = data + Index(cx, 0);
                for (int cy = top; cy <= bottom; ++cy) reached[Index(cx, cy)] = true;
                std::fill(column + top, column + bottom + 1, fill);
            });
    }
    Touch(box.x0, box.y0, box.x1, box.y1);
    FillStyle = 1;
}

}  // namespace kirlo
