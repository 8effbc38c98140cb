#include "win32/win_host.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window/box_placement.h"
#include "win32/text.h"

namespace kirlo {

namespace {

// The box being opened on this thread, for the hook that finishes it.
struct OpeningBox {
    HWND owner = nullptr;
    HFONT font = nullptr;  // the window's own, or none: the system's message font stays
    HHOOK hook = nullptr;
    bool yesNo = false;   // a question without Cancel
    bool caught = false;  // FinishBox has it
};
thread_local OpeningBox* opening = nullptr;

ScreenRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

RECT ChildRect(HWND dialog, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The extent of `text` in `font`: its lines as they stand, each broken at `wrap` pixels
// when wider.
SIZE TextExtent(HDC dc, const std::wstring& text, int wrap) {
    RECT r{0, 0, wrap, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    if (r.right > wrap) {
        r = {0, 0, wrap, 0};
        DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK);
    }
    return {r.right, r.bottom};
}

// Gives the box's text and buttons `font` and lays the box out again around them, keeping
// the system's margins: the icon where it stands, the text beside it, the buttons in a row
// below both, centred, each wide enough for its caption.
void Refit(HWND dialog, HFONT font) {
    // The prompt is the static control 0xFFFF, on Windows as in Wine; the other static one
    // holds the icon, or nothing in a box without one (it is hidden then, so as to take no room).
    HWND text = nullptr, icon = nullptr;
    std::vector<HWND> buttons;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
        wchar_t cls[16] = {};
        GetClassNameW(c, cls, 16);
        if (lstrcmpiW(cls, L"Button") == 0) {
            buttons.push_back(c);
        } else if (lstrcmpiW(cls, L"Static") == 0) {
            if (GetDlgCtrlID(c) == 0xFFFF) text = c;
            else if (SendMessageW(c, STM_GETICON, 0, 0) != 0) icon = c;
            else ShowWindow(c, SW_HIDE);
        }
    }
    if (!text || buttons.empty()) return;
    std::sort(buttons.begin(), buttons.end(),
              [&](HWND a, HWND b) { return ChildRect(dialog, a).left < ChildRect(dialog, b).left; });

    RECT client{};
    GetClientRect(dialog, &client);
    const RECT textAt = ChildRect(dialog, text);
    const RECT iconAt = icon ? ChildRect(dialog, icon) : RECT{textAt.left, textAt.top, textAt.left, textAt.top};
    const RECT first = ChildRect(dialog, buttons.front());
    const RECT second = buttons.size() > 1 ? ChildRect(dialog, buttons[1]) : first;
    const int margin = std::max<int>(textAt.top, 8);
    const int gap = buttons.size() > 1 ? std::max<int>(second.left - first.right, 6) : 6;
    const int rightMargin = std::max<int>(client.right - textAt.right, margin);
    const int aboveButtons = std::max<int>(first.top - std::max(textAt.bottom, iconAt.bottom), margin);
    const int belowButtons = std::max<int>(client.bottom - first.bottom, margin);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const int wrap = std::max<int>((monitor.rcWork.right - monitor.rcWork.left) * 5 / 8 - textAt.left - rightMargin,
                                   120);

    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t buffer[4096] = {};
    GetWindowTextW(text, buffer, 4096);
    const SIZE extent = TextExtent(dc, buffer, wrap);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    int buttonWidth = first.right - first.left, buttonHeight = first.bottom - first.top;
    for (HWND b : buttons) {
        GetWindowTextW(b, buffer, 4096);
        SIZE caption{};
        GetTextExtentPoint32W(dc, buffer, lstrlenW(buffer), &caption);
        buttonWidth = std::max<int>(buttonWidth, caption.cx + 2 * metrics.tmAveCharWidth + 8);
    }
    buttonHeight = std::max<int>(buttonHeight, metrics.tmHeight + 10);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);

