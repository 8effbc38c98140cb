// The settings modes on the real window: clicks in the file list, on the selectors and the
// buttons, and drags of the frame, with the scripted Host as the pointer-position source.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/rgn_make.h"
#include "tests/settings/session.h"

namespace kirlo::testing {
namespace {

// Packs a screen point the way the scripted pointer source gives it: y in the high 16 bits, x in
// the low 16. Both are masked first, so the sign bits of a negative x cannot spill into y, and the
// shift is done unsigned so that a large y cannot overflow a signed value. ScreenPos(500, 600) is
// 600 * 65536 + 500 = 39322100.
std::int32_t ScreenPos(int x, int y) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(x & 0xFFFF));
}

// A shown window whose current folder and program folder are one temporary folder.
class SettingsWindow : public ::testing::Test {
protected:
    // The old current folder is read in the initialiser, before the body changes it; `folder` is a
    // member and so already exists when the body runs.
    SettingsWindow() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(folder.path()); }
    ~SettingsWindow() override {
        // The window goes while its folder is still the current one, and the process leaves that
        // folder before the member `folder` is destroyed.
        window.reset();
        std::filesystem::current_path(previous_);
    }

    // A 4 x 3 blue bitmap.
    void MakePicture(const std::string& name) {
        // The decoder is not replaced by DecodeStandIn in this fixture, so the "PICTURE" text
        // would not do: the file has to be a real bitmap.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 255));
        ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "BMP"));
    }

    // Opens the window and enters `mode` by its menu button, so that File1 lists the folder.
    void Open(int mode) {
        // Files a test wants to click must exist before this call, because the menu button's click
        // is what brings them into File1. The program folder is set before that click too, and the
        // wait makes sure the window is on screen before it gets mouse events.
        window = std::make_unique<rgn_make>(&host);
        window->w.programFolder = folder.path();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->Command1[mode], Qt::LeftButton);
        ASSERT_EQ(window->w.mode, mode);
    }

    // Clicks the middle of the one entry with exactly this name. The size check comes before
    // found[0] is used, so an unlisted name fails with its name in the message. The click goes to
    // the viewport because visualItemRect gives viewport coordinates.
    void ClickFile(const std::string& name) {
        const auto found = window->File1->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        QListWidget* list = window->File1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }

    // Mode 1 with neko.dat chosen and box `b` selected.
    void SelectBox(int b) {
        // A test that needs its own stored values writes neko.dat before calling this, and the
        // file is then kept. Otherwise the file has no [Click] section, and the frame takes the
        // default place and size the tests below count on: 182, 234, 45 x 45.
        MakePicture("neko.bmp");
        if (!std::filesystem::exists(folder / "neko.dat")) WriteBytes(folder / "neko.dat", "[para]\r\nrgn=0\r\n");
        Open(1);
        ClickFile("neko.dat");
        QTest::mouseClick(window->Label1[b], Qt::LeftButton);
        ASSERT_TRUE(window->Label8->isVisible());
    }

    // Looked up at each use, since some tests destroy the window and open another. The points
    // given to Press, Release and MoveTo are relative to the frame's own top left corner, not to
    // the window.
    QLabel* Frame() const { return window->Label8; }
    void Press(Qt::MouseButton button, QPoint p) { QTest::mousePress(Frame(), button, {}, p); }
    void Release(Qt::MouseButton button, QPoint p) { QTest::mouseRelease(Frame(), button, {}, p); }
    void MoveTo(QPoint p) { QTest::mouseMove(Frame(), p); }
    Qt::CursorShape FramePointer() const { return Frame()->cursor().shape(); }

    // Order matters: the window holds a pointer to `host` and works in `folder`, so it is declared
    // after both and destroyed before them.
    TempFolder folder;
    ScriptedHost host;
    std::unique_ptr<rgn_make> window;

private:
    std::filesystem::path previous_;
};

