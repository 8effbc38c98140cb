// Where the message boxes stand and how wide they are: every box leaves the window's drawing
// area in view, so the user can judge the canvas the question is about, and a one-sentence
// text stays on one line: the real boxes over the real window (the rule on its own is tested
// Qt-free, in tests/box_placement).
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

    void SaveBitmap(const std::string& name, const Picture& picture) { testing::WriteBitmap(folder / name, picture); }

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
