// The window rgn_make on real widgets: start-up, the screens reached by the menu buttons
// and left by "Menu", the fixed size, the controls' places and fonts, and the events that
// reach the procedures.
#include <algorithm>
#include <string>
#include <vector>

#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "window/window.h"
#include "canvas/canvas_view.h"
#include "tests/app/window_fixture.h"

namespace kirlo::testing {
namespace {

std::string Str(const QString& s) { return s.toStdString(); }

std::vector<std::string> Items(QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(Str(list->item(i)->text()));
    return items;
}

// Fills the Region list with two regions, as a finished scan leaves it.
void FillRegions(RgnMake& w) {
    w.regions = {{}, {{1, 1}, {2, 2}, {3, 3}}, {{4, 4}, {5, 5}}};
    w.rgnCount = 2;
}

using WindowStartTest = WindowTest;

TEST_F(WindowStartTest, ShowsTheMenuScreenAtTheTopLeftAtItsFixedSize) {
    rgn_make& win = *window;
    EXPECT_EQ(Str(win.windowTitle()), "Kirlo Menu");
    EXPECT_EQ(Str(win.Label5->text()), "MENU");
    EXPECT_EQ(Str(win.Label3->text()), "");
    const char* captions[4] = {"マスコット作成", "ダブルクリックポジションの設定", "マスコットの選択", "Kirloの説明"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(win.Command1[i]->isVisible()) << i;
        EXPECT_EQ(Str(win.Command1[i]->text()), captions[i]);
    }
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{win.File1, win.Command4, win.Command2, win.Frame1, win.Label8, win.Text3})
        EXPECT_FALSE(hidden->isVisible()) << Str(hidden->metaObject()->className());
    EXPECT_EQ(win.w.mode, 0);
    EXPECT_EQ(win.w.dragMode, 0);
    EXPECT_EQ(win.w.ctl.Command4.Caption, "Reset");
    EXPECT_FALSE(win.Timer1->isActive());

    EXPECT_EQ(win.frameGeometry().topLeft(), QGuiApplication::primaryScreen()->geometry().topLeft());
    EXPECT_EQ(win.surface->size(), QSize(Canvas::kAreaWidth, Canvas::kAreaHeight));
    EXPECT_EQ(win.size(), win.FixedSize());
    EXPECT_FALSE(win.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(win.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(win.windowIcon().isNull());
    // The canvas is empty: all of it the window's grey.
    for (int x = 0; x < Canvas::kAreaWidth; x += 37)
        for (int y = 0; y < Canvas::kAreaHeight; y += 29) ASSERT_EQ(win.w.canvas.Point(x, y), kGrey);
}

// Every control stands at its place (twips / 15), wholly inside the drawing area.
TEST_F(WindowStartTest, PlacesEveryControlInsideTheDrawingArea) {
    rgn_make& win = *window;
    struct Place {
        QWidget* control;
        QRect rect;
    };
    const std::vector<Place> places{
        {win.Command1[0], {8, 26, 247, 45}},  {win.Command1[1], {8, 76, 247, 45}}, {win.Command1[2], {8, 126, 247, 45}},
        {win.Command1[3], {8, 176, 247, 45}}, {win.File1, {258, 24, 121, 126}},    {win.Label3, {266, 8, 111, 17}},
        {win.Command4, {258, 156, 121, 35}},  {win.Command2, {258, 192, 121, 35}}, {win.Frame1, {258, 194, 121, 101}},
        {win.Text3, {8, 8, 375, 287}},        {win.Label5, {12, 308, 195, 19}},    {win.Label8, {182, 234, 45, 45}},
    };
    const QRect area(0, 0, Canvas::kAreaWidth, Canvas::kAreaHeight);
    for (const Place& p : places) {
        SCOPED_TRACE(Str(p.control->metaObject()->className()) + " at " + std::to_string(p.rect.x()) + "," +
                     std::to_string(p.rect.y()));
        EXPECT_EQ(p.control->parentWidget(), win.surface);
        EXPECT_EQ(p.control->geometry(), p.rect);
        EXPECT_TRUE(area.contains(p.rect));
    }
    EXPECT_EQ(win.Label5->geometry().bottom() + 1, 327);  // the status line ends at pixel 327
    const int labelTops[3] = {18, 42, 66};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(win.Label1[i]->parentWidget(), win.Frame1);
        EXPECT_EQ(win.Label1[i]->geometry(), QRect(4, labelTops[i], 111, 21));
    }
    EXPECT_EQ(Str(win.Frame1->title()), "動作設定ボックス");
    EXPECT_EQ(Str(win.Label1[0]->text()), "Time Box");
    EXPECT_EQ(Str(win.Label1[1]->text()), "WallPaper Boxl");
    EXPECT_EQ(Str(win.Label1[2]->text()), "ScreenSaver Box");
    EXPECT_EQ(win.palette().color(QPalette::Window), QColor(224, 224, 224));
}

// The program's fonts where installed, else the IPA fonts the setup installs.
TEST_F(WindowStartTest, DrawsTheCaptionsInTheProgramsFontsOrTheirIpaEquivalents) {
    const auto family = [](QWidget* c) { return Str(QFontInfo(c->font()).family()); };
    const std::vector<std::string> proportional{"ＭＳ Ｐゴシック", "IPAPGothic"};
    const std::vector<std::string> fixed{"ＭＳ ゴシック", "IPAGothic"};
    for (QWidget* c : std::initializer_list<QWidget*>{window->Command1[0], window->Command4, window->Label1[0]})
        EXPECT_NE(std::find(proportional.begin(), proportional.end(), family(c)), proportional.end()) << family(c);
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), family(window->Text3)), fixed.end()) << family(window->Text3);
    EXPECT_EQ(window->Command4->font().pixelSize(), 16);   // 12 pt at 96 dpi
    EXPECT_EQ(window->Label1[0]->font().pixelSize(), 13);  // 9.75 pt
    EXPECT_EQ(window->Text3->font().pixelSize(), 12);      // 9 pt
}

