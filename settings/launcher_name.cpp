/*
 * Converts the chosen name before SaveMascotChoice asks or writes, so a name that cannot be
 * converted ends the save early.
 */
#include "settings/launcher_name.h"

#include "profile/code_page.h"
#include "settings/mascot_files.h"
#include "settings/settings.h"

namespace kirlo {

bool LauncherName(RgnMake& w, std::string& bytes) {
    if (profile::ToAnsiCodePage(w.datName, bytes)) return true;
    w.host->MsgBox(kNameNotForLauncher, vbOKOnly + vbInformation, kErrorTitle);
    return false;
}

}  // namespace kirlo
