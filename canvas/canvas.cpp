#include "canvas/canvas.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kirlo {

namespace {

// Marks pixels already reached by a border fill whose fill colour is not the border colour.
// No decoded or drawn colour has bits above 24, so it can never be mistaken for a pixel.
constexpr Colour kFillMark = 0x7F000000;

// Floor of a / b for b > 0, for any sign of a.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

Canvas::Canvas() { Clear(); }

void Canvas::Clear() {
    width_ = kAreaWidth;
    height_ = kAreaHeight;
    data_.assign(static_cast<std::size_t>(width_) * height_, kGrey);
    dirty_ = {0, 0, width_, height_};
}

void Canvas::SetPicture(const Picture& picture) {
    width_ = std::max(kAreaWidth, picture.width + 1);
    height_ = std::max(kAreaHeight, picture.height + 1);
    data_.assign(static_cast<std::size_t>(width_) * height_, kGrey);
    for (int x = 0; x < picture.width; ++x) {
        Colour* column = data_.data() + Index(x, 0);
        for (int y = 0; y < picture.height; ++y) column[y] = picture.At(x, y);
    }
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
    Touch(x, y, x + 1, y + 1);
}

void Canvas::Box(int x1, int y1, int x2, int y2, Colour colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int x = x1; x <= x2; ++x) {
        PSet(x, y1, colour);
        PSet(x, y2, colour);
    }
    for (int y = y1; y <= y2; ++y) {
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

    // A fill in the border colour turns what it reaches into border, so it cannot come back;
    // any other fill marks what it reaches first and recolours it afterwards, so that pixels
    // that already hold the fill colour are passed through like any other.
    const Colour mark = (fill == border) ? border : kFillMark;
    auto fillable = [&](Colour c) { return c != border && c != mark; };

    int minX = x, maxX = x, minY = y, maxY = y;
    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack;
    stack.push_back({x, y});
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        Colour* column = data_.data() + Index(s.x, 0);
        if (!fillable(column[s.y])) continue;
        int top = s.y;
        while (top > 0 && fillable(column[top - 1])) --top;
        int bottom = s.y;
        while (bottom + 1 < height_ && fillable(column[bottom + 1])) ++bottom;
        for (int yy = top; yy <= bottom; ++yy) column[yy] = mark;
        minX = std::min(minX, s.x);
        maxX = std::max(maxX, s.x);
        minY = std::min(minY, top);
        maxY = std::max(maxY, bottom);
        // One seed for each run of fillable pixels beside this run, in both neighbour columns.
        for (int nx : {s.x - 1, s.x + 1}) {
            if (nx < 0 || nx >= width_) continue;
            const Colour* side = data_.data() + Index(nx, 0);
            bool inRun = false;
            for (int yy = top; yy <= bottom; ++yy) {
                const bool f = fillable(side[yy]);
                if (f && !inRun) stack.push_back({nx, yy});
                inRun = f;
            }
        }
    }
    if (mark != fill) {
        for (int xx = minX; xx <= maxX; ++xx) {
            Colour* column = data_.data() + Index(xx, 0);
            for (int yy = minY; yy <= maxY; ++yy)
                if (column[yy] == mark) column[yy] = fill;
        }
    }
    Touch(minX, minY, maxX + 1, maxY + 1);
    FillStyle = 1;
}

void Canvas::InvertPolygon(const std::int32_t* pts, std::int32_t n) {
    if (n < 3 || pts == nullptr) return;

    // Rows whose pixel centres some edge crosses, clipped to the buffer.
    std::int64_t minY = pts[1], maxY = pts[1];
    for (std::int32_t i = 1; i < n; ++i) {
        minY = std::min<std::int64_t>(minY, pts[2 * i + 1]);
        maxY = std::max<std::int64_t>(maxY, pts[2 * i + 1]);
    }
    const std::int64_t rowLo = std::max<std::int64_t>(minY, 0);
    const std::int64_t rowHi = std::min<std::int64_t>(maxY, height_);  // exclusive
    if (rowLo >= rowHi) return;
    const std::size_t rows = static_cast<std::size_t>(rowHi - rowLo);

    // Each edge from (xi, yi) to (xj, yj) crosses the centre line of row y when
    // (yi > y + 1/2) != (yj > y + 1/2), that is for min(yi, yj) <= y < max(yi, yj).
    // With the crossing at X (doubled coordinates, X = N / D), pixel x counts the crossing
    // when 2x + 1 < X, that is when x < T = ceil((N - D) / (2D)). A pixel is inside when an
    // odd number of its row's crossings have T > x: the pixels in [T1, T2), [T3, T4), ...
    // of the row's sorted thresholds.
    std::vector<std::uint32_t> count(rows + 1, 0);
    auto forEachCrossing = [&](auto&& visit) {
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t j = (i + 1 == n) ? 0 : i + 1;
            const std::int64_t xi = pts[2 * i], yi = pts[2 * i + 1];
            const std::int64_t xj = pts[2 * j], yj = pts[2 * j + 1];
            if (yi == yj) continue;
            const std::int64_t lo = std::max(std::min(yi, yj), rowLo);
            const std::int64_t hi = std::min(std::max(yi, yj), rowHi);
            if (lo >= hi) continue;
            const std::int64_t dy = yj - yi;
            const std::int64_t d = dy < 0 ? -dy : dy;
            const std::int64_t sign = dy < 0 ? -1 : 1;
            for (std::int64_t row = lo; row < hi; ++row) {
                const std::int64_t num = 2 * xi * d + sign * (xj - xi) * (2 * row + 1 - 2 * yi);
                visit(static_cast<std::size_t>(row - rowLo), CeilDiv(num - d, 2 * d));
            }
        }
    };
    forEachCrossing([&](std::size_t r, std::int64_t) { ++count[r + 1]; });
    for (std::size_t r = 0; r < rows; ++r) count[r + 1] += count[r];
    std::vector<std::int64_t> thresholds(count[rows]);
    {
        std::vector<std::uint32_t> next(count.begin(), count.end() - 1);
        forEachCrossing([&](std::size_t r, std::int64_t t) { thresholds[next[r]++] = t; });
    }

    int dx0 = width_, dx1 = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t first = count[r], last = count[r + 1];
        std::sort(thresholds.begin() + first, thresholds.begin() + last);
        const int y = static_cast<int>(rowLo) + static_cast<int>(r);
        for (std::size_t k = first; k + 1 < last; k += 2) {
            const std::int64_t a = std::max<std::int64_t>(thresholds[k], 0);
            const std::int64_t b = std::min<std::int64_t>(thresholds[k + 1], width_);
            for (std::int64_t xx = a; xx < b; ++xx) {
                Colour& c = data_[Index(static_cast<int>(xx), y)];
                c = c ^ 0xFFFFFF;
            }
            if (a < b) {
                dx0 = std::min(dx0, static_cast<int>(a));
                dx1 = std::max(dx1, static_cast<int>(b));
            }
        }
    }
    if (dx0 < dx1) Touch(dx0, static_cast<int>(rowLo), dx1, static_cast<int>(rowHi));
}

}  // namespace kirlo