// Qt's own size limits already refuse a resize; a window manager that ignores them can still
// resize the window. With the limits lifted, as such a manager would have them, only the
// window's own handling brings the size back.
TEST_F(WindowStartTest, SizeSnapsBackInTheNormalStateAndAfterMinimising) {
    rgn_make& win = *window;
    const QSize fixed = win.FixedSize();
    win.setMinimumSize(0, 0);
    win.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (const QSize other : {QSize(fixed.width() + 120, fixed.height() + 80), QSize(200, 150)}) {
        win.resize(other);
        EXPECT_EQ(win.size(), fixed);
        EXPECT_EQ(win.surface->size(), QSize(Canvas::kAreaWidth, Canvas::kAreaHeight));
    }
    win.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(win.windowState() & Qt::WindowMinimized);
    win.setWindowState(Qt::WindowNoState);
    QTest::qWait(1);
    EXPECT_EQ(win.size(), fixed);
}

// The window's outer size is 5910 x 5565 twips, 394 x 371 pixels: the inner layout (the
// drawing area of 386 x 336 pixels under the menu bar) and room for a window manager's frame,
// 4 pixels at each side. Off a window manager the window has no frame and measures its inner
// size (the real-window test under Xvfb checks that).
TEST_F(WindowStartTest, OuterSizeIsTheInnerLayoutAndTheFrame) {
    rgn_make& win = *window;
    EXPECT_EQ(rgn_make::kOuterSize, QSize(5910 / 15, 5565 / 15));
    EXPECT_EQ(rgn_make::kOuterSize, QSize(394, 371));
    const QSize inner = win.FixedSize();
    EXPECT_EQ(inner, QSize(Canvas::kAreaWidth, win.menuBar()->height() + Canvas::kAreaHeight));
    EXPECT_EQ(inner.width() + 2 * 4, rgn_make::kOuterSize.width());
    EXPECT_LE(inner.height(), rgn_make::kOuterSize.height());
}

// What each menu button shows, and what "Menu" brings back.
struct ScreenCase {
    int index;
    std::string caption;
    std::vector<std::string> files;  // File1's entries; empty: File1 hidden
    std::string label3;
    std::string command4;  // empty: Command4 hidden
    bool command4Enabled;
    std::string command2;  // empty: Command2 hidden
    bool frame1;
    bool text3;
    std::string label5;
    int mode;  // -1: unchanged
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << "menu button " << c.index; }