// The picture's name is the mascot's name up to its first dot plus "bmp": a.b.dat finds a.bmp,
// while lost.dat has no lost.bmp and gets the error. The good choice must add no second box, and
// the point (3, 2) is the last pixel of the 4 x 3 picture.
TEST_F(SettingsWindow, ChoosingAMascotShowsItsPictureAndEnablesTheSelectors) {
    MakePicture("a.bmp");
    WriteBytes(folder / "a.b.dat", "");
    WriteBytes(folder / "lost.dat", "");
    Open(1);
    EXPECT_FALSE(window->Frame1->isEnabled());
    ClickFile("lost.dat");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].prompt, "マスコット画像がありません。");
    EXPECT_EQ(host.boxes[0].title, "Error");
    EXPECT_FALSE(window->Frame1->isEnabled());
    ClickFile("a.b.dat");
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(window->Frame1->isEnabled());
    EXPECT_EQ(window->w.canvas.Point(3, 2), MakeColour(0, 0, 255));
    EXPECT_EQ(window->w.datPath, (folder / "a.b.dat").string());
}

TEST_F(SettingsWindow, SelectingABoxPlacesTheFrame) {
    // Box 1 is stored in keys 5 to 8 as left, top, width and height. The values try the number
    // reading: halves round to the even neighbour (12.5 gives 12, 13.5 gives 14), "40px" counts as
    // its leading 40, and "end", which has no number, falls back to the default 45.
    WriteBytes(folder / "neko.dat", "[Click]\r\n5=12.5\r\n6=13.5\r\n7=40px\r\n8=end\r\n");
    SelectBox(1);
    EXPECT_EQ(Frame()->geometry(), QRect(12, 14, 40, 45));
    EXPECT_EQ(window->Label5->text(), QStringLiteral("12   14   40   45"));
    EXPECT_TRUE(window->Command4->isEnabled());
    // The selected box's selector turns the darker grey; the others keep the lighter one.
    EXPECT_EQ(window->Label1[1]->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(window->Label1[0]->palette().color(QPalette::Window), QColor(224, 224, 224));
}

TEST_F(SettingsWindow, PressStartsSizingOnlyInTheCornerZone) {
    struct Case {
        QPoint at;
        std::int16_t dragMode;
    };
    SelectBox(0);
    ASSERT_EQ(Frame()->size(), QSize(45, 45));
    // On a 45 pixel side the sizing zone starts at 43, two pixels before the end, and both
    // coordinates must lie in it: (43, 43) sizes, but (42, 44) and (44, 42) move. Mode 2 is sizing
    // and mode 1 moving; Timer1 runs during a move only, and the release ends either one.
    for (const Case c : std::vector<Case>{{{43, 43}, 2}, {{44, 44}, 2}, {{42, 44}, 1}, {{44, 42}, 1}}) {
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        Press(Qt::LeftButton, c.at);
        EXPECT_EQ(window->w.dragMode, c.dragMode);
        EXPECT_EQ(window->Timer1->isActive(), c.dragMode == 1);
        EXPECT_EQ(FramePointer(), c.dragMode == 2 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        Release(Qt::LeftButton, c.at);
        EXPECT_EQ(window->w.dragMode, 0);
        EXPECT_FALSE(window->Timer1->isActive());
    }
}

TEST_F(SettingsWindow, IdlePointerShowsTheSizePointerOverTheCorner) {
    // No button is pressed here, so the pointer shape follows the position alone, with the same
    // limit of 43 as a press. Each visit to the corner is followed by one outside it, to show that
    // the arrow comes back.
    SelectBox(0);
    MoveTo({44, 44});
    EXPECT_EQ(FramePointer(), Qt::SizeAllCursor);
    MoveTo({42, 44});
    EXPECT_EQ(FramePointer(), Qt::ArrowCursor);
    MoveTo({43, 43});
    EXPECT_EQ(FramePointer(), Qt::SizeAllCursor);
    MoveTo({20, 20});
    EXPECT_EQ(FramePointer(), Qt::ArrowCursor);
}

// Every button drags: a move by (10, 5) through Timer1, a size by (7, 3).
TEST_F(SettingsWindow, AnyButtonMovesAndSizesTheFrame) {
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(static_cast<int>(button));
        // Each button starts from a new window. The old one goes before the host is reset, and the
        // host object stays in place, so its address remains good for the next window. Nothing is
        // saved in the loop, so neko.dat still gives the default frame.
        window.reset();
        host = ScriptedHost{};
        SelectBox(0);
        // With the caption emptied, the title checked below has to come from the drag.
        window->w.ctl.Caption.clear();

        // The start position must be set before the press and the new one after it, as the drag is
        // the difference between the two: (510 - 500, 605 - 600) moves the frame from 182, 234 to
        // 192, 239. The mouse events themselves stay at (20, 20); the timer picks up the change,
        // hence the wait.
        host.messagePos = ScreenPos(500, 600);
        Press(button, {20, 20});
        host.messagePos = ScreenPos(510, 605);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Frame()->x() == 192; }, 5000));
        Release(button, {20, 20});
        EXPECT_EQ(Frame()->geometry(), QRect(192, 239, 45, 45));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("192   239   45   45"));
        // A move changes the frame and the caption, but the status line and boxVals keep the place
        // that was read at the selection.
        EXPECT_EQ(window->Label5->text(), QStringLiteral("182   234   45   45"));
        EXPECT_EQ(window->w.boxVals, (std::array<std::int16_t, 4>{182, 234, 45, 45}));
        EXPECT_FALSE(window->Timer1->isActive());

        // Sizing follows the mouse events instead of the scripted position: from (44, 44) to (51,
        // 47) adds 7 and 3, giving 52 x 48. It updates the size in boxVals, but neither the place
        // there nor the caption.
        Press(button, {44, 44});
        MoveTo({51, 47});
        Release(button, {51, 47});
        EXPECT_EQ(Frame()->geometry(), QRect(192, 239, 52, 48));
        EXPECT_EQ(window->w.boxVals, (std::array<std::int16_t, 4>{182, 234, 52, 48}));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("192   239   45   45"));
    }
}

