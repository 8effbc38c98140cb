#include "win32/page_box.h"

#include <algorithm>
#include <string>

#include "window/layout.h"
#include "window/page_lines.h"
#include "win32/text.h"

namespace kirlo {

void ShowPage(HWND box, std::string_view text) {
    SetWindowTextW(box, Wide(BreakLines(text, kLayout.pageColumns, "\r\n")).c_str());
    SetPageMargins(box);
    SendMessageW(box, EM_SETSEL, 0, 0);
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

void SetPageMargins(HWND box) {
    HDC dc = GetDC(box);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    SIZE column{};
    GetTextExtentPoint32W(dc, L"0", 1, &column);
    int widest = kLayout.pageColumns * column.cx;
    const int lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < lines; ++i) {
        const auto start = static_cast<WPARAM>(SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        const int length = static_cast<int>(SendMessageW(box, EM_LINELENGTH, start, 0));
        if (length <= 0) continue;
        std::wstring line(static_cast<std::size_t>(std::max(length, 1)) + 1, L'\0');
        line[0] = static_cast<wchar_t>(line.size());  // EM_GETLINE takes the buffer's size in its first word
        const int got = static_cast<int>(SendMessageW(box, EM_GETLINE, static_cast<WPARAM>(i),
                                                      reinterpret_cast<LPARAM>(line.data())));
        SIZE extent{};
        GetTextExtentPoint32W(dc, line.data(), got, &extent);
        widest = std::max(widest, static_cast<int>(extent.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    RECT client{};
    GetClientRect(box, &client);
    // One pixel less each side than the columns leave: the box keeps a pixel for its caret.
    const int margin = widest > kLayout.pageColumns * column.cx
                           ? std::max(0, static_cast<int>(client.right - widest) / 2 - 1)
                           : Text3Margin(client.right, column.cx, 1);
    SendMessageW(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
}

}  // namespace kirlo
