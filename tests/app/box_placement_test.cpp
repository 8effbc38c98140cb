// Where the message boxes stand and how wide they are: every box leaves the window's drawing
// area in view, so the user can judge the canvas the question is about, and a one-sentence
// text stays on one line. The rule on its own, then the real boxes over the real window.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "app/qt_host.h"
#include "app/rgn_make.h"
#include "canvas/canvas_view.h"
#include "tests/app/bitmap_file.h"
#include "tests/app/box_answerer.h"
#include "tests/support/fixtures.h"

namespace kirlo::testing {
namespace {

struct PlaceCase {
    const char* name;
    QRect screen, window, keep;
    QSize box;
    QPoint expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlaceBoxRule : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceBoxRule, LeavesTheDrawingAreaFreeAndStaysOnTheScreen) {
    const PlaceCase& c = GetParam();
    const QPoint at = PlaceBox(c.screen, c.window, c.keep, c.box);
    EXPECT_EQ(at, c.expected);
    EXPECT_TRUE(c.screen.contains(QRect(at, c.box))) << "off the screen";
}

// The window at the top-left corner as Kirlo starts: 386 x 354, the drawing area below an
// 18-pixel menu bar.
const QRect kWindow(0, 0, 386, 354);
const QRect kArea(0, 18, 386, 336);

INSTANTIATE_TEST_SUITE_P(
    Places, PlaceBoxRule,
    ::testing::Values(
        // Centred on a large screen the box already misses the window.
        PlaceCase{"centred_when_free", QRect(0, 0, 1920, 1080), kWindow, kArea, QSize(451, 170), QPoint(734, 455)},
        // Centred on 1024 x 768 it would cover the canvas: right of the window, centred on
        // the drawing area's height.
        PlaceCase{"beside_the_window", QRect(0, 0, 1024, 768), kWindow, kArea, QSize(451, 170), QPoint(394, 100)},
        // No room to the right on 800 x 600: below the window, at the screen's left edge.
        PlaceCase{"below_the_window", QRect(0, 0, 800, 600), kWindow, kArea, QSize(451, 170), QPoint(0, 362)},
        // A window at the bottom-right corner: left of it.
        PlaceCase{"left_of_the_window", QRect(0, 0, 1024, 768), QRect(638, 414, 386, 354),
                  QRect(638, 432, 386, 336), QSize(451, 170), QPoint(179, 514)},
        // A window in the middle of a small screen leaves room only above it.
        PlaceCase{"above_the_window", QRect(0, 0, 800, 900), QRect(207, 400, 386, 354), QRect(207, 418, 386, 336),
                  QSize(600, 300), QPoint(99, 92)},
        // No place misses the area: the box stays wholly on the screen and covers the least.
        PlaceCase{"least_cover_on_a_tiny_screen", QRect(0, 0, 500, 400), kWindow, kArea, QSize(451, 170),
                  QPoint(0, 230)}),
    [](const auto& info) { return std::string(info.param.name); });

// A shown window with the real message boxes, working in a temporary folder that is both the
// current folder and the program folder.
class RealBoxes : public ::testing::Test {
protected:
    RealBoxes() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder.path());
        window = std::make_unique<rgn_make>();
        window->w.programFolder = folder.path();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~RealBoxes() override {
        window.reset();
        std::filesystem::current_path(previous_);
    }

    void SaveBitmap(const std::string& name, const Picture& picture) {
        testing::WriteBitmap(folder / name, picture);
    }

    void ClickFile(const std::string& name) {
        const auto found = window->File1->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        QTest::mouseClick(window->File1->viewport(), Qt::LeftButton, {},
                          window->File1->visualItemRect(found[0]).center());
    }

    // The drawing area on the screen.
    QRect Area() const { return QRect(window->surface->mapToGlobal(QPoint(0, 0)), window->surface->size()); }

    void ExpectBesideTheArea(const SeenBox& b) {
        SCOPED_TRACE(b.text);
        EXPECT_FALSE(b.frame.intersects(Area())) << "the box covers the drawing area";
        EXPECT_TRUE(b.screen.contains(b.frame)) << "the box leaves the screen";
    }
    void ExpectOneLine(const SeenBox& b) {
        SCOPED_TRACE(b.text);
        EXPECT_GE(b.labelWidth, b.textWidth) << "the sentence wraps";
        EXPECT_LT(b.labelHeight, 2 * b.lineSpacing);
    }

    TempFolder folder;
    std::unique_ptr<rgn_make> window;

private:
    std::filesystem::path previous_;
};

// A figure with white eyes, the picture the three-way question is about.
Picture Ghost() {
    return Draw({
        "..............",
        "....######....",
        "...########...",
        "...#..##..#...",
        "...#..##..#...",
        "...########...",
        "...########...",
        "...#.##.##.#..",
        "..............",
    });
}

TEST_F(RealBoxes, QuestionsOfMakingLeaveTheCanvasInView) {
    SaveBitmap("ghost.bmp", Ghost());
    QTest::mouseClick(window->Command1[0], Qt::LeftButton);
    // Start, go on at the three-way question, then decline saving and confirm it.
    BoxAnswerer answers({"はい", "はい", "いいえ", "はい"});
    ClickFile("ghost.bmp");
    ASSERT_EQ(answers.seen.size(), 4u);
    for (const SeenBox& b : answers.seen) ExpectBesideTheArea(b);
    const SeenBox* start = answers.Find("まず領域の識別から始めます。");
    const SeenBox* threeWay = answers.Find("背景部が赤、");
    const SeenBox* save = answers.Find("終了しました。");
    ASSERT_TRUE(start && threeWay && save);
    ExpectOneLine(*start);
    EXPECT_GE(threeWay->labelWidth, threeWay->textWidth) << "a line of the three-way question wraps";
    EXPECT_GE(save->labelWidth, save->textWidth);
}

TEST_F(RealBoxes, CorrectionHintIsOneLineBesideTheCanvas) {
    SaveBitmap("ghost.bmp", Ghost());
    QTest::mouseClick(window->Command1[0], Qt::LeftButton);
    BoxAnswerer answers({"はい", "いいえ", "OK"});
    ClickFile("ghost.bmp");
    ASSERT_EQ(answers.seen.size(), 3u);
    const SeenBox& hint = answers.seen[2];
    EXPECT_EQ(hint.title, "Correct");
    ExpectBesideTheArea(hint);
    ExpectOneLine(hint);
    EXPECT_EQ(window->w.mode, 10);
}

TEST_F(RealBoxes, ErrorBoxLeavesTheCanvasInView) {
    std::ofstream(folder / "broken.bmp") << "BM not a picture";
    QTest::mouseClick(window->Command1[0], Qt::LeftButton);
    BoxAnswerer answers({"OK"});
    ClickFile("broken.bmp");
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Error");
    ExpectBesideTheArea(answers.seen[0]);
}

}  // namespace
}  // namespace kirlo::testing