TEST_F(SettingsWindow, SizingStopsAtThreePixels) {
    SelectBox(0);
    Press(Qt::LeftButton, {44, 44});
    // Both moves go far past the top left corner, yet each side stops at 3 and the frame's place
    // does not change.
    MoveTo({-30, 20});
    MoveTo({-60, -60});
    Release(Qt::LeftButton, {-60, -60});
    EXPECT_EQ(Frame()->size(), QSize(3, 3));
    EXPECT_EQ(Frame()->pos(), QPoint(182, 234));
    // On a 3 pixel side the sizing zone starts at 1, so even the smallest frame can be grabbed and
    // enlarged again.
    Press(Qt::LeftButton, {1, 1});
    EXPECT_EQ(window->w.dragMode, 2);
    Release(Qt::LeftButton, {1, 1});
}

TEST_F(SettingsWindow, SavingBoxOneWritesItsKeysOnly) {
    // Box b owns the keys 4b + 1 to 4b + 4, so box 1 may touch only 5 to 8. The neighbouring keys
    // and the section after [Click] are there to show that they survive byte for byte.
    const std::string before =
        "[Click]\r\n1=1\r\n2=2\r\n3=3\r\n4=4\r\n5=5\r\n6=6\r\n7=7\r\n8=8\r\n"
        "9=9\r\n10=10\r\n11=11\r\n12=12\r\n[rgn0]\r\n0=0\r\n";
    WriteBytes(folder / "neko.dat", before);
    SelectBox(1);
    Press(Qt::LeftButton, {4, 4});  // the selected rectangle is 5, 6, 7 x 8: all corner
    Release(Qt::LeftButton, {4, 4});
    // The last pixel of the 7 x 8 frame is dragged by (3, 2), which makes it 10 x 10; keys 5 and 6
    // keep their values because the place is unchanged.
    Press(Qt::LeftButton, {6, 7});
    MoveTo({9, 9});
    Release(Qt::LeftButton, {9, 9});
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].prompt, "[Wall Paper Show Box]を保存します。");
    EXPECT_EQ(host.boxes[1].prompt, "[Wall Paper Show Box]を保存しました。");
    EXPECT_EQ(ReadBytes(folder / "neko.dat"),
              "[Click]\r\n1=1\r\n2=2\r\n3=3\r\n4=4\r\n5=5\r\n6=6\r\n7=10\r\n8=10\r\n"
              "9=9\r\n10=10\r\n11=11\r\n12=12\r\n[rgn0]\r\n0=0\r\n");
}

