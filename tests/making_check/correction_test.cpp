// Correction mode on the core: presses, the pointer, undo, the finish and RESET.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/making_check/session.h"
#include "tests/support/two_holes.h"

namespace kirlo::testing {
namespace {

struct PressCase {
    const char* name;
    double x, y;
    std::int16_t button;
    std::vector<std::string> canvas;  // nullopt-like: empty means unchanged
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class Presses : public ::testing::TestWithParam<PressCase> {};

TEST_P(Presses, BlackenExactlyTheAreaOfTheBackgroundColourUnderThePointer) {
    const PressCase& c = GetParam();
    Session s;
    s.Correct(Draw(kTwoHoles));
    std::vector<std::string> before = CanvasRows(s.w.canvas, 14, 10);
    Form_MouseDown(s.w, c.button, 0, c.x, c.y);
    EXPECT_EQ(s.w.curX, static_cast<std::int16_t>(c.x));
    ExpectCanvas(s.w.canvas, c.canvas.empty() ? before : c.canvas);
    EXPECT_EQ(s.w.mode, 10);
    EXPECT_TRUE(s.host.boxes.size() == 3u) << "a press shows no message";
}

INSTANTIATE_TEST_SUITE_P(
    Correction, Presses,
    ::testing::Values(PressCase{"inner_area", 3.7, 3.2, 1, CheckedWithRow3("rr#####.#rrr#g")},
                      PressCase{"right_button_corrects", 7.0, 3.0, 2, CheckedWithRow3("rr#.#####rrr#g")},
                      // The fill passes the red ring and runs on to the canvas edge: only the areas that
                      // black bounds keep their colour.
                      PressCase{"pocket_open_to_the_ring", 2.5, 7.5, 1, kPocketBlackened},
                      PressCase{"on_black", 2.0, 2.0, 1, {}}, PressCase{"on_red", 1.0, 1.0, 1, {}},
                      PressCase{"on_grey_outside", 13.0, 0.0, 1, {}}, PressCase{"at_picW", 12.0, 3.0, 1, {}},
                      PressCase{"at_picH", 3.0, 9.0, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Correction, PocketFillReachesTheWholeCanvas) {
    Session s;
    s.Correct(Draw(kTwoHoles));
    Form_MouseDown(s.w, 1, 0, 2, 7);
    EXPECT_EQ(s.w.canvas.Point(Canvas::kAreaWidth - 1, Canvas::kAreaHeight - 1), kBlack);
}

TEST(Correction, PointerIsTheCrosshairExactlyWhereAPressCorrects) {
    Session s;
    s.Correct(Draw(kTwoHoles));
    const struct {
        double x, y;
        int pointer;
    } moves[] = {
        {3.9, 3.9, vbCrosshair}, {7, 3, vbCrosshair}, {2, 7, vbCrosshair}, {4, 3, vbDefault},
        {0, 0, vbDefault},       {12, 3, vbDefault},  {3, 9, vbDefault},   {13, 0, vbDefault},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.x) + ", " + std::to_string(m.y));
        s.w.ctl.MousePointer = -1;
        Form_MouseMove(s.w, 0, 0, m.x, m.y);
        EXPECT_EQ(s.w.ctl.MousePointer, m.pointer);
    }
    Form_MouseDown(s.w, 1, 0, 3, 3);
    Form_MouseMove(s.w, 0, 0, 3, 3);
    EXPECT_EQ(s.w.ctl.MousePointer, vbDefault);
}

TEST(Correction, PointerEventsDoNothingOutsideCorrectionMode) {
    for (std::int16_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Session s;
        s.Correct(Draw(kTwoHoles));
        s.w.mode = mode;
        s.w.curX = 99;
        Form_MouseMove(s.w, 0, 0, 3, 3);
        Form_MouseDown(s.w, 1, 0, 3, 3);
        EXPECT_EQ(s.w.curX, 99);
        EXPECT_EQ(s.w.ctl.MousePointer, vbDefault);
        ExpectCanvas(s.w.canvas, kChecked);
    }
}

// A black pixel (1, 1) would be the background colour: the check refuses the picture, so no
// correction can start on it.
TEST(Correction, BlackBackgroundColourNeverReachesCorrection) {
    Session s;
    s.pictures["black.bmp"] = Draw({"....", ".#..", "...."});
    s.Click("black.bmp", {vbYes, vbNo});
    EXPECT_EQ(s.w.mode, 0);
    EXPECT_FALSE(s.w.ctl.Command2.Visible);
    EXPECT_TRUE(s.w.making.undoSteps.empty());
}

TEST(Undo, TakesBackPressesOneAtATime) {
    Session s;
    s.Correct(Draw(kTwoHoles));
    std::vector<std::vector<std::string>> history{CanvasRows(s.w.canvas, 14, 10)};
    for (auto [x, y] : {std::pair{3, 3}, {7, 3}, {2, 7}}) {
        Form_MouseDown(s.w, 1, 0, x, y);
        history.push_back(CanvasRows(s.w.canvas, 14, 10));
    }
    Form_MouseDown(s.w, 1, 0, 3, 3);  // on black now: no step
    const RgnMake corrected = s.w;
    for (int i = 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        UndoCorrection(s.w);
        ExpectCanvas(s.w.canvas, history[i]);
    }
    UndoCorrection(s.w);  // nothing left
    ExpectCanvas(s.w.canvas, kChecked);
    EXPECT_TRUE(CanvasRows(s.w.canvas, 14, 10) == history[0]);
    // Nothing but the canvas changed.
    EXPECT_EQ(s.w.mode, 10);
    EXPECT_EQ(s.w.curX, corrected.curX);
    EXPECT_EQ(s.w.ctl.MousePointer, corrected.ctl.MousePointer);
    EXPECT_EQ(s.w.ctl.Label5, corrected.ctl.Label5);
    EXPECT_EQ(s.host.boxes.size(), 3u);
}

TEST(Undo, RestoresAWholeCanvasFillCompactly) {
    Session s;
    // A frame around one large white area.
    Picture p = Plain(1024, 1024, kWhite);
    for (int i = 4; i < 1020; ++i) {
        p.pixels[static_cast<std::size_t>(4) * 1024 + i] = kBlack;
        p.pixels[static_cast<std::size_t>(1019) * 1024 + i] = kBlack;
        p.pixels[static_cast<std::size_t>(i) * 1024 + 4] = kBlack;
        p.pixels[static_cast<std::size_t>(i) * 1024 + 1019] = kBlack;
    }
    s.Correct(p);
    Form_MouseDown(s.w, 1, 0, 500, 500);  // the whole inside of the frame
    ASSERT_EQ(s.w.making.undoSteps.size(), 1u);
    EXPECT_EQ(s.w.canvas.Point(5, 5), kBlack);
    EXPECT_EQ(s.w.canvas.Point(1018, 1018), kBlack);
    // One run for each column, not one entry for each pixel.
    EXPECT_EQ(s.w.making.undoSteps[0].runs.size(), 1014u);
    UndoCorrection(s.w);
    EXPECT_EQ(s.w.canvas.Point(5, 5), kWhite);
    EXPECT_EQ(s.w.canvas.Point(1018, 1018), kWhite);
    EXPECT_EQ(s.w.canvas.Point(4, 500), kBlack);
    EXPECT_EQ(s.w.canvas.Point(2, 2), kRed);
}

// Every way out of the corrected canvas forgets the presses.
TEST(Undo, IsForgottenByResetNewCheckScanAndMenu) {
    // reset, a new check and the scan forget the presses themselves; after the menu the
    // canvas no longer holds what the press left, and correction mode comes back only
    // through a new check.
    const struct {
        const char* name;
        void (*leave)(Session&);
        bool forgets;
    } cases[] = {
        {"reset", [](Session& s) { Command4_Click(s.w); }, true},
        {"new_check",
         [](Session& s) {
             s.Click("pic.bmp", {vbYes, vbNo});
         },
         true},
        {"scan",
         [](Session& s) {
             s.host.answers = {vbNo, vbYes};
             Command2_Click(s.w);
         },
         true},
        {"menu", [](Session& s) { menu2_Click(s.w); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.Correct(Draw(kTwoHoles));
        Form_MouseDown(s.w, 1, 0, 3, 3);
        ASSERT_EQ(s.w.making.undoSteps.size(), 1u);
        const CorrectionStep press = s.w.making.undoSteps.back();
        c.leave(s);
        s.w.mode = 10;
        if (c.forgets) {
            // The pixels of the press black again, on a canvas of the same size: a press still
            // remembered would look as if it applied, and an undo would write over them.
            ASSERT_EQ(s.w.canvas.Width(), press.canvasWidth);
            ASSERT_EQ(s.w.canvas.Height(), press.canvasHeight);
            for (const CorrectionRun& run : press.runs)
                for (int y = run.y; y < run.y + run.length; ++y) s.w.canvas.PSet(run.x, y, kBlack);
        }
        const std::vector<std::string> after = CanvasRows(s.w.canvas, 14, 10);
        UndoCorrection(s.w);
        ExpectCanvas(s.w.canvas, after);
    }
}

TEST(Undo, DoesNothingOutsideCorrectionMode) {
    Session s;
    s.Correct(Draw(kTwoHoles));
    Form_MouseDown(s.w, 1, 0, 3, 3);
    s.w.mode = 0;
    const std::vector<std::string> after = CanvasRows(s.w.canvas, 14, 10);
    UndoCorrection(s.w);
    ExpectCanvas(s.w.canvas, after);
    s.w.mode = 10;
    UndoCorrection(s.w);
    ExpectCanvas(s.w.canvas, kChecked);
}

TEST(FinishCorrection, ScansTheCorrectedCanvasAndStaysInCorrection) {
    Session plain, corrected;
    plain.Correct(Draw(kTwoHoles));
    corrected.Correct(Draw(kTwoHoles));
    Form_MouseDown(corrected.w, 1, 0, 3, 3);
    for (Session* s : {&plain, &corrected}) {
        s->host.answers = {vbNo, vbYes};  // end without saving
        Command2_Click(s->w);
        EXPECT_FALSE(s->w.ctl.Command2.Visible);
        EXPECT_EQ(s->w.mode, 10);
        EXPECT_EQ(s->w.ctl.Label5.rfind("All Pattern finish (", 0), 0u) << s->w.ctl.Label5;
    }
    // The corrected area is figure now, so the scan met other regions.
    EXPECT_LT(corrected.w.rgnCount, plain.w.rgnCount);
    // The pointer events still answer after the scan.
    Form_MouseMove(corrected.w, 0, 0, 5.5, 6.5);
    EXPECT_EQ(corrected.w.curX, 5);
    EXPECT_EQ(corrected.w.curY, 6);
}

TEST(Correction, PixelsOutsideThePictureNeverRespond) {
    // On the window's grey the column and row just outside the picture keep the background
    // colour, yet lie outside the picture.
    Session s;
    s.Correct(Draw({"gggg", "gg#g", "gggg"}));
    ASSERT_EQ(s.w.canvas.Point(4, 1), s.w.bgColor);
    ASSERT_EQ(s.w.canvas.Point(1, 3), s.w.bgColor);
    const std::vector<std::string> before = CanvasRows(s.w.canvas, 6, 5);
    for (auto [x, y] : {std::pair{4, 1}, {1, 3}, {5, 5}}) {
        Form_MouseMove(s.w, 0, 0, x, y);
        EXPECT_EQ(s.w.ctl.MousePointer, vbDefault);
        Form_MouseDown(s.w, 1, 0, x, y);
    }
    ExpectCanvas(s.w.canvas, before);
}

struct ResetCase {
    const char* name;
    void (*prepare)(Session&);
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class Reset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(Reset, DropsThePictureAndReturnsToTheStart) {
    Session s;
    GetParam().prepare(s);
    const RgnMake before = s.w;
    Command4_Click(s.w);
    EXPECT_FALSE(s.w.ctl.Command2.Visible);
    EXPECT_TRUE(CanvasCleared(s.w.canvas));
    EXPECT_EQ(s.w.rgnCount, 0);
    EXPECT_EQ(s.w.regions.Entries(), 1u);
    EXPECT_EQ(s.w.ctl.Label5, "wait");
    EXPECT_EQ(s.w.Text1, "");
    EXPECT_EQ(s.w.Text2, "");
    EXPECT_EQ(s.w.dragMode, 0);
    EXPECT_EQ(s.w.mode, 0);
    EXPECT_EQ(s.w.ctl.Command4.Caption, "RESET");
    EXPECT_TRUE(s.w.ctl.Command4.Visible);
    EXPECT_EQ(s.w.bgColor, before.bgColor);
    EXPECT_EQ(s.w.picW, before.picW);
    EXPECT_EQ(s.w.picH, before.picH);
    EXPECT_EQ(s.w.bmpPath, before.bmpPath);
    EXPECT_EQ(s.w.ctl.MousePointer, vbDefault);  // no crosshair left over the surface
}

INSTANTIATE_TEST_SUITE_P(Correction, Reset,
                         ::testing::Values(ResetCase{"mode_0_at_start", [](Session&) {}},
                                           ResetCase{"mode_10",
                                                     [](Session& s) {
                                                         s.Correct(Draw(kTwoHoles));
                                                         Form_MouseMove(s.w, 0, 0, 3,
                                                                        3);  // over the hole: the crosshair
                                                         ASSERT_EQ(s.w.ctl.MousePointer, vbCrosshair);
                                                     }},
                                           ResetCase{"after_the_scan",
                                                     [](Session& s) {
                                                         s.Correct(Draw(kTwoHoles));
                                                         s.host.answers = {vbNo, vbYes};
                                                         Command2_Click(s.w);
                                                         s.w.Text2 = "pic.dat";
                                                         s.w.dragMode = 1;
                                                     }},
                                           ResetCase{"scratch_pair_and_stray_count",
                                                     [](Session& s) {
                                                         s.Correct(Draw(kTwoHoles));
                                                         s.w.rgnCount = 5;  // more than the list holds
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Correction, PictureClickedInCorrectionStartsAfresh) {
    Session s;
    s.Correct(Draw(kTwoHoles));
    Form_MouseDown(s.w, 1, 0, 3, 3);
    s.pictures["other.bmp"] = Draw({"....", "..#.", "...."});
    s.Click("other.bmp", {vbYes, vbNo});
    EXPECT_EQ(s.w.bmpPath, "other.bmp");
    EXPECT_EQ(s.w.mode, 10);
    EXPECT_TRUE(s.w.making.undoSteps.empty());
    ExpectCanvas(s.w.canvas, {"rrrrgg", "rr#r#g", "rrrr#g", "g####g", "gggggg"});
    s.Click("other.bmp", {vbNo});  // no to the start: a fresh, unreduced picture in mode 0
    EXPECT_EQ(s.w.mode, 0);
    EXPECT_FALSE(s.w.ctl.Command2.Visible);
    ExpectCanvas(s.w.canvas, {"....g", "..#.g", "....g", "ggggg"});
}

}  // namespace
}  // namespace kirlo::testing
