// State that the settings modes keep beside the window's members.
#pragma once

namespace kirlo {

struct SettingsState {};

}  // namespace kirlo
