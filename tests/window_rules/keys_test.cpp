// The file list's and the frame's keys and clicks as both shells follow them.
#include "window/keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "tests/support/fixtures.h"
#include "window/scripted_host.h"
#include "window/window.h"

namespace kirlo {
namespace {

// The key table compares these words instead of the enumerators, so a failure prints a readable
// action. Each action needs its own words: two that shared a string would pass for one another.
const char* Name(File1KeyAction a) {
    switch (a) {
    case File1KeyAction::ListOwn:
        return "the list's own";
    case File1KeyAction::Highlight:
        return "highlight";
    case File1KeyAction::Open:
        return "open";
    case File1KeyAction::Nothing:
        return "nothing";
    }
    // Reached only by a value outside the four cases. It equals no expected word, so such a result
    // fails its row.
    return "?";
}

// Shift alone changes nothing, while Ctrl, Alt or Meta leaves the key to the list, even together
// with Shift: Shift+Enter on a highlighted entry opens it, Shift+Ctrl+Enter does not.
TEST(File1KeysTest, ArrowsHighlightEnterAndSpaceOpenModifiersOpenNothing) {
    // Filled by position as shift, ctrl, alt, meta; reordering the fields of Modifiers would
    // silently change which key each constant holds.
    constexpr Modifiers none{}, shift{true}, ctrl{false, true}, alt{false, false, true},
        meta{false, false, false, true};
    struct Case {
        std::string name;
        Key key;
        Modifiers mods;
        // The rows for an empty list have no caret. Up and Down give Highlight only with a caret
        // and no highlight yet; changing either flag hands Down back to the list.
        bool caret, highlighted;
        File1KeyAction action;
    };
    const std::vector<Case> cases{
        {"Down on a fresh list", Key::Down, none, true, false, File1KeyAction::Highlight},
        {"Up on a fresh list", Key::Up, none, true, false, File1KeyAction::Highlight},
        {"Down with a highlight", Key::Down, none, true, true, File1KeyAction::ListOwn},
        {"Down on an empty list", Key::Down, none, false, false, File1KeyAction::ListOwn},
        {"Left", Key::Left, none, true, false, File1KeyAction::ListOwn},
        {"another key", Key::Other, none, true, true, File1KeyAction::ListOwn},
        {"Enter", Key::Enter, none, true, true, File1KeyAction::Open},
        {"Space", Key::Space, none, true, true, File1KeyAction::Open},
        {"Shift+Enter", Key::Enter, shift, true, true, File1KeyAction::Open},
        {"Shift+Space", Key::Space, shift, true, true, File1KeyAction::Open},
        {"Enter with nothing highlighted", Key::Enter, none, true, false, File1KeyAction::Nothing},
        {"Space on an empty list", Key::Space, none, false, false, File1KeyAction::Nothing},
        {"Ctrl+Enter", Key::Enter, ctrl, true, true, File1KeyAction::ListOwn},
        {"Ctrl+Space", Key::Space, ctrl, true, true, File1KeyAction::ListOwn},
        {"Alt+Enter", Key::Enter, alt, true, true, File1KeyAction::ListOwn},
        {"Alt+Space", Key::Space, alt, true, true, File1KeyAction::ListOwn},
        {"Meta+Enter", Key::Enter, meta, true, true, File1KeyAction::ListOwn},
        {"Meta+Space", Key::Space, meta, true, true, File1KeyAction::ListOwn},
        {"Shift+Ctrl+Enter", Key::Enter, {true, true}, true, true, File1KeyAction::ListOwn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(Name(File1KeyDown(c.key, c.mods, c.caret, c.highlighted)), Name(c.action));
    }
}

// Keys that do not move the frame map to 0. The mask adds 1 for Shift, 2 for Ctrl and 4 for Alt,
// so all modifiers held together give 7.
TEST(Label8KeysTest, TheArrowKeysAndNoOthers) {
    EXPECT_EQ(Label8KeyCode(Key::Left), vbKeyLeft);
    EXPECT_EQ(Label8KeyCode(Key::Up), vbKeyUp);
    EXPECT_EQ(Label8KeyCode(Key::Right), vbKeyRight);
    EXPECT_EQ(Label8KeyCode(Key::Down), vbKeyDown);
    for (Key k : {Key::Enter, Key::Space, Key::Other}) EXPECT_EQ(Label8KeyCode(k), 0);
    EXPECT_EQ(ShiftMask(Modifiers{}), 0);
    EXPECT_EQ(ShiftMask(Modifiers{true}), 1);
    EXPECT_EQ(ShiftMask(Modifiers{false, true}), 2);
    EXPECT_EQ(ShiftMask(Modifiers{false, false, true}), 4);
    EXPECT_EQ(ShiftMask(Modifiers{true, true, true, true}), 7);  // Meta has no bit
}

// Through the procedures: the arrow keys move the frame a pixel, with Shift they size it.
TEST(Label8KeysTest, ArrowsMoveTheFrameAPixelShiftArrowsSizeIt) {
    // A key press and the frame expected after it, starting from 182, 234 at 45 by 45. Shift+Left
    // takes the width to 44 and keeps the left edge at 182: sizing leaves the top left corner in
    // place.
    struct Case {
        Key key;
        Modifiers mods;
        double left, top, width, height;
    };
    for (const Case& c : std::vector<Case>{{Key::Left, {}, 181, 234, 45, 45},
                                           {Key::Right, {}, 183, 234, 45, 45},
                                           {Key::Up, {}, 182, 233, 45, 45},
                                           {Key::Down, {}, 182, 235, 45, 45},
                                           {Key::Left, {true}, 182, 234, 44, 45},
                                           {Key::Right, {true}, 182, 234, 46, 45},
                                           {Key::Up, {true}, 182, 234, 45, 44},
                                           {Key::Down, {true}, 182, 234, 45, 46}}) {
        // The key's number times ten, plus one with Shift, so a failure tells the moving row from
        // the sizing row of the same key.
        SCOPED_TRACE(static_cast<int>(c.key) * 10 + (c.mods.shift ? 1 : 0));
        // A new host and window for each row, or the one-pixel steps would add up from row to row.
        ScriptedHost host;
        RgnMake w;
        w.host = &host;
        Form_Load(w);
        // Set after Form_Load, so the start does not depend on what loading leaves there; boxVals
        // gets the same four numbers, so both agree before the key.
        w.ctl.Label8 = BoxFrameState{true, 182, 234, 45, 45};
        w.boxVals = {182, 234, 45, 45};
        Label8_KeyDown(w, Label8KeyCode(c.key), ShiftMask(c.mods));
        EXPECT_EQ(w.ctl.Label8.Left, c.left);
        EXPECT_EQ(w.ctl.Label8.Top, c.top);
        EXPECT_EQ(w.ctl.Label8.Width, c.width);
        EXPECT_EQ(w.ctl.Label8.Height, c.height);
    }
}

// Only the release decides. In "prdrpr" the first release runs the click, the one after the
// double-click's second press does not, and the next plain press makes its release count again:
// "101".
TEST(File1ClicksTest, AClickRunsOnceAtTheReleaseOverAnEntry) {
    struct Event {
        char kind;  // 'p' press, 'd' a double-click's second press, 'r' release over an entry, 'o' release off
    };
    struct Case {
        std::string events;
        // One character for each release, none for a press, so "dopr" expects two.
        std::string clicks;  // '1' where a release runs the click, '0' where it does not
    };
    for (const Case& c : std::vector<Case>{{"pr", "1"},
                                           {"po", "0"},
                                           {"prdr", "10"},  // a double-click: one click
                                           {"prdrpr", "101"},
                                           {"r", "1"},
                                           {"do", "0"},
                                           {"dopr", "01"}}) {
        SCOPED_TRACE(c.events);
        File1Clicks clicks;
        std::string ran;
        for (char e : c.events) {
            if (e == 'p' || e == 'd') clicks.Press(e == 'd');
            if (e == 'r' || e == 'o') ran += clicks.Release(e == 'r') ? '1' : '0';
        }
        EXPECT_EQ(ran, c.clicks);
    }
}

// A click on a row of the list as shown runs the mode's branch with that entry's name; a
// row outside the list runs nothing.
TEST(File1ClicksTest, TheRowsNameGoesToTheModesBranch) {
    testing::TempFolder folder;
    ScriptedHost host;
    RgnMake w;
    w.host = &host;
    w.programFolder = folder.path();
    Form_Load(w);
    // Chooses the mode before any row is clicked; in this one the clicked name ends up in datName.
    Command1_Click(w, 2);
    const std::vector<std::string> shown{"a.dat", "b.dat"};
    // Two entries make 0 and 1 the valid rows, so -1 and 2 are the nearest ones outside.
    for (int row : {-1, 2, 7}) EXPECT_FALSE(File1_ClickRow(w, shown, row)) << row;
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(w.datName.empty());

    // True although the branch ends in an error box: the result tells that the row was in the
    // list, not that the mascot loaded.
    ASSERT_TRUE(File1_ClickRow(w, shown, 1));
    EXPECT_EQ(w.ctl.File1.FileName, "b.dat");
    EXPECT_EQ(w.datName, "b.dat");
    // Must stop the test on failure, since the next lines read boxes[0].
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].prompt, "マスコット画像がありません。");
    EXPECT_EQ(host.boxes[0].title, "Error");
}

}  // namespace
}  // namespace kirlo
