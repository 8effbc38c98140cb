// The controls' places and fonts at 96, 144 and 192 dots per inch: the designed places at 96,
// the same physical places at the others, every control inside the drawing area and none
// over another that is shown with it.
#include "window/layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kirlo {

void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

TEST(TwipsToPixelsTest, FifteenTenAndSevenAndAHalfTwipsAPixel) {
    struct Case {
        int twips, dpi, pixels;
    };
    for (const Case& c : std::vector<Case>{{15, 96, 1},
                                           {14, 96, 0},
                                           {1815, 96, 121},
                                           {5910, 96, 394},
                                           {10, 144, 1},
                                           {9, 144, 0},
                                           {1815, 144, 181},
                                           {15, 192, 2},
                                           {1815, 192, 242},
                                           {5625, 192, 750},
                                           {0, 192, 0},
                                           {-1, 96, -1},
                                           {-15, 96, -1},
                                           {-16, 96, -2},
                                           {195, 96, 13},
                                           {195, 144, 19},
                                           {180, 144, 18},
                                           {240, 192, 32}}) {
        SCOPED_TRACE(std::to_string(c.twips) + " twips at " + std::to_string(c.dpi));
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels);
    }
    // A pointer's pixels inside a control, in twips, exactly.
    EXPECT_EQ(PixelsToTwips(43, 96), 645.0);
    EXPECT_EQ(PixelsToTwips(10.5, 96), 157.5);
    EXPECT_EQ(PixelsToTwips(3, 144), 30.0);
    EXPECT_EQ(PixelsToTwips(3, 192), 22.5);
}

// The places the window has always had on a display of 96 dots per inch.
TEST(LayoutTest, TheDesignedPlacesAtNinetySixDotsPerInch) {
    struct Case {
        std::string name;
        TwipsRect twips;
        PixelRect pixels;
    };
    const std::vector<Case> cases{
        {"Command1(0)", kLayout.Command1[0], {8, 26, 247, 45}},
        {"Command1(1)", kLayout.Command1[1], {8, 76, 247, 45}},
        {"Command1(2)", kLayout.Command1[2], {8, 126, 247, 45}},
        {"Command1(3)", kLayout.Command1[3], {8, 176, 247, 45}},
        {"File1", kLayout.File1, {258, 24, 121, 126}},
        {"Label3", kLayout.Label3, {266, 8, 111, 17}},
        {"Command4", kLayout.Command4, {258, 156, 121, 35}},
        {"Command2", kLayout.Command2, {258, 192, 121, 35}},
        {"Frame1", kLayout.Frame1, {258, 194, 121, 101}},
        {"Label1(0)", kLayout.Label1[0], {4, 18, 111, 21}},
        {"Label1(1)", kLayout.Label1[1], {4, 42, 111, 21}},
        {"Label1(2)", kLayout.Label1[2], {4, 66, 111, 21}},
        {"Label8", kLayout.Label8, {182, 234, 45, 45}},
        {"Text3", kLayout.Text3, {8, 8, 375, 287}},
        {"Label5", kLayout.Label5, {12, 308, 195, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToPixels(c.twips, kBaseDpi), c.pixels);
    }
    EXPECT_EQ(Line1Pixels(kBaseDpi), (PixelRect{8, 302, 375, 2}));
    EXPECT_EQ(TwipsToPixels(kLayout.areaWidth, kBaseDpi), Canvas::kAreaWidth);
    EXPECT_EQ(TwipsToPixels(kLayout.areaHeight, kBaseDpi), Canvas::kAreaHeight);
    EXPECT_EQ(TwipsToPixels(kLayout.outerWidth, kBaseDpi), 394);
    EXPECT_EQ(TwipsToPixels(kLayout.outerHeight, kBaseDpi), 371);
    // 9 points are 12 pixels, 12 points 16, 9.75 points 13.
    EXPECT_EQ(TwipsToPixels(kLayout.fontSize, kBaseDpi), 12);
    EXPECT_EQ(TwipsToPixels(kLayout.buttonFontSize, kBaseDpi), 16);
    EXPECT_EQ(TwipsToPixels(kLayout.selectorFontSize, kBaseDpi), 13);
    EXPECT_EQ(TwipsToPixels(kLayout.pageFontSize, kBaseDpi), 12);
    EXPECT_EQ(kLayout.pageColumns, 58);
}

bool Overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

class LayoutAtDpi : public ::testing::TestWithParam<int> {};

// At every scale each control lies wholly in the drawing area, the controls of one screen
// keep apart, and the selectors lie inside their frame's box. The heading Label3 reaches 15
// twips into the list beneath it, as designed (its lower edge is bare background).
TEST_P(LayoutAtDpi, EveryControlInsideTheAreaAndApartFromTheOthersOnItsScreen) {
    const int dpi = GetParam();
    const PixelRect area{0, 0, TwipsToPixels(kLayout.areaWidth, dpi), TwipsToPixels(kLayout.areaHeight, dpi)};
    const auto at = [dpi](const TwipsRect& r) { return ToPixels(r, dpi); };
    const PixelRect frame = at(kLayout.Frame1);
    std::vector<PixelRect> selectors;
    for (const TwipsRect& r : kLayout.Label1) {
        PixelRect p = at(r);
        p.x += frame.x;
        p.y += frame.y;
        EXPECT_TRUE(Inside(p, frame));
        selectors.push_back(p);
    }
    const PixelRect line = Line1Pixels(dpi);
    const std::vector<std::vector<PixelRect>> screens{
        // the menu screen, the making screen with its finish button, mode 1 with its frame,
        // the description page
        {at(kLayout.Command1[0]), at(kLayout.Command1[1]), at(kLayout.Command1[2]), at(kLayout.Command1[3]), line,
         at(kLayout.Label5)},
        {at(kLayout.Label3), at(kLayout.File1), at(kLayout.Command4), at(kLayout.Command2), line, at(kLayout.Label5)},
        {at(kLayout.Label3), at(kLayout.File1), at(kLayout.Command4), frame, line, at(kLayout.Label5)},
        {at(kLayout.Text3), line, at(kLayout.Label5)},
    };
    for (std::size_t s = 0; s < screens.size(); ++s) {
        for (std::size_t i = 0; i < screens[s].size(); ++i) {
            SCOPED_TRACE("screen " + std::to_string(s) + ", control " + std::to_string(i));
            EXPECT_TRUE(Inside(screens[s][i], area));
            for (std::size_t j = i + 1; j < screens[s].size(); ++j) {
                if (s != 0 && s != 3 && i == 0 && j == 1) {
                    EXPECT_LE(screens[s][i].y + screens[s][i].height - screens[s][j].y, TwipsToPixels(15, dpi) + 1);
                    continue;
                }
                EXPECT_FALSE(Overlap(screens[s][i], screens[s][j])) << "and control " << j;
            }
        }
    }
    for (std::size_t i = 0; i + 1 < selectors.size(); ++i) EXPECT_FALSE(Overlap(selectors[i], selectors[i + 1]));
}

// Twice the dots per inch, twice the pixels: the window keeps its physical size, to a pixel.
TEST_P(LayoutAtDpi, ThePlacesScaleWithTheDotsPerInch) {
    const int dpi = GetParam();
    for (const TwipsRect& r : {kLayout.File1, kLayout.Text3, kLayout.Command4, kLayout.Label8, kLayout.Frame1}) {
        const PixelRect base = ToPixels(r, kBaseDpi), p = ToPixels(r, dpi);
        EXPECT_NEAR(p.width, base.width * dpi / 96.0, 1.0);
        EXPECT_NEAR(p.x, base.x * dpi / 96.0, 1.0);
        EXPECT_NEAR(p.height, base.height * dpi / 96.0, 1.0);
    }
    EXPECT_NEAR(TwipsToPixels(kLayout.pageFontSize, dpi), 12 * dpi / 96.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Dpi, LayoutAtDpi, ::testing::Values(96, 120, 144, 168, 192, 288));

TEST(Text3MarginTest, LeavesFiftyEightColumnsBetweenTheMargins) {
    struct Case {
        int width, column, reserved, margin;
    };
    for (const Case& c : std::vector<Case>{{358, 6, 0, 5},
                                           {359, 6, 0, 5},
                                           {348, 6, 0, 0},
                                           {300, 6, 0, 0},
                                           {358, 6, 1, 4},
                                           {349, 6, 1, 0},
                                           {537, 9, 0, 7},
                                           {716, 12, 1, 9}}) {
        SCOPED_TRACE(std::to_string(c.width) + " / " + std::to_string(c.column));
        const int m = Text3Margin(c.width, c.column, c.reserved);
        EXPECT_EQ(m, c.margin);
        EXPECT_LE(2 * m + 58 * c.column, std::max(c.width, 58 * c.column));
    }
}

TEST(CaptionsTest, TheSelectorsFrameAndMenuBar) {
    EXPECT_EQ(kLabel1Captions[0], "Time Box");
    EXPECT_EQ(kLabel1Captions[1], "WallPaper Boxl");
    EXPECT_EQ(kLabel1Captions[2], "ScreenSaver Box");
    EXPECT_EQ(kFrame1Caption, "動作設定ボックス");
    EXPECT_EQ(kMenu1Caption, "EXIT");
    EXPECT_EQ(kMenu2Caption, "Menu");
}

}  // namespace
}  // namespace kirlo

