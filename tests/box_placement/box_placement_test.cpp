// A message box never covers the window's drawing area where the screen has room for it
// elsewhere, and always lies wholly on the screen.
#include "app/box_placement.h"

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

// The window at the top-left corner of a 1024 x 768 screen, as the program places it.
constexpr ScreenRect kScreen{0, 0, 1024, 768};
constexpr ScreenRect kWindow{0, 0, 394, 377};
constexpr ScreenRect kArea{4, 41, 390, 377};

INSTANTIATE_TEST_SUITE_P(
    Boxes, PlaceBoxTest,
    ::testing::Values(
        // Centred on the screen it already leaves the window free.
        PlacementCase{"SmallNoticeCentred", kScreen, kWindow, kArea, 160, 90, 432, 339},
        // Centred it would cover the picture: right of the window, level with its top.
        PlacementCase{"WideQuestionBesideTheWindow", kScreen, kWindow, kArea, 500, 170, 394, 0},
        // No room on the right: below the window.
        PlacementCase{"NoRoomRightGoesBelow", ScreenRect{0, 0, 600, 800}, kWindow, kArea, 400, 150, 0, 377},
        // The window in the middle of the screen: the centre is taken, the right is free.
        PlacementCase{"WindowInTheMiddle", kScreen, ScreenRect{315, 195, 709, 572}, ScreenRect{319, 236, 705, 572},
                      200, 100, 709, 195},
        // Right of a window near the right edge the box, moved onto the screen, would cover the
        // area again: below the window instead.
        PlacementCase{"RightCoversOnceOnTheScreen", ScreenRect{0, 0, 1000, 768}, ScreenRect{300, 0, 694, 377},
                      ScreenRect{304, 41, 690, 377}, 320, 120, 300, 377},
        // A screen with no room anywhere: centred, on the screen.
        PlacementCase{"NoRoomAnywhereCentred", ScreenRect{0, 0, 420, 400}, kWindow, kArea, 300, 200, 60, 100},
        // A box larger than the screen starts at its top-left corner.
        PlacementCase{"LargerThanTheScreen", ScreenRect{0, 0, 200, 100}, kWindow, kArea, 300, 200, 0, 0}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kirlo