TEST_F(SettingsWindow, SavingIntoADeletedFileCreatesTheClickSectionOnly) {
    SelectBox(0);
    // Removed only after the box was selected, so the frame's values are already in the window and
    // the save has to make the file anew. The question changes to the one for a new file, and the
    // old [para] section does not come back.
    std::filesystem::remove(folder / "neko.dat");
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].prompt, "新規に設定ファイルを作成します");
    EXPECT_EQ(host.boxes[1].prompt, "[Time Speak Box]を保存しました。");
    EXPECT_EQ(ReadBytes(folder / "neko.dat"), "[Click]\r\n1=182\r\n2=234\r\n3=45\r\n4=45\r\n");
}

TEST_F(SettingsWindow, NegativePlaceRoundTrips) {
    SelectBox(2);
    // The drag is (100 - 300, 50 - 300) = (-200, -250), which takes the frame from 182, 234 to
    // -18, -16, partly outside its parent.
    host.messagePos = ScreenPos(300, 300);
    Press(Qt::LeftButton, {5, 5});
    host.messagePos = ScreenPos(100, 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame()->x() == -18; }, 5000));
    Release(Qt::LeftButton, {5, 5});
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    // The saved place is that of the frame, not the one in boxVals, which a move leaves alone. The
    // missing [Click] section is added after the existing text.
    EXPECT_EQ(ReadBytes(folder / "neko.dat"), "[para]\r\nrgn=0\r\n[Click]\r\n9=-18\r\n10=-16\r\n11=45\r\n12=45\r\n");
    // Selecting box 0 first takes the frame elsewhere, so the second click has to read box 2 back
    // from the file, minus signs included.
    QTest::mouseClick(window->Label1[0], Qt::LeftButton);
    QTest::mouseClick(window->Label1[2], Qt::LeftButton);
    EXPECT_EQ(Frame()->geometry(), QRect(-18, -16, 45, 45));
    EXPECT_EQ(window->Label5->text(), QStringLiteral("-18   -16   45   45"));
}

// Root ignores file permissions, so as root these run again as the user nobody.
TEST_F(SettingsWindow, ReadOnlyMascotFileShowsTheError) {
    // The rerun has a user id other than 0, so it passes this branch and does the real test; the
    // root process only checks its exit status.
    if (geteuid() == 0) {
        EXPECT_EQ(RerunCurrentTestAsNobody(), 0);
        return;
    }
    WriteBytes(folder / "neko.dat", "[Click]\r\n1=1\r\n");
    SelectBox(0);
    // Permissions go only after SelectBox, which still has to write its files. They come back
    // before the checks, because a failed ASSERT leaves the test at once and the folder would stay
    // read-only.
    SetReadOnly(folder.path(), true);
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    SetReadOnly(folder.path(), false);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].prompt, "[Time Speak Box]を保存できませんでした。ファイルに書き込めません。");
    EXPECT_EQ(host.boxes[1].title, "Save File");
    EXPECT_EQ(ReadBytes(folder / "neko.dat"), "[Click]\r\n1=1\r\n");
}

