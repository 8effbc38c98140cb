// Where the window's controls stand, in what fonts, and the captions the window is designed
// with: one table for every shell. Places and font sizes are in twips (1440 to the inch, 20 to
// the point); TwipsToPixels gives them at a display's dots per inch, and nothing else knows
// the display's scale.
#pragma once

#include <array>
#include <string_view>

#include "canvas/canvas.h"

namespace kirlo {

// The dots per inch the layout was drawn at: 15 twips to the pixel.
inline constexpr int kBaseDpi = 96;

// Pixels of a length of `twips` at `dpi` dots per inch, rounded down: 15 twips a pixel at
// 96 dots per inch, 10 at 144, 7.5 at 192.
constexpr int TwipsToPixels(int twips, int dpi) {
    const long long scaled = static_cast<long long>(twips) * dpi;
    return static_cast<int>(scaled >= 0 ? scaled / 1440 : -((-scaled + 1439) / 1440));
}

// The twips of a length of `pixels` at `dpi` dots per inch, the other way round (a pointer's
// position inside a control, say); exact at 96, 144 and 192.
constexpr double PixelsToTwips(double pixels, int dpi) { return pixels * (1440.0 / dpi); }

// The canvas at 100 % shows a picture pixel as 15 twips, as a pixel at 96 dots per inch, so
// that a picture keeps its physical size at every display scale: dpi / 96 device pixels a
// picture pixel. Picture pixel x covers the device pixels from CanvasToDevice(x, dpi) up to,
// not including, CanvasToDevice(x + 1, dpi); DeviceToCanvas gives the picture pixel that
// covers a device pixel. A view that zooms scales on top of this.
constexpr double CanvasScale(int dpi) { return static_cast<double>(dpi) / kBaseDpi; }
constexpr int CanvasToDevice(int x, int dpi) { return TwipsToPixels(x * 15, dpi); }
constexpr int DeviceToCanvas(int d, int dpi) {
    // The largest x with CanvasToDevice(x) <= d: x * dpi < (d + 1) * 96.
    const long long n = (static_cast<long long>(d) + 1) * kBaseDpi - 1;
    return static_cast<int>(n >= 0 ? n / dpi : -((-n + dpi - 1) / dpi));
}

// A control's place: left, top, width and height in twips.
struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The same place in pixels at some dots per inch.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A place in pixels at `dpi`. Each of the four is converted on its own, as the designed
// layout is read (a width of 1815 twips is 121 pixels at 96 dots per inch wherever it stands).
constexpr PixelRect ToPixels(const TwipsRect& r, int dpi) {
    return {TwipsToPixels(r.left, dpi), TwipsToPixels(r.top, dpi), TwipsToPixels(r.width, dpi),
            TwipsToPixels(r.height, dpi)};
}

// The controls as the window is designed. The selectors Label1 stand inside Frame1, their
// places relative to it; every other place is relative to the window's drawing area.
struct WindowLayout {
    // The window's outer size with a window manager's frame, and the drawing area under the
    // menu bar, where the canvas is shown.
    int outerWidth, outerHeight;
    int areaWidth, areaHeight;
    std::array<TwipsRect, 4> Command1;
    TwipsRect File1, Label3, Command4, Command2, Frame1;
    std::array<TwipsRect, 3> Label1;
    TwipsRect Label8, Text3, Label5;
    // The separator runs from (left, top) to (right, top) and is drawn `height` high.
    struct {
        int left, top, right, height;
    } Line1;
    // Font sizes in twips: 9 points for the window and its lists and labels, 12 for
    // Command4 and Command2, 9.75 for the selectors, 9 for Text3's fixed-pitch font.
    int fontSize, buttonFontSize, selectorFontSize, pageFontSize;
    // Half-width columns a line of Text3 holds (29 full-width characters).
    int pageColumns;
};

inline constexpr WindowLayout kLayout{
    5910,
    5565,
    static_cast<int>(PixelsToTwips(Canvas::kAreaWidth, kBaseDpi)),
    static_cast<int>(PixelsToTwips(Canvas::kAreaHeight, kBaseDpi)),
    {{{120, 390, 3705, 675}, {120, 1140, 3705, 675}, {120, 1890, 3705, 675}, {120, 2640, 3705, 675}}},
    {3870, 360, 1815, 1890},
    {3990, 120, 1665, 255},
    {3870, 2340, 1815, 525},
    {3870, 2880, 1815, 525},
    {3870, 2910, 1815, 1515},
    {{{60, 270, 1665, 315}, {60, 630, 1665, 315}, {60, 990, 1665, 315}}},
    {2730, 3510, 675, 675},
    {120, 120, 5625, 4305},
    {180, 4620, 2925, 285},
    {120, 4530, 5730, 30},
    180,
    240,
    195,
    180,
    58,
};

// The separator's place in pixels at `dpi`: it reaches to its end pixel, inclusive.
constexpr PixelRect Line1Pixels(int dpi) {
    const auto& l = kLayout.Line1;
    const int x = TwipsToPixels(l.left, dpi);
    return {x, TwipsToPixels(l.top, dpi), TwipsToPixels(l.right - l.left, dpi) + 1, TwipsToPixels(l.height, dpi)};
}

// Captions the window is designed with (the procedures set the others).
inline constexpr std::array<std::string_view, 3> kLabel1Captions{"Time Box", "WallPaper Boxl", "ScreenSaver Box"};
inline constexpr std::string_view kFrame1Caption = "動作設定ボックス";
inline constexpr std::string_view kMenu1Caption = "EXIT";
inline constexpr std::string_view kMenu2Caption = "Menu";

// The left and right margin that leaves Text3 `pageColumns` columns of `columnWidth` pixels
// in a text area `textWidth` pixels wide, with `reserved` pixels less on each side (a box
// that keeps a pixel for its caret); never below 0.
constexpr int Text3Margin(int textWidth, int columnWidth, int reserved = 0) {
    const int margin = (textWidth - kLayout.pageColumns * columnWidth) / 2 - reserved;
    return margin > 0 ? margin : 0;
}

}  // namespace kirlo
