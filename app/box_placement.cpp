#include "app/box_placement.h"

#include <algorithm>

namespace kirlo {

namespace {

// Moves a span of `size` onto [lo, hi) as far as it fits; a span larger than the range
// starts at lo.
int Clamp(int start, int size, int lo, int hi) { return std::max(lo, std::min(start, hi - size)); }

}  // namespace

void PlaceBox(const ScreenRect& screen, const ScreenRect& window, const ScreenRect& area, int width, int height,
              int& left, int& top) {
    auto at = [&](int x, int y) {
        const int cx = Clamp(x, width, screen.left, screen.right);
        const int cy = Clamp(y, height, screen.top, screen.bottom);
        return ScreenRect{cx, cy, cx + width, cy + height};
    };
    const ScreenRect centred =
        at(screen.left + (screen.Width() - width) / 2, screen.top + (screen.Height() - height) / 2);
    const ScreenRect candidates[] = {
        centred,
        at(window.right, window.top),         // right of the window
        at(window.left, window.bottom),       // below it
        at(window.left - width, window.top),  // left of it
        at(window.left, window.top - height),  // above it
    };
    for (const ScreenRect& c : candidates) {
        if (!c.Intersects(area)) {
            left = c.left;
            top = c.top;
            return;
        }
    }
    left = centred.left;
    top = centred.top;
}

}  // namespace kirlo
