#include "window/view_input.h"

#include <algorithm>
#include <cmath>

#include "making/making.h"
#include "window/layout.h"

namespace kirlo {

// The view's free area is the drawing area left of the file list and above the separator.
static_assert(Viewport::kFreeWidth == TwipsToPixels(kLayout.File1.left, kBaseDpi));
static_assert(Viewport::kFreeHeight == TwipsToPixels(kLayout.Line1.top, kBaseDpi));

namespace {

constexpr std::int16_t kMiddleButton = 4;
constexpr std::int16_t kShiftMask = 1;
constexpr std::int16_t kCtrlMask = 2;
// Window pixels a notch of the wheel scrolls.
constexpr int kScrollPerNotch = 40;

// The canvas point under a window point; a point the view does not show gives (-1, -1),
// which is no pixel of the picture.
void CanvasPoint(const RgnMake& w, double wx, double wy, double& X, double& Y) {
    if (!w.view.Shows(wx, wy)) {
        X = -1;
        Y = -1;
        return;
    }
    X = w.view.CanvasX(wx);
    Y = w.view.CanvasY(wy);
}

}  // namespace

void Surface_MouseDown(RgnMake& w, std::int16_t Button, std::int16_t Shift, double wx, double wy) {
    w.view.Follow(w.canvas);
    if ((Button & kMiddleButton) && w.view.CanPan()) {
        w.view.panning = true;
        w.view.panFromX = wx;
        w.view.panFromY = wy;
        return;
    }
    if (!w.view.Shows(wx, wy)) return;
    Form_MouseDown(w, Button, Shift, w.view.CanvasX(wx), w.view.CanvasY(wy));
}

void Surface_MouseMove(RgnMake& w, std::int16_t Button, std::int16_t Shift, double wx, double wy) {
    w.view.Follow(w.canvas);
    if (w.view.panning && !(Button & kMiddleButton)) w.view.panning = false;  // released elsewhere
    if (w.view.panning) {
        const long dx = std::lround(w.view.panFromX - wx), dy = std::lround(w.view.panFromY - wy);
        w.view.PanBy(static_cast<int>(dx), static_cast<int>(dy));
        w.view.panFromX -= static_cast<double>(dx);
        w.view.panFromY -= static_cast<double>(dy);
        return;
    }
    double X = 0, Y = 0;
    CanvasPoint(w, wx, wy, X, Y);
    Form_MouseMove(w, Button, Shift, X, Y);
}

void Surface_MouseUp(RgnMake& w, std::int16_t Button, std::int16_t, double, double) {
    if (Button & kMiddleButton) w.view.panning = false;
}

void Surface_Wheel(RgnMake& w, int delta, bool horizontal, std::int16_t Shift, double wx, double wy) {
    w.view.Follow(w.canvas);
    if (!w.view.HasPicture()) return;
    if (Shift & kCtrlMask) {
        if (horizontal) return;
        w.view.wheelZoom += delta;
        while (w.view.wheelZoom >= 120) {
            w.view.wheelZoom -= 120;
            if (!w.view.ZoomIn(wx, wy)) w.view.wheelZoom = 0;
        }
        while (w.view.wheelZoom <= -120) {
            w.view.wheelZoom += 120;
            if (!w.view.ZoomOut(wx, wy)) w.view.wheelZoom = 0;
        }
    } else {
        const int pixels = -delta * kScrollPerNotch / 120;
        if (horizontal || (Shift & kShiftMask)) w.view.PanBy(pixels, 0);
        else w.view.PanBy(0, pixels);
    }
    // The canvas moved under the pointer: its shape follows what is now under it.
    double X = 0, Y = 0;
    CanvasPoint(w, wx, wy, X, Y);
    Form_MouseMove(w, 0, Shift, X, Y);
}

void View_KeyDown(RgnMake& w, ViewKey key) {
    w.view.Follow(w.canvas);
    if (!w.view.HasPicture()) return;
    const double cx = Viewport::kFreeWidth / 2, cy = Viewport::kFreeHeight / 2;
    switch (key) {
    case ViewKey::ZoomIn:
        w.view.ZoomIn(cx, cy);
        break;
    case ViewKey::ZoomOut:
        w.view.ZoomOut(cx, cy);
        break;
    case ViewKey::Fit:
        w.view.Fit();
        break;
    case ViewKey::Actual:
        w.view.Actual();
        break;
    }
}

void FrameOnSurface(RgnMake& w, int& left, int& top, int& width, int& height) {
    w.view.Follow(w.canvas);
    const BoxFrameState& f = w.ctl.Label8;
    const auto side = [](double a, double b, double own) {
        const long shown = std::lround(b) - std::lround(a);
        return static_cast<int>(std::max<long>(shown, std::min<long>(4, std::lround(own))));
    };
    const double x0 = w.view.WindowX(f.Left), y0 = w.view.WindowY(f.Top);
    left = static_cast<int>(std::lround(x0));
    top = static_cast<int>(std::lround(y0));
    width = side(x0, w.view.WindowX(f.Left + f.Width), f.Width);
    height = side(y0, w.view.WindowY(f.Top + f.Height), f.Height);
}

void FrameEventPosition(RgnMake& w, double dx, double dy, double& X, double& Y) {
    w.view.Follow(w.canvas);
    const BoxFrameState& f = w.ctl.Label8;
    const ViewScale scale = w.view.Scale();
    if (!(scale < ViewScale{1, 1})) {
        // The frame shows at whole window points here: its canvas pixels are the offset scaled.
        const double perPoint = static_cast<double>(scale.den) / static_cast<double>(scale.num);
        X = dx * perPoint * 15.0;
        Y = dy * perPoint * 15.0;
        return;
    }
    // Scaled down, a window pixel spans several of the frame's pixels: window pixel k of the
    // frame as shown stands for the last frame pixel it covers, so that the shown frame's
    // last pixel is always in its corner zone, however small the scale.
    int left = 0, top = 0, width = 0, height = 0;
    FrameOnSurface(w, left, top, width, height);
    const auto along = [](double offset, int shown, double own) {
        if (shown <= 0) return 0.0;
        const double k = std::floor(offset);
        return ((k + 1) * own / shown - 1.0 / 1024) * 15.0;
    };
    X = along(dx, width, f.Width);
    Y = along(dy, height, f.Height);
}

}  // namespace kirlo
