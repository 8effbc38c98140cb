#include "canvas/canvas.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace kirlo {

namespace {

// Marks pixels already reached by a border fill whose fill colour is not the border colour.
// Decoded and drawn colours never have bits above 24; when some pixel might (a caller wrote
// such a value), the fill keeps a separate record of what it reached instead.
constexpr Colour kFillMark = 0x7F000000;

bool IsPlainColour(Colour c) { return (c & ~0xFFFFFF) == 0; }

__extension__ typedef __int128 Wide;

// Ceiling of a / b for b > 0, for any sign of a.
Wide CeilDiv(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

// A column run of pixels that the fill has reached and whose neighbour columns are still to
// be looked at.
struct Span {
    int x, top, bottom;
};

// Four-neighbour scanline fill from (x, y) over the pixels for which open(x, y) holds;
// mark(x, top, bottom) is called once for each maximal column run reached and must make its
// pixels closed. Pending runs wait in first-in first-out order, each once: the queue holds
// about one front of the fill (a few columns' runs for ordinary pictures) rather than the
// whole area a depth-first order can pile up. Returns the bounding box of what was reached.
template <class Open, class Mark>
DirtyRect SpanFill(int width, int height, int x, int y, Open open, Mark mark) {
    DirtyRect box{x, y, x + 1, y + 1};
    std::vector<Span> queue;
    std::size_t head = 0;
    auto reach = [&](int cx, int cy) {
        int top = cy, bottom = cy;
        while (top > 0 && open(cx, top - 1)) --top;
        while (bottom + 1 < height && open(cx, bottom + 1)) ++bottom;
        mark(cx, top, bottom);
        box.x0 = std::min(box.x0, cx);
        box.x1 = std::max(box.x1, cx + 1);
        box.y0 = std::min(box.y0, top);
        box.y1 = std::max(box.y1, bottom + 1);
        queue.push_back({cx, top, bottom});
        return bottom;
    };
    reach(x, y);
    while (head < queue.size()) {
        const Span s = queue[head++];
        if (head > 4096 && head * 2 > queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        for (const int nx : {s.x - 1, s.x + 1}) {
            if (nx < 0 || nx >= width) continue;
            for (int yy = s.top; yy <= s.bottom; ++yy)
                if (open(nx, yy)) yy = reach(nx, yy);
        }
    }
    return box;
}

}  // namespace

Canvas::Canvas() { Clear(); }

void Canvas::Clear() {
    width_ = kAreaWidth;
    height_ = kAreaHeight;
    data_.assign(static_cast<std::size_t>(width_) * height_, kGrey);
    dirty_ = {0, 0, width_, height_};
    foreign_ = false;
}

void Canvas::SetPicture(const Picture& picture) {
    const bool usable = picture.width >= 0 && picture.height >= 0 &&
                        picture.width <= kMaxPictureSide && picture.height <= kMaxPictureSide &&
                        picture.pixels.size() ==
                            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (!usable) {
        // Not a picture the canvas can hold: the canvas is cleared and shows nothing of it.
        Clear();
        return;
    }
    width_ = std::max(kAreaWidth, picture.width + 1);
    height_ = std::max(kAreaHeight, picture.height + 1);
    data_.assign(static_cast<std::size_t>(width_) * height_, kGrey);
    // Row-major into column-major, in tiles so that both sides stay in the cache.
    constexpr int kTile = 64;
    Colour foreignBits = 0;
    for (int y0 = 0; y0 < picture.height; y0 += kTile) {
        const int y1 = std::min(picture.height, y0 + kTile);
        for (int x0 = 0; x0 < picture.width; x0 += kTile) {
            const int x1 = std::min(picture.width, x0 + kTile);
            for (int xx = x0; xx < x1; ++xx) {
                Colour* column = data_.data() + Index(xx, 0);
                for (int yy = y0; yy < y1; ++yy) {
                    const Colour c = picture.pixels[static_cast<std::size_t>(yy) * picture.width + xx];
                    column[yy] = c;
                    foreignBits |= c;
                }
            }
        }
    }
    foreign_ = !IsPlainColour(foreignBits);
    dirty_ = {0, 0, width_, height_};
}

void Canvas::Touch(int x0, int y0, int x1, int y1) {
    if (dirty_.Empty()) {
        dirty_ = {x0, y0, x1, y1};
        return;
    }
    dirty_.x0 = std::min(dirty_.x0, x0);
    dirty_.y0 = std::min(dirty_.y0, y0);
    dirty_.x1 = std::max(dirty_.x1, x1);
    dirty_.y1 = std::max(dirty_.y1, y1);
}

DirtyRect Canvas::TakeDirty() { return std::exchange(dirty_, DirtyRect{}); }

void Canvas::PSet(int x, int y, Colour colour) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
        return;
    data_[Index(x, y)] = colour;
    if (!IsPlainColour(colour)) foreign_ = true;
    Touch(x, y, x + 1, y + 1);
}

void Canvas::Box(int x1, int y1, int x2, int y2, Colour colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Only the part of the outline on the buffer is walked, so far-off corners cost nothing.
    const int xa = std::max(x1, 0), xb = std::min(x2, width_ - 1);
    const int ya = std::max(y1, 0), yb = std::min(y2, height_ - 1);
    if (xa > xb || ya > yb) return;
    for (int x = xa; x <= xb; ++x) {
        PSet(x, y1, colour);
        PSet(x, y2, colour);
    }
    for (int y = ya; y <= yb; ++y) {
        PSet(x1, y, colour);
        PSet(x2, y, colour);
    }
}

void Canvas::PaintArea(std::int16_t red, std::int16_t x, std::int16_t y) {
    FillStyle = 0;
    FillColor = MakeColour(std::clamp<int>(red, 0, 255), 0, 0);
    ForeColor = kBlack;
    const Colour border = ForeColor;
    const Colour fill = FillColor;

    const Colour start = Point(x, y);
    if (start == kOffCanvas || start == border) {
        FillStyle = 1;
        return;
    }

    Colour* const data = data_.data();
    const std::size_t h = static_cast<std::size_t>(height_);
    DirtyRect box;
    if (fill == border) {
        // What the fill reaches becomes border, so it cannot be reached again.
        box = SpanFill(
            width_, height_, x, y,
            [&](int cx, int cy) { return data[cx * h + cy] != border; },
            [&](int cx, int top, int bottom) { std::fill(data + cx * h + top, data + cx * h + bottom + 1, fill); });
    } else if (!foreign_) {
        // Pixels already of the fill colour are passed through like any other, so what the
        // fill reaches is marked first and recoloured afterwards, column run by column run.
        std::vector<int> low(static_cast<std::size_t>(width_), INT_MAX), high(static_cast<std::size_t>(width_), -1);
        box = SpanFill(
            width_, height_, x, y,
            [&](int cx, int cy) {
                const Colour c = data[cx * h + cy];
                return c != border && c != kFillMark;
            },
            [&](int cx, int top, int bottom) {
                std::fill(data + cx * h + top, data + cx * h + bottom + 1, kFillMark);
                low[cx] = std::min(low[cx], top);
                high[cx] = std::max(high[cx], bottom);
            });
        for (int cx = box.x0; cx < box.x1; ++cx) {
            Colour* column = data + cx * h;
            for (int cy = low[cx]; cy <= high[cx]; ++cy)
                if (column[cy] == kFillMark) column[cy] = fill;
        }
    } else {
        // Some pixel may hold any value at all: record what was reached beside the buffer.
        std::vector<bool> reached(data_.size(), false);
        box = SpanFill(
            width_, height_, x, y,
            [&](int cx, int cy) { return data[cx * h + cy] != border && !reached[cx * h + cy]; },
            [&](int cx, int top, int bottom) {
                for (int cy = top; cy <= bottom; ++cy) reached[cx * h + cy] = true;
                std::fill(data + cx * h + top, data + cx * h + bottom + 1, fill);
            });
    }
    Touch(box.x0, box.y0, box.x1, box.y1);
    FillStyle = 1;
}

// Pixel (x, y) is inside when its centre (x + 1/2, y + 1/2) has an odd number of edges
// (xi, yi)-(xj, yj) with (yi > cy) != (yj > cy) and cx < xi + (xj - xi)(cy - yi)/(yj - yi).
// In doubled coordinates and with ya < yb for the edge's ends, the crossing on row y lies at
// X = N / d, d = yb - ya, N = 2 xa d + (xb - xa)(2y + 1 - 2ya), and pixel x counts it when
// 2x + 1 < X, that is x < T = ceil((N - d) / 2d). Exact in 128-bit integers, so centres on
// a diagonal edge are decided by the same strict inequality. A row's crossings come in pairs;
// with their thresholds sorted, the pixels in [T1, T2), [T3, T4), ... are inside.
//
// The edges are swept row by row (an active edge list), so the work is the rows each edge
// spans on the buffer plus the pixels inverted, and the memory is a few words per edge.
void Canvas::InvertPolygon(const std::int32_t* pts, std::int32_t n) {
    if (n < 3 || pts == nullptr) return;

    struct Edge {
        std::int64_t rowLo, rowHi;  // rows rowLo <= y < rowHi of the buffer are crossed
        std::int64_t xa, ya, xb, yb;  // ends, ya < yb
        std::int64_t t;  // threshold on the current row
        bool vertical;
    };
    std::vector<Edge> edges;
    const std::size_t count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = i + 1 == count ? 0 : i + 1;
        std::int64_t xa = pts[2 * i], ya = pts[2 * i + 1];
        std::int64_t xb = pts[2 * j], yb = pts[2 * j + 1];
        if (ya == yb) continue;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        const std::int64_t lo = std::max<std::int64_t>(ya, 0);
        const std::int64_t hi = std::min<std::int64_t>(yb, height_);
        if (lo >= hi) continue;
        edges.push_back({lo, hi, xa, ya, xb, yb, xa, xa == xb});
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.rowLo < b.rowLo; });

    auto threshold = [](const Edge& e, std::int64_t row) -> std::int64_t {
        if (e.vertical) return e.xa;
        const Wide d = e.yb - e.ya;
        const Wide num = 2 * Wide{e.xa} * d + Wide{e.xb - e.xa} * (2 * Wide{row} + 1 - 2 * Wide{e.ya});
        return static_cast<std::int64_t>(CeilDiv(num - d, 2 * d));
    };

    // The inside runs of a band of kBand rows are collected and then inverted column by
    // column, where the buffer is contiguous: row by row, every pixel would be a cache miss.
    constexpr int kBand = 32;
    struct Toggle {
        std::int64_t x;
        std::uint32_t rows;  // bit r: row bandStart + r enters or leaves the inside here
    };
    std::vector<Toggle> toggles;
    std::size_t previous = 0;  // where the toggles of the last row with runs begin
    std::vector<std::int64_t> runs;
    std::int64_t bandStart = -1;
    Colour* const data = data_.data();
    const std::size_t h = static_cast<std::size_t>(height_);
    auto flushBand = [&] {
        if (toggles.empty()) return;
        std::sort(toggles.begin(), toggles.end(), [](const Toggle& a, const Toggle& b) { return a.x < b.x; });
        std::uint32_t inside = 0;
        for (std::size_t k = 0; k < toggles.size(); ++k) {
            inside ^= toggles[k].rows;
            if (inside == 0 || k + 1 == toggles.size()) continue;
            for (std::int64_t x = toggles[k].x; x < toggles[k + 1].x; ++x) {
                Colour* column = data + static_cast<std::size_t>(x) * h + static_cast<std::size_t>(bandStart);
                for (std::uint32_t m = inside; m != 0; m &= m - 1) column[std::countr_zero(m)] ^= 0xFFFFFF;
            }
        }
        toggles.clear();
        previous = 0;
    };

    std::vector<Edge*> active;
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

}  // namespace kirlo
