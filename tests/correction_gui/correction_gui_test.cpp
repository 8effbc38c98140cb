// Correction mode in the real window: pictures are picked in the file list, the pattern
// check is answered No, and the user corrects with the mouse on the window's surface.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/rgn_make.h"
#include "window/scripted_host.h"
#include "canvas/canvas_view.h"
#include "tests/app/bitmap_file.h"
#include "tests/app/window_fixture.h"
#include "tests/making_check/session.h"
#include "tests/support/two_holes.h"

namespace kirlo::testing {
namespace {

// A white picture 220 x 330 pixels, reaching under the separator line and the status line,
// with a closed white square whose black border runs from (100, top) to (120, bottom).
Picture WithClosedSquare(int top, int bottom) {
    Picture p = Plain(220, 330, kWhite);
    for (int i = 100; i <= 120; ++i) {
        p.pixels[static_cast<std::size_t>(top) * p.width + i] = kBlack;
        p.pixels[static_cast<std::size_t>(bottom) * p.width + i] = kBlack;
    }
    for (int j = top; j <= bottom; ++j) {
        p.pixels[static_cast<std::size_t>(j) * p.width + 100] = kBlack;
        p.pixels[static_cast<std::size_t>(j) * p.width + 120] = kBlack;
    }
    return p;
}

// The square's inside (101 ... 119, 306 ... 324) lies under the status line.
Picture UnderTheStatusLine() { return WithClosedSquare(305, 325); }

// The shown window, also made the active one so that it takes the keys.
class CorrectionWindow : public WindowTest {
protected:
    CorrectionWindow() {
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Writes `picture` as a 24-bit bitmap file into the current folder.
    void Save(const std::string& name, const Picture& picture) { testing::WriteBitmap(folder / name, picture); }

    void OpenMaking() { QTest::mouseClick(window->Command1[0], Qt::LeftButton); }

    // Clicks `name` in the file list, answering the questions with `answers`.
    void ClickFile(const std::string& name, std::vector<int> answers) {
        host.answers.assign(answers.begin(), answers.end());
        const QList<QListWidgetItem*> found = window->File1->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const QRect r = window->File1->visualItemRect(found[0]);
        QTest::mouseClick(window->File1->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Picks `picture` in mascot making and enters correction mode.
    void Correct(const Picture& picture, const std::string& name = "pic.bmp") {
        Save(name, picture);
        OpenMaking();
        ClickFile(name, {vbYes, vbNo});
        ASSERT_EQ(window->w.mode, 10);
        ASSERT_TRUE(window->Command2->isVisible());
    }

    void Press(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(window->surface, button, {}, QPoint(x, y));
        QTest::mouseRelease(window->surface, button, {}, QPoint(x, y));
    }
    // Moves the pointer to (x, y), coming from the pixel beside it: a move to where the
    // pointer already is delivers no event.
    void Move(int x, int y) {
        QTest::mouseMove(window->surface, QPoint(x + 1, y));
        QTest::mouseMove(window->surface, QPoint(x, y));
    }
    Qt::CursorShape Pointer() const { return window->surface->cursor().shape(); }
    // Moves the pointer to the first pixel of the picture's part shown in Rows() that has
    // the background colour; false if there is none.
    bool MoveToCorrectable() {
        for (int x = 0; x < 12; ++x)
            for (int y = 0; y < 9; ++y)
                if (window->w.canvas.Point(x, y) == window->w.bgColor) {
                    Move(x, y);
                    return true;
                }
        return false;
    }
    void Undo() { QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier); }
    // Ctrl+1: the view at 100 % from the top-left corner, where a picture larger than the
    // free area lies under the controls as the canvas holds it.
    void ActualSize() {
        QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
        ASSERT_EQ(window->w.view.Scale(), (ViewScale{1, 1}));
        ASSERT_EQ(window->w.view.PanX(), 0);
        ASSERT_EQ(window->w.view.PanY(), 0);
    }
    std::vector<std::string> Rows() const { return CanvasRows(window->w.canvas, 14, 10); }

    // The number of regions a mascot file says it holds.
    int RegionsIn(const std::string& datName) {
        std::ifstream in(folder / datName, std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("num=", 0) == 0) return std::stoi(line.substr(4));
        ADD_FAILURE() << "no num in " << datName;
        return -1;
    }
};

TEST_F(CorrectionWindow, PressInAClosedWhiteAreaBlackensExactlyThatArea) {
    Correct(Draw(kTwoHoles));
    ExpectCanvas(window->w.canvas, kChecked);
    Move(3, 3);
    EXPECT_EQ(Pointer(), Qt::CrossCursor);
    Press(3, 3);
    ExpectCanvas(window->w.canvas, CheckedWithRow3("rr#####.#rrr#g"));
    Move(3, 3);
    EXPECT_EQ(Pointer(), Qt::ArrowCursor);
    Press(3, 3);  // black now: nothing more
    ExpectCanvas(window->w.canvas, CheckedWithRow3("rr#####.#rrr#g"));
    EXPECT_EQ(host.boxes.size(), 3u);  // only the check's questions and the hint
}

struct IdleCase {
    const char* name;
    bool greyPicture;  // the picture on the window's grey, whose outside column keeps it
    QPoint at;
    Qt::MouseButton button;
    bool corrects;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

class Presses : public CorrectionWindow, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(Presses, ChangeOnlyAPixelOfTheBackgroundColourInsideThePicture) {
    const IdleCase& c = GetParam();
    if (c.greyPicture) Correct(Draw({"gggg", "gg#g", "gggg"}));
    else Correct(Draw(kTwoHoles));
    const std::vector<std::string> before = Rows();
    Move(c.at.x(), c.at.y());
    EXPECT_EQ(Pointer(), c.corrects ? Qt::CrossCursor : Qt::ArrowCursor);
    Press(c.at.x(), c.at.y(), c.button);
    if (c.corrects) ExpectCanvas(window->w.canvas, CheckedWithRow3("rr#.#####rrr#g"));
    else ExpectCanvas(window->w.canvas, before);
}

INSTANTIATE_TEST_SUITE_P(Correction, Presses,
                         ::testing::Values(IdleCase{"on_black", false, {2, 2}, Qt::LeftButton, false},
                                           IdleCase{"on_red", false, {1, 1}, Qt::LeftButton, false},
                                           IdleCase{"on_grey", false, {13, 5}, Qt::LeftButton, false},
                                           IdleCase{"at_picW", true, {4, 1}, Qt::LeftButton, false},
                                           IdleCase{"at_picH", true, {1, 3}, Qt::LeftButton, false},
                                           IdleCase{"right_button_corrects", false, {7, 3}, Qt::RightButton, true},
                                           IdleCase{"middle_button_corrects", false, {7, 3}, Qt::MiddleButton, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectionWindow, PressesOverAControlDoNotReachTheCanvas) {
    Correct(UnderTheStatusLine());
    ActualSize();
    const Canvas& canvas = window->w.canvas;
    ASSERT_EQ(canvas.Point(110, 315), kWhite);
    // On the surface where the status line stands, and on the label itself, which passes
    // the press on to the surface.
    Press(110, 315);
    QTest::mouseClick(window->Label5, Qt::LeftButton, {}, window->Label5->mapFrom(window->surface, QPoint(110, 315)));
    EXPECT_EQ(canvas.Point(110, 315), kWhite);
    // The same area where no control stands is corrected.
    Press(110, 306);
    EXPECT_EQ(canvas.Point(110, 315), kBlack);
}

// The separator line above the status line is only drawn: the pixels under it (rows 302
// and 303) answer the pointer as the bare surface does.
TEST_F(CorrectionWindow, PressUnderTheSeparatorLineCorrects) {
    Correct(WithClosedSquare(298, 306));
    ActualSize();
    const Canvas& canvas = window->w.canvas;
    ASSERT_EQ(canvas.Point(110, 302), kWhite);
    ASSERT_TRUE(window->Line1->isVisible());
    ASSERT_TRUE(window->Line1->geometry().contains(110, 302));
    Move(110, 303);
    EXPECT_EQ(Pointer(), Qt::CrossCursor);
    Press(110, 302);
    EXPECT_EQ(canvas.Point(110, 302), kBlack);
    EXPECT_EQ(canvas.Point(110, 299), kBlack);
    EXPECT_EQ(canvas.Point(110, 305), kBlack);
    Move(110, 303);
    EXPECT_EQ(Pointer(), Qt::ArrowCursor);
}

TEST_F(CorrectionWindow, PocketTouchingTheRingBlackensEverythingConnectedToTheEdge) {
    Correct(Draw(kTwoHoles));
    Press(2, 7);
    ExpectCanvas(window->w.canvas, kPocketBlackened);
    const Canvas& canvas = window->w.canvas;
    EXPECT_EQ(canvas.Point(canvas.Width() - 1, canvas.Height() - 1), kBlack);
}

// "修正終了" scans the corrected canvas and writes it; a second, uncorrected copy of the
// picture, picked while still correcting, makes a file with more regions.
TEST_F(CorrectionWindow, FinishScansTheCorrectedCanvasAndStaysInCorrection) {
    Save("b.bmp", Draw(kTwoHoles));
    Correct(Draw(kTwoHoles), "a.bmp");
    Press(3, 3);
    Press(7, 3);
    host.answers.clear();  // every question of the scan and the save: Yes
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_EQ(window->w.mode, 10);
    EXPECT_FALSE(window->Command2->isVisible());
    ASSERT_TRUE(std::filesystem::exists(folder / "a.dat"));

    ClickFile("b.bmp", {vbYes, vbNo});
    ASSERT_EQ(window->w.mode, 10);
    host.answers.clear();
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(folder / "b.dat"));
    EXPECT_LT(RegionsIn("a.dat"), RegionsIn("b.dat"));

    // The pointer and the fill still answer on the scanned canvas.
    const Colour bg = window->w.bgColor;
    bool found = false;
    for (int x = 0; x < 12 && !found; ++x)
        for (int y = 0; y < 9 && !found; ++y)
            if (window->w.canvas.Point(x, y) == bg) {
                found = true;
                Move(x, y);
                EXPECT_EQ(Pointer(), Qt::CrossCursor);
                Press(x, y);
                EXPECT_EQ(window->w.canvas.Point(x, y), kBlack);
            }
}

struct ResetCase {
    const char* name;
    int state;  // 0: mode 0 at start, 1: correcting, 2: after a finished scan
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class Reset : public CorrectionWindow, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(Reset, DropsThePictureAndReturnsToTheStartOfMaking) {
    const ResetCase& c = GetParam();
    if (c.state == 0) {
        OpenMaking();
    } else {
        Correct(Draw(kTwoHoles));
        Press(3, 3);
        if (c.state == 2) {
            host.answers = {vbNo, vbYes};  // end without saving
            QTest::mouseClick(window->Command2, Qt::LeftButton);
            ASSERT_GT(window->w.rgnCount, 0);
        }
        // The pointer over a pixel a press would correct: the crosshair.
        ASSERT_TRUE(MoveToCorrectable());
        ASSERT_EQ(Pointer(), Qt::CrossCursor);
    }
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    const RgnMake& w = window->w;
    EXPECT_EQ(w.mode, 0);
    EXPECT_EQ(w.rgnCount, 0);
    EXPECT_EQ(w.regions.Entries(), 1u);
    EXPECT_TRUE(CanvasCleared(w.canvas));
    EXPECT_EQ(window->Label5->text().toStdString(), "wait");
    EXPECT_FALSE(window->Command2->isVisible());
    EXPECT_TRUE(window->Command4->isVisible());
    EXPECT_EQ(window->Command4->text().toStdString(), "RESET");
    EXPECT_EQ(w.Text1, "");
    EXPECT_EQ(w.Text2, "");
    // Out of correction the surface shows the default pointer, and presses and Ctrl+Z do
    // nothing.
    Move(3, 3);
    EXPECT_EQ(Pointer(), Qt::ArrowCursor);
    Press(3, 3);
    Undo();
    EXPECT_TRUE(CanvasCleared(w.canvas));
}

INSTANTIATE_TEST_SUITE_P(Correction, Reset,
                         ::testing::Values(ResetCase{"mode_0", 0}, ResetCase{"mode_10", 1},
                                           ResetCase{"after_the_scan", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectionWindow, PictureClickedWhileCorrectingStartsAfresh) {
    Correct(Draw(kTwoHoles));
    Press(3, 3);
    ClickFile("pic.bmp", {vbYes, vbNo});
    EXPECT_EQ(window->w.mode, 10);
    ExpectCanvas(window->w.canvas, kChecked);
    Undo();  // the press belonged to the earlier check
    ExpectCanvas(window->w.canvas, kChecked);

    ClickFile("pic.bmp", {vbNo});  // no to the start: the picture unreduced, mode 0
    EXPECT_EQ(window->w.mode, 0);
    EXPECT_FALSE(window->Command2->isVisible());
    EXPECT_EQ(window->w.canvas.Point(0, 0), kWhite);
    Press(3, 3);
    EXPECT_EQ(window->w.canvas.Point(3, 3), kWhite);
}

TEST_F(CorrectionWindow, CtrlZTakesBackPressesOneAtATime) {
    Correct(Draw(kTwoHoles));
    std::vector<std::vector<std::string>> history{Rows()};
    for (QPoint p : {QPoint(3, 3), QPoint(7, 3), QPoint(2, 7)}) {
        Press(p.x(), p.y());
        history.push_back(Rows());
    }
    Press(5, 3);  // on black: changes nothing and adds no step
    ASSERT_EQ(Rows(), history.back());
    for (int i = 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        Undo();
        EXPECT_EQ(Rows(), history[i]);
    }
    Undo();  // nothing left to take back
    EXPECT_EQ(Rows(), history[0]);
    EXPECT_EQ(window->w.mode, 10);
    EXPECT_TRUE(window->Command2->isVisible());
    EXPECT_EQ(window->Label5->text().toStdString(), "Pattern check finish");
    // The restored area responds again.
    Move(3, 3);
    EXPECT_EQ(Pointer(), Qt::CrossCursor);
}

TEST_F(CorrectionWindow, UndoneAreaCanBeCorrectedAndUndoneAgain) {
    Correct(Draw(kTwoHoles));
    Press(3, 3);
    Undo();
    ExpectCanvas(window->w.canvas, kChecked);
    Press(3, 3);
    ExpectCanvas(window->w.canvas, CheckedWithRow3("rr#####.#rrr#g"));
    Undo();
    ExpectCanvas(window->w.canvas, kChecked);
}

}  // namespace
}  // namespace kirlo::testing