class ScreenTest : public WindowTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenTest, MenuButtonShowsItsScreenAndMenuReturns) {
    const ScreenCase& c = GetParam();
    for (const char* name : {"b.bmp", "A.BMP", "c.dat", "D.DAT", "notes.txt"}) Touch(name);
    std::filesystem::create_directory(folder / "folder.bmp");  // not a regular file
    rgn_make& win = *window;
    RgnMake& w = win.w;
    w.mode = 10;  // as after leaving a correction by "Menu"
    w.dragMode = 1;
    FillRegions(w);
    win.Sync();

    QTest::mouseClick(win.Command1[c.index], Qt::LeftButton);

    EXPECT_EQ(Str(win.windowTitle()), c.caption);
    for (QPushButton* b : win.Command1) EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(win.File1->isVisible(), !c.files.empty());
    if (!c.files.empty()) {
        EXPECT_EQ(Items(win.File1), c.files);
    }
    EXPECT_EQ(Str(win.Label3->text()), c.label3);
    EXPECT_EQ(win.Command4->isVisible(), !c.command4.empty());
    if (!c.command4.empty()) {
        EXPECT_EQ(Str(win.Command4->text()), c.command4);
        EXPECT_EQ(win.Command4->isEnabled(), c.command4Enabled);
    }
    EXPECT_EQ(win.Command2->isVisible(), !c.command2.empty());
    if (!c.command2.empty()) {
        EXPECT_EQ(Str(win.Command2->text()), c.command2);
        EXPECT_TRUE(win.Command2->isEnabled());
    }
    EXPECT_EQ(win.Frame1->isVisible(), c.frame1);
    if (c.frame1) {
        EXPECT_FALSE(win.Frame1->isEnabled());
    }
    EXPECT_FALSE(win.Label8->isVisible());
    EXPECT_EQ(win.Text3->isVisible(), c.text3);
    EXPECT_EQ(Str(win.Label5->text()), c.label5);
    EXPECT_EQ(w.mode, c.mode < 0 ? 10 : c.mode);
    EXPECT_EQ(w.dragMode, c.mode < 0 ? 1 : 0);
    // Every menu button empties the Region list; the scratch entry stays.
    EXPECT_EQ(w.rgnCount, 0);
    EXPECT_EQ(w.regions.Entries(), 1u);

    const std::int16_t mode = w.mode;
    ClickMenu(win.menu2);
    EXPECT_EQ(Str(win.windowTitle()), "Kirlo Menu");
    EXPECT_EQ(Str(win.Label5->text()), "MENU");
    EXPECT_EQ(Str(win.Label3->text()), "");
    for (QPushButton* b : win.Command1) EXPECT_TRUE(b->isVisible());
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{win.File1, win.Command4, win.Command2, win.Frame1, win.Label8, win.Text3})
        EXPECT_FALSE(hidden->isVisible()) << Str(hidden->metaObject()->className());
    EXPECT_EQ(w.mode, mode);  // the menu screen keeps the mode it finds
}

INSTANTIATE_TEST_SUITE_P(
    MenuButtons, ScreenTest,
    ::testing::Values(
        ScreenCase{0, "Mascot Make", {"A.BMP", "b.bmp"}, "原画選択", "RESET", true, "", false, false, "wait", 0},
        ScreenCase{1,
                   "Click Position Set",
                   {"c.dat", "D.DAT"},
                   "マスコット選択",
                   "SAVE",
                   false,
                   "",
                   true,
                   false,
                   "wait",
                   1},
        ScreenCase{2,
                   "Mascot Select",
                   {"c.dat", "D.DAT"},
                   "マスコット選択",
                   "SAVE",
                   false,
                   "Default",
                   false,
                   false,
                   "wait",
                   2},
        ScreenCase{3, "Kirlo Menu", {}, "", "", false, "", false, true, "MENU", -1}));

using WindowEventTest = WindowTest;

