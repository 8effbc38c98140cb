// Window points through the view to the procedures: correction presses, the middle button,
// the wheel, the zoom keys, and the action-box frame's events and drag.
#include "window/view_input.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "making/making.h"
#include "settings/settings.h"
#include "tests/support/fixtures.h"
#include "window/scripted_host.h"

namespace kirlo {
namespace {

constexpr std::int16_t kLeft = 1, kMiddle = 4, kShift = 1, kCtrl = 2;

// The window in correction over a white 490 x 420 picture (everything correctable).
struct Correcting {
    ScriptedHost host;
    RgnMake w;
    Correcting(int width = 490, int height = 420) {
        w.host = &host;
        w.canvas.SetPicture(testing::Plain(width, height, kWhite));
        w.picW = static_cast<std::int16_t>(width);
        w.picH = static_cast<std::int16_t>(height);
        w.bgColor = kWhite;
        w.mode = 10;
        w.view.Follow(w.canvas);
    }
    // The canvas pixel a press at window point (x, y) blackened, or (-1, -1) for none.
    std::pair<int, int> PressAt(double x, double y, std::int16_t button = kLeft) {
        w.canvas.SetPicture(testing::Plain(w.picW, w.picH, kWhite));  // a fresh picture ...
        w.view.Follow(w.canvas);                                      // ... fitted again,
        Restore();                                                    // then the view asked for
        Surface_MouseDown(w, button, 0, x, y);
        for (int cx = 0; cx < w.picW; ++cx)
            for (int cy = 0; cy < w.picH; ++cy)
                if (w.canvas.Point(cx, cy) == kBlack) return {w.curX, w.curY};
        return {-1, -1};
    }
    std::function<void()> Restore = [] {};
};

TEST(ViewInputTest, PressesReachTheCanvasPixelUnderThePointerAtEveryScale) {
    const struct {
        const char* name;
        int zoomSteps;  // Ctrl + "+" presses from fit (negative: Ctrl + "-")
        int panX, panY;
        double x, y;
        int cx, cy;  // the pixel corrected, or -1 for none
    } cases[] = {
        {"fit", 0, 0, 0, 174.5, 71.5, 331, 135},
        {"fit, the free area's last pixel", 0, 0, 0, 257.9, 220.9, 489, 419},
        {"fit, right of the free area", 0, 0, 0, 258, 10, -1, -1},
        {"fit, below the separator", 0, 0, 0, 10, 302, -1, -1},
        {"100 %, under the controls as always", 1, 0, 0, 300, 310, 300, 310},
        {"100 % panned", 1, 100, 50, 10.5, 20.5, 110, 70},
        {"400 %", 3, 0, 0, 9.9, 3.1, 2, 0},
        {"400 % panned to the far end", 3, 5000, 5000, 241, 285, 489, 419},
        {"400 % panned past the far end: the margin", 3, 5000, 5000, 257, 301, -1, -1},
        {"800 % panned past the near end: the margin", 4, -500, -500, 15.9, 15.9, -1, -1},
        {"25 %", -2, 0, 0, 100.1, 50.9, 400, 203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correcting s;
        s.Restore = [&] {
            for (int i = 0; i < c.zoomSteps; ++i) View_KeyDown(s.w, ViewKey::ZoomIn);
            for (int i = 0; i > c.zoomSteps; --i) View_KeyDown(s.w, ViewKey::ZoomOut);
            s.w.view.PanBy(c.panX - s.w.view.PanX(), c.panY - s.w.view.PanY());
        };
        const auto [cx, cy] = s.PressAt(c.x, c.y);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
    }
}

// The middle button corrects where there is nothing to pan, and pans where there is.
TEST(ViewInputTest, TheMiddleButtonPansOnlyAPictureLargerThanTheFreeArea) {
    Correcting s;
    EXPECT_EQ(s.PressAt(50, 50, kMiddle).first, 94);  // fitted: a correction
    s.Restore = [&] { View_KeyDown(s.w, ViewKey::Actual); };
    EXPECT_EQ(s.PressAt(50, 50, kMiddle).first, -1);  // at 100 %: a pan, no correction
    EXPECT_TRUE(s.w.view.panning);
    Surface_MouseMove(s.w, kMiddle, 0, 30, 20);
    EXPECT_EQ(s.w.view.PanX(), 20);
    EXPECT_EQ(s.w.view.PanY(), 30);
    Surface_MouseUp(s.w, kMiddle, 0, 30, 20);
    EXPECT_FALSE(s.w.view.panning);
    Surface_MouseMove(s.w, 0, 0, 10, 10);
    EXPECT_EQ(s.w.view.PanX(), 20);
}

TEST(ViewInputTest, TheWheelZoomsWithCtrlAndScrollsWithoutIt) {
    Correcting s;
    Surface_Wheel(s.w, 40, false, kCtrl, 100, 100);  // a third of a notch: not yet
    EXPECT_EQ(s.w.view.ScaleText(), "53%");
    Surface_Wheel(s.w, 80, false, kCtrl, 100, 100);
    EXPECT_EQ(s.w.view.Scale(), (ViewScale{1, 1}));
    Surface_Wheel(s.w, 240, false, kCtrl, 100, 100);
    EXPECT_EQ(s.w.view.Scale(), (ViewScale{4, 1}));
    Surface_Wheel(s.w, -120, false, kCtrl, 100, 100);
    EXPECT_EQ(s.w.view.Scale(), (ViewScale{2, 1}));
    const int x = s.w.view.PanX(), y = s.w.view.PanY();
    Surface_Wheel(s.w, -120, false, 0, 100, 100);
    EXPECT_EQ(s.w.view.PanY(), y + 40);
    Surface_Wheel(s.w, -120, false, kShift, 100, 100);
    EXPECT_EQ(s.w.view.PanX(), x + 40);
    Surface_Wheel(s.w, 120, true, 0, 100, 100);  // a tilt
    EXPECT_EQ(s.w.view.PanX(), x);
    // The pointer follows what is under it after the view moved: white, correctable.
    EXPECT_EQ(s.w.ctl.MousePointer, vbCrosshair);
    View_KeyDown(s.w, ViewKey::Fit);
    EXPECT_EQ(s.w.view.ScaleText(), "53%");
    Surface_MouseMove(s.w, 0, 0, 300, 100);  // beside the fitted picture, under the file list
    EXPECT_EQ(s.w.ctl.MousePointer, vbDefault);
}

// Scaled down, the frame's last shown pixel is in its corner zone and its first stands for
// its first pixels; at 100 % the event position is the plain offset; at 400 % a quarter.
TEST(ViewInputTest, TheFramesEventPositionIsInItsOwnPixels) {
    Correcting s(600, 500);
    BoxFrameState& f = s.w.ctl.Label8;
    f = BoxFrameState{};
    f.Visible = true;
    int left = 0, top = 0, width = 0, height = 0;
    FrameOnSurface(s.w, left, top, width, height);
    EXPECT_EQ(left, 78);
    EXPECT_EQ(width, 20);
    double X = 0, Y = 0;
    FrameEventPosition(s.w, width - 1 + 0.7, height - 1, X, Y);
    EXPECT_GE(std::floor(X / 15), f.Width - 2);
    EXPECT_GE(std::floor(Y / 15), f.Height - 2);
    FrameEventPosition(s.w, 0, 0.2, X, Y);
    EXPECT_EQ(std::floor(X / 15), 2);
    View_KeyDown(s.w, ViewKey::Actual);
    FrameEventPosition(s.w, 7.5, 44, X, Y);
    EXPECT_DOUBLE_EQ(X, 7.5 * 15);
    EXPECT_DOUBLE_EQ(Y, 44 * 15);
    for (int i = 0; i < 2; ++i) View_KeyDown(s.w, ViewKey::ZoomIn);
    FrameOnSurface(s.w, left, top, width, height);
    EXPECT_EQ(width, 180);
    FrameEventPosition(s.w, 40, 8, X, Y);
    EXPECT_DOUBLE_EQ(X, 10 * 15);
    EXPECT_DOUBLE_EQ(Y, 2 * 15);
    // A tiny frame is still shown four pixels a side.
    View_KeyDown(s.w, ViewKey::Fit);
    f.Width = 5;
    FrameOnSurface(s.w, left, top, width, height);
    EXPECT_EQ(width, 4);
}

// The drag's timer moves the frame by the pointer's travel in picture pixels.
TEST(ViewInputTest, TheDragMovesTheFrameByThePointersTravelInPicturePixels) {
    const struct {
        int zoomSteps;
        int travel, moved;
    } cases[] = {{0, 100, 233}, {-1, 10, 40}, {2, 37, 37}, {4, 40, 10}, {5, -16, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoomSteps);
        Correcting s(600, 500);
        s.w.mode = 1;
        for (int i = 0; i < c.zoomSteps; ++i) View_KeyDown(s.w, ViewKey::ZoomIn);
        for (int i = 0; i > c.zoomSteps; --i) View_KeyDown(s.w, ViewKey::ZoomOut);
        s.w.ctl.Label8 = BoxFrameState{};
        s.w.ctl.Label8.Visible = true;
        s.w.boxVals = {182, 234, 45, 45};
        s.host.messagePos = 500 << 16 | 500;
        Label8_MouseDown(s.w, kLeft, 0, 10 * 15, 10 * 15);
        ASSERT_EQ(s.w.dragMode, 1);
        s.host.messagePos = 500 << 16 | (500 + c.travel);
        Timer1_Timer(s.w);
        Label8_MouseUp(s.w, kLeft, 0, 10 * 15, 10 * 15);
        EXPECT_EQ(s.w.ctl.Label8.Left, 182 + c.moved);
        EXPECT_EQ(s.w.ctl.Label8.Top, 234);
        Label8_KeyDown(s.w, vbKeyRight, 0);
        EXPECT_EQ(s.w.ctl.Label8.Left, 182 + c.moved + 1);  // a key: one picture pixel
    }
}

}  // namespace
}  // namespace kirlo
