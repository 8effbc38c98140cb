// State that the settings modes keep beside the window's members.
#pragma once

#include <string>

namespace kirlo {

struct SettingsState {
    // Full path of the mascot file that mode 1 last chose with its picture present; empty
    // until then. The box steps read and write this file: after a failed choice datPath holds
    // only a bare name, which would point into whatever folder happens to be current.
    std::string boxMascot;
};

}  // namespace kirlo