TEST_F(SettingsWindow, MascotSelection) {
    MakePicture("a.bmp");
    // broken.bmp exists but cannot be decoded, unlike the picture of lost.dat, which is absent;
    // the two cases are treated differently below.
    WriteBytes(folder / "broken.bmp", "BM not really");
    for (const char* name : {"a.b.dat", "lost.dat", "broken.dat"}) WriteBytes(folder / name, "");
    Open(2);
    const std::filesystem::path ini = folder / "qvt.ini";

    // Without a picture the choice cannot be saved, but going back to the default mascot does not
    // depend on a choice, so Command2 stays enabled.
    ClickFile("lost.dat");
    EXPECT_EQ(host.boxes.back().prompt, "マスコット画像がありません。");
    EXPECT_FALSE(window->Command4->isEnabled());
    EXPECT_TRUE(window->Command2->isEnabled());

    // A damaged picture does not block the choice in this mode: the canvas just stays grey.
    ClickFile("broken.dat");
    EXPECT_TRUE(window->Command4->isEnabled());
    EXPECT_EQ(window->w.canvas.Point(0, 0), kGrey);

    ClickFile("a.b.dat");
    EXPECT_EQ(window->w.canvas.Point(0, 0), MakeColour(0, 0, 255));
    host.boxes.clear();
    // One scripted answer serves one question. The first click is refused and must not create
    // qvt.ini; the second finds no scripted answer left, and the save goes through.
    host.answers = {vbNo};
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(ini));

    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_EQ(host.boxes.back().prompt, "変更しました。Qtv.exeを再起動すると変更画像に変わります。");
    EXPECT_EQ(ReadBytes(ini), "[pic]\r\n1=a.b.dat\r\n");

    // Line feeds alone, a foreign section and a second key in [pic] show that the reset empties
    // the value of key 1 and leaves every other byte as it was.
    const std::string other = "[x]\ny=1\n[pic]\n1=a.b.dat\n2=z\n";
    WriteBytes(ini, other);
    host.boxes.clear();
    host.answers = {vbNo};
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(ini), other);
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    // One question for each of the two clicks: a successful reset shows no closing message, unlike
    // a successful save.
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes.back().prompt, "マスコットをDorvikのオリジナル画像に戻します。");
    EXPECT_EQ(ReadBytes(ini), "[x]\ny=1\n[pic]\n1=\n2=z\n");

    ClickFile("lost.dat");
    EXPECT_FALSE(window->Command4->isEnabled());
}

TEST_F(SettingsWindow, ReadOnlyLauncherSettingsShowTheError) {
    if (geteuid() == 0) {
        EXPECT_EQ(RerunCurrentTestAsNobody(), 0);
        return;
    }
    MakePicture("neko.bmp");
    WriteBytes(folder / "neko.dat", "");
    WriteBytes(folder / "qvt.ini", "[pic]\r\n1=old.dat\r\n");
    Open(2);
    ClickFile("neko.dat");
    SetReadOnly(folder.path(), true);
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    SetReadOnly(folder.path(), false);
    const std::string error = "qvt.iniに書き込めませんでした。設定は変更されていません。";
    // Each button asks first and then reports the failure, so the errors are boxes 1 and 3, and
    // the questions are 0 and 2.
    ASSERT_EQ(host.boxes.size(), 4u);
    EXPECT_EQ(host.boxes[1].prompt, error);
    EXPECT_EQ(host.boxes[3].prompt, error);
    EXPECT_EQ(ReadBytes(folder / "qvt.ini"), "[pic]\r\n1=old.dat\r\n");
}

// What a placement of the frame leaves behind, by keys or by the mouse.
struct Placed {
    // `caption` is the window's title and `status` the text of Label5. The defaulted comparison
    // covers all four members, so one EXPECT_EQ checks a whole placement.
    QRect frame;
    QString caption, status;
    std::array<std::int16_t, 4> boxVals;
    bool operator==(const Placed&) const = default;
};

// GoogleTest finds this by the argument's namespace and uses it to show both placements readably
// when a comparison fails, so it must stay in the same namespace as Placed.
void PrintTo(const Placed& p, std::ostream* os) {
    *os << p.frame.x() << "," << p.frame.y() << " " << p.frame.width() << "x" << p.frame.height() << " caption \""
        << p.caption.toStdString() << "\" status \"" << p.status.toStdString() << "\" boxVals " << p.boxVals[0] << " "
        << p.boxVals[1] << " " << p.boxVals[2] << " " << p.boxVals[3];
}

