// The description page's box on the Win32 API: a multi-line edit box that shows its text
// broken at the page's 58 columns by the program's own rules (window/page_lines.h) instead of
// wrapping it itself, so that the page breaks where it does on Linux, at any display scale.
#pragma once

#include <windows.h>

#include <string_view>

namespace kirlo {

// The box's own styles: multi-line with a vertical scroll bar, no wrapping of its own (and no
// horizontal scroll bar).
inline constexpr DWORD kPageBoxStyle = WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;

// Shows `text` (UTF-8, CR LF line ends) in `box`, broken at the page's columns, from its start.
// A copy from the box reads as `text` does, without the added line ends, until the user types
// into it.
void ShowPage(HWND box, std::string_view text);

// Margins that centre the page's columns in the box at its font and size, wide enough for
// its longest line as the font draws it; call after each change of font, size or text.
void SetPageMargins(HWND box);

}  // namespace kirlo
