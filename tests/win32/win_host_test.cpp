// The Windows program's message boxes, on the real MessageBoxW: the buttons read はい, いいえ,
// キャンセル and OK whatever the system language, each answers its value (Yes 6, No 7,
// Cancel 2, OK 1), a box without Cancel is left only by its buttons, and the box stands off
// the owner's drawing area. A thread timer, run by the box's own modal loop, looks at the box
// and presses a button, as a user would.
#include "win32/win_host.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kirlo {
namespace {

// A control of the box as it stands when the box shows: its class, caption, font and place
// in the box's client area.
struct Part {
    std::wstring cls;
    std::wstring text;
    HFONT font = nullptr;
    RECT at{};
    bool icon = false;
};

struct Seen {
    bool found = false;
    std::wstring title;
    std::vector<std::wstring> captions;  // of IDYES, IDNO, IDCANCEL, IDOK, as present
    RECT box{};
    RECT client{};
    std::vector<Part> parts;  // the visible controls
};

// What the timer does while the box is open: the button to press (0: none), and whether to
// try Escape and the title bar's close first.
struct Script {
    int press = 0;
    bool tryToEscape = false;
    int ticks = 0;
    Seen seen;
};
Script* script = nullptr;

HWND OpenBox() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM out) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            if (std::wstring(cls) == L"#32770" && IsWindowVisible(w)) {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = OpenBox();
    if (!box || !script) return;
    ++script->ticks;
    if (!script->seen.found) {
        script->seen.found = true;
        wchar_t text[64] = {};
        GetWindowTextW(box, text, 64);
        script->seen.title = text;
        for (int id : {IDYES, IDNO, IDCANCEL, IDOK}) {
            if (HWND b = GetDlgItem(box, id); b && IsWindowVisible(b)) {
                GetWindowTextW(b, text, 64);
                script->seen.captions.push_back(text);
            }
        }
        GetWindowRect(box, &script->seen.box);
        GetClientRect(box, &script->seen.client);
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!IsWindowVisible(c)) continue;
            Part part;
            wchar_t buffer[512] = {};
            GetClassNameW(c, buffer, 512);
            part.cls = buffer;
            GetWindowTextW(c, buffer, 512);
            part.text = buffer;
            part.font = reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0));
            part.icon = (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                        lstrcmpiW(part.cls.c_str(), L"Static") == 0;
            GetWindowRect(c, &part.at);
            MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&part.at), 2);
            script->seen.parts.push_back(part);
        }
        if (script->tryToEscape) {
            // Escape, the title bar's close, and the Cancel command a dialog gets from both.
            PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessageW(box, WM_KEYUP, VK_ESCAPE, 0);
            PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
            PostMessageW(box, WM_CLOSE, 0, 0);
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            return;  // pressed at a later tick, if the box is still there
        }
    }
    if (script->tryToEscape && script->ticks < 5) return;
    if (script->press)
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(script->press, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, script->press)));
}

class WinHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"kirlo-test-owner";
        RegisterClassW(&wc);
        // An owner like the program's window: at the screen's top-left corner.
        owner_ = CreateWindowExW(0, L"kirlo-test-owner", L"owner", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                 0, 0, 394, 380, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        timer_ = SetTimer(nullptr, 0, 50, Tick);
    }
    void TearDown() override {
        KillTimer(nullptr, timer_);
        DestroyWindow(owner_);
        script = nullptr;
    }
    int Ask(Script& s, int style, const char* title = "Make") {
        script = &s;
        WinHost host(owner_, nullptr);
        return host.MsgBox("まず領域の識別から始めます。", style, title);
    }
    HWND owner_ = nullptr;
    UINT_PTR timer_ = 0;
};