// "Menu" in mode 1 stops the frame's timer, hides the frame and clears the selection mark.
TEST_F(WindowEventTest, MenuStopsTheBoxDragOfModeOne) {
    rgn_make& win = *window;
    QTest::mouseClick(win.Command1[1], Qt::LeftButton);
    RgnMake& w = win.w;
    w.ctl.Frame1.Enabled = true;
    w.ctl.Label1BackColor[1] = kSelected;
    w.ctl.Label8.Visible = true;
    w.ctl.Label8.MousePointer = vbSizeAll;
    w.ctl.Timer1Enabled = true;
    win.Sync();
    EXPECT_TRUE(win.Timer1->isActive());
    EXPECT_EQ(win.Timer1->interval(), 10);
    EXPECT_TRUE(win.Label8->isVisible());
    EXPECT_EQ(win.Label8->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(win.Label1[1]->palette().color(QPalette::Window), QColor(192, 192, 192));

    ClickMenu(win.menu2);
    EXPECT_FALSE(win.Timer1->isActive());
    EXPECT_FALSE(win.Label8->isVisible());
    for (QLabel* l : win.Label1) EXPECT_EQ(l->palette().color(QPalette::Window), QColor(224, 224, 224));

    QTest::mouseClick(win.Command1[1], Qt::LeftButton);
    EXPECT_TRUE(win.Frame1->isVisible());
    EXPECT_FALSE(win.Frame1->isEnabled());
}

// "Menu" only changes what the menu screen shows: the mode, the drag state, the Region list
// with its scratch pair, the storage texts, the captions of the shared buttons and the
// window's pointer carry over, here from a finished correction.
TEST_F(WindowEventTest, MenuLeavesTheWorkingStateAlone) {
    rgn_make& win = *window;
    RgnMake& w = win.w;
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    w.mode = 10;
    w.dragMode = 2;
    FillRegions(w);
    w.regions.Append(0, 9, 8);
    w.Text1 = "a.bmp";
    w.Text2 = "a.dat";
    w.bgColor = kWhite;
    w.ctl.Command2.Caption = "修正終了";
    w.ctl.MousePointer = vbCrosshair;
    win.Sync();
    const RgnMake before = w;

    ClickMenu(win.menu2);
    EXPECT_EQ(w.mode, 10);
    EXPECT_EQ(w.dragMode, 2);
    EXPECT_EQ(w.rgnCount, 2);
    EXPECT_EQ(w.regions, before.regions);
    EXPECT_EQ(w.Text1, "a.bmp");
    EXPECT_EQ(w.Text2, "a.dat");
    EXPECT_EQ(w.bgColor, kWhite);
    EXPECT_EQ(w.ctl.Command2.Caption, "修正終了");
    EXPECT_EQ(w.ctl.Command4.Caption, "RESET");
    EXPECT_EQ(win.surface->cursor().shape(), Qt::CrossCursor);

    // The caption of Command2 carries over into the screens that hide it.
    QTest::mouseClick(win.Command1[2], Qt::LeftButton);
    ClickMenu(win.menu2);
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    EXPECT_FALSE(win.Command2->isVisible());
    EXPECT_EQ(w.ctl.Command2.Caption, "Default");
    EXPECT_EQ(Str(win.Command2->text()), "Default");
}

// A click in the list hands the clicked name to the mode's branch.
TEST_F(WindowEventTest, FileListClickHandsTheNameToTheModesBranch) {
    Touch("a.dat");
    Touch("b.dat");
    QTest::mouseClick(window->Command1[2], Qt::LeftButton);
    QListWidget* list = window->File1;
    ASSERT_EQ(list->count(), 2);
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(window->w.ctl.File1.FileName, "b.dat");
    EXPECT_EQ(window->w.datName, "b.dat");
}

// A picture clicked during a correction starts afresh on that picture, with the default
// pointer, instead of leaving the correction half done over an unreduced picture.
TEST_F(WindowEventTest, PictureClickedDuringCorrectionStartsAfresh) {
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "a.bmp").string()), "BMP"));
    rgn_make& win = *window;
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    win.w.mode = 10;
    win.w.ctl.MousePointer = vbCrosshair;
    win.w.ctl.Command2.Caption = "修正終了";
    win.w.ctl.Command2.Visible = true;
    win.Sync();
    ASSERT_EQ(win.surface->cursor().shape(), Qt::CrossCursor);
    host.answers = {vbCancel};  // drop the picture at the pattern check's question

    QListWidget* list = win.File1;
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(win.w.mode, 0);
    EXPECT_EQ(win.surface->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(win.Command2->isVisible());
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.front().title, "Make");
}

