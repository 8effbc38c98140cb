// Rough edges of the window that a user meets: pictures drawn on the check's own marks,
// file and folder names that are not valid in the local encoding, and the state that the
// menu screen and menu button 0 reset.
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>

#include "canvas/canvas_view.h"
#include "tests/app/bitmap_file.h"
#include "tests/app/window_fixture.h"
#include "tests/canvas/picture_cases.h"
#include "tests/support/canvas_rows.h"

namespace kirlo::testing {
namespace {

// Writes `picture` as a 24-bit bitmap; the name is used byte for byte.
void SaveBitmap(const std::filesystem::path& file, const Picture& picture) {
    const std::filesystem::path staged = file.parent_path() / "staged.bmp";
    WriteBitmap(staged, picture);
    if (::testing::Test::HasFatalFailure()) return;
    std::filesystem::rename(staged, file);
}

void ClickRow(rgn_make& win, int row) {
    QListWidget* list = win.File1;
    ASSERT_LT(row, list->count());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// A picture whose pixel (1, 1) is red or black would become a mascot of the whole rectangle:
// it is refused before anything is recoloured, and the canvas shows it as it was loaded.
struct MarkCase {
    const char* name;
    std::vector<std::string> picture;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkBackground : public WindowTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkBackground, IsRefusedWithTheLoadedPictureShown) {
    SaveBitmap(folder / "mark.bmp", Draw(GetParam().picture));
    rgn_make& win = *window;
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    ClickRow(win, 0);
    ASSERT_EQ(host.boxes.size(), 1u) << "no question is asked";
    EXPECT_EQ(
        host.boxes[0].prompt,
        "背景色を赤または黒にすることはできません。\n説明のとおり白など、ほかの色の背景上に描いた画像を使ってください。");
    EXPECT_EQ(host.boxes[0].title, "Error");
    EXPECT_EQ(host.boxes[0].style, vbOKOnly + vbInformation);
    std::vector<std::string> shown = GetParam().picture;
    for (std::string& row : shown) row += 'g';
    shown.push_back(std::string(shown[0].size(), 'g'));
    EXPECT_EQ(CanvasRows(win.w.canvas, static_cast<int>(shown[0].size()), static_cast<int>(shown.size())), shown);
    EXPECT_EQ(win.w.mode, 0);
    EXPECT_EQ(win.w.ctl.Label5, "wait");
    EXPECT_TRUE(win.w.Text1.empty());
    EXPECT_TRUE(win.w.bmpPath.empty());
    EXPECT_FALSE(win.Command2->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, MarkBackground,
                         ::testing::Values(MarkCase{"red", {"rrrrr", "rr#rr", "r#.#r", "rrrrr"}},
                                           MarkCase{"black", {"#####", "##.##", "#...#", "#####"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture file cut short inside its pixels, at any depth, is refused as damaged: nothing
// of it is checked or shown.
TEST_F(WindowTest, PictureOnePixelByteShortIsRefusedAsDamaged) {
    std::vector<std::string> names;
    for (const Encoding e : UncompressedEncodings()) {
        names.push_back(std::string("short") + Name(e) + ".bmp");
        WriteFile(folder / names.back(), ShortOfOnePixelByte(Figure(), e));
    }
    rgn_make& win = *window;
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto found = win.File1->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        host.boxes.clear();
        QTest::mouseClick(win.File1->viewport(), Qt::LeftButton, {}, win.File1->visualItemRect(found[0]).center());
        ASSERT_EQ(host.boxes.size(), 1u) << "no question is asked";
        EXPECT_EQ(host.boxes[0].prompt, "画像「" + name + "」を読み込めません。\n画像のデータが壊れています。");
        EXPECT_EQ(host.boxes[0].title, "Error");
        EXPECT_EQ(host.boxes[0].style, vbOKOnly + vbInformation);
        EXPECT_TRUE(win.w.bmpPath.empty());
        EXPECT_EQ(win.w.picW, 0);
        EXPECT_EQ(win.w.mode, 0);
    }
}

// Names that are not valid UTF-8 (a Shift JIS "あ") are found by the bytes the list shows.
const std::string kNotUtf8 = "\x82\xa0";

TEST_F(WindowTest, PictureNamedOutsideTheLocalEncodingIsCheckedNotMissing) {
    SaveBitmap(folder / (kNotUtf8 + ".bmp"), Draw({"....", "..#.", "...."}));
    rgn_make& win = *window;
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    ASSERT_EQ(win.File1->count(), 1);
    EXPECT_TRUE(win.File1->item(0)->text().endsWith(QStringLiteral(".bmp")));
    host.answers = {vbNo};
    ClickRow(win, 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, "Make") << host.boxes[0].prompt;
    EXPECT_EQ(win.w.Text1, kNotUtf8 + ".bmp");
    EXPECT_EQ(win.w.canvas.Point(2, 1), kBlack);
}

TEST_F(WindowTest, MascotNamedOutsideTheLocalEncodingShowsItsPicture) {
    SaveBitmap(folder / (kNotUtf8 + ".bmp"), Plain(4, 3, MakeColour(0, 0, 255)));
    Touch(kNotUtf8 + ".dat");
    rgn_make& win = *window;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ClickMenu(win.menu2);
        QTest::mouseClick(win.Command1[mode], Qt::LeftButton);
        ClickRow(win, 0);
        EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().prompt;
        EXPECT_EQ(win.w.canvas.Point(3, 2), MakeColour(0, 0, 255));
    }
    EXPECT_EQ(win.w.datName, kNotUtf8 + ".dat");
}

// The program folder keeps its name's bytes: this test program, copied into a folder whose
// name is not valid UTF-8, runs this test again there and finds its folder byte for byte.
TEST(ProgramFolderTest, KeepsANameOutsideTheLocalEncoding) {
    if (const char* expected = std::getenv("KIRLO_EXPECTED_PROGRAM_FOLDER")) {
        EXPECT_EQ(ProgramFolder().native(), std::string(expected));
        rgn_make window;
        EXPECT_EQ(window.w.programFolder.native(), std::string(expected));
        return;
    }
    TempFolder folder;
    const std::filesystem::path place = folder / ("kirlo" + kNotUtf8);
    std::filesystem::create_directory(place);
    const std::filesystem::path copy = place / "tests";
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), copy);
    const pid_t child = fork();
    if (child == 0) {
        setenv("KIRLO_EXPECTED_PROGRAM_FOLDER", place.c_str(), 1);
        execl(copy.c_str(), copy.c_str(), "--gtest_filter=ProgramFolderTest.*", static_cast<char*>(nullptr));
        _exit(100);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Menu button 0 empties the storage texts of the picture's and the mascot file's names.
TEST_F(WindowTest, MenuButtonZeroEmptiesTheStorageTexts) {
    rgn_make& win = *window;
    win.w.Text1 = "old.bmp";
    win.w.Text2 = "old.dat";
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    EXPECT_TRUE(win.w.Text1.empty());
    EXPECT_TRUE(win.w.Text2.empty());
}

// "Menu" clears the canvas in every mode, not only in correction.
class MenuClears : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(MenuClears, TheCanvasOfTheModeLeft) {
    const int mode = GetParam();
    rgn_make& win = *window;
    if (mode == 0) {
        SaveBitmap(folder / "a.bmp", Draw({"....", "..#.", "...."}));
        host.answers = {vbNo};  // the picture stays shown, unreduced
    } else {
        SaveBitmap(folder / "a.bmp", Plain(4, 3, MakeColour(0, 0, 255)));
        Touch("a.dat");
    }
    QTest::mouseClick(win.Command1[mode], Qt::LeftButton);
    ClickRow(win, 0);
    ASSERT_NE(win.w.canvas.Point(2, 1), kGrey);
    ClickMenu(win.menu2);
    EXPECT_EQ(win.w.mode, mode);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 5; ++y) EXPECT_EQ(win.w.canvas.Point(x, y), kGrey) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Modes, MenuClears, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace kirlo::testing
