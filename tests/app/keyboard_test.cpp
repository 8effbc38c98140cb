// The file list from the keyboard: Enter and Space run the highlighted entry's click, the
// arrow keys only move the highlight, a double-click runs once, and every mode starts on a
// fresh list. Tab goes through the controls in their order on the screen.
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "canvas/canvas_view.h"
#include "tests/app/window_fixture.h"

namespace kirlo::testing {
namespace {

// Mode 2 over two mascot files without pictures: every run of the click shows one box.
class Keyboard : public WindowTest {
protected:
    void SetUp() override {
        Touch("a.dat");
        Touch("b.dat");
        QTest::mouseClick(window->Command1[2], Qt::LeftButton);
        ASSERT_EQ(window->File1->count(), 2);
    }
    QListWidget* List() const { return window->File1; }
    void Key(Qt::Key key) { QTest::keyClick(List(), key); }
    std::size_t Runs() const { return host.boxes.size(); }
};

TEST_F(Keyboard, ArrowKeysMoveTheHighlightAndStartNothing) {
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home}) Key(key);
    EXPECT_EQ(Runs(), 0u);
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_TRUE(window->w.datName.empty());
}

TEST_F(Keyboard, EnterAndSpaceRunTheHighlightedEntrysClick) {
    struct Case {
        Qt::Key key;
        int row;
        std::string name;
    };
    Key(Qt::Key_Down);  // highlights the first entry
    for (const Case& c :
         std::vector<Case>{{Qt::Key_Return, 0, "a.dat"}, {Qt::Key_Enter, 1, "b.dat"}, {Qt::Key_Space, 0, "a.dat"}}) {
        SCOPED_TRACE(c.name);
        while (List()->currentRow() < c.row) Key(Qt::Key_Down);
        while (List()->currentRow() > c.row) Key(Qt::Key_Up);
        const std::size_t before = Runs();
        Key(c.key);
        ASSERT_EQ(Runs(), before + 1) << "one key, one click";
        EXPECT_EQ(window->w.ctl.File1.FileName, c.name);
        EXPECT_EQ(window->w.datName, c.name);
        EXPECT_EQ(host.boxes.back().prompt, "マスコット画像がありません。");
    }
}

// Ctrl, Alt or Meta with Enter or Space is a shortcut, not the list's key: the highlighted
// entry stays unopened.
TEST_F(Keyboard, EnterAndSpaceWithCtrlAltOrMetaOpenNothing) {
    Key(Qt::Key_Down);  // highlights the first entry
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            SCOPED_TRACE(std::to_string(modifier) + " with key " + std::to_string(key));
            QTest::keyClick(List(), key, modifier | Qt::ShiftModifier);
            QTest::keyClick(List(), key, modifier);
            EXPECT_EQ(Runs(), 0u);
            EXPECT_TRUE(window->w.datName.empty());
            // The highlight may change (Ctrl+Space toggles it); the first entry is highlighted
            // again for the next key.
            List()->setCurrentRow(0);
            List()->item(0)->setSelected(true);
        }
    }
    // The same entry opens by Enter alone.
    Key(Qt::Key_Return);
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(window->w.datName, "a.dat");
}

TEST_F(Keyboard, EnterWithNothingHighlightedDoesNothing) {
    Key(Qt::Key_Return);
    Key(Qt::Key_Space);
    EXPECT_EQ(Runs(), 0u);
}

TEST_F(Keyboard, DoubleClickRunsTheClickOnce) {
    const QPoint at = List()->visualItemRect(List()->item(1)).center();
    // As the platform delivers a double-click: a click, then a second press that is the
    // double-click, and its release.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(window->w.datName, "b.dat");
}

// Entering a mode lists the folder afresh with nothing highlighted, also when the list holds
// the same names as the one left.
struct FreshCase {
    int from, to;
};

void PrintTo(const FreshCase& c, std::ostream* os) { *os << "mode " << c.from << " then mode " << c.to; }

class FreshList : public WindowTest, public ::testing::WithParamInterface<FreshCase> {};

TEST_P(FreshList, EnteringAModeHighlightsNothing) {
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const char* name : {"a.dat", "b.dat", "a.bmp", "b.bmp"}) Touch(name);
    QTest::mouseClick(window->Command1[GetParam().from], Qt::LeftButton);
    QListWidget* list = window->File1;
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);
    ASSERT_EQ(list->selectedItems().size(), 1);
    ClickMenu(window->menu2);
    QTest::mouseClick(window->Command1[GetParam().to], Qt::LeftButton);
    EXPECT_EQ(list->count(), 2);
    EXPECT_TRUE(list->selectedItems().empty()) << "an entry is highlighted";
    // The list has the keys, and the first arrow key highlights the first entry.
    EXPECT_EQ(window->focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 0);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems()[0], list->item(0));
}

INSTANTIATE_TEST_SUITE_P(Modes, FreshList,
                         ::testing::Values(FreshCase{1, 2}, FreshCase{2, 1}, FreshCase{1, 1}, FreshCase{0, 0}));

// Tab from the first control reaches the others in their order on the screen: on the menu
// screen the four menu buttons, in mode 2 the list, SAVE and Default.
TEST_F(WindowTest, TabGoesThroughTheControlsInScreenOrder) {
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto order = [&](QWidget* first, int steps) {
        first->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> seen{QApplication::focusWidget()};
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(QApplication::focusWidget());
        }
        return seen;
    };
    rgn_make& win = *window;
    EXPECT_EQ(order(win.Command1[0], 4), (std::vector<QWidget*>{win.Command1[0], win.Command1[1], win.Command1[2],
                                                                win.Command1[3], win.Command1[0]}));
    Touch("a.bmp");
    Touch("a.dat");
    QTest::mouseClick(win.Command1[2], Qt::LeftButton);
    QTest::mouseClick(win.File1->viewport(), Qt::LeftButton, {},
                      win.File1->visualItemRect(win.File1->item(0)).center());
    ASSERT_TRUE(win.Command4->isEnabled());
    EXPECT_EQ(order(win.File1, 3), (std::vector<QWidget*>{win.File1, win.Command4, win.Command2, win.File1}));
}

}  // namespace
}  // namespace kirlo::testing
