// The settings modes: action-box positions and their dragging (mode 1), and the choice of
// the launcher's mascot (mode 2).
#pragma once

#include <cstdint>
#include <string_view>

#include "state/rgn.h"

namespace kirlo {

// The smallest side, in pixels, that a sizing drag or key leaves the action-box frame Label8,
// so that its 2 x 2 corner zone always lies inside it; a stored side of 0 or less is shown
// at this size.
inline constexpr std::int16_t kMinimumBoxSide = 3;

// Mode 1 click in File1: choose the mascot file ctl.File1.FileName and show its picture.
void ChooseBoxMascot(RgnMake& w);
// Click on action-box selector Label1(Index): load its rectangle and show the frame.
void Label1_Click(RgnMake& w, std::int16_t Index);
// SAVE in mode 1: store the frame's rectangle under the selected box.
void SaveActionBox(RgnMake& w);

// A stored action-box value as a pixel coordinate: the decimal number at the start of `text`
// (blanks before it skipped, an optional sign, digits with an optional decimal fraction; the
// number ends at the first character that cannot continue it, so exponents, "&H" and blanks
// inside end it too; no number gives 0), rounded to the nearest integer with halves to the
// even neighbour, then clamped to -32768 ... 32767.
std::int16_t BoxValueOf(std::string_view text);

// The pointer's screen position from a GetMessagePos value: x in the low and y in the high
// 16 bits, each a signed 16-bit number, so that screens left of or above the main one give
// negative coordinates instead of jumps of 65536.
void UnpackMessagePos(std::int32_t v, std::int32_t& sx, std::int32_t& sy);

// The frame Label8's mouse events (X, Y in twips relative to the frame, counted in canvas
// pixels: window/view_input.h maps window points through the view) and the timer tick.
void Label8_MouseDown(RgnMake& w, std::int16_t Button, std::int16_t Shift, double X, double Y);
void Label8_MouseMove(RgnMake& w, std::int16_t Button, std::int16_t Shift, double X, double Y);
void Label8_MouseUp(RgnMake& w, std::int16_t Button, std::int16_t Shift, double X, double Y);
void Timer1_Timer(RgnMake& w);

// Key codes of the arrow keys.
inline constexpr std::int16_t vbKeyLeft = 37;
inline constexpr std::int16_t vbKeyUp = 38;
inline constexpr std::int16_t vbKeyRight = 39;
inline constexpr std::int16_t vbKeyDown = 40;
// A key on the focused frame while no drag runs: an arrow key moves the frame one pixel as a
// moving drag does (the caption shows the geometry); with Shift (bit 1) it makes the frame one
// pixel wider, narrower, taller or shorter as a sizing drag does (boxVals follow, never below
// the minimum side). Other keys do nothing.
void Label8_KeyDown(RgnMake& w, std::int16_t KeyCode, std::int16_t Shift);

// Mode 2: pick a mascot in File1, SAVE it into qvt.ini, or Default.
void PickMascot(RgnMake& w);
void SaveMascotChoice(RgnMake& w);
void RestoreDefaultMascot(RgnMake& w);

}  // namespace kirlo
