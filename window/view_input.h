// The pointer, the wheel and the zoom keys over the window's own surface, through the view
// of the canvas (canvas/viewport.h): both shells hand their events here in window points
// (the surface's pixels), and the procedures below get canvas coordinates. Qt-free.
#pragma once

#include <cstdint>

#include "state/rgn.h"
#include "window/layout.h"

namespace kirlo {

// A press, a move and a release over the bare surface; Button and Shift are the masks of the
// forms run time (buttons 1 left, 2 right, 4 middle; Shift 1, Ctrl 2, Alt 4). The middle
// button pans a picture larger than the free area at the current scale; otherwise presses
// and moves go to Form_MouseDown and Form_MouseMove at the canvas point under the pointer
// (a point outside what the view shows is no canvas pixel).
void Surface_MouseDown(RgnMake& w, std::int16_t Button, std::int16_t Shift, double wx, double wy);
void Surface_MouseMove(RgnMake& w, std::int16_t Button, std::int16_t Shift, double wx, double wy);
void Surface_MouseUp(RgnMake& w, std::int16_t Button, std::int16_t Shift, double wx, double wy);

// A turn of the wheel by `delta` (120 a notch, positive away from the user; `horizontal` for a
// tilt) with the pointer at (wx, wy): Ctrl zooms one step a notch around the pointer, Shift
// scrolls left and right, the bare wheel up and down.
void Surface_Wheel(RgnMake& w, int delta, bool horizontal, std::int16_t Shift, double wx, double wy);

// The zoom keys: Ctrl + "+" / Ctrl + "-" a step around the free area's centre, Ctrl + 0 fit,
// Ctrl + 1 100 % from the canvas's top-left corner.
enum class ViewKey { ZoomIn, ZoomOut, Fit, Actual };
void View_KeyDown(RgnMake& w, ViewKey key);

// Where the view's scale ("50%") stands while it is not 100 %: below the separator, right of
// the status line, where a scaled or panned view shows only the window's grey.
inline constexpr TwipsRect kScaleLabelPlace{3750, 4620, 1920, 285};

// The action-box frame as the view shows it, in window points: its box's rectangle scaled
// and panned, at least four pixels a side (or its own size, if smaller).
void FrameOnSurface(RgnMake& w, int& left, int& top, int& width, int& height);
// The pointer's place on the frame as shown, (dx, dy) window points from its shown top-left
// corner, as the frame's event position: canvas pixels from the frame's corner, in twips (15
// to the pixel), as its mouse events report it. Scaled down, each window pixel of the frame
// as shown counts as the last of the frame's pixels it covers, so that the shown frame's
// bottom-right pixel starts sizing.
void FrameEventPosition(RgnMake& w, double dx, double dy, double& X, double& Y);

}  // namespace kirlo
