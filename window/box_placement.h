// Where a message box goes on the screen so that it leaves the window's drawing area free:
// the questions ask about the picture on it. Qt-free, for every shell.
#pragma once

namespace kirlo {

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Intersects(const ScreenRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool Inside(const ScreenRect& o) const {
        return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom;
    }
};

// The top-left corner for a box of `width` x `height` (its outer size) on `screen` (its work
// area), given the window's outer rectangle and its drawing area: centred on the screen when
// that leaves the window free; otherwise beside the window (right of it, then below it, left
// of it, above it, a small gap away and lined up with the drawing area's middle) where that
// leaves the drawing area free; when no place does, the one of these that covers least of it.
// Always wholly on the screen as far as the box fits on it.
void PlaceBox(const ScreenRect& screen, const ScreenRect& window, const ScreenRect& area, int width, int height,
              int& left, int& top);

}  // namespace kirlo
