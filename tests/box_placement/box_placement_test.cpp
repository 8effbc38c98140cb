// A message box never covers the window's drawing area where the screen has room for it
// elsewhere, and always lies wholly on the screen.
#include "window/box_placement.h"

#include <string>

#include <gtest/gtest.h>

namespace kirlo {
namespace {

struct PlacementCase {
    std::string name;
    ScreenRect screen, window, area;
    int width, height;
    int left, top;  // expected
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlaceBoxTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceBoxTest, LeavesTheDrawingAreaFreeOnTheScreen) {
    const PlacementCase& c = GetParam();
    int left = -1, top = -1;
    PlaceBox(c.screen, c.window, c.area, c.width, c.height, left, top);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    const ScreenRect box{left, top, left + c.width, top + c.height};
    if (c.width <= c.screen.Width() && c.height <= c.screen.Height()) {
        EXPECT_TRUE(box.Inside(c.screen));
    }
}

// The window at the top-left corner as the program places it, without a window manager:
// 386 x 354, the drawing area below an 18-pixel menu bar.
constexpr ScreenRect kWindow{0, 0, 386, 354};
constexpr ScreenRect kArea{0, 18, 386, 354};
constexpr ScreenRect kScreen{0, 0, 1024, 768};

INSTANTIATE_TEST_SUITE_P(
    Boxes, PlaceBoxTest,
    ::testing::Values(
        // Centred on a large screen the box already misses the window.
        PlacementCase{"CentredWhenFree", ScreenRect{0, 0, 1920, 1080}, kWindow, kArea, 451, 170, 734, 455},
        // Centred on 1024 x 768 it would cover the canvas: right of the window, level with
        // the drawing area's middle.
        PlacementCase{"BesideTheWindow", kScreen, kWindow, kArea, 451, 170, 394, 100},
        // A small notice centred on a small screen would cover the window: beside it.
        PlacementCase{"SmallNoticeBesideTheWindow", ScreenRect{0, 0, 700, 600}, kWindow, kArea, 160, 90, 394, 140},
        // No room to the right on 800 x 600: below the window, at the screen's left edge.
        PlacementCase{"BelowTheWindow", ScreenRect{0, 0, 800, 600}, kWindow, kArea, 451, 170, 0, 362},
        // A window at the bottom-right corner: left of it.
        PlacementCase{"LeftOfTheWindow", kScreen, ScreenRect{638, 414, 1024, 768}, ScreenRect{638, 432, 1024, 768}, 451,
                      170, 179, 514},
        // A window in the middle of a small screen leaves room only above it.
        PlacementCase{"AboveTheWindow", ScreenRect{0, 0, 800, 900}, ScreenRect{207, 400, 593, 754},
                      ScreenRect{207, 418, 593, 754}, 600, 300, 99, 92},
        // The window in the middle of the screen: the centre is taken, the right is free.
        PlacementCase{"WindowInTheMiddle", kScreen, ScreenRect{315, 195, 709, 572}, ScreenRect{319, 236, 705, 572}, 200,
                      100, 717, 353},
        // Right of a window near the right edge the box, moved onto the screen, would cover the
        // area again: below the window instead.
        PlacementCase{"RightCoversOnceOnTheScreen", ScreenRect{0, 0, 1000, 768}, ScreenRect{300, 0, 694, 377},
                      ScreenRect{304, 41, 690, 377}, 320, 120, 336, 385},
        // No place misses the area: the box stays wholly on the screen and covers the least.
        PlacementCase{"LeastCoverOnATinyScreen", ScreenRect{0, 0, 500, 400}, kWindow, kArea, 451, 170, 0, 230},
        // A box larger than the screen starts at its top-left corner.
        PlacementCase{"LargerThanTheScreen", ScreenRect{0, 0, 200, 100}, kWindow, kArea, 300, 200, 0, 0}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kirlo
