// The view of the canvas: how window points map to canvas pixels at every scale and pan, and
// the pixels the window shows.
#include "canvas/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/canvas.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

using testing::Plain;

// A viewport following a canvas that holds a plain white picture of the given size.
struct Shown {
    Canvas canvas;
    Viewport view;
    Shown(int width, int height, Colour colour = kWhite) {
        canvas.SetPicture(Plain(width, height, colour));
        view.Follow(canvas);
    }
};

// Zooms `view` to `scale` by the steps of Ctrl + "+" / Ctrl + "-" around window point (wx, wy).
void StepTo(Viewport& view, ViewScale scale, double wx = 0, double wy = 0) {
    for (int i = 0; i < 10 && !(view.Scale() == scale); ++i) {
        if (view.Scale() < scale) ASSERT_TRUE(view.ZoomIn(wx, wy));
        else ASSERT_TRUE(view.ZoomOut(wx, wy));
    }
    ASSERT_EQ(view.Scale(), scale);
}

TEST(ViewportTest, APictureThatFitsTheFreeAreaIsShownAsTheCanvasIs) {
    for (auto [w, h] : {std::pair{1, 1}, {100, 80}, {258, 302}, {258, 1}, {1, 302}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        Shown s(w, h);
        EXPECT_EQ(s.view.Scale(), (ViewScale{1, 1}));
        EXPECT_TRUE(s.view.Plain());
        EXPECT_EQ(s.view.ScaleText(), "");
        for (double p : {0.0, 0.5, 57.25, 257.999, 385.5}) EXPECT_EQ(s.view.CanvasX(p), p);
        EXPECT_EQ(s.view.CanvasY(335.5), 335.5);
        EXPECT_TRUE(s.view.Shows(380, 330));  // under the controls, as always
        EXPECT_FALSE(s.view.CanPan());
    }
}

TEST(ViewportTest, ALargerPictureIsFittedWholeIntoTheFreeArea) {
    const struct {
        int w, h;
        ViewScale fit;
        const char* text;
    } cases[] = {
        {259, 10, {258, 259}, "99%"}, {490, 420, {129, 245}, "53%"},   {600, 500, {43, 100}, "43%"},
        {200, 604, {1, 2}, "50%"},    {8192, 8192, {129, 4096}, "3%"}, {4096, 4096, {129, 2048}, "6%"},
        {8192, 1, {129, 4096}, "3%"}, {5600, 4800, {129, 2800}, "5%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        Shown s(c.w, c.h);
        EXPECT_EQ(s.view.Scale(), c.fit);
        EXPECT_EQ(s.view.ScaleText(), c.text);
        EXPECT_FALSE(s.view.Plain());
        // The whole picture, and no more, within the free area, from its top-left corner.
        EXPECT_EQ(s.view.WindowX(0), 0);
        EXPECT_EQ(s.view.WindowY(0), 0);
        EXPECT_LE(s.view.WindowX(c.w), Viewport::kFreeWidth);
        EXPECT_LE(s.view.WindowY(c.h), Viewport::kFreeHeight);
        EXPECT_TRUE(std::lround(s.view.WindowX(c.w)) == Viewport::kFreeWidth ||
                    std::lround(s.view.WindowY(c.h)) == Viewport::kFreeHeight);
        EXPECT_TRUE(s.view.Shows(257.5, 301.5));
        EXPECT_FALSE(s.view.Shows(258, 10));
        EXPECT_FALSE(s.view.Shows(10, 302));
        EXPECT_FALSE(s.view.Shows(-0.5, 10));
        EXPECT_FALSE(s.view.CanPan());
    }
}

// Window point <-> canvas pixel at each zoom step, unpanned and panned to both ends and past.
TEST(ViewportTest, MapsWindowPointsToCanvasPixelsAtEveryScaleAndPan) {
    const struct {
        const char* name;
        ViewScale scale;
        int panX, panY;    // asked for
        int wantX, wantY;  // the pan the margin lets it have
        double wx, wy;     // a window point
        double cx, cy;     // the canvas point under it
    } cases[] = {
        {"fit", {129, 245}, 0, 0, 0, 0, 129, 151, 245, 151.0 * 245 / 129},
        {"25%", {1, 4}, 0, 0, 0, 0, 100.5, 50, 402, 200},
        {"25% panned: the picture fits, no pan", {1, 4}, 30, 30, 0, 0, 100, 50, 400, 200},
        {"50%", {1, 2}, 0, 0, 0, 0, 3.25, 7, 6.5, 14},
        {"50% panned: the picture fits, no pan", {1, 2}, -5, 3, 0, 0, 0, 0, 0, 0},
        {"100%", {1, 1}, 0, 0, 0, 0, 257.5, 301.5, 257.5, 301.5},
        {"100% panned", {1, 1}, 100, 60, 100, 60, 10, 10, 110, 70},
        {"100% past the far ends", {1, 1}, 5000, 5000, 490 - 258 + 16, 420 - 302 + 16, 0, 0, 248, 134},
        {"100% past the near ends", {1, 1}, -100, -100, -16, -16, 16, 16, 0, 0},
        {"200%", {2, 1}, 0, 0, 0, 0, 9, 9, 4.5, 4.5},
        {"400% panned", {4, 1}, 400, 300, 400, 300, 2, 3, 100.5, 75.75},
        {"400% past the far ends",
         {4, 1},
         99999,
         99999,
         1960 - 258 + 16,
         1680 - 302 + 16,
         257,
         301,
         (1718 + 257) / 4.0,
         (1394 + 301) / 4.0},
        {"800% past the near ends", {8, 1}, -99, -99, -16, -16, 0, 0, -2, -2},
        {"800% at the far end",
         {8, 1},
         3920 - 258,
         3360 - 302,
         3920 - 258,
         3360 - 302,
         257.5,
         301.5,
         489.9375,
         419.9375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s(490, 420);
        StepTo(s.view, c.scale);
        s.view.PanBy(c.panX - s.view.PanX(), c.panY - s.view.PanY());
        EXPECT_EQ(s.view.PanX(), c.wantX);
        EXPECT_EQ(s.view.PanY(), c.wantY);
        EXPECT_DOUBLE_EQ(s.view.CanvasX(c.wx), c.cx);
        EXPECT_DOUBLE_EQ(s.view.CanvasY(c.wy), c.cy);
        EXPECT_DOUBLE_EQ(s.view.WindowX(c.cx), c.wx);
        EXPECT_DOUBLE_EQ(s.view.WindowY(c.cy), c.wy);
        // The window pixel's block holds the canvas pixel under any point of it.
        const auto ox = static_cast<std::int64_t>(std::floor(c.wx));
        const std::int64_t from = s.view.BlockX(ox), to = std::max(s.view.BlockX(ox + 1), from + 1);
        EXPECT_LE(from, static_cast<std::int64_t>(std::floor(c.cx)));
        EXPECT_GT(to, static_cast<std::int64_t>(std::floor(c.cx)));
    }
}

TEST(ViewportTest, StepsThroughFitAndTheFixedScales) {
    const auto text = [](const Viewport& v) { return v.ScaleText().empty() ? std::string("100%") : v.ScaleText(); };
    {
        SCOPED_TRACE("a picture larger than the free area");
        Shown s(490, 420);
        std::vector<std::string> up{text(s.view)};
        while (s.view.ZoomIn(10, 10)) up.push_back(text(s.view));
        EXPECT_EQ(up, (std::vector<std::string>{"53%", "100%", "200%", "400%", "800%"}));
        std::vector<std::string> down;
        while (s.view.ZoomOut(10, 10)) down.push_back(text(s.view));
        EXPECT_EQ(down, (std::vector<std::string>{"400%", "200%", "100%", "53%", "50%", "25%"}));
        s.view.Fit();
        EXPECT_EQ(s.view.Scale(), (ViewScale{129, 245}));
        s.view.Actual();
        EXPECT_EQ(s.view.Scale(), (ViewScale{1, 1}));
        EXPECT_EQ(s.view.PanX(), 0);
        EXPECT_EQ(s.view.PanY(), 0);
    }
    {
        SCOPED_TRACE("a picture that fits");
        Shown s(100, 80);
        std::vector<std::string> up;
        while (s.view.ZoomIn(10, 10)) up.push_back(text(s.view));
        EXPECT_EQ(up, (std::vector<std::string>{"200%", "400%", "800%"}));
        s.view.Fit();
        std::vector<std::string> down;
        while (s.view.ZoomOut(10, 10)) down.push_back(text(s.view));
        EXPECT_EQ(down, (std::vector<std::string>{"50%", "25%"}));
    }
    {
        SCOPED_TRACE("no picture");
        Canvas canvas;
        Viewport view;
        view.Follow(canvas);
        EXPECT_FALSE(view.ZoomIn(10, 10));
        EXPECT_FALSE(view.ZoomOut(10, 10));
        EXPECT_TRUE(view.Plain());
    }
}

// A zoom keeps the canvas point under the pointer where it is, to within the pan's rounding,
// wherever the margin leaves the pan free; zooming on at the same point stays around it.
TEST(ViewportTest, ZoomKeepsThePointUnderThePointer) {
    Shown s(8192, 8192);
    const double wx = 100.25, wy = 120.75;
    const double cx = s.view.CanvasX(wx), cy = s.view.CanvasY(wy);
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        const bool zoomed = step < 5 ? s.view.ZoomIn(wx, wy) : s.view.ZoomOut(wx, wy);
        ASSERT_TRUE(zoomed);
        const double pixel = s.view.Scale().Value();  // window pixels a canvas pixel
        EXPECT_NEAR(s.view.WindowX(cx), wx, 0.5 + 1e-9);
        EXPECT_NEAR(s.view.WindowY(cy), wy, 0.5 + 1e-9);
        EXPECT_NEAR(s.view.CanvasX(wx), cx, 0.5 / pixel + 1e-9);
    }
}

// Zooming on at the same point keeps going around the canvas point it began at, though the
// margin held the pan back at a step between (at 100 % the face's chin cannot reach the middle).
TEST(ViewportTest, ZoomingOnAtOnePointReturnsToItsCanvasPoint) {
    Shown s(490, 420);
    const double wx = 129, wy = 174;
    const double cy = s.view.CanvasY(wy);
    ASSERT_TRUE(s.view.ZoomIn(wx, wy));  // 100 %: held back by the margin
    EXPECT_GT(std::abs(s.view.CanvasY(wy) - cy), 10);
    ASSERT_TRUE(s.view.ZoomIn(wx, wy));
    ASSERT_TRUE(s.view.ZoomIn(wx, wy));  // 400 %
    EXPECT_NEAR(s.view.CanvasY(wy), cy, 0.25);
    // After a pan the next zoom is around what is under the pointer then.
    s.view.PanBy(0, 20);
    const double now = s.view.CanvasY(wy);
    ASSERT_TRUE(s.view.ZoomOut(wx, wy));
    EXPECT_NEAR(s.view.CanvasY(wy), now, 0.5);
}

TEST(ViewportTest, ANewPictureIsFittedAgainAndAClearShowsTheCanvasAsItIs) {
    Shown s(490, 420);
    StepTo(s.view, {4, 1});
    s.view.PanBy(100, 100);
    const unsigned serial = s.view.Serial();
    s.view.Follow(s.canvas);  // the same picture: nothing changes
    EXPECT_EQ(s.view.Serial(), serial);
    EXPECT_EQ(s.view.Scale(), (ViewScale{4, 1}));
    s.canvas.PSet(3, 3, kBlack);  // drawing is no new picture
    s.view.Follow(s.canvas);
    EXPECT_EQ(s.view.Scale(), (ViewScale{4, 1}));
    s.canvas.SetPicture(Plain(490, 420, kRed));
    s.view.Follow(s.canvas);
    EXPECT_NE(s.view.Serial(), serial);
    EXPECT_EQ(s.view.Scale(), (ViewScale{129, 245}));
    EXPECT_EQ(s.view.PanX(), 0);
    s.canvas.Clear();
    s.view.Follow(s.canvas);
    EXPECT_EQ(s.view.Scale(), (ViewScale{1, 1}));
    EXPECT_TRUE(s.view.Plain());
    EXPECT_FALSE(s.view.HasPicture());
}

// The pointer's travel on the screen in canvas pixels: the same at 100 %, four times as many at
// 25 %, a quarter at 400 %, and never drifting however the travel is cut into ticks.
TEST(ViewportTest, CountsScreenTravelInCanvasPixels) {
    const struct {
        ViewScale scale;
        int travel, expected;
    } cases[] = {{{1, 1}, 37, 37},     {{1, 4}, 10, 40},   {{4, 1}, 40, 10},  {{4, 1}, 3, 0},
                 {{43, 100}, 43, 100}, {{1, 1}, -12, -12}, {{4, 1}, -40, -10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale.num << "/" << c.scale.den << " by " << c.travel);
        Shown s(600, 500);
        StepTo(s.view, c.scale);
        const std::int32_t start = 700;
        EXPECT_EQ(s.view.CanvasSteps(start + c.travel) - s.view.CanvasSteps(start), c.expected);
        std::int64_t sum = 0;  // one screen pixel a tick
        const int dir = c.travel < 0 ? -1 : 1;
        for (int i = 0; i != c.travel; i += dir)
            sum += s.view.CanvasSteps(start + i + dir) - s.view.CanvasSteps(start + i);
        EXPECT_EQ(sum, c.expected);
    }
}

// The window pixels that depend on a changed canvas rectangle cover it at every scale.
TEST(ViewportTest, TheRepaintedRectangleCoversTheChange) {
    for (ViewScale scale : {ViewScale{129, 245}, ViewScale{1, 4}, ViewScale{1, 1}, ViewScale{8, 1}}) {
        Shown s(490, 420);
        StepTo(s.view, scale);
        s.view.PanBy(7, 9);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        s.view.WindowRect(100, 50, 101, 51, x0, y0, x1, y1);
        for (int ox = -2; ox < 300; ++ox) {
            const std::int64_t from = s.view.BlockX(ox), to = std::max(s.view.BlockX(ox + 1), from + 1);
            if (from <= 100 && 100 < to) {
                EXPECT_GE(ox, x0);
                EXPECT_LT(ox, x1);
            }
        }
        for (int oy = -2; oy < 300; ++oy) {
            const std::int64_t from = s.view.BlockY(oy), to = std::max(s.view.BlockY(oy + 1), from + 1);
            if (from <= 50 && 50 < to) {
                EXPECT_GE(oy, y0);
                EXPECT_LT(oy, y1);
            }
        }
    }
}

// ---- The pixels the window shows ----

std::vector<Colour> Render(const Canvas& canvas, const Viewport& view, int x0, int y0, int w, int h) {
    std::vector<Colour> out(static_cast<std::size_t>(w) * h, 12345);
    RenderView(canvas, view, x0, y0, w, h, out.data());
    return out;
}

TEST(RenderViewTest, AtOneToOneTheSurfaceShowsTheCanvasPixelForPixel) {
    Canvas canvas;
    Picture p = Plain(258, 302, kWhite);
    for (std::size_t i = 0; i < p.pixels.size(); i += 7)
        p.pixels[i] = static_cast<Colour>((i * 2654435761u) & 0xFFFFFF);
    canvas.SetPicture(p);
    canvas.PSet(258, 5, kBlack);
    Viewport view;
    view.Follow(canvas);
    const int w = Canvas::kAreaWidth + 10, h = Canvas::kAreaHeight + 10;
    const std::vector<Colour> out = Render(canvas, view, 0, 0, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour c = canvas.Point(x, y);
            ASSERT_EQ(out[static_cast<std::size_t>(y) * w + x], c == kOffCanvas ? kGrey : c) << x << ", " << y;
        }
    // A part asked for alone is the same.
    const std::vector<Colour> part = Render(canvas, view, 250, 290, 20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(part[y * 20 + x], out[static_cast<std::size_t>(290 + y) * w + 250 + x]);
}

// The window pixel whose block holds canvas pixel (x, y).
void WindowPixelOf(const Viewport& view, int x, int y, int& ox, int& oy) {
    ox = static_cast<int>(std::floor(view.WindowX(x + 0.5)));
    oy = static_cast<int>(std::floor(view.WindowY(y + 0.5)));
    while (view.BlockX(ox) > x) --ox;
    while (std::max(view.BlockX(ox + 1), view.BlockX(ox) + 1) <= x) ++ox;
    while (view.BlockY(oy) > y) --oy;
    while (std::max(view.BlockY(oy + 1), view.BlockY(oy) + 1) <= y) ++oy;
}

struct FeatureCase {
    const char* name;
    int w, h;
    Colour ground, feature;
    int fx, fy;  // the 1-pixel feature; negative: counted from the right or bottom edge
};

void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name; }

class OnePixelFeature : public ::testing::TestWithParam<FeatureCase> {};

// However small the fitted view, a single pixel of another colour shows: its window pixel
// has its colour, and every other window pixel over the picture the ground's.
TEST_P(OnePixelFeature, StaysVisibleAtTheFitScale) {
    const FeatureCase& c = GetParam();
    const int fx = c.fx < 0 ? c.w + c.fx : c.fx, fy = c.fy < 0 ? c.h + c.fy : c.fy;
    Picture p = Plain(c.w, c.h, c.ground);
    p.pixels[static_cast<std::size_t>(fy) * c.w + fx] = c.feature;
    Canvas canvas;
    canvas.SetPicture(p);
    Viewport view;
    view.Follow(canvas);
    ASSERT_FALSE(view.Plain());
    const std::vector<Colour> out = Render(canvas, view, 0, 0, Viewport::kFreeWidth, Viewport::kFreeHeight);
    int ox = 0, oy = 0;
    WindowPixelOf(view, fx, fy, ox, oy);
    ASSERT_GE(ox, 0);
    ASSERT_LT(ox, Viewport::kFreeWidth);
    ASSERT_GE(oy, 0);
    ASSERT_LT(oy, Viewport::kFreeHeight);
    EXPECT_EQ(out[static_cast<std::size_t>(oy) * Viewport::kFreeWidth + ox], c.feature);
    int featurePixels = 0;
    for (Colour shown : out) featurePixels += shown == c.feature;
    EXPECT_EQ(featurePixels, 1);
    // Well inside the picture, away from the feature, the ground shows.
    const int gx = ox < 100 ? 150 : 50, gy = oy < 100 ? 150 : 50;
    if (view.WindowX(c.w) > gx + 1 && view.WindowY(c.h) > gy + 1) {
        EXPECT_EQ(out[static_cast<std::size_t>(gy) * Viewport::kFreeWidth + gx], c.ground);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Features, OnePixelFeature,
    ::testing::Values(FeatureCase{"WhiteHoleInBlack490", 490, 420, kBlack, kWhite, 325, 170},
                      FeatureCase{"BlackSpeckOnRed490", 490, 420, kRed, kBlack, 17, 300},
                      FeatureCase{"WhiteHoleInBlack600AtTheCorner", 600, 500, kBlack, kWhite, -1, -1},
                      FeatureCase{"BlackSpeckOnRed1000AtTheTopLeft", 1000, 1000, kRed, kBlack, 0, 0},
                      FeatureCase{"WhiteHoleInBlack2049", 2049, 1000, kBlack, kWhite, 1024, 999},
                      FeatureCase{"BlackSpeckOnRed3000Wide", 3000, 300, kRed, kBlack, 2999, 150},
                      FeatureCase{"WhiteHoleInBlack4100Tall", 300, 4100, kBlack, kWhite, 0, 4099},
                      FeatureCase{"BlueHoleInBlack5000", 5000, 5000, kBlack, MakeColour(0, 0, 255), 4321, 1234}),
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.name); });

// Just below 100 % most blocks are one or two pixels: a 1-pixel hole ties with the one pixel
// of ground beside it, and still shows, wherever it lies.
TEST(RenderViewTest, AOnePixelFeatureShowsInBlocksOfTwoPixels) {
    for (auto [w, h] : {std::pair{490, 420}, {259, 10}, {300, 303}}) {
        for (Colour ground : {kBlack, kRed}) {
            const Colour feature = ground == kBlack ? kWhite : kBlack;
            for (int fy = std::min(5, h - 3); fy < std::min(h, 11); ++fy)
                for (int fx = 240; fx < 252; ++fx) {
                    SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << fx << ", " << fy);
                    Picture p = Plain(w, h, ground);
                    p.pixels[static_cast<std::size_t>(fy) * w + fx] = feature;
                    Canvas canvas;
                    canvas.SetPicture(p);
                    Viewport view;
                    view.Follow(canvas);
                    int ox = 0, oy = 0;
                    WindowPixelOf(view, fx, fy, ox, oy);
                    EXPECT_EQ(Render(canvas, view, ox, oy, 1, 1)[0], feature);
                }
        }
    }
}