    for (HWND c : buttons) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // The text beside the icon, centred on it when it is the shorter of the two.
    const int iconHeight = iconAt.bottom - iconAt.top;
    const int textTop = extent.cy < iconHeight ? iconAt.top + (iconHeight - extent.cy) / 2 : textAt.top;
    SetWindowPos(text, nullptr, textAt.left, textTop, extent.cx + 2, extent.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    const int row = static_cast<int>(buttons.size()) * buttonWidth + (static_cast<int>(buttons.size()) - 1) * gap;
    const int width = std::max<int>(textAt.left + extent.cx + 2 + rightMargin, row + 2 * margin);
    const int buttonsTop = std::max<int>(textTop + extent.cy, iconAt.bottom) + aboveButtons;
    int x = (width - row) / 2;
    for (HWND b : buttons) {
        SetWindowPos(b, nullptr, x, buttonsTop, buttonWidth, buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        x += buttonWidth + gap;
    }
    RECT outer{0, 0, width, buttonsTop + buttonHeight + belowButtons};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moves the box off the window's drawing area, wholly onto the screen.
void Place(HWND dialog, HWND owner) {
    RECT boxRect{}, windowRect{}, client{};
    GetWindowRect(dialog, &boxRect);
    GetWindowRect(owner, &windowRect);
    GetClientRect(owner, &client);
    MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&client), 2);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
    int left = 0, top = 0;
    PlaceBox(FromRect(monitor.rcWork), FromRect(windowRect), FromRect(client), boxRect.right - boxRect.left,
             boxRect.bottom - boxRect.top, left, top);
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The box's own additions, made as soon as the system has laid it out (its WM_INITDIALOG,
// before it is shown, whichever way Windows or Wine orders activation and showing): the
// Japanese captions of the buttons, the window's font and the layout around it, and its place
// beside the drawing area. A box without Cancel is kept open until one of its buttons is
// pressed: Escape (which reaches the box as the Cancel command) and the title bar's close are
// swallowed. Windows itself does so for a Yes/No box; Wine closes it with IDCANCEL.
LRESULT CALLBACK FinishBox(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    OpeningBox* box = reinterpret_cast<OpeningBox*>(data);
    if (msg == WM_INITDIALOG) {
        const LRESULT result = DefSubclassProc(dialog, msg, wParam, lParam);
        const struct {
            int id;
            const wchar_t* caption;
        } captions[] = {{IDYES, L"はい"}, {IDNO, L"いいえ"}, {IDCANCEL, L"キャンセル"}, {IDOK, L"OK"}};
        for (const auto& c : captions)
            if (HWND button = GetDlgItem(dialog, c.id)) SetWindowTextW(button, c.caption);
        if (box->font) Refit(dialog, box->font);
        Place(dialog, box->owner);
        return result;
    }
    if (box->yesNo && ((msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || msg == WM_CLOSE ||
                       (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE)))
        return 0;
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(dialog, FinishBox, 1);
    return DefSubclassProc(dialog, msg, wParam, lParam);
}

// Takes the box being opened into FinishBox as it is created.
LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam) {
    OpeningBox* box = opening;
    if (code == HCBT_CREATEWND && box && !box->caught) {
        const HWND dialog = reinterpret_cast<HWND>(wParam);
        wchar_t cls[16] = {};
        GetClassNameW(dialog, cls, 16);
        if (std::wstring(cls) == L"#32770") {
            box->caught = true;
            SetWindowSubclass(dialog, FinishBox, 1, reinterpret_cast<DWORD_PTR>(box));
        }
    }
    return CallNextHookEx(box ? box->hook : nullptr, code, wParam, lParam);
}

}  // namespace

WinHost::WinHost(HWND window, std::function<void()> sync, std::function<HFONT()> font)
    : window_(window), sync_(std::move(sync)), font_(std::move(font)) {}

// The styles and answers of the procedures are the platform's own values (MB_YESNOCANCEL 3,
// MB_YESNO 4, MB_ICONINFORMATION 64; IDYES 6, IDNO 7, IDCANCEL 2, IDOK 1). A Yes/No box ends
// only by its buttons; Escape answers Cancel, or OK on a notice.
int WinHost::MsgBox(std::string_view prompt, int style, std::string_view title) {
    if (sync_) sync_();
    UINT type = MB_APPLMODAL | MB_SETFOREGROUND;
    switch (style & 7) {
    case vbYesNo:
        type |= MB_YESNO;
        break;
    case vbYesNoCancel:
        type |= MB_YESNOCANCEL;
        break;
    default:
        type |= MB_OK;
        break;
    }
    if (style & vbInformation) type |= MB_ICONINFORMATION;

    OpeningBox box;
    box.owner = window_;
    box.font = font_ ? font_() : nullptr;
    box.yesNo = (style & 7) == vbYesNo;
    box.hook = SetWindowsHookExW(WH_CBT, CatchBox, nullptr, GetCurrentThreadId());
    OpeningBox* const outer = opening;
    opening = &box;
    const int answer = MessageBoxW(window_, Utf16(prompt).c_str(), Utf16(title).c_str(), type);
    opening = outer;
    if (box.hook) UnhookWindowsHookEx(box.hook);

    // The answer by the box's kind: a notice has only OK (Escape answers it too), a question
    // without Cancel only Yes and No.
    switch (style & 7) {
    case vbYesNoCancel:
        return answer == IDYES ? vbYes : answer == IDNO ? vbNo : vbCancel;
    case vbYesNo:
        return answer == IDYES ? vbYes : vbNo;
    default:
        return vbOK;
    }
}

void WinHost::Refresh() {
    if (sync_) sync_();
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void WinHost::SetScreenPointer(int shape) {
    hourglass_ = shape == vbHourglass;
    if (hourglass_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    } else {
        // The window under the pointer chooses its shape again, as at the next move.
        POINT p{};
        GetCursorPos(&p);
        const HWND under = WindowFromPoint(p);
        if (under && GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId()) {
            const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
            SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
        }
    }
}

std::int32_t WinHost::GetMessagePos() { return static_cast<std::int32_t>(::GetMessagePos()); }

}  // namespace kirlo
