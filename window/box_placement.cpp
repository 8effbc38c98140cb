/*
 * Builds five candidate rectangles for the box, each already pushed onto the screen, and takes the
 * first that passes its overlap test. If all fail, the covered areas decide. Nothing is kept
 * between calls.
 */
#include "window/box_placement.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kirlo {

namespace {

// Moves a span of `size` onto [lo, hi) as far as it fits; a span larger than the range
// starts at lo.
int Clamp(int start, int size, int lo, int hi) { return std::max(lo, std::min(start, hi - size)); }

std::int64_t Covered(const ScreenRect& box, const ScreenRect& area) {
    // Without this exit, a box apart from the area on both axes would give two negative extents
    // and a positive product.
    if (!box.Intersects(area)) return 0;
    const std::int64_t w = std::min(box.right, area.right) - std::max(box.left, area.left);
    const std::int64_t h = std::min(box.bottom, area.bottom) - std::max(box.top, area.top);
    return w * h;
}

}  // namespace

void PlaceBox(const ScreenRect& screen, const ScreenRect& window, const ScreenRect& area, int width, int height,
              int& left, int& top) {
    constexpr int kGap = 8;
    // Clamping can push a place back over the window: on a screen 0 to 1000, x 908 with width 300
    // becomes 700. The tests below therefore use the clamped rectangles.
    const auto at = [&](int x, int y) {
        const int cx = Clamp(x, width, screen.left, screen.right);
        const int cy = Clamp(y, height, screen.top, screen.bottom);
        return ScreenRect{cx, cy, cx + width, cy + height};
    };
    const int besideY = area.top + (area.Height() - 1) / 2 - height / 2;
    const int besideX = area.left + (area.Width() - 1) / 2 - width / 2;
    const std::array<ScreenRect, 5> places{
        at(screen.left + (screen.Width() - width) / 2, screen.top + (screen.Height() - height) / 2),
        at(window.right + kGap, besideY),         // right of the window
        at(besideX, window.bottom + kGap),        // below it
        at(window.left - kGap - width, besideY),  // left of it
        at(besideX, window.top - kGap - height),  // above it
    };
    const ScreenRect* chosen = nullptr;
    // Only the centre must clear the whole window; the others may overlap its frame.
    if (!places[0].Intersects(window)) chosen = &places[0];
    for (std::size_t i = 1; !chosen && i < places.size(); ++i) {
        if (!places[i].Intersects(area)) chosen = &places[i];
    }
    if (!chosen) {
        chosen = &places[0];
        for (const ScreenRect& r : places) {
            // Strictly less, so a tie keeps the earlier place.
            if (Covered(r, area) < Covered(*chosen, area)) chosen = &r;
        }
    }
    left = chosen->left;
    top = chosen->top;
}

}  // namespace kirlo