// Scaled down, a block of up to four colours shows its rarest (the smaller colour on a tie),
// one of more colours their average; above 100 % each canvas pixel is a sharp square.
TEST(RenderViewTest, ShowsABlocksRarestColourOrTheAverageOfMany) {
    const Colour blue = MakeColour(0, 0, 255);
    const struct {
        const char* name;
        std::vector<std::string> rows;  // one 4 x 4 block at 25 %, four 2 x 2 blocks at 50 %
        ViewScale scale;
        std::vector<Colour> shown;  // the window pixels of the block(s), row by row
    } cases[] = {
        {"one red pixel in black", {"####", "####", "##r#", "####"}, {1, 4}, {kRed}},
        {"three colours", {"rrrr", "rrrr", "####", "###."}, {1, 4}, {kWhite}},
        {"a tie: the smaller colour", {"rrrr", "rrrr", "####", "####"}, {1, 4}, {kBlack}},
        {"four colours: the rarest, the smallest of a tie",
         {"rgby", "rrrr", "rrrr", "rrrr"},
         {1, 4},
         {MakeColour(255, 255, 0)}},
        {"many colours: their average",
         {"rgby", "corr", "rrrr", "rrrr"},
         {1, 4},
         {MakeColour((11 * 255 + 224 + 255 + 255 + 8) / 16, (224 + 255 + 255 + 128 + 8) / 16,
                     (224 + 255 + 255 + 8) / 16)}},
        {"2 x 2 blocks", {"#r..", "rr..", "bb#.", "b.cc"}, {1, 2}, {kBlack, kWhite, kWhite, kBlack}},
        {"2 x 2 ties", {"#.rr", ".#rr", "bc..", "cb.."}, {1, 2}, {kBlack, kRed, blue, kWhite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.SetPicture(testing::Draw(c.rows));
        Viewport view;
        view.Follow(canvas);
        StepTo(view, c.scale);
        const int n = c.scale == ViewScale{1, 4} ? 1 : 2;
        const std::vector<Colour> out = Render(canvas, view, 0, 0, n, n);
        EXPECT_EQ(out, c.shown);
    }
}

TEST(RenderViewTest, AboveOneToOneEachCanvasPixelIsASharpSquare) {
    Canvas canvas;
    Picture p = Plain(490, 420, kBlack);
    p.pixels[static_cast<std::size_t>(300) * 490 + 245] = kWhite;
    canvas.SetPicture(p);
    Viewport view;
    view.Follow(canvas);
    for (ViewScale scale : {ViewScale{2, 1}, ViewScale{4, 1}, ViewScale{8, 1}}) {
        SCOPED_TRACE(scale.num);
        StepTo(view, scale, 0, 0);
        view.PanBy(static_cast<int>(view.WindowX(245)) - 100, static_cast<int>(view.WindowY(300)) - 100);
        const int k = static_cast<int>(scale.num);
        const std::vector<Colour> out = Render(canvas, view, 0, 0, Viewport::kFreeWidth, Viewport::kFreeHeight);
        const int left = static_cast<int>(view.WindowX(245)), top = static_cast<int>(view.WindowY(300));
        for (int y = 0; y < Viewport::kFreeHeight; ++y)
            for (int x = 0; x < Viewport::kFreeWidth; ++x) {
                const bool inside = x >= left && x < left + k && y >= top && y < top + k;
                ASSERT_EQ(out[static_cast<std::size_t>(y) * Viewport::kFreeWidth + x], inside ? kWhite : kBlack)
                    << x << ", " << y;
            }
    }
}

// Outside the free area a scaled view shows only the window's grey, and past the canvas too.
TEST(RenderViewTest, AScaledViewShowsGreyOutsideTheFreeAreaAndPastTheCanvas) {
    Canvas canvas;
    canvas.SetPicture(Plain(1000, 1000, kBlack));
    Viewport view;
    view.Follow(canvas);
    std::vector<Colour> out = Render(canvas, view, 0, 0, Canvas::kAreaWidth, Canvas::kAreaHeight);
    for (int y = 0; y < Canvas::kAreaHeight; ++y)
        for (int x = 0; x < Canvas::kAreaWidth; ++x) {
            const bool picture = x < 258 && y < 258;  // 1000 x 1000 fitted into 258 x 258
            ASSERT_EQ(out[static_cast<std::size_t>(y) * Canvas::kAreaWidth + x], picture ? kBlack : kGrey)
                << x << ", " << y;
        }
    StepTo(view, {2, 1});
    view.PanBy(-100, -100);  // to the margin before the top-left corner
    out = Render(canvas, view, 0, 0, 20, 20);
    EXPECT_EQ(out[0], kGrey);
    EXPECT_EQ(out[15 * 20 + 15], kGrey);
    EXPECT_EQ(out[16 * 20 + 16], kBlack);
}

// The same pixels whichever storage the canvas uses, with inverted polygons in its
// complement plane or settled into its bytes.
TEST(RenderViewTest, TheStorageDoesNotChangeWhatShows) {
    Picture p = Plain(1200, 900, kRed);
    for (int y = 100; y < 800; ++y)
        for (int x = 200; x < 1100; ++x)
            if ((x - 650) * (x - 650) + (y - 450) * (y - 450) < 300 * 300)
                p.pixels[static_cast<std::size_t>(y) * 1200 + x] = kBlack;
    p.pixels[static_cast<std::size_t>(450) * 1200 + 650] = kWhite;
    for (int i = 0; i < 40; ++i)
        p.pixels[static_cast<std::size_t>(850) * 1200 + 100 + 7 * i] = MakeColour(i, 2 * i, 3 * i);
    Canvas bytes;
    bytes.SetPicture(p);
    ASSERT_TRUE(bytes.Indexed());
    // The same pixels in full colours: more colours than the byte storage holds, written
    // back afterwards.
    Canvas full;
    Picture many = p;
    for (int i = 0; i < 300; ++i) many.pixels[static_cast<std::size_t>(5) * 1200 + i] = MakeColour(i % 256, i / 256, 7);
    full.SetPicture(many);
    for (int i = 0; i < 300; ++i) full.PSet(i, 5, kRed);
    ASSERT_FALSE(full.Indexed());
    // Two overlapping large inversions, each done twice, leave the pixels as they were; on
    // the byte storage they pass through its complement plane.
    Canvas inverted;
    inverted.SetPicture(p);
    const std::int32_t a[] = {100, 100, 900, 100, 900, 700, 100, 700};
    const std::int32_t b[] = {300, 300, 1100, 300, 1100, 880, 300, 880};
    inverted.InvertPolygon(a, 4);
    inverted.InvertPolygon(b, 4);
    inverted.InvertPolygon(a, 4);
    inverted.InvertPolygon(b, 4);
    for (ViewScale scale : {ViewScale{43, 200}, ViewScale{1, 4}, ViewScale{1, 2}, ViewScale{4, 1}}) {
        SCOPED_TRACE(::testing::Message() << scale.num << "/" << scale.den);
        Viewport vb, vf, vi;
        vb.Follow(bytes);
        vf.Follow(full);
        vi.Follow(inverted);
        if (!(scale == vb.FitScale())) {
            StepTo(vb, scale, 50, 50);
            StepTo(vf, scale, 50, 50);
            StepTo(vi, scale, 50, 50);
        }
        const std::vector<Colour> shown = Render(bytes, vb, 0, 0, Canvas::kAreaWidth, Canvas::kAreaHeight);
        EXPECT_EQ(Render(full, vf, 0, 0, Canvas::kAreaWidth, Canvas::kAreaHeight), shown);
        EXPECT_EQ(Render(inverted, vi, 0, 0, Canvas::kAreaWidth, Canvas::kAreaHeight), shown);
    }
    // A picture of many colours as loaded, kept row by row, against the same in columns.
    Canvas rows;
    rows.SetPicture(many);
    ASSERT_TRUE(rows.RowMajor());
    Canvas columns = rows;
    (void)columns.Column(0);
    ASSERT_FALSE(columns.RowMajor());
    for (int steps : {0, -1, -2, 1, 3}) {
        SCOPED_TRACE(steps);
        Viewport vr, vc;
        vr.Follow(rows);
        vc.Follow(columns);
        for (int i = 0; i < steps; ++i) {
            vr.ZoomIn(100, 100);
            vc.ZoomIn(100, 100);
        }
        for (int i = 0; i > steps; --i) {
            vr.ZoomOut(100, 100);
            vc.ZoomOut(100, 100);
        }
        const std::vector<Colour> fromColumns = Render(columns, vc, 0, 0, Canvas::kAreaWidth, Canvas::kAreaHeight);
        EXPECT_EQ(Render(rows, vr, 0, 0, Canvas::kAreaWidth, Canvas::kAreaHeight), fromColumns);
        EXPECT_TRUE(rows.RowMajor()) << "a repaint leaves the storage as it is";
    }
}

}  // namespace
}  // namespace kirlo