namespace kirlo {
namespace {

// The canvas at 100 %: a picture pixel is dpi / 96 device pixels, and every device pixel
// belongs to exactly the picture pixel whose span holds it, also left of the origin.
TEST(CanvasScaleTest, DevicePixelsAndPicturePixelsMatchAtEveryScale) {
    EXPECT_EQ(CanvasScale(96), 1.0);
    EXPECT_EQ(CanvasScale(144), 1.5);
    EXPECT_EQ(CanvasScale(192), 2.0);
    for (int dpi : {96, 120, 144, 168, 192, 288}) {
        SCOPED_TRACE(dpi);
        for (int x = -20; x < 400; ++x) {
            const int from = CanvasToDevice(x, dpi), to = CanvasToDevice(x + 1, dpi);
            ASSERT_LT(from, to) << x;  // no picture pixel vanishes
            for (int d = from; d < to; ++d) ASSERT_EQ(DeviceToCanvas(d, dpi), x) << d;
        }
        EXPECT_EQ(CanvasToDevice(Canvas::kAreaWidth, dpi), TwipsToPixels(kLayout.areaWidth, dpi));
    }
    EXPECT_EQ(CanvasToDevice(100, 96), 100);
    EXPECT_EQ(DeviceToCanvas(100, 96), 100);
    EXPECT_EQ(CanvasToDevice(3, 144), 4);  // 4.5 device pixels in, the pixel starts at 4
    EXPECT_EQ(DeviceToCanvas(5, 144), 3);
    EXPECT_EQ(CanvasToDevice(3, 192), 6);
    EXPECT_EQ(DeviceToCanvas(7, 192), 3);
}

}  // namespace
}  // namespace kirlo
