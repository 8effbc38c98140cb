// The chosen mascot's name as the launcher reads it from qvt.ini.
#pragma once

#include <string>
#include <string_view>

namespace kirlo {

struct RgnMake;

inline constexpr std::string_view kNameNotForLauncher =
    "このファイル名にはDorvikが読めない文字があります。設定は変更されていません。";

// Puts into `bytes` the chosen mascot's name (datName) in the form the launcher's own reads
// of qvt.ini find the file by: on Windows the system's ANSI code page. When that cannot hold
// the name, shows "このファイル名にはDorvikが読めない文字があります。設定は変更されていません。"
// (title "Error", information icon, OK) and returns false.
bool LauncherName(RgnMake& w, std::string& bytes);

}  // namespace kirlo