namespace kirlo {
namespace {

// The displayed colour of one block, straight from the rule: one colour, or up to four: the
// rarest (on a tie not the colour next to the block, then the smaller value); more: the
// rounded average of each channel.
Colour BlockByRule(const Canvas& canvas, int x0, int y0, int x1, int y1) {
    std::vector<std::pair<Colour, std::uint32_t>> seen;
    std::uint64_t red = 0, green = 0, blue = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Colour c = canvas.Point(x, y);
            auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == c; });
            if (it == seen.end()) seen.push_back({c, 1});
            else ++it->second;
            red += static_cast<std::uint32_t>(c) & 0xFF;
            green += (static_cast<std::uint32_t>(c) >> 8) & 0xFF;
            blue += (static_cast<std::uint32_t>(c) >> 16) & 0xFF;
            ++n;
        }
    if (seen.size() > 4)
        return MakeColour(static_cast<int>((red + n / 2) / n), static_cast<int>((green + n / 2) / n),
                          static_cast<int>((blue + n / 2) / n));
    std::uint32_t fewest = ~0u;
    for (const auto& s : seen) fewest = std::min(fewest, s.second);
    std::vector<Colour> tied;
    for (const auto& s : seen)
        if (s.second == fewest) tied.push_back(s.first);
    std::sort(tied.begin(), tied.end());
    if (tied.size() == 1) return tied[0];
    const int ch = canvas.Height();
    const Colour ground = y0 > 0    ? canvas.Point(x0, y0 - 1)
                          : y1 < ch ? canvas.Point(x0, y1)
                          : x0 > 0  ? canvas.Point(x0 - 1, y0)
                                    : canvas.Point(x1, y0);
    for (Colour c : tied)
        if (c != ground) return c;
    return tied[0];
}