class FrameKeys : public SettingsWindow {
protected:
    // Mode 1 with box 0 selected by a click on its selector, the window active.
    void Select() {
        // The window must be active before keys are sent, or no widget in it would hold the
        // keyboard focus. The caption is emptied so that runs compared with each other start
        // alike.
        SelectBox(0);
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->w.ctl.Caption.clear();
        window->Sync();
    }
    Placed Now() const {
        return {Frame()->geometry(), window->windowTitle(), window->Label5->text(), window->w.boxVals};
    }
    // Keys go where the keyboard focus is, as the user's do.
    void Keys(Qt::Key key, int times, Qt::KeyboardModifiers modifiers = {}) {
        // The focus widget is asked for again at each key, so a step that lost the focus would
        // send the rest elsewhere and show up in the result.
        for (int i = 0; i < times; ++i) QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
};

// Ten steps right and five down end where a drag by (10, 5) ends; seven Shift+Right and three
// Shift+Down where a sizing drag by (7, 3) ends: the same frame, caption, status line and
// boxVals.
TEST_F(FrameKeys, PlaceTheFrameAsADragOfTheSameSizeDoes) {
    // The keys go first and their two results are kept as values, since the window they came from
    // is destroyed before the drag is made in a new one.
    Select();
    ASSERT_EQ(QApplication::focusWidget(), Frame()) << "the selector's click gives the frame the keys";
    Keys(Qt::Key_Right, 10);
    Keys(Qt::Key_Down, 5);
    const Placed movedByKeys = Now();
    Keys(Qt::Key_Right, 7, Qt::ShiftModifier);
    Keys(Qt::Key_Down, 3, Qt::ShiftModifier);
    const Placed sizedByKeys = Now();

    window.reset();
    host = ScriptedHost{};
    Select();
    host.messagePos = ScreenPos(500, 600);
    Press(Qt::LeftButton, {20, 20});
    host.messagePos = ScreenPos(510, 605);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame()->x() == 192; }, 5000));
    Release(Qt::LeftButton, {20, 20});
    EXPECT_EQ(movedByKeys, Now());
    Press(Qt::LeftButton, {44, 44});
    MoveTo({51, 47});
    Release(Qt::LeftButton, {51, 47});
    EXPECT_EQ(sizedByKeys, Now());
    // Equal results alone could both be wrong, so the end is also checked in numbers: 182 + 10,
    // 234 + 5, 45 + 7 and 45 + 3.
    EXPECT_EQ(sizedByKeys.frame, QRect(192, 239, 52, 48));
}

TEST_F(FrameKeys, SizeNeverGoesBelowThreePixelsAndLeftAndUpMoveBack) {
    Select();
    // Fifty steps of one pixel would take 45 to -5; the size stops at 3 instead. Plain arrows then
    // move the small frame, two left and one up, from 182, 234 to 180, 233.
    Keys(Qt::Key_Left, 50, Qt::ShiftModifier);
    Keys(Qt::Key_Up, 50, Qt::ShiftModifier);
    EXPECT_EQ(Frame()->geometry(), QRect(182, 234, 3, 3));
    EXPECT_EQ(window->w.boxVals, (std::array<std::int16_t, 4>{182, 234, 3, 3}));
    Keys(Qt::Key_Left, 2);
    Keys(Qt::Key_Up, 1);
    EXPECT_EQ(Frame()->pos(), QPoint(180, 233));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("180   233   3   3"));
}

// Pressing the frame gives it the keys too; the saved rectangle is the one the keys made.
TEST_F(FrameKeys, PressOnTheFrameGivesItTheKeys) {
    Select();
    // Takes the keys away from the frame first, so that the press has something to give back. The
    // scripted position does not change between press and release, so the press itself moves
    // nothing, and the four key steps make 234 into 238.
    window->Command4->setFocus();
    Press(Qt::LeftButton, {20, 20});
    Release(Qt::LeftButton, {20, 20});
    ASSERT_EQ(QApplication::focusWidget(), Frame());
    Keys(Qt::Key_Down, 4);
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(folder / "neko.dat"), "[para]\r\nrgn=0\r\n[Click]\r\n1=182\r\n2=238\r\n3=45\r\n4=45\r\n");
}

