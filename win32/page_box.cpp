#include "win32/page_box.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window/layout.h"
#include "window/page_lines.h"
#include "win32/text.h"

namespace kirlo {

namespace {

// What the box shows: the broken text and which of its characters are the line ends added to
// break it, so that a copy can leave them out.
struct Shown {
    std::wstring text;
    std::vector<bool> added;
};

// Marks the line ends in `shown` that `original` does not have. The breaks stand only inside
// lines, so walking both texts side by side meets each added line end where the original has
// another character.
std::vector<bool> AddedLineEnds(const std::wstring& original, const std::wstring& shown) {
    std::vector<bool> added(shown.size(), false);
    for (std::size_t i = 0, j = 0; j < shown.size();) {
        if (shown.compare(j, 2, L"\r\n") == 0 && original.compare(i, 2, L"\r\n") != 0) {
            added[j] = added[j + 1] = true;
            j += 2;
        } else {
            ++i;
            ++j;
        }
    }
    return added;
}

// Copies the selection as the page reads, without the added line ends, while the box still
// shows what it was given (after the user's typing the box's own copy serves). True: done.
bool CopyAsThePageReads(HWND box, const Shown& shown) {
    const int length = GetWindowTextLengthW(box);
    std::wstring now(static_cast<std::size_t>(length) + 1, L'\0');
    now.resize(static_cast<std::size_t>(GetWindowTextW(box, now.data(), length + 1)));
    if (now != shown.text) return false;
    DWORD from = 0, to = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::wstring copied;
    for (std::size_t i = from; i < to && i < now.size(); ++i)
        if (!shown.added[i]) copied += now[i];
    if (copied.empty()) return true;
    if (!OpenClipboard(box)) return true;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (copied.size() + 1) * sizeof(wchar_t))) {
        if (void* bytes = GlobalLock(memory)) {
            std::copy(copied.c_str(), copied.c_str() + copied.size() + 1, static_cast<wchar_t*>(bytes));
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
    return true;
}

constexpr UINT_PTR kPageBoxSubclass = 0x5047;
const wchar_t kShownProperty[] = L"kirlo.page";

LRESULT CALLBACK PageBoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
    auto* shown = reinterpret_cast<Shown*>(data);
    if (msg == WM_COPY && CopyAsThePageReads(box, *shown)) return 0;
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(box, PageBoxProc, id);
        RemovePropW(box, kShownProperty);
        delete shown;
    }
    return DefSubclassProc(box, msg, wParam, lParam);
}

}  // namespace

void ShowPage(HWND box, std::string_view text) {
    auto* shown = static_cast<Shown*>(GetPropW(box, kShownProperty));
    if (!shown) {
        shown = new Shown;
        SetPropW(box, kShownProperty, shown);
        SetWindowSubclass(box, PageBoxProc, kPageBoxSubclass, reinterpret_cast<DWORD_PTR>(shown));
    }
    shown->text = Utf16(BreakLines(text, kLayout.pageColumns, "\r\n"));
    shown->added = AddedLineEnds(Utf16(text), shown->text);
    SetWindowTextW(box, shown->text.c_str());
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
        const int got = static_cast<int>(
            SendMessageW(box, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data())));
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