// A picture of many colours with parts of few: smooth shading, flat patches, patches of two to
// five colours in pixel patterns, noise, all from one seed.
Picture ManyColours(int w, int h, std::uint32_t seed) {
    Picture p = Plain(w, h, kWhite);
    std::uint32_t s = seed;
    const auto next = [&] { return s = s * 1664525u + 1013904223u; };
    const Colour few[] = {kBlack, kWhite, kRed, MakeColour(0, 0, 255), MakeColour(10, 200, 30)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int zone = ((x / 37) + (y / 29) * 3) % 6;
            Colour c = kWhite;
            switch (zone) {
            case 0:
                c = MakeColour((x * 255) / w, (y * 255) / h, ((x + y) * 3) & 0xFF);
                break;  // shading
            case 1:
                c = (next() >> 28) == 0 ? kBlack : kWhite;
                break;  // specks
            case 2:
                c = few[(next() >> 24) % (1 + (x / 37 + y / 29) % 5)];
                break;  // 1 to 5 colours
            case 3:
                c = static_cast<Colour>(next() >> 8);
                break;  // noise
            case 4:
                c = MakeColour(200, 100, 50);
                break;  // flat
            default:
                c = ((x ^ y) & 1) ? kRed : kBlack;
                break;  // checks
            }
            p.pixels[static_cast<std::size_t>(y) * w + x] = c;
        }
    return p;
}

