// Moving and sizing the action-box frame, on the core with a scripted pointer position.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/settings/session.h"

namespace kirlo::testing {
namespace {

// The middle of pixel p in the twips the frame's mouse events report.
double Twips(int p) { return p * 15.0 + 7.0; }

// Packs a position as Windows reports it for a message: x in the low 16 bits, y in the high 16,
// both in two's complement. The masks keep a negative x from spilling its sign bits into y; (5,
// -3) becomes 0xFFFD0005. Shifting as unsigned avoids signed overflow.
std::int32_t ScreenPos(int x, int y) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(x & 0xFFFF));
}

// Mode 1 with box 0 selected at its default rectangle: 182, 234, 45 x 45.
struct Frame : SettingsSession {
    Frame() {
        ChooseWithPicture("neko.dat");
        Label1_Click(w, 0);
        // A known text, so a test can tell whether a drag wrote the caption: moving does, sizing
        // does not.
        w.ctl.Caption = "Click Position Set";
    }
    void Press(int px, int py, std::int16_t button = 1) { Label8_MouseDown(w, button, 0, Twips(px), Twips(py)); }
    // Reports the left button as held even when no press came before. The idle-pointer test
    // depends on this having no effect: dragMode decides, not the button argument.
    void Move(int px, int py) { Label8_MouseMove(w, 1, 0, Twips(px), Twips(py)); }
    void Release(int px, int py) { Label8_MouseUp(w, 1, 0, Twips(px), Twips(py)); }
};

