/*
 * Fills the file list and carries out the clicks on the menu, the list and the command buttons.
 * The state they share is w.mode: Command1_Click sets it to 0, 1 or 2 with the controls that go
 * with it, and the later clicks on File1, Command4 and Command2 read it to pick their procedure.
 * Mode 10, a correction in progress, is handled by those clicks too. ShowMenu hides these controls
 * again and brings the menu buttons back.
 */
#include "window/window.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "making/making.h"
#include "profile/ascii.h"
#include "settings/settings.h"

namespace kirlo {

namespace {

// Matches a file list pattern: '*' any run of characters, '?' one character, letters
// without regard to case.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // starP is the last '*' met and starN the name position its run currently reaches. On a
    // mismatch the run grows by one character and matching resumes after the star: for "a.b.bmp"
    // and "*.bmp" the first ".b" fits, the next '.' fails against 'm', and the run grows until it
    // holds "a.b". Only the last star needs retrying.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || profile::FoldAscii(pattern[p]) == profile::FoldAscii(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // What is left of the pattern after trailing stars must be nothing, so "a" does not match
    // "a?".
    return p == pattern.size();
}

}  // namespace

std::vector<std::string> ListFiles(const std::filesystem::path& folder, std::string_view pattern) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code forms do not throw on a folder that cannot be read: the list is then empty,
    // or holds what was found before the error.
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // A separate code, so that one entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;  // follows links, as the list box does
        std::string name = it->path().filename().string();
        if (MatchesPattern(name, pattern)) names.push_back(std::move(name));
    }
    // Names compare by case-folded bytes, a prefix before the longer name. Bytes are taken as
    // unsigned, which puts non-ASCII names after ASCII ones. Names equal but for case fall back to
    // the raw bytes, "A.bmp" before "a.bmp", so the order does not depend on how the folder is
    // read.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto fa = [](unsigned char c) {
            return static_cast<unsigned char>(profile::FoldAscii(static_cast<char>(c)));
        };
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (fa(a[i]) != fa(b[i])) return fa(a[i]) < fa(b[i]);
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    return names;
}

void SetFile1Pattern(RgnMake& w, std::string pattern) {
    w.ctl.File1.Pattern = std::move(pattern);
    // The folder is read only here, so files added later appear at the next call. The old FileName
    // is dropped because it belonged to the previous list.
    w.ctl.File1.items = ListFiles(std::filesystem::current_path(), w.ctl.File1.Pattern);
    w.ctl.File1.FileName.clear();
    // Goes up even when pattern and files are the same as before, so a changed serial marks every
    // refill.
    ++w.ctl.File1.serial;
}

void InitControls(RgnMake& w) {
    static const char* const captions[4] = {"マスコット作成", "ダブルクリックポジションの設定", "マスコットの選択",
                                            "Kirloの説明"};
    // The bound is the size of Command1, which must therefore not exceed the four captions.
    for (std::size_t i = 0; i < w.ctl.Command1.size(); ++i) w.ctl.Command1[i].Caption = captions[i];
}

void Form_Load(RgnMake& w) {
    w.mode = 0;
    w.ctl.Label8.Visible = false;
    w.ctl.Label5 = "wait";
    w.Text1.clear();
    w.Text2.clear();
    w.ctl.Command4.Caption = "Reset";
    w.ctl.Command2.Visible = false;
    w.dragMode = 0;
    // Comes last, so its "MENU" replaces the "wait" set above.
    ShowMenu(w);
}

// Leaves w.mode as it was: the list and the two command buttons that depend on it are hidden until
// a menu choice shows them and sets it anew.
void ShowMenu(RgnMake& w) {
    w.canvas.Clear();
    w.ctl.File1.Visible = false;
    w.ctl.Command4.Visible = false;
    w.ctl.Command2.Visible = false;
    w.ctl.Text3.Visible = false;
    w.ctl.Label3.clear();
    w.ctl.Label5 = "MENU";
    w.ctl.Label8.Visible = false;
    for (Colour& c : w.ctl.Label1BackColor) c = kGrey;
    w.ctl.Frame1.Visible = false;
    w.ctl.Caption = "Kirlo Menu";
    w.ctl.Timer1Enabled = false;
    for (ButtonState& b : w.ctl.Command1) b.Visible = true;
}

