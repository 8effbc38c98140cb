#include "win32/win_host.h"

#include <commctrl.h>

#include <string>

#include "window/box_placement.h"
#include "win32/text.h"

namespace kirlo {

namespace {

// The box being opened on this thread, for the hook that finishes it.
struct OpeningBox {
    HWND owner = nullptr;
    HHOOK hook = nullptr;
    bool yesNo = false;  // a question without Cancel
    bool done = false;
};
thread_local OpeningBox* opening = nullptr;

ScreenRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Keeps a box without Cancel open until one of its buttons is pressed: Escape (which reaches
// the box as the Cancel command) and the title bar's close are swallowed. Windows itself does
// so for a Yes/No box; Wine closes it with IDCANCEL.
LRESULT CALLBACK OnlyByButtons(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if ((msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || msg == WM_CLOSE ||
        (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE))
        return 0;
    return DefSubclassProc(box, msg, wParam, lParam);
}

// Gives the buttons their Japanese captions and moves the box off the window's drawing
// area, once, as the box is first activated (it is laid out by then, not yet shown).
LRESULT CALLBACK FinishBox(int code, WPARAM wParam, LPARAM lParam) {
    OpeningBox* box = opening;
    if (code == HCBT_ACTIVATE && box && !box->done) {
        const HWND dialog = reinterpret_cast<HWND>(wParam);
        wchar_t cls[16] = {};
        GetClassNameW(dialog, cls, 16);
        if (std::wstring(cls) == L"#32770") {
            box->done = true;
            const struct {
                int id;
                const wchar_t* caption;
            } captions[] = {{IDYES, L"はい"}, {IDNO, L"いいえ"}, {IDCANCEL, L"キャンセル"}, {IDOK, L"OK"}};
            for (const auto& c : captions)
                if (HWND button = GetDlgItem(dialog, c.id)) SetWindowTextW(button, c.caption);
            if (box->yesNo) SetWindowSubclass(dialog, OnlyByButtons, 1, 0);

            RECT boxRect{}, windowRect{}, client{};
            GetWindowRect(dialog, &boxRect);
            GetWindowRect(box->owner, &windowRect);
            GetClientRect(box->owner, &client);
            MapWindowPoints(box->owner, nullptr, reinterpret_cast<POINT*>(&client), 2);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(box->owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
            int left = 0, top = 0;
            PlaceBox(FromRect(monitor.rcWork), FromRect(windowRect), FromRect(client), boxRect.right - boxRect.left,
                     boxRect.bottom - boxRect.top, left, top);
            SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return CallNextHookEx(box ? box->hook : nullptr, code, wParam, lParam);
}

}  // namespace

WinHost::WinHost(HWND window, std::function<void()> sync) : window_(window), sync_(std::move(sync)) {}

// The styles and answers of the procedures are the platform's own values (MB_YESNOCANCEL 3,
// MB_YESNO 4, MB_ICONINFORMATION 64; IDYES 6, IDNO 7, IDCANCEL 2, IDOK 1). A Yes/No box ends
// only by its buttons; Escape answers Cancel, or OK on a notice.
int WinHost::MsgBox(std::string_view prompt, int style, std::string_view title) {
    if (sync_) sync_();
    UINT type = MB_APPLMODAL | MB_SETFOREGROUND;
    switch (style & 7) {
    case vbYesNo: type |= MB_YESNO; break;
    case vbYesNoCancel: type |= MB_YESNOCANCEL; break;
    default: type |= MB_OK; break;
    }
    if (style & vbInformation) type |= MB_ICONINFORMATION;

    OpeningBox box;
    box.owner = window_;
    box.yesNo = (style & 7) == vbYesNo;
    box.hook = SetWindowsHookExW(WH_CBT, FinishBox, nullptr, GetCurrentThreadId());
    OpeningBox* const outer = opening;
    opening = &box;
    const int answer = MessageBoxW(window_, Utf16(prompt).c_str(), Utf16(title).c_str(), type);
    opening = outer;
    if (box.hook) UnhookWindowsHookEx(box.hook);

    // The answer by the box's kind: a notice has only OK (Escape answers it too), a question
    // without Cancel only Yes and No.
    switch (style & 7) {
    case vbYesNoCancel: return answer == IDYES ? vbYes : answer == IDNO ? vbNo : vbCancel;
    case vbYesNo: return answer == IDYES ? vbYes : vbNo;
    default: return vbOK;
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
