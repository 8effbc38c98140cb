// The description page's box on the real edit control: its screen lines are the page's lines
// broken by the program's rules, at 96, 144 and 192 dots per inch, each wholly inside the
// box's text area; the platform's own wrapping plays no part.
#include "win32/page_box.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window/layout.h"
#include "window/page_lines.h"
#include "window/window.h"
#include "win32/text.h"

namespace kirlo {
namespace {

std::vector<std::wstring> Expected(std::string_view text) {
    const std::wstring broken = Utf16(BreakLines(text, kLayout.pageColumns, "\r\n"));
    std::vector<std::wstring> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = broken.find(L"\r\n", begin);
        lines.push_back(broken.substr(begin, at == std::wstring::npos ? std::wstring::npos : at - begin));
        if (at == std::wstring::npos) return lines;
        begin = at + 2;
    }
}

class PageBoxTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const int dpi = GetParam();
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, TwipsToPixels(kLayout.areaWidth, dpi),
                                  TwipsToPixels(kLayout.areaHeight, dpi), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        const PixelRect p = ToPixels(kLayout.Text3, dpi);
        box_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | kPageBoxStyle, p.x, p.y, p.width,
                               p.height, parent_, nullptr, nullptr, nullptr);
        ASSERT_NE(box_, nullptr);
        font_ = CreateFontW(-TwipsToPixels(kLayout.pageFontSize, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            FIXED_PITCH | FF_MODERN, L"ＭＳ ゴシック");
        SendMessageW(box_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        ShowWindow(parent_, SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        if (parent_) DestroyWindow(parent_);
        if (font_) DeleteObject(font_);
    }

    // The box's screen lines, as it lays them out.
    std::vector<std::wstring> Lines() const {
        std::vector<std::wstring> lines;
        const int count = static_cast<int>(SendMessageW(box_, EM_GETLINECOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            const auto start = static_cast<WPARAM>(SendMessageW(box_, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
            const int length = static_cast<int>(SendMessageW(box_, EM_LINELENGTH, start, 0));
            std::wstring line(static_cast<std::size_t>(length) + 2, L'\0');
            line[0] = static_cast<wchar_t>(line.size());
            const int got = static_cast<int>(
                SendMessageW(box_, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data())));
            line.resize(static_cast<std::size_t>(got));
            lines.push_back(line);
        }
        return lines;
    }

    // The widest screen line's extent in the box's font, and the width of its text area.
    void Widths(int& widest, int& area) const {
        HDC dc = GetDC(box_);
        HGDIOBJ old = SelectObject(dc, font_);
        widest = 0;
        for (const std::wstring& line : Lines()) {
            SIZE extent{};
            GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
            widest = std::max(widest, static_cast<int>(extent.cx));
        }
        SelectObject(dc, old);
        ReleaseDC(box_, dc);
        RECT r{};
        SendMessageW(box_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
        area = r.right - r.left;
    }

    HWND parent_ = nullptr;
    HWND box_ = nullptr;
    HFONT font_ = nullptr;
};

TEST_P(PageBoxTest, ShowsThePageBrokenByTheProgramsRules) {
    const std::string page = DescriptionText();
    ShowPage(box_, page);
    EXPECT_EQ(Lines(), Expected(page));
    int widest = 0, area = 0;
    Widths(widest, area);
    EXPECT_LE(widest, area);
    // Shown from its start, caret at the beginning.
    DWORD from = 1, to = 1;
    SendMessageW(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(SendMessageW(box_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

std::wstring Clipboard() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"(no clipboard)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// What the user copies reads as the page does: the added line ends are left out, also from
// a part of the page; once the user typed into the box, its own copy serves.
TEST_P(PageBoxTest, ACopyReadsAsThePage) {
    const std::string page = DescriptionText();
    ShowPage(box_, page);
    SendMessageW(box_, EM_SETSEL, 0, -1);
    SendMessageW(box_, WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), Utf16(page));

    // Line 10 of the page wraps after "さ": a selection across the break.
    std::wstring all(static_cast<std::size_t>(GetWindowTextLengthW(box_)) + 1, L'\0');
    all.resize(static_cast<std::size_t>(GetWindowTextW(box_, all.data(), static_cast<int>(all.size()))));
    const std::size_t at = all.find(L"さ\r\nい。");
    ASSERT_NE(at, std::wstring::npos);
    SendMessageW(box_, EM_SETSEL, at, at + 5);
    SendMessageW(box_, WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), L"さい。");

    SendMessageW(box_, EM_SETSEL, 0, 0);
    SendMessageW(box_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"x"));
    SendMessageW(box_, EM_SETSEL, at + 1, at + 6);
    SendMessageW(box_, WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), L"さ\r\nい。");
}

// A line longer than the page's columns is broken too, and a wide blank that no longer fits
// starts the next line, as on Linux.
TEST_P(PageBoxTest, BreaksEveryLongLine) {
    std::string text;
    for (int i = 0; i < 29; ++i) text += "漢";
    text += "\u3000漢漢\r\n";
    for (int i = 0; i < 70; ++i) text += "x";
    ShowPage(box_, text);
    EXPECT_EQ(Lines(), Expected(text));
    ASSERT_EQ(Lines().size(), 4u);
    EXPECT_EQ(Lines()[1], L"\u3000漢漢");
}

INSTANTIATE_TEST_SUITE_P(Dpi, PageBoxTest, ::testing::Values(96, 144, 192));

}  // namespace
}  // namespace kirlo
