// Moving and sizing the action-box frame Label8 with the mouse and the arrow keys. A press
// outside the frame's bottom-right 2 x 2 pixel corner starts moving, driven by Timer1 from the
// pointer's screen position; a press on the corner starts sizing, driven by the frame's own
// move events. An arrow key makes one step of either.
#include "settings/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "settings/mascot_files.h"

namespace kirlo {

namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr double kMinimumSide = kMinimumBoxSide;
constexpr double kMaximumSide = 32767.0;

// The pixel inside the frame under an event position in twips, rounded down.
std::int16_t PixelOf(double twips) {
    const double px = std::floor(twips / kTwipsPerPixel);
    if (!(px >= INT16_MIN)) return INT16_MIN;  // also NaN
    if (px > INT16_MAX) return INT16_MAX;
    return static_cast<std::int16_t>(px);
}

std::int16_t Rounded16(double v) {
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), double{INT16_MIN}, double{INT16_MAX}));
}

// The pointer shape over the frame while idle: the size pointer over the corner zone.
int PointerAt(const RgnMake& w, std::int16_t px, std::int16_t py) {
    return (px >= w.boxVals[2] - 2 && py >= w.boxVals[3] - 2) ? vbSizeAll : vbArrow;
}

void ReadScreenPosition(RgnMake& w, std::int32_t& sx, std::int32_t& sy) {
    UnpackMessagePos(w.host->GetMessagePos(), sx, sy);
}

// Changes the frame's width by dx and its height by dy pixels, each stopped at the limits of
// a side, and keeps boxVals(2), boxVals(3) equal to them. Returns the change made in
// `madeX`, `madeY`. A frame loaded smaller than the minimum keeps its size until widened.
void ResizeFrame(RgnMake& w, double dx, double dy, double& madeX, double& madeY) {
    BoxFrameState& f = w.ctl.Label8;
    const double width = std::clamp(f.Width + dx, std::min(kMinimumSide, f.Width), std::max(kMaximumSide, f.Width));
    const double height = std::clamp(f.Height + dy, std::min(kMinimumSide, f.Height), std::max(kMaximumSide, f.Height));
    madeX = width - f.Width;
    madeY = height - f.Height;
    f.Width = width;
    f.Height = height;
    w.boxVals[2] = Rounded16(f.Width);
    w.boxVals[3] = Rounded16(f.Height);
}

// Shifts the frame and shows its geometry in the window caption, as each tick of a move does.
void MoveFrame(RgnMake& w, std::int32_t dx, std::int32_t dy) {
    BoxFrameState& f = w.ctl.Label8;
    f.Left += dx;
    f.Top += dy;
    w.ctl.Caption = WholeText(f.Left) + "   " + WholeText(f.Top) + "   " + WholeText(f.Width) + "   " +
                    WholeText(f.Height);
}

}  // namespace

void UnpackMessagePos(std::int32_t v, std::int32_t& sx, std::int32_t& sy) {
    const auto bits = static_cast<std::uint32_t>(v);
    sx = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
    sy = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits >> 16));
}

// Any button starts a drag; the corner test uses the frame's own size.
void Label8_MouseDown(RgnMake& w, std::int16_t, std::int16_t, double X, double Y) {
    std::int32_t sx = 0, sy = 0;
    ReadScreenPosition(w, sx, sy);
    w.lastScreenX = sx;
    w.lastScreenY = sy;
    w.grabX = PixelOf(X);
    w.grabY = PixelOf(Y);
    if (w.ctl.Label8.Width - 2 > w.grabX || w.ctl.Label8.Height - 2 > w.grabY) {
        w.dragMode = 1;
        w.ctl.Label8.MousePointer = vbArrow;
        w.ctl.Timer1Enabled = true;
    } else {
        w.dragMode = 2;
        w.ctl.Label8.MousePointer = vbSizeAll;
    }
}

// While idle: the pointer shape. While sizing: the frame's bottom-right corner follows the
// pointer, its top-left corner stays. When the minimum side stops the corner, the grab point
// moves with the corner instead of with the pointer, so the corner stays the same distance
// from the pointer when the pointer comes back.
void Label8_MouseMove(RgnMake& w, std::int16_t, std::int16_t, double X, double Y) {
    const std::int16_t px = PixelOf(X);
    const std::int16_t py = PixelOf(Y);
    if (w.dragMode == 0) {
        w.ctl.Label8.MousePointer = PointerAt(w, px, py);
    } else if (w.dragMode == 2) {
        double madeX = 0, madeY = 0;
        ResizeFrame(w, px - w.grabX, py - w.grabY, madeX, madeY);
        w.grabX = Rounded16(w.grabX + madeX);
        w.grabY = Rounded16(w.grabY + madeY);
    }
}

void Label8_MouseUp(RgnMake& w, std::int16_t, std::int16_t, double X, double Y) {
    w.ctl.Timer1Enabled = false;
    w.ctl.Label8.MousePointer = PointerAt(w, PixelOf(X), PixelOf(Y));
    w.dragMode = 0;
}

// Every 10 ms while moving: shift the frame by the pointer's travel on the screen since the
// last tick and show the frame's geometry in the window caption. The travel is counted in
// canvas pixels at the view's scale (at 100 % one a screen pixel), so the frame stays under
// the pointer however the picture is shown.
void Timer1_Timer(RgnMake& w) {
    if (!w.ctl.Timer1Enabled) return;  // a tick queued before the release
    std::int32_t sx = 0, sy = 0;
    ReadScreenPosition(w, sx, sy);
    const Viewport& view = w.view;
    MoveFrame(w, static_cast<std::int32_t>(view.CanvasSteps(sx) - view.CanvasSteps(w.lastScreenX)),
              static_cast<std::int32_t>(view.CanvasSteps(sy) - view.CanvasSteps(w.lastScreenY)));
    w.lastScreenX = sx;
    w.lastScreenY = sy;
}

void Label8_KeyDown(RgnMake& w, std::int16_t KeyCode, std::int16_t Shift) {
    if (w.dragMode != 0 || !w.ctl.Label8.Visible) return;  // the mouse has the frame, or no box is shown
    int dx = 0, dy = 0;
    switch (KeyCode) {
    case vbKeyLeft:
        dx = -1;
        break;
    case vbKeyRight:
        dx = 1;
        break;
    case vbKeyUp:
        dy = -1;
        break;
    case vbKeyDown:
        dy = 1;
        break;
    default:
        return;
    }
    if (Shift & 1) {
        double madeX = 0, madeY = 0;
        ResizeFrame(w, dx, dy, madeX, madeY);
    } else {
        MoveFrame(w, dx, dy);
    }
}

}  // namespace kirlo