// One handler at a time: a click that arrives while a handler runs (during a repaint it asks
// for, or while a message box it opened is up) is dropped, so no second handler runs in the
// middle of the first. Here the click on another picture arrives during the pattern check of
// the first.
class HandlerGateTest : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandlerGateTest, AClickDuringAHandlerRunsNothing) {
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(2, 2, qRgb(0, 0, 0));
    for (const char* name : {"a.bmp", "b.bmp"})
        ASSERT_TRUE(picture.save(QString::fromStdString((folder / name).string()), "BMP"));
    rgn_make& win = *window;
    QTest::mouseClick(win.Command1[0], Qt::LeftButton);
    QListWidget* list = win.File1;
    ASSERT_EQ(list->count(), 2);
    const QPoint first = list->visualItemRect(list->item(0)).center();
    const QPoint second = list->visualItemRect(list->item(1)).center();

    int clicks = 0;
    const auto clickSecond = [&] {
        if (clicks++ == 0) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    };
    const std::string moment = GetParam();
    if (moment == "repaint") host.onRefresh = clickSecond;
    else host.onBox = [&](std::string_view) { clickSecond(); };
    host.answers = {vbYes, vbNo};  // check the picture, then correct it
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    host.onRefresh = nullptr;
    host.onBox = nullptr;

    ASSERT_GE(clicks, 1) << "the click never came";
    std::vector<std::string> titles;
    for (const auto& box : host.boxes) titles.push_back(box.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Make", "Make", "Correct"}));
    EXPECT_EQ(win.w.bmpPath, "a.bmp");
    EXPECT_EQ(win.w.Text1, "a.bmp");
    EXPECT_EQ(win.w.mode, 10);

    // Once the handler is over, the same click runs.
    host.boxes.clear();
    host.answers = {vbNo};
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(win.w.bmpPath, "b.bmp");
    EXPECT_EQ(host.boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Moments, HandlerGateTest, ::testing::Values("repaint", "box"),
                         [](const auto& info) { return std::string(info.param); });

// Pointer events on the bare surface reach the procedures in pixels; over a control they
// do not. The window's pointer follows the procedures' choice.
TEST_F(WindowEventTest, SurfacePointerEventsSkipTheControls) {
    rgn_make& win = *window;
    RgnMake& w = win.w;
    w.mode = 10;
    w.picW = 300;
    w.picH = 300;
    w.bgColor = kGrey;  // the cleared canvas: every pixel correctable
    QTest::mouseMove(win.surface, QPoint(60, 250));
    EXPECT_EQ(w.curX, 60);
    EXPECT_EQ(w.curY, 250);
    EXPECT_EQ(win.surface->cursor().shape(), Qt::CrossCursor);

    QTest::mousePress(win.surface, Qt::LeftButton, {}, QPoint(70, 240));
    QTest::mouseRelease(win.surface, Qt::LeftButton, {}, QPoint(70, 240));
    EXPECT_EQ(w.curX, 70);
    EXPECT_EQ(w.curY, 240);

    // Over the status label and over a menu button.
    for (QPoint p : {QPoint(40, 315), QPoint(100, 50)}) {
        QTest::mousePress(win.surface, Qt::LeftButton, {}, p);
        QTest::mouseRelease(win.surface, Qt::LeftButton, {}, p);
        EXPECT_EQ(w.curX, 70);
        EXPECT_EQ(w.curY, 240);
    }
    EXPECT_EQ(win.Command1[0]->cursor().shape(), Qt::ArrowCursor);
}

// EXIT ends the program at once: the window goes and no handler runs afterwards.
TEST_F(WindowEventTest, ExitEndsAtOnceWithoutAQuestion) {
    ClickMenu(window->menu1);
    EXPECT_TRUE(window->Ending());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(host.boxes.empty());
    window->Command1[0]->click();
    EXPECT_EQ(window->w.ctl.Caption, "Kirlo Menu");
}

TEST_F(WindowEventTest, ClosingTheWindowEndsAtOnce) {
    window->close();
    EXPECT_TRUE(window->Ending());
    EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
}  // namespace kirlo::testing
