// The window's own procedures, Qt-free: start-up, the menu screen, the menu buttons, the
// menu-bar item "Menu" and the dispatch of the shared controls by mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "state/rgn.h"

namespace kirlo {

// The controls' properties as the window is designed: the menu buttons' captions. Runs once,
// before Form_Load.
void InitControls(RgnMake& w);
void Form_Load(RgnMake& w);
void ShowMenu(RgnMake& w);
void HideMenuButtons(RgnMake& w);
void Command1_Click(RgnMake& w, std::int16_t Index);
void menu2_Click(RgnMake& w);

// Dispatch by mode. File1_Click expects ctl.File1.FileName to hold the clicked entry.
void File1_Click(RgnMake& w);
void Command4_Click(RgnMake& w);
void Command2_Click(RgnMake& w);

// Sets File1's pattern and lists the current folder by it.
void SetFile1Pattern(RgnMake& w, std::string pattern);
// The regular files of `folder` whose names match `pattern` ("*.bmp": the extension without
// regard to case), sorted without regard to case.
std::vector<std::string> ListFiles(const std::filesystem::path& folder, std::string_view pattern);

// The description page's text, built afresh from its line table.
std::string DescriptionText();

}  // namespace kirlo