// Whatever the storage, size, scale and pan, each window pixel of a scaled view shows what
// the rule gives for its block.
TEST(RenderViewTest, AScaledViewOfManyColoursShowsWhatTheRuleGivesForEachBlock) {
    const struct {
        int w, h;
    } sizes[] = {{700, 500}, {1031, 1333}, {2050, 611}, {259, 2900}, {6000, 900}};  // the last: blocks of 23 x 23
    for (const auto& size : sizes) {
        const Picture p = ManyColours(size.w, size.h, static_cast<std::uint32_t>(size.w * 31 + size.h));
        Canvas rows;
        rows.SetPicture(p);
        ASSERT_TRUE(rows.RowMajor());
        Canvas columns = rows;
        (void)columns.Column(0);
        for (const Canvas* canvas : {&rows, &columns}) {
            for (int steps : {0, 1, 2}) {
                for (int pan : {0, 37}) {
                    SCOPED_TRACE(::testing::Message()
                                 << size.w << " x " << size.h << (canvas == &rows ? " rows" : " columns") << ", "
                                 << steps << " steps in, pan " << pan);
                    Viewport view;
                    view.Follow(*canvas);
                    for (int i = 0; i < steps; ++i) view.ZoomIn(120, 140);
                    view.PanBy(pan, pan / 2);
                    if (!(view.Scale() < ViewScale{1, 1})) continue;
                    const std::vector<Colour> out = Render(*canvas, view, 0, 0, Viewport::kFreeWidth,
                                                           Viewport::kFreeHeight);
                    const int cw = canvas->Width(), ch = canvas->Height();
                    for (int oy = 0; oy < Viewport::kFreeHeight; ++oy)
                        for (int ox = 0; ox < Viewport::kFreeWidth; ++ox) {
                            const auto x0 = view.BlockX(ox), x1 = std::max(view.BlockX(ox + 1), x0 + 1);
                            const auto y0 = view.BlockY(oy), y1 = std::max(view.BlockY(oy + 1), y0 + 1);
                            const int cx0 = static_cast<int>(std::clamp<std::int64_t>(x0, 0, cw));
                            const int cx1 = static_cast<int>(std::clamp<std::int64_t>(x1, 0, cw));
                            const int cy0 = static_cast<int>(std::clamp<std::int64_t>(y0, 0, ch));
                            const int cy1 = static_cast<int>(std::clamp<std::int64_t>(y1, 0, ch));
                            const Colour want = cx0 < cx1 && cy0 < cy1 ? BlockByRule(*canvas, cx0, cy0, cx1, cy1)
                                                                       : kGrey;
                            ASSERT_EQ(out[static_cast<std::size_t>(oy) * Viewport::kFreeWidth + ox], want)
                                << ox << ", " << oy;
                        }
                    EXPECT_TRUE(rows.RowMajor()) << "a repaint leaves the storage as it is";
                }
            }
        }
    }
}

}  // namespace
}  // namespace kirlo