TEST(BoxDrag, PressStartsSizingOnlyInTheCornerZone) {
    struct Case {
        int px, py;
        // 1 moves the frame, driven by the timer and the screen position; 2 sizes it, driven by
        // mouse-move events.
        std::int16_t dragMode;
    };
    // The zone is the last two pixels on both axes at once. For a side of 45 it starts at 43, so
    // (42, 44) misses it by x alone and (44, 42) by y alone.
    for (const Case c : std::vector<Case>{{43, 43, 2}, {44, 44, 2}, {43, 44, 2}, {42, 44, 1}, {44, 42, 1}, {0, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        Frame f;
        f.host.messagePos = ScreenPos(300, 400);
        f.Press(c.px, c.py);
        EXPECT_EQ(f.w.dragMode, c.dragMode);
        EXPECT_EQ(f.w.grabX, c.px);
        EXPECT_EQ(f.w.grabY, c.py);
        EXPECT_EQ(f.w.lastScreenX, 300);
        EXPECT_EQ(f.w.lastScreenY, 400);
        EXPECT_EQ(f.w.ctl.Timer1Enabled, c.dragMode == 1);
        EXPECT_EQ(f.w.ctl.Label8.MousePointer, c.dragMode == 2 ? vbSizeAll : vbArrow);
    }
}

TEST(BoxDrag, EventPositionsAreRoundedDownToPixels) {
    Frame f;
    // Cutting towards zero would turn -0.5 into pixel 0; rounding down gives -1.
    Label8_MouseDown(f.w, 1, 0, 14.9, -0.5);
    EXPECT_EQ(f.w.grabX, 0);
    EXPECT_EQ(f.w.grabY, -1);
    Label8_MouseUp(f.w, 1, 0, 43 * 15.0 - 0.01, 660.0);  // pixel 42: just off the corner zone
    EXPECT_EQ(f.w.ctl.Label8.MousePointer, vbArrow);
    // 645 twips is the first position of pixel 43, so the smallest step from the release above
    // changes the pointer.
    Label8_MouseMove(f.w, 0, 0, 43 * 15.0, 43 * 15.0);
    EXPECT_EQ(f.w.ctl.Label8.MousePointer, vbSizeAll);
}

TEST(BoxDrag, IdlePointerShowsTheSizePointerExactlyOverTheCorner) {
    struct Case {
        int px, py;
        int pointer;
    };
    // One frame serves all the rows, and those over the corner come first, so the later ones also
    // check that the pointer changes back to the arrow.
    Frame f;
    for (const Case c : std::vector<Case>{{43, 43, vbSizeAll},
                                          {44, 44, vbSizeAll},
                                          {44, 43, vbSizeAll},
                                          {42, 44, vbArrow},
                                          {44, 42, vbArrow},
                                          {10, 10, vbArrow}}) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        f.Move(c.px, c.py);
        EXPECT_EQ(f.w.ctl.Label8.MousePointer, c.pointer);
    }
}

TEST(BoxDrag, MoveDragShiftsOnlyThePlaceAndWritesTheCaption) {
    Frame f;
    f.host.messagePos = ScreenPos(500, 600);
    f.Press(20, 20, 2);  // the right button drags too
    f.host.messagePos = ScreenPos(504, 602);
    Timer1_Timer(f.w);
    f.Move(30, 30);  // move events do nothing while moving
    f.host.messagePos = ScreenPos(510, 605);
    // Each tick adds the distance since the tick before: 4 and 2, then 6 and 3, which takes the
    // frame from 182, 234 to 192, 239.
    Timer1_Timer(f.w);
    f.Release(20, 20);
    EXPECT_EQ(f.w.ctl.Label8.Left, 192);
    EXPECT_EQ(f.w.ctl.Label8.Top, 239);
    EXPECT_EQ(f.w.ctl.Label8.Width, 45);
    EXPECT_EQ(f.w.ctl.Label8.Height, 45);
    // Moving leaves the loaded values alone; the new place exists only in the frame and the
    // caption until it is saved.
    EXPECT_EQ(f.w.boxVals, (std::array<std::int16_t, 4>{182, 234, 45, 45}));
    EXPECT_EQ(f.w.ctl.Label5, "182   234   45   45");
    EXPECT_EQ(f.w.ctl.Caption, "192   239   45   45");
    EXPECT_FALSE(f.w.ctl.Timer1Enabled);
    EXPECT_EQ(f.w.dragMode, 0);
    // A tick that was already queued when the button came up moves nothing.
    f.host.messagePos = ScreenPos(900, 900);
    Timer1_Timer(f.w);
    EXPECT_EQ(f.w.ctl.Label8.Left, 192);
}

TEST(BoxDrag, FrameMovesPastTheWindowEdgeToNegativePlaces) {
    Frame f;
    f.host.messagePos = ScreenPos(200, 250);
    f.Press(1, 1);
    // The first tick moves by -200 and -250, from 182, 234 to -18, -16; the next adds -30 and -40.
    // Reading the packed halves as unsigned would throw the frame far to the right.
    f.host.messagePos = ScreenPos(0, 0);
    Timer1_Timer(f.w);
    f.host.messagePos = ScreenPos(-30, -40);  // a screen left of and above the main one
    Timer1_Timer(f.w);
    EXPECT_EQ(f.w.ctl.Label8.Left, -48);
    EXPECT_EQ(f.w.ctl.Label8.Top, -56);
    EXPECT_EQ(f.w.ctl.Caption, "-48   -56   45   45");
}

TEST(BoxDrag, SizeDragChangesOnlyTheSizeAndBoxVals) {
    Frame f;
    f.Press(44, 44, 4);  // the middle button
    f.Move(48, 45);
    // The steps add up from the last event: 45 + 4 + 3 gives 52 and 45 + 1 + 2 gives 48.
    f.Move(51, 47);
    EXPECT_EQ(f.w.ctl.Label8.Width, 52);
    EXPECT_EQ(f.w.ctl.Label8.Height, 48);
    // Unlike a move, sizing writes its result into boxVals at once, while Label5 keeps showing the
    // values from the selection.
    EXPECT_EQ(f.w.boxVals, (std::array<std::int16_t, 4>{182, 234, 52, 48}));
    EXPECT_EQ(f.w.ctl.Label8.Left, 182);
    EXPECT_EQ(f.w.ctl.Label8.Top, 234);
    EXPECT_EQ(f.w.ctl.Label8.MousePointer, vbSizeAll);
    EXPECT_FALSE(f.w.ctl.Timer1Enabled);
    f.Release(51, 47);
    EXPECT_EQ(f.w.dragMode, 0);
    EXPECT_EQ(f.w.ctl.Label8.MousePointer, vbSizeAll);
    EXPECT_EQ(f.w.ctl.Caption, "Click Position Set");
    EXPECT_EQ(f.w.ctl.Label5, "182   234   45   45");
    // The next press tests the corner of the new size.
    f.Press(44, 44);
    EXPECT_EQ(f.w.dragMode, 1);
    f.Release(44, 44);
    // At 52 x 48 the corner zone starts at (50, 46), so this is its first pixel, and 44 above lies
    // outside it.
    f.Press(50, 46);
    EXPECT_EQ(f.w.dragMode, 2);
}

TEST(BoxDrag, SizingStopsAtThreePixelsAndTheCornerKeepsFollowing) {
    Frame f;
    f.Press(44, 44);
    // Unlimited, the width would be 45 - 64 = -19, so it stops at 3; the height is 45 - 34 = 11.
    // Each side is limited on its own.
    f.Move(-20, 10);
    EXPECT_EQ(f.w.ctl.Label8.Width, 3);
    EXPECT_EQ(f.w.ctl.Label8.Height, 11);
    f.Move(-40, -60);
    EXPECT_EQ(f.w.ctl.Label8.Width, 3);
    EXPECT_EQ(f.w.ctl.Label8.Height, 3);
    EXPECT_EQ(f.w.boxVals[2], 3);
    EXPECT_EQ(f.w.boxVals[3], 3);
    // Back towards where it was: the corner comes with the pointer from where it stopped.
    f.Move(-30, -50);
    // Adding the last step of 10 to the limited width would give 13. The overshoot has to be
    // remembered: the pointer is still left of the frame, so the width stays 3.
    EXPECT_EQ(f.w.ctl.Label8.Width, 3);
    f.Move(10, 10);
    // The grab was on the last pixel, so a side is the pointer position plus one: 10 gives 11, as
    // if the limit had never been reached.
    EXPECT_EQ(f.w.ctl.Label8.Width, 11);
    EXPECT_EQ(f.w.ctl.Label8.Height, 11);
    f.Move(-40, -60);
    f.Release(-40, -60);
    // The corner zone of the smallest frame lies inside it.
    f.Press(1, 1);
    EXPECT_EQ(f.w.dragMode, 2);
    f.Release(1, 1);
    // With a side of 3 the zone starts at 1, so x = 0 lies outside it and the smallest frame can
    // still be moved.
    f.Press(0, 2);
    EXPECT_EQ(f.w.dragMode, 1);
}

TEST(UnpackMessagePos, GivesSignedCoordinates) {
    struct Case {
        int x, y;
    };
    // The mixed signs check that each half is extended by itself: -10 travels as 65526 and must
    // come back negative without disturbing the 100 in the other half.
    for (const Case c : std::vector<Case>{{0, 0}, {100, 200}, {32767, 32767}, {-10, 100}, {5, -3}, {-32768, -1}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        std::int32_t sx = 0, sy = 0;
        UnpackMessagePos(ScreenPos(c.x, c.y), sx, sy);
        EXPECT_EQ(sx, c.x);
        EXPECT_EQ(sy, c.y);
    }
}

}  // namespace
}  // namespace kirlo::testing