TEST_F(WinHostTest, ButtonsAreJapaneseAndAnswerTheirValues) {
    const struct {
        int style;
        int press;
        int answer;
        std::vector<std::wstring> captions;
    } cases[] = {
        {vbYesNo, IDYES, vbYes, {L"はい", L"いいえ"}},
        {vbYesNo, IDNO, vbNo, {L"はい", L"いいえ"}},
        {vbYesNoCancel, IDYES, vbYes, {L"はい", L"いいえ", L"キャンセル"}},
        {vbYesNoCancel, IDNO, vbNo, {L"はい", L"いいえ", L"キャンセル"}},
        {vbYesNoCancel, IDCANCEL, vbCancel, {L"はい", L"いいえ", L"キャンセル"}},
        {vbOKOnly + vbInformation, IDOK, vbOK, {L"OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style * 100 + c.press);
        Script s;
        s.press = c.press;
        EXPECT_EQ(Ask(s, c.style), c.answer);
        ASSERT_TRUE(s.seen.found);
        EXPECT_EQ(s.seen.title, L"Make");
        EXPECT_EQ(s.seen.captions, c.captions);
    }
}

TEST_F(WinHostTest, AYesNoBoxIsLeftOnlyByItsButtons) {
    Script s;
    s.press = IDNO;
    s.tryToEscape = true;
    EXPECT_EQ(Ask(s, vbYesNo), vbNo);
    EXPECT_GE(s.ticks, 5);  // still open after Escape and close
}

TEST_F(WinHostTest, EscapeCancelsAThreeWayQuestion) {
    Script s;
    s.tryToEscape = true;
    EXPECT_EQ(Ask(s, vbYesNoCancel), vbCancel);
}

TEST_F(WinHostTest, EscapeAnswersANotice) {
    Script s;
    s.tryToEscape = true;
    EXPECT_EQ(Ask(s, vbOKOnly + vbInformation, "Save File"), vbOK);
    EXPECT_EQ(s.seen.title, L"Save File");
}

TEST_F(WinHostTest, TheBoxLeavesTheOwnersDrawingAreaFree) {
    Script s;
    s.press = IDYES;
    ASSERT_EQ(Ask(s, vbYesNoCancel), vbYes);
    RECT client{};
    GetClientRect(owner_, &client);
    MapWindowPoints(owner_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT both{};
    EXPECT_FALSE(IntersectRect(&both, &client, &s.seen.box));
    MONITORINFO m{};
    m.cbSize = sizeof m;
    GetMonitorInfoW(MonitorFromWindow(owner_, MONITOR_DEFAULTTOPRIMARY), &m);
    EXPECT_GE(s.seen.box.left, m.rcWork.left);
    EXPECT_GE(s.seen.box.top, m.rcWork.top);
    EXPECT_LE(s.seen.box.right, m.rcWork.right);
    EXPECT_LE(s.seen.box.bottom, m.rcWork.bottom);
}

// The boxes take the font of the owner's controls, which has the Japanese glyphs where the
// system's message font may not (an English system without font mapping, as here): the
// prompt and every button report that font, and the box is laid out anew around them, each
// caption and line of the prompt wholly inside its control, nothing overlapping, everything
// inside the box.
TEST_F(WinHostTest, BoxesShowTheirTextInTheWindowsFont) {
    LOGFONTW wanted{};
    wanted.lfHeight = -12;
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpyW(wanted.lfFaceName, L"ＭＳ Ｐゴシック");
    const HFONT font = CreateFontIndirectW(&wanted);
    ASSERT_NE(font, nullptr);
    const struct {
        int style;
        const char* prompt;
    } cases[] = {
        {vbYesNo, "まず領域の識別から始めます。複雑な図形では、かなり時間がかかることがあります。"},
        {vbYesNoCancel,
         "背景部が赤、くり抜きで透明にしたい部分が白になっていればＯＫです。\n"
         "もし、元画像内部に白が使われていると、そこも白くなっています。\n\n次に進みますか？"},
        {vbOKOnly + vbInformation,
         "設定ファイル「m.dat」を保存できませんでした。\n"
         "ほかのプログラムがこのファイルを使用しています。そのプログラムを閉じてから、もう一度保存してください。"},
        {vbOKOnly + vbInformation, "Save終了しました。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        Script s;
        s.press = (c.style & 7) == vbOKOnly ? IDOK : IDYES;
        script = &s;
        WinHost host(owner_, nullptr, [font] { return font; });
        host.MsgBox(c.prompt, c.style, "Make");
        ASSERT_TRUE(s.seen.found);
        HDC dc = GetDC(owner_);
        HGDIOBJ old = SelectObject(dc, font);
        int texts = 0;
        for (const Part& p : s.seen.parts) {
            SCOPED_TRACE(p.text);
            const RECT& r = p.at;
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.right, s.seen.client.right);
            EXPECT_LE(r.bottom, s.seen.client.bottom);
            for (const Part& q : s.seen.parts) {
                RECT both{};
                if (&q != &p) {
                    EXPECT_FALSE(IntersectRect(&both, &p.at, &q.at));
                }
            }
            if (p.icon) continue;
            EXPECT_EQ(p.font, font);
            // The caption or prompt, broken as the control breaks it, fits inside.
            RECT need{0, 0, r.right - r.left, 0};
            const bool button = lstrcmpiW(p.cls.c_str(), L"Button") == 0;
            if (!button) ++texts;
            DrawTextW(dc, p.text.c_str(), -1, &need,
                      DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (button ? DT_SINGLELINE : DT_WORDBREAK));
            EXPECT_LE(need.right, r.right - r.left);
            EXPECT_LE(need.bottom, r.bottom - r.top);
        }
        EXPECT_EQ(texts, 1);
        SelectObject(dc, old);
        ReleaseDC(owner_, dc);
    }
    DeleteObject(font);
}

}  // namespace
}  // namespace kirlo
