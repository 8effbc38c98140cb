// Mode 1: choosing the mascot file, selecting one of its three action boxes and saving the
// frame's rectangle into the file's section "Click".
#include "settings/settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "profile/file_io.h"
#include "profile/profile.h"
#include "settings/mascot_files.h"
#include "state/messages.h"
#include "profile/code_page.h"

namespace kirlo {

namespace {

// The box names of the save messages, by box index.
constexpr std::array<std::string_view, 3> kBoxNames{"[Time Speak Box]", "[Wall Paper Show Box]",
                                                    "[Wall Paper Hide Box]"};

// Left, top, width and height of a box whose value the file does not give: the frame's
// place and size in the window's layout.
constexpr std::array<std::int16_t, 4> kBoxDefaults{182, 234, 45, 45};

constexpr int kReadBuffer = 256;

// True when `file` exists but cannot be read (no read permission, say); a missing file is
// not unreadable, it gives the defaults.
bool IsUnreadable(const std::filesystem::path& file) {
    std::string bytes;
    return profile::file_io::ReadWholeFile(file, bytes) == profile::file_io::ReadResult::Failed;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int16_t BoxValueOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    // The whole part saturates far above the 16-bit range, where rounding no longer matters.
    constexpr std::int64_t kSaturated = 1'000'000;
    std::int64_t whole = 0;
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        anyDigit = true;
        if (whole < kSaturated) whole = whole * 10 + (text[i] - '0');
    }
    // Rounding is decided on the decimal digits themselves, so 12.5 is exactly a half and
    // 12.5000001 is not, whatever a binary fraction would make of them.
    int firstFraction = 0;     // first digit after the point
    bool restNonZero = false;  // any non-zero digit after the first
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (bool first = true; i < text.size() && IsDigit(text[i]); ++i, first = false) {
            anyDigit = true;
            if (first) firstFraction = text[i] - '0';
            else if (text[i] != '0') restNonZero = true;
        }
    }
    if (!anyDigit) return 0;

    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1))) ++whole;
    std::int64_t value = negative ? -whole : whole;
    if (value < INT16_MIN) value = INT16_MIN;
    if (value > INT16_MAX) value = INT16_MAX;
    return static_cast<std::int16_t>(value);
}

// The mascot file's name is the clicked entry of File1; its picture lies in the program
// folder. The steps run one after the other whatever the one before did, so a picture that
// exists but cannot be decoded leaves the canvas empty and still enables the selectors.
//
// A failed choice leaves no mascot chosen: SAVE is disabled (the canvas is already cleared and
// no file is named) until the next good choice, which enables it again when a box is shown.
void ChooseBoxMascot(RgnMake& w) {
    w.datPath = w.ctl.File1.FileName;
    const std::filesystem::path picture = PictureOf(w.programFolder, w.datPath);
    w.bmpPath = picture.string();
    if (IsRegularFile(picture)) {
        w.datPath = (w.programFolder / profile::PathFromUtf8(w.datPath)).string();
        w.settings.boxMascot = w.datPath;
        ShowPicture(w, picture);
        w.ctl.Frame1.Enabled = true;
        if (w.ctl.Label8.Visible) w.ctl.Command4.Enabled = true;
    } else {
        // datPath keeps the bare name, which names no file in the program folder.
        w.settings.boxMascot.clear();
        w.ctl.Command4.Enabled = false;
        ShowMissingPicture(w);
    }
}

