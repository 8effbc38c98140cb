/*
 * Turns a key, its modifiers or a clicked row into an answer a shell can act on, and keeps no
 * state between calls. File1_ClickRow alone changes the window, and it does so before it runs the
 * click.
 */
#include "window/keys.h"

#include "settings/settings.h"
#include "window/window.h"

namespace kirlo {

std::int16_t ShiftMask(const Modifiers& m) {
    std::int16_t mask = 0;
    // The bits add up, so Shift with Alt gives 5; Meta has no bit and is lost here.
    if (m.shift) mask |= 1;
    if (m.control) mask |= 2;
    if (m.alt) mask |= 4;
    return mask;
}

File1KeyAction File1KeyDown(Key key, const Modifiers& m, bool caretOnEntry, bool highlighted) {
    // Modifiers are not looked at for the arrows, so Ctrl+Down highlights too.
    if (key == Key::Up || key == Key::Down)
        return caretOnEntry && !highlighted ? File1KeyAction::Highlight : File1KeyAction::ListOwn;
    if (key != Key::Enter && key != Key::Space) return File1KeyAction::ListOwn;
    if (m.control || m.alt || m.meta) return File1KeyAction::ListOwn;
    return caretOnEntry && highlighted ? File1KeyAction::Open : File1KeyAction::Nothing;
}

std::int16_t Label8KeyCode(Key key) {
    switch (key) {
    case Key::Left:
        return vbKeyLeft;
    case Key::Up:
        return vbKeyUp;
    case Key::Right:
        return vbKeyRight;
    case Key::Down:
        return vbKeyDown;
    default:
        return 0;
    }
}

bool File1_ClickRow(RgnMake& w, const std::vector<std::string>& shown, int row) {
    if (row < 0 || row >= static_cast<int>(shown.size())) return false;
    // File1_Click gets no row, so the name is stored first.
    w.ctl.File1.FileName = shown[static_cast<std::size_t>(row)];
    File1_Click(w);
    return true;
}

}  // namespace kirlo