// A stored width or height of 0 or less is shown and kept at three pixels: the frame can be
// grabbed (its corner starts sizing) and SAVE writes the minimum back.
TEST_F(SettingsWindow, StoredSideOfZeroOrLessShowsTheSmallestFrame) {
    WriteBytes(folder / "neko.dat", "[Click]\r\n1=10\r\n2=20\r\n3=0\r\n4=-5\r\n");
    SelectBox(0);
    EXPECT_EQ(Frame()->geometry(), QRect(10, 20, 3, 3));
    EXPECT_EQ(window->Label5->text(), QStringLiteral("10   20   3   3"));
    // The shown side is 3, so (1, 1) is already in the sizing zone. The drag by (5, 1) counts from
    // the 3 pixels shown, not from the stored 0 and -5, and gives 8 x 4.
    Press(Qt::LeftButton, {1, 1});
    EXPECT_EQ(window->w.dragMode, 2);
    MoveTo({6, 2});
    Release(Qt::LeftButton, {6, 2});
    EXPECT_EQ(Frame()->size(), QSize(8, 4));
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(folder / "neko.dat"), "[Click]\r\n1=10\r\n2=20\r\n3=8\r\n4=4\r\n");
}

// A selector of the disabled frame (no mascot chosen yet) takes no click.
TEST_F(SettingsWindow, DisabledSelectorTakesNoClick) {
    Open(1);
    ASSERT_FALSE(window->Frame1->isEnabled());
    // A marker value: a click that got through to selector 0 would change it to 0.
    window->w.boxIndex = 2;
    QTest::mouseClick(window->Label1[0], Qt::LeftButton);
    EXPECT_EQ(window->w.boxIndex, 2);
    EXPECT_FALSE(window->Label8->isVisible());
    EXPECT_FALSE(window->Command4->isEnabled());
    EXPECT_EQ(window->Label1[0]->palette().color(QPalette::Window), QColor(224, 224, 224));
}

// After a failed choice SAVE is disabled until the next good choice.
TEST_F(SettingsWindow, FailedChoiceDisablesSave) {
    SelectBox(0);
    WriteBytes(folder / "lost.dat", "");
    // lost.dat was made after the list had been filled, so the window is opened again to have it
    // listed.
    window.reset();
    Open(1);
    ClickFile("neko.dat");
    QTest::mouseClick(window->Label1[0], Qt::LeftButton);
    ASSERT_TRUE(window->Command4->isEnabled());
    ClickFile("lost.dat");
    EXPECT_FALSE(window->Command4->isEnabled());
    // Selecting another box must not enable SAVE again while the last choice has failed; only the
    // good choice below does, and it needs no further click on a selector.
    QTest::mouseClick(window->Label1[1], Qt::LeftButton);
    EXPECT_FALSE(window->Command4->isEnabled());
    ClickFile("neko.dat");
    EXPECT_TRUE(window->Command4->isEnabled());
}

// A mascot file that cannot be read is reported when its box is selected, and SAVE stays
// disabled; root reads every file, so as root this runs again as the user nobody.
TEST_F(SettingsWindow, UnreadableMascotFileIsReportedAtTheSelection) {
    if (geteuid() == 0) {
        EXPECT_EQ(RerunCurrentTestAsNobody(), 0);
        return;
    }
    WriteBytes(folder / "neko.dat", "[Click]\r\n1=1\r\n");
    MakePicture("neko.bmp");
    // Done after the file is written, and only to the mascot file: the picture stays readable, so
    // the choice itself succeeds. The single box expected below therefore comes from the
    // selector's click.
    std::filesystem::permissions(folder / "neko.dat", std::filesystem::perms::none);
    Open(1);
    ClickFile("neko.dat");
    QTest::mouseClick(window->Label1[0], Qt::LeftButton);
    // Given back before the checks, so that a failed ASSERT cannot leave the file without
    // permissions.
    std::filesystem::permissions(folder / "neko.dat", std::filesystem::perms::owner_all);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].prompt,
              "設定ファイル「neko.dat」を読み込めません。読み取りが許可されていない可能性があります。");
    EXPECT_EQ(host.boxes[0].title, "Error");
    EXPECT_EQ(host.boxes[0].style, vbOKOnly + vbInformation);
    EXPECT_FALSE(window->Command4->isEnabled());
    EXPECT_FALSE(window->Label8->isVisible());
}

}  // namespace
}  // namespace kirlo::testing