// Loads the rectangle of box Index from the chosen mascot file, each value falling back to
// its default on its own when the file, the section or the key is missing, or the stored
// text is empty or "end". A stored width or height of 0 or less (no press could reach such a
// frame) is shown and kept at the minimum side of a sizing drag. A mascot file that exists
// but cannot be read is reported, and no box is shown and SAVE stays disabled: its defaults
// would pass for the stored rectangle.
void Label1_Click(RgnMake& w, std::int16_t Index) {
    if (Index < 0 || Index > 2) return;
    const std::filesystem::path file = profile::PathFromUtf8(w.settings.boxMascot);
    if (!file.empty() && IsUnreadable(file)) {
        for (Colour& c : w.ctl.Label1BackColor) c = kGrey;
        w.ctl.Label8.Visible = false;
        w.ctl.Command4.Enabled = false;
        w.host->MsgBox("設定ファイル「" + file.filename().string() +
                           "」を読み込めません。読み取りが許可されていない可能性があります。",
                       vbOKOnly + vbInformation, kErrorTitle);
        return;
    }
    for (Colour& c : w.ctl.Label1BackColor) c = kGrey;
    w.boxIndex = Index;
    w.ctl.Label1BackColor[static_cast<std::size_t>(Index)] = kSelected;

    for (int i = 0; i < 4; ++i) {
        std::string buffer;
        int count = 0;
        if (!file.empty()) {
            count = profile::ReadKey("click", std::to_string(4 * Index + i + 1), "end", kReadBuffer, file, buffer);
        } else {
            buffer = "end";  // no mascot chosen yet: nothing to read
            count = 3;
        }
        const std::string_view t = std::string_view(buffer).substr(0, static_cast<std::size_t>(count < 0 ? 0 : count));
        w.boxVals[static_cast<std::size_t>(i)] = (t.empty() || t == "end") ? kBoxDefaults[static_cast<std::size_t>(i)]
                                                                           : BoxValueOf(t);
        if (i >= 2 && w.boxVals[static_cast<std::size_t>(i)] <= 0)
            w.boxVals[static_cast<std::size_t>(i)] = kMinimumBoxSide;
    }

    w.ctl.Label5 = std::to_string(w.boxVals[0]) + "   " + std::to_string(w.boxVals[1]) + "   " +
                   std::to_string(w.boxVals[2]) + "   " + std::to_string(w.boxVals[3]);
    w.ctl.Label8.Visible = true;
    w.ctl.Label8.Left = w.boxVals[0];
    w.ctl.Label8.Top = w.boxVals[1];
    w.ctl.Label8.Width = w.boxVals[2];
    w.ctl.Label8.Height = w.boxVals[3];
    w.ctl.Command4.Enabled = !file.empty();  // nothing to save into before a good choice
}

// Stores the frame's own geometry (not boxVals) under the keys of the selected box, after the
// user agreed. The four keys are written together: either all of them reach the file or, on a
// failed write, none do and the user is told instead of getting the completion notice.
void SaveActionBox(RgnMake& w) {
    if (w.boxIndex < 0 || w.boxIndex > 2) return;
    const std::filesystem::path file = profile::PathFromUtf8(w.settings.boxMascot);
    if (file.empty()) {
        // No mascot was chosen with its picture: there is no file to save into.
        ShowMissingPicture(w);
        return;
    }
    const bool exists = IsRegularFile(file);
    const std::string name(kBoxNames[static_cast<std::size_t>(w.boxIndex)]);
    const std::string prompt = exists ? name + "を保存します。" : std::string("新規に設定ファイルを作成します");
    if (w.host->MsgBox(prompt, vbYesNo, kSaveTitle) == vbNo) return;

    const int first = 4 * w.boxIndex + 1;
    const std::array<double, 4> values{w.ctl.Label8.Left, w.ctl.Label8.Top, w.ctl.Label8.Width, w.ctl.Label8.Height};
    bool written;
    {
        // Another process's save of this file (another box, a re-made mascot) waits and is kept.
        const profile::file_io::FileLock lock(file);
        profile::Document document;
        written = lock.Held() && document.Load(file);
        for (int i = 0; written && i < 4; ++i)
            written = document.Set("Click", std::to_string(first + i), WholeText(values[static_cast<std::size_t>(i)]));
        written = written && document.Save(file);
    }

    if (written) {
        w.host->MsgBox(name + "を保存しました。", vbOKOnly + vbInformation, kSaveTitle);
        return;
    }
    std::string reason;
    switch (profile::file_io::LastWriteFailure()) {
    case profile::file_io::WriteFailure::LackedSpace:
        reason = kDiskFull;
        break;
    case profile::file_io::WriteFailure::InUse:
        reason = kFileInUse;
        break;
    default:
        reason = NameTaken(file) ? std::string("ファイルに書き込めません。")
                                 : "設定ファイル「" + file.filename().string() + "」を作成できませんでした。" +
                                       CannotCreateIn(file.parent_path().string());
        break;
    }
    w.host->MsgBox(name + "を保存できませんでした。" + reason, vbOKOnly + vbInformation, kSaveTitle);
}

}  // namespace kirlo
