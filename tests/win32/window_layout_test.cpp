// The Windows program's window on the real controls: at the system's scale and after each
// change of scale, every control stands at its twips at the window's dots per inch, in its
// font at its point size, the drawing area has its size, and the description page's lines
// break as the program's rules say.
#include "win32/rgn_make_win.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window/layout.h"
#include "window/page_lines.h"
#include "window/window.h"
#include "win32/dpi.h"
#include "win32/text.h"

namespace kirlo {

void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

// A control's place in the window's drawing area.
PixelRect PlaceOf(HWND window, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int FontHeight(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW f{};
    if (!font || !GetObjectW(font, sizeof f, &f)) return 0;
    return f.lfHeight;
}

std::vector<std::wstring> BoxLines(HWND box) {
    std::vector<std::wstring> lines;
    const int count = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto start = static_cast<WPARAM>(SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        const int length = static_cast<int>(SendMessageW(box, EM_LINELENGTH, start, 0));
        std::wstring line(static_cast<std::size_t>(length) + 2, L'\0');
        line[0] = static_cast<wchar_t>(line.size());
        const int got = static_cast<int>(
            SendMessageW(box, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data())));
        line.resize(static_cast<std::size_t>(got));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::wstring> PageLines() {
    const std::wstring page = Utf16(BreakLines(DescriptionText(), kLayout.pageColumns, "\r\n"));
    std::vector<std::wstring> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = page.find(L"\r\n", begin);
        lines.push_back(page.substr(begin, at == std::wstring::npos ? std::wstring::npos : at - begin));
        if (at == std::wstring::npos) return lines;
        begin = at + 2;
    }
}

void ExpectLayout(rgn_make& window, int dpi) {
    SCOPED_TRACE(std::to_string(dpi) + " dots per inch");
    RECT client{};
    GetClientRect(window.hwnd, &client);
    EXPECT_EQ(client.right, TwipsToPixels(kLayout.areaWidth, dpi));
    EXPECT_EQ(client.bottom, TwipsToPixels(kLayout.areaHeight, dpi));
    struct Case {
        const char* name;
        HWND control;
        PixelRect place;
        int fontTwips;
    };
    const PixelRect frame = ToPixels(kLayout.Frame1, dpi);
    const auto inFrame = [&](int i) {
        PixelRect p = ToPixels(kLayout.Label1[i], dpi);
        p.x += frame.x;
        p.y += frame.y;
        return p;
    };
    const std::vector<Case> cases{
        {"Command1(0)", window.Command1[0], ToPixels(kLayout.Command1[0], dpi), kLayout.fontSize},
        {"Command1(3)", window.Command1[3], ToPixels(kLayout.Command1[3], dpi), kLayout.fontSize},
        {"File1", window.File1, ToPixels(kLayout.File1, dpi), kLayout.fontSize},
        {"Command4", window.Command4, ToPixels(kLayout.Command4, dpi), kLayout.buttonFontSize},
        {"Command2", window.Command2, ToPixels(kLayout.Command2, dpi), kLayout.buttonFontSize},
        {"Frame1", window.Frame1, frame, kLayout.fontSize},
        {"Label1(0)", window.Label1[0], inFrame(0), kLayout.selectorFontSize},
        {"Label1(2)", window.Label1[2], inFrame(2), kLayout.selectorFontSize},
        {"Text3", window.Text3, ToPixels(kLayout.Text3, dpi), kLayout.pageFontSize},
        {"Label3", window.Label3, ToPixels(kLayout.Label3, dpi), kLayout.fontSize},
        {"Label5", window.Label5, ToPixels(kLayout.Label5, dpi), kLayout.fontSize},
        {"Line1", window.Line1, Line1Pixels(dpi), 0},  // a drawn line: no font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceOf(window.hwnd, c.control), c.place);
        if (c.fontTwips) {
            EXPECT_EQ(FontHeight(c.control), -TwipsToPixels(c.fontTwips, dpi));
        }
    }
    // The page as the rules break it, whatever the box's font draws at this scale.
    EXPECT_EQ(BoxLines(window.Text3), PageLines());
}

// One window a process: its class is registered once.
TEST(WindowLayout, EveryControlAtItsTwipsAtEachScaleTheWindowMeets) {
    rgn_make window;
    ASSERT_TRUE(window.Create(GetModuleHandleW(nullptr), SW_SHOWNOACTIVATE));
    // The description page, as its menu button shows it.
    SendMessageW(window.Command1[3], BM_CLICK, 0, 0);
    ASSERT_TRUE(IsWindowVisible(window.Text3));
    const int system = WindowDpi(window.hwnd);
    ExpectLayout(window, system);
    // Moved to monitors of 150 % and 200 % and back, as the system tells a window that is
    // aware of each monitor's scale.
    for (int dpi : {144, 192, system}) {
        RECT suggested{};
        GetWindowRect(window.hwnd, &suggested);
        SendMessageW(window.hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        ExpectLayout(window, dpi);
    }
    window.Form_Unload();
}

}  // namespace
}  // namespace kirlo
