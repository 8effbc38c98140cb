// Mode 2: which mascot the launcher shows. The choice is key "1" of section "pic" in the
// program folder's qvt.ini; every other byte of that file stays as it is.
#include "settings/settings.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "profile/file_io.h"
#include "profile/profile.h"
#include "settings/launcher_name.h"
#include "settings/mascot_files.h"
#include "state/messages.h"

namespace kirlo {

namespace {

constexpr std::string_view kSaveQuestion = "マスコットを選択画像に変更し、保存します。";
constexpr std::string_view kSaved = "変更しました。Qtv.exeを再起動すると変更画像に変わります。";
constexpr std::string_view kDefaultQuestion = "マスコットをDorvikのオリジナル画像に戻します。";
constexpr std::string_view kNotWritten = "qvt.iniに書き込めませんでした。設定は変更されていません。";

std::filesystem::path LauncherSettings(const RgnMake& w) { return w.programFolder / "qvt.ini"; }

// The error after a failed write of qvt.ini, naming its cause where it is known: a full
// disk, another program at work on the file (the launcher saving its settings), or a folder
// that takes no new file when there was none.
void ShowNotWritten(RgnMake& w, bool existed) {
    switch (profile::file_io::LastWriteFailure()) {
    case profile::file_io::WriteFailure::LackedSpace:
        w.host->MsgBox("qvt.iniに書き込めませんでした。" + std::string(kDiskFull) + "設定は変更されていません。",
                       vbOKOnly + vbInformation, kSaveTitle);
        return;
    case profile::file_io::WriteFailure::InUse:
        w.host->MsgBox("qvt.iniに書き込めませんでした。" + std::string(kFileInUse) + "設定は変更されていません。",
                       vbOKOnly + vbInformation, kSaveTitle);
        return;
    default:
        break;
    }
    if (existed) w.host->MsgBox(kNotWritten, vbOKOnly + vbInformation, kSaveTitle);
    else
        w.host->MsgBox("qvt.iniを作成できませんでした。" + CannotCreateIn(w.programFolder.string()) +
                           "設定は変更されていません。",
                       vbOKOnly + vbInformation, kSaveTitle);
}

}  // namespace

// A pick whose picture is missing disables SAVE: datName then names a mascot without a
// picture, which the user did not pick successfully. The next good pick enables it again.
void PickMascot(RgnMake& w) {
    w.datName = w.ctl.File1.FileName;
    const std::filesystem::path picture = PictureOf(w.programFolder, w.datName);
    w.bmpPath = picture.string();
    if (!IsRegularFile(picture)) {
        w.ctl.Command4.Enabled = false;
        ShowMissingPicture(w);
        return;
    }
    ShowPicture(w, picture);  // an undecodable picture leaves the canvas cleared
    w.ctl.Command4.Enabled = true;
}

void SaveMascotChoice(RgnMake& w) {
    std::string name;
    if (!LauncherName(w, name)) return;
    if (w.host->MsgBox(kSaveQuestion, vbYesNo, kSaveTitle) == vbNo) return;
    const bool existed = NameTaken(LauncherSettings(w));
    if (profile::WriteKey("pic", "1", name, LauncherSettings(w)))
        w.host->MsgBox(kSaved, vbOKOnly + vbInformation, kSaveTitle);
    else ShowNotWritten(w, existed);
}

// An empty value returns the launcher to its own mascot; the key itself stays.
void RestoreDefaultMascot(RgnMake& w) {
    if (w.host->MsgBox(kDefaultQuestion, vbYesNo, kSaveTitle) == vbNo) return;
    const bool existed = NameTaken(LauncherSettings(w));
    if (!profile::WriteKey("pic", "1", "", LauncherSettings(w))) ShowNotWritten(w, existed);
}

}  // namespace kirlo
