// What the file list and the action-box frame do with the keys and the mouse, for every
// shell: each shell names its toolkit's keys as a Key and its modifier state as Modifiers,
// and does what these rules answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/rgn.h"

namespace kirlo {

enum class Key { Other, Left, Up, Right, Down, Enter, Space };

struct Modifiers {
    bool shift = false, control = false, alt = false, meta = false;
};

// The shift mask of a mouse or key event: 1 Shift, 2 Ctrl, 4 Alt.
std::int16_t ShiftMask(const Modifiers& m);

// What a key pressed in the file list does.
enum class File1KeyAction {
    ListOwn,    // the list's own handling (Home, End, a letter, Tab) or none
    Highlight,  // highlight the entry with the caret
    Open,       // run the highlighted entry's click, exactly as the mouse does
    Nothing,    // the key is taken and nothing happens
};

// The list's key rules. `caretOnEntry`: an entry has the caret; `highlighted`: it is
// highlighted. A fresh list has the caret on its first entry without highlighting it: the
// first Up or Down highlights that entry instead of skipping it; after that the arrow keys
// only move the highlight, so going through the list starts no pattern check at every step.
// Enter and Space open the highlighted entry, and with nothing highlighted do nothing; with
// Ctrl, Alt or Meta held they open nothing (Shift does not matter).
File1KeyAction File1KeyDown(Key key, const Modifiers& m, bool caretOnEntry, bool highlighted);

// The key code that Label8_KeyDown takes for a key of the frame (the arrow keys move it a
// pixel, with Shift they size it), or 0 for a key that is not the frame's.
std::int16_t Label8KeyCode(Key key);

// The file list's mouse clicks: a click runs at the release over an entry; the release of a
// double-click's second press is no click of its own, so a double-click runs one click.
class File1Clicks {
public:
    // A press of the left button; `secondOfDouble` for the second press of a double-click.
    void Press(bool secondOfDouble) { doubleClick_ = secondOfDouble; }
    // The release; true: run the click of the entry under the pointer.
    bool Release(bool overEntry) {
        const bool click = overEntry && !doubleClick_;
        doubleClick_ = false;
        return click;
    }

private:
    bool doubleClick_ = false;
};

// The click of entry `row` of the list as shown (`shown`, the names as the shell listed
// them): File1_Click with that entry's name. A row outside the list does nothing; false then.
bool File1_ClickRow(RgnMake& w, const std::vector<std::string>& shown, int row);

}  // namespace kirlo