void HideMenuButtons(RgnMake& w) {
    for (ButtonState& b : w.ctl.Command1) b.Visible = false;
}

void Command1_Click(RgnMake& w, std::int16_t Index) {
    HideMenuButtons(w);
    // Runs for every choice, the description included, so no regions carry over into the next
    // task.
    EmptyRegionList(w);
    switch (Index) {
    case 0:
        SetFile1Pattern(w, "*.bmp");
        w.ctl.File1.Visible = true;
        w.ctl.Label3 = "原画選択";
        w.ctl.Command4.Caption = "RESET";
        w.ctl.Command4.Enabled = true;
        w.ctl.Command4.Visible = true;
        w.ctl.Command2.Visible = false;
        w.ctl.Label5 = "wait";
        w.Text1.clear();
        w.Text2.clear();
        w.ctl.Caption = "Mascot Make";
        w.mode = 0;
        w.dragMode = 0;
        w.rgnCount = 0;
        break;
    case 1:
        SetFile1Pattern(w, "*.dat");
        w.ctl.File1.Visible = true;
        w.ctl.Label3 = "マスコット選択";
        w.ctl.Command4.Caption = "SAVE";
        // SAVE and the selectors' frame start disabled, since refilling the list has just cleared
        // the chosen name.
        w.ctl.Command4.Enabled = false;
        w.ctl.Command4.Visible = true;
        w.ctl.Command2.Visible = false;
        w.ctl.Label5 = "wait";
        w.ctl.Label8.Visible = false;
        w.ctl.Frame1.Visible = true;
        w.ctl.Frame1.Enabled = false;
        w.ctl.Caption = "Click Position Set";
        w.mode = 1;
        w.dragMode = 0;
        break;
    case 2:
        SetFile1Pattern(w, "*.dat");
        w.ctl.File1.Visible = true;
        w.ctl.Label3 = "マスコット選択";
        w.ctl.Command4.Caption = "SAVE";
        w.ctl.Command4.Enabled = false;
        w.ctl.Command4.Visible = true;
        w.ctl.Command2.Caption = "Default";
        // Of the menu choices only this one shows Command2, which in mode 2 restores the default
        // mascot.
        w.ctl.Command2.Visible = true;
        w.ctl.Label5 = "wait";
        w.ctl.Caption = "Mascot Select";
        w.mode = 2;
        w.dragMode = 0;
        break;
    case 3:
        w.ctl.Text3.SetText(DescriptionText());
        w.ctl.Text3.Visible = true;
        break;
    default:
        break;
    }
}

void menu2_Click(RgnMake& w) { ShowMenu(w); }

void File1_Click(RgnMake& w) {
    // Clears the old picture before the mode is looked at, so each procedure starts on an empty
    // canvas.
    w.canvas.Clear();
    switch (w.mode) {
    case 0:
        CheckPattern(w);
        break;
    case 1:
        ChooseBoxMascot(w);
        break;
    case 2:
        PickMascot(w);
        break;
    case 10:
        // A picture clicked during a correction starts afresh on that picture; scanning it
        // unreduced would make a wrong mascot.
        w.ctl.Command2.Visible = false;
        w.ctl.MousePointer = vbDefault;  // the correction's crosshair ends with it
        // Back to mode 0 before the check, so that Command2_Click no longer takes a click as the
        // end of the correction.
        w.mode = 0;
        CheckPattern(w);
        break;
    default:
        break;
    }
}

void Command4_Click(RgnMake& w) {
    switch (w.mode) {
    // A reset works the same before and during a correction.
    case 0:
    case 10:
        ResetMaking(w);
        break;
    case 1:
        SaveActionBox(w);
        break;
    case 2:
        SaveMascotChoice(w);
        break;
    default:
        break;
    }
}

void Command2_Click(RgnMake& w) {
    // In modes 0 and 1 a click does nothing.
    if (w.mode == 10) FinishCorrection(w);
    else if (w.mode == 2) RestoreDefaultMascot(w);
}

}  // namespace kirlo
