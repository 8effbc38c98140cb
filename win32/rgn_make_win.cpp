#include "win32/rgn_make_win.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "window/keys.h"
#include "window/layout.h"
#include "window/view_input.h"
#include "window/window.h"
#include "canvas/canvas.h"
#include "canvas/viewport.h"
#include "canvas/picture_reader.h"
#include "making/making.h"
#include "settings/settings.h"
#include "win32/dpi.h"
#include "win32/page_box.h"
#include "win32/text.h"
#include "win32/win_host.h"

namespace kirlo {

namespace {

const wchar_t kClassName[] = L"rgn_make";
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT kFile1Clicked = WM_APP + 1;  // wParam: the clicked row

enum ControlId : int {
    kCommand1 = 100,  // ... 103
    kFile1 = 110,
    kCommand4,
    kCommand2,
    kFrame1,
    kLabel1 = 120,  // ... 122
    kLabel8 = 130,
    kText3,
    kLine1,
    kLabel3,
    kLabel5,
    kScaleLabel,
    kMenu1 = 200,
    kMenu2,
    kUndo,
    kZoomIn,
    kZoomOut,
    kZoomFit,
    kZoomActual,
};

COLORREF ToColorRef(Colour c) { return RGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The program's fonts by their own names, for the Japanese character set: where the system
// lacks them, the font mapper takes its substitute for the name, or a font of that set.
// Sizes in pixels at 96 dots per inch (9 pt = 12 px), as the whole layout is.
HFONT MakeFont(int pixels, bool fixedPitch) {
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       fixedPitch ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS),
                       fixedPitch ? L"ＭＳ ゴシック" : L"ＭＳ Ｐゴシック");
}

// Mouse button and shift masks from a mouse message.
std::int16_t ButtonOf(UINT msg) {
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return 4;
    default:
        return 0;
    }
}

std::int16_t ButtonsHeld(WPARAM keys) {
    std::int16_t m = 0;
    if (keys & MK_LBUTTON) m |= 1;
    if (keys & MK_RBUTTON) m |= 2;
    if (keys & MK_MBUTTON) m |= 4;
    return m;
}

bool Held(int key) { return GetKeyState(key) < 0; }

std::int16_t ShiftMask(WPARAM keys) {
    return ShiftMask(Modifiers{(keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0, Held(VK_MENU), false});
}

// The modifiers of a key message, from the keyboard's state at that message.
Modifiers KeyModifiers() { return {Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU), Held(VK_LWIN) || Held(VK_RWIN)}; }

Key KeyOf(WPARAM key) {
    switch (key) {
    case VK_LEFT:
        return Key::Left;
    case VK_UP:
        return Key::Up;
    case VK_RIGHT:
        return Key::Right;
    case VK_DOWN:
        return Key::Down;
    case VK_RETURN:
        return Key::Enter;
    case VK_SPACE:
        return Key::Space;
    default:
        return Key::Other;
    }
}

bool IsPress(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
           msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

bool IsRelease(UINT msg) { return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP; }

std::filesystem::path ProgramFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
}

}  // namespace

rgn_make::rgn_make() = default;

rgn_make::~rgn_make() {
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
    for (HFONT f : {font9_, font12_, font975_, fixed9_})
        if (f) DeleteObject(f);
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

HBRUSH rgn_make::Brush(Colour c) {
    auto it = brushes_.find(c);
    if (it == brushes_.end()) it = brushes_.emplace(c, CreateSolidBrush(ToColorRef(c))).first;
    return it->second;
}

bool rgn_make::Create(HINSTANCE instance, int show) {
    instance_ = instance;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) return false;

    // Two items straight on the menu bar: a click acts at once.
    menu_ = CreateMenu();
    AppendMenuW(menu_, MF_STRING, kMenu1, Utf16(kMenu1Caption).c_str());
    AppendMenuW(menu_, MF_STRING, kMenu2, Utf16(kMenu2Caption).c_str());
    // Ctrl+Z takes the last correction back; Ctrl with "+", "-", 0 and 1 zoom the view (the
    // keys of the main keyboard and of the number pad).
    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'Z', kUndo},
        {FVIRTKEY | FCONTROL, VK_OEM_PLUS, kZoomIn},
        {FVIRTKEY | FCONTROL | FSHIFT, VK_OEM_PLUS, kZoomIn},
        {FVIRTKEY | FCONTROL, VK_ADD, kZoomIn},
        {FVIRTKEY | FCONTROL, VK_OEM_MINUS, kZoomOut},
        {FVIRTKEY | FCONTROL, VK_SUBTRACT, kZoomOut},
        {FVIRTKEY | FCONTROL, '0', kZoomFit},
        {FVIRTKEY | FCONTROL, VK_NUMPAD0, kZoomFit},
        {FVIRTKEY | FCONTROL, '1', kZoomActual},
        {FVIRTKEY | FCONTROL, VK_NUMPAD1, kZoomActual},
    };
    accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));

    // A caption, the system menu and the minimise button; no sizing border, no maximise.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT outer{0, 0, Px(kLayout.areaWidth), Px(kLayout.areaHeight)};
    AdjustWindowRectEx(&outer, style, TRUE, 0);
    hwnd = CreateWindowExW(0, kClassName, L"", style, 0, 0, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                           menu_, instance, this);
    if (!hwnd) return false;

    host_ = std::make_unique<WinHost>(
        hwnd, [this] { Sync(); }, [this] { return font9_; });
    viewHost_ = std::make_unique<WindowPointsHost>(*host_, dpi_);
    w.host = viewHost_.get();
    w.readPicture = ReadPicture;
    w.loadPicture = ReadPictureOnto;
    w.programFolder = ProgramFolder();

    dpi_ = WindowDpi(hwnd);
    CreateControls();
    LayOut();
    InitControls(w);
    Form_Load(w);
    Sync();
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    return true;
}

void rgn_make::CreateControls() {
    // Made where LayOut places them; their fonts come with the layout too.
    auto make = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
        return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    };
    for (int i = 0; i < 4; ++i) Command1[i] = make(0, L"BUTTON", L"", WS_TABSTOP | BS_PUSHBUTTON, kCommand1 + i);
    File1 = make(0, L"LISTBOX", L"", WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kFile1);
    Command4 = make(0, L"BUTTON", L"", WS_TABSTOP | BS_PUSHBUTTON, kCommand4);
    Command2 = make(0, L"BUTTON", L"", WS_TABSTOP | BS_PUSHBUTTON, kCommand2);
    // The selectors lie over the frame: made first, they stand above it.
    for (int i = 0; i < 3; ++i)
        Label1[i] = make(0, L"STATIC", Utf16(kLabel1Captions[i]).c_str(),
                         SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE | WS_BORDER, kLabel1 + i);
    Frame1 = make(0, L"BUTTON", Utf16(kFrame1Caption).c_str(), BS_GROUPBOX, kFrame1);
    Text3 = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | kPageBoxStyle, kText3);
    // Labels without SS_NOTIFY let the pointer through to the surface, as drawn text does.
    Label3 = make(0, L"STATIC", L"", SS_OWNERDRAW, kLabel3);
    Label5 = make(0, L"STATIC", L"", SS_OWNERDRAW, kLabel5);
    scaleLabel_ = make(0, L"STATIC", L"", SS_OWNERDRAW, kScaleLabel);
    Line1 = make(0, L"STATIC", L"", SS_ETCHEDHORZ | WS_VISIBLE, kLine1);
    // The action-box frame lies beneath every other control.
    Label8 = make(0, L"STATIC", L"", WS_TABSTOP | SS_OWNERDRAW | SS_NOTIFY, kLabel8);
    SetWindowPos(Label8, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(Text3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Tab follows the stacking order, round: the menu buttons, the list and the buttons
    // beside it, the frame (at the bottom), then the text box (at the top) and round again.

    for (HWND c : {File1, Label8, Frame1}) SetWindowSubclass(c, ControlProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// The one place where the shell meets the display's scale: twips to pixels at the window's
// dots per inch.
int rgn_make::Px(int twips) const { return TwipsToPixels(twips, dpi_); }
// A window point (the view's unit, 96 to the inch, the picture's pixel at 100 %) on the
// device at the window's scale, and the window point that covers a device pixel.
LONG rgn_make::Device(int windowPoint) const { return CanvasToDevice(windowPoint, dpi_); }
int rgn_make::WindowPoint(int device) const { return DeviceToCanvas(device, dpi_); }
PixelRect rgn_make::At(const TwipsRect& place) const { return ToPixels(place, dpi_); }

// Places every control at its twips at the window's dots per inch, with the fonts at their
// sizes there, and sizes the window around its drawing area.
void rgn_make::LayOut() {
    for (HFONT f : {font9_, font12_, font975_, fixed9_})
        if (f) DeleteObject(f);
    font9_ = MakeFont(Px(kLayout.fontSize), false);
    font12_ = MakeFont(Px(kLayout.buttonFontSize), false);
    font975_ = MakeFont(Px(kLayout.selectorFontSize), false);
    fixed9_ = MakeFont(Px(kLayout.pageFontSize), true);

    const auto place = [&](HWND c, const PixelRect& p, HFONT font) {
        SetWindowPos(c, nullptr, p.x, p.y, p.width, p.height, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };
    for (int i = 0; i < 4; ++i) place(Command1[i], At(kLayout.Command1[i]), font9_);
    place(File1, At(kLayout.File1), font9_);
    place(Command4, At(kLayout.Command4), font12_);
    place(Command2, At(kLayout.Command2), font12_);
    const PixelRect frame = At(kLayout.Frame1);
    for (int i = 0; i < 3; ++i) {
        PixelRect p = At(kLayout.Label1[i]);
        p.x += frame.x;
        p.y += frame.y;
        place(Label1[i], p, font975_);
    }
    place(Frame1, frame, font9_);
    place(Text3, At(kLayout.Text3), fixed9_);
    place(Label3, At(kLayout.Label3), font9_);
    place(Label5, At(kLayout.Label5), font9_);
    place(scaleLabel_, At(kScaleLabelPlace), font9_);
    place(Line1, Line1Pixels(dpi_), font9_);
    place(Label8, At(kLayout.Label8), font9_);
    shownLabel8_ = {};  // Sync places the frame afresh
    SetPageMargins(Text3);

    // The menu bar may take more than one line's height in a narrow window: the window's
    // outer size is what leaves the drawing area its size (measured again once resized, as
    // the bar may wrap otherwise at the new width).
    for (int pass = 0; pass < 3; ++pass) {
        RECT outer{}, client{};
        GetWindowRect(hwnd, &outer);
        GetClientRect(hwnd, &client);
        fixedSize_ = {outer.right - outer.left + Px(kLayout.areaWidth) - client.right,
                      outer.bottom - outer.top + Px(kLayout.areaHeight) - client.bottom};
        if (client.right == Px(kLayout.areaWidth) && client.bottom == Px(kLayout.areaHeight)) break;
        SetWindowPos(hwnd, nullptr, 0, 0, fixedSize_.cx, fixedSize_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

template <class F>
void rgn_make::Handle(F&& handler) {
    gate_.Run(std::forward<F>(handler), [this] {
        Sync();
        KeepFocus();
    });
}

// A control that the handler hid or disabled gives the keys to the next one in the Tab order.
void rgn_make::KeepFocus() {
    const HWND focus = GetFocus();
    if (!focus || !IsChild(hwnd, focus) || (IsWindowVisible(focus) && IsWindowEnabled(focus))) return;
    const HWND next = GetNextDlgTabItem(hwnd, focus, FALSE);
    SetFocus(next && next != focus && IsWindowVisible(next) && IsWindowEnabled(next) ? next : hwnd);
}

void rgn_make::Sync() {
    if (gate_.Ending()) return;
    const Controls& c = w.ctl;
    auto text = [&](HWND control, const std::wstring& t) {
        auto it = shownTexts_.find(control);
        if (it != shownTexts_.end() && it->second == t) return;
        shownTexts_[control] = t;
        SetWindowTextW(control, t.c_str());
        if (control == Label3 || control == Label5) InvalidateRect(control, nullptr, FALSE);
    };
    auto visible = [&](HWND control, bool v) {
        auto it = shownVisible_.find(control);
        if (it != shownVisible_.end() && it->second == v) return;
        shownVisible_[control] = v;
        ShowWindow(control, v ? SW_SHOWNA : SW_HIDE);
    };
    auto enabled = [&](HWND control, bool e) {
        auto it = shownEnabled_.find(control);
        if (it != shownEnabled_.end() && it->second == e) return;
        shownEnabled_[control] = e;
        EnableWindow(control, e);
    };

    const std::wstring caption = Utf16(c.Caption);
    if (caption != shownCaption_) {
        shownCaption_ = caption;
        SetWindowTextW(hwnd, caption.c_str());
    }
    for (int i = 0; i < 4; ++i) {
        text(Command1[i], Utf16(c.Command1[i].Caption));
        enabled(Command1[i], c.Command1[i].Enabled);
        visible(Command1[i], c.Command1[i].Visible);
    }

    // A list filled afresh (on entering a mode) has nothing highlighted, even when it holds
    // the same names as before.
    if (shownItems_ != c.File1.items || shownFile1Serial_ != c.File1.serial) {
        shownItems_ = c.File1.items;
        shownFile1Serial_ = c.File1.serial;
        SendMessageW(File1, WM_SETREDRAW, FALSE, 0);
        SendMessageW(File1, LB_RESETCONTENT, 0, 0);
        // File names come as the file system gives them, in UTF-8.
        for (const std::string& name : shownItems_)
            SendMessageW(File1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf16(name).c_str()));
        SendMessageW(File1, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SendMessageW(File1, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(File1, nullptr, TRUE);
    }
    visible(File1, c.File1.Visible);

    text(Label3, Utf16(c.Label3));
    visible(Label3, true);
    text(Command4, Utf16(c.Command4.Caption));
    enabled(Command4, c.Command4.Enabled);
    visible(Command4, c.Command4.Visible);
    text(Command2, Utf16(c.Command2.Caption));
    enabled(Command2, c.Command2.Enabled);
    visible(Command2, c.Command2.Visible);

    enabled(Frame1, c.Frame1.Enabled);
    visible(Frame1, c.Frame1.Visible);
    for (int i = 0; i < 3; ++i) {
        enabled(Label1[i], c.Frame1.Enabled);
        visible(Label1[i], c.Frame1.Visible);
        if (shownLabel1Colour_[i] != c.Label1BackColor[i]) {
            shownLabel1Colour_[i] = c.Label1BackColor[i];
            InvalidateRect(Label1[i], nullptr, TRUE);
        }
    }

    const BoxFrameState& f = c.Label8;
    // Where the view shows the box, in window points, then on the device at the window's scale.
    int frameLeft = 0, frameTop = 0, frameWidth = 0, frameHeight = 0;
    FrameOnSurface(w, frameLeft, frameTop, frameWidth, frameHeight);
    const RECT frame{Device(frameLeft), Device(frameTop), Device(frameLeft + std::max(0, frameWidth)),
                     Device(frameTop + std::max(0, frameHeight))};
    if (!EqualRect(&frame, &shownLabel8_)) {
        shownLabel8_ = frame;
        // Its inside shows the canvas beneath it, so nothing of the old place is copied.
        SetWindowPos(Label8, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        InvalidateRect(Label8, nullptr, FALSE);
    }
    visible(Label8, f.Visible);

    if (shownText3Serial_ != c.Text3.serial) {
        shownText3Serial_ = c.Text3.serial;
        ShowPage(Text3, c.Text3.Text);  // CR LF line ends, as the box wants
    }
    visible(Text3, c.Text3.Visible);

    text(Label5, Utf16(c.Label5));
    visible(Label5, true);
    const std::string scale = w.view.ScaleText();
    text(scaleLabel_, Utf16(scale));
    visible(scaleLabel_, !scale.empty());

    if (c.Timer1Enabled != timerOn_) {
        timerOn_ = c.Timer1Enabled;
        if (timerOn_) SetTimer(hwnd, kTimer1, 10, nullptr);
        else KillTimer(hwnd, kTimer1);
    }
    ShowChanges();

    // A pointer shape that changed shows at once, not only at the next move.
    POINT p{};
    GetCursorPos(&p);
    const HWND under = WindowFromPoint(p);
    if (under == hwnd || under == Label8) {
        const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        SetPointer(under, static_cast<int>(hit));
    }
}

// Schedules a repaint of what the canvas operations changed, and of the see-through labels
// over it.
void rgn_make::ShowChanges() {
    w.view.Follow(w.canvas);
    const DirtyRect d = w.canvas.TakeDirty();
    if (shownView_ != w.view.Serial()) {
        // Another scale or pan: the whole surface, and every see-through label.
        shownView_ = w.view.Serial();
        InvalidateRect(hwnd, nullptr, FALSE);
        for (HWND label : {Label3, Label5, Label8, scaleLabel_}) InvalidateRect(label, nullptr, FALSE);
        return;
    }
    if (d.Empty()) return;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    w.view.WindowRect(d.x0, d.y0, d.x1, d.y1, x0, y0, x1, y1);
    const RECT changed{Device(x0) - 1, Device(y0) - 1, Device(x1) + 1, Device(y1) + 1};
    InvalidateRect(hwnd, &changed, FALSE);
    for (HWND label : {Label3, Label5, Label8}) {
        RECT r{}, both{};
        GetWindowRect(label, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        if (IntersectRect(&both, &r, &changed)) InvalidateRect(label, nullptr, FALSE);
    }
}

// Paints `area` of a DC whose (0, 0) lies at `origin` of the window's surface with the view's
// displayed pixels: those of the window points under it, each over the device pixels it covers
// at the window's scale.
void rgn_make::PaintCanvas(HDC dc, const RECT& area, POINT origin) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;
    w.view.Follow(w.canvas);
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(width) * height);
    const int x0 = origin.x + area.left, y0 = origin.y + area.top;
    // The window points under the area, and their displayed pixels.
    const int wx0 = WindowPoint(x0), wy0 = WindowPoint(y0);
    const int ww = WindowPoint(x0 + width - 1) - wx0 + 1, wh = WindowPoint(y0 + height - 1) - wy0 + 1;
    std::vector<std::int32_t> shown(static_cast<std::size_t>(ww) * static_cast<std::size_t>(wh));
    RenderView(w.canvas, w.view, wx0, wy0, ww, wh, shown.data());
    std::vector<int> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = WindowPoint(y0 + y) - wy0;
    for (int x = 0; x < width; ++x) {
        const int column = WindowPoint(x0 + x) - wx0;
        for (int y = 0; y < height; ++y) {
            // Colours to the device's blue, green, red order.
            const auto c = static_cast<std::uint32_t>(shown[static_cast<std::size_t>(rows[y]) * ww + column]);
            bits[static_cast<std::size_t>(y) * width + x] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, area.left, area.top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
}

void rgn_make::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    PaintCanvas(dc, ps.rcPaint, {0, 0});
    EndPaint(hwnd, &ps);
}

// The see-through labels: the canvas beneath them, then their text or border.
void rgn_make::DrawLabel(const DRAWITEMSTRUCT& item) {
    RECT place{};
    GetWindowRect(item.hwndItem, &place);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&place), 2);
    PaintCanvas(item.hDC, item.rcItem, {place.left, place.top});
    if (item.hwndItem == Label8) {
        FrameRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring t(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(item.hwndItem, t.data(), length + 1);
    t.resize(static_cast<std::size_t>(length));
    HGDIOBJ old = SelectObject(item.hDC, font9_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    RECT r = item.rcItem;
    DrawTextW(item.hDC, t.c_str(), length, &r,
              DT_NOPREFIX | DT_WORDBREAK |
                  (item.hwndItem == Label3        ? DT_CENTER
                   : item.hwndItem == scaleLabel_ ? DT_RIGHT
                                                  : DT_LEFT));
    SelectObject(item.hDC, old);
}

// Whether a point of the surface lies on a shown control; the drawn line is no control.
bool rgn_make::OverControl(POINT client) const {
    const HWND c = ChildWindowFromPointEx(hwnd, client, CWP_SKIPINVISIBLE);
    return c && c != hwnd && c != Line1;
}

// The pointer over the window's own surface and over the action-box frame; the hourglass
// over everything while it is on. False: the control keeps its own pointer.
bool rgn_make::SetPointer(HWND under, int hit) {
    const wchar_t* shape = nullptr;
    if (host_ && host_->Hourglass()) {
        shape = IDC_WAIT;
    } else if (under == Label8) {
        shape = w.ctl.Label8.MousePointer == vbSizeAll ? IDC_SIZEALL : IDC_ARROW;
    } else if (under == hwnd && hit == HTCLIENT) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        shape = (!OverControl(p) && w.ctl.MousePointer == vbCrosshair) ? IDC_CROSS : IDC_ARROW;
    } else {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, shape));
    return true;
}

// Pointer events of the bare surface, in pixels. A press over a control is not the
// surface's; moves after a press on the surface are, wherever the pointer goes.
void rgn_make::SurfaceMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The window point under the pointer (the view's unit, 96 to the inch).
    const double x = WindowPoint(p.x), y = WindowPoint(p.y);
    const std::int16_t shift = ShiftMask(wParam);
    if (IsPress(msg)) {
        if (OverControl(p)) return;
        surfacePressed_ = true;
        SetCapture(hwnd);
        Handle([&] { Surface_MouseDown(w, ButtonOf(msg), shift, x, y); });
    } else if (msg == WM_MOUSEMOVE) {
        if (OverControl(p) && !surfacePressed_) return;
        Handle([&] { Surface_MouseMove(w, ButtonsHeld(wParam), shift, x, y); });
    } else if (IsRelease(msg)) {
        Handle([&] { Surface_MouseUp(w, ButtonOf(msg), shift, x, y); });
        if (ButtonsHeld(wParam) == 0) {
            surfacePressed_ = false;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
    }
}

// The frame's events report the pointer relative to the frame, in twips of canvas pixels:
// through the view, whatever its scale.
void rgn_make::Label8Mouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    double x = 0, y = 0;
    FrameEventPosition(w, PixelsToTwips(GET_X_LPARAM(lParam), dpi_) / 15,
                       PixelsToTwips(GET_Y_LPARAM(lParam), dpi_) / 15, x, y);
    const std::int16_t shift = ShiftMask(wParam);
    if (IsPress(msg)) {
        SetFocus(Label8);    // ready for the arrow keys
        SetCapture(Label8);  // the moves and the release come here wherever the pointer goes
        Handle([&] { Label8_MouseDown(w, ButtonOf(msg), shift, x, y); });
    } else if (msg == WM_MOUSEMOVE) {
        Handle([&] { Label8_MouseMove(w, ButtonsHeld(wParam), shift, x, y); });
    } else if (IsRelease(msg)) {
        Handle([&] { Label8_MouseUp(w, ButtonOf(msg), shift, x, y); });
        if (ButtonsHeld(wParam) == 0 && GetCapture() == Label8) ReleaseCapture();
    }
}

// A turn of the wheel with the pointer at screen point `at`: over the bare surface (or the
// frame), through the view; elsewhere the control under the pointer has it. True: taken.
bool rgn_make::SurfaceWheel(UINT msg, WPARAM wParam, POINT at) {
    const HWND under = WindowFromPoint(at);
    if (under != hwnd && under != Label8) return false;
    POINT p = at;
    ScreenToClient(hwnd, &p);
    if (under == hwnd && OverControl(p)) return false;
    const WPARAM keys = GET_KEYSTATE_WPARAM(wParam);
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // A tilt to the right is positive, as a turn away from the user is.
    const bool horizontal = msg == WM_MOUSEHWHEEL;
    Handle([&] {
        Surface_Wheel(w, horizontal ? -delta : delta, horizontal, ShiftMask(keys), WindowPoint(p.x), WindowPoint(p.y));
    });
    return true;
}

void rgn_make::File1Clicked(int row) {
    if (row < 0 || row >= static_cast<int>(shownItems_.size())) return;
    Handle([&] { File1_ClickRow(w, shownItems_, row); });
}

// Keys of the file list and of the action-box frame, by the rules of window/keys.h.
// True: the key is taken.
bool rgn_make::File1Key(WPARAM key) {
    const LRESULT row = SendMessageW(File1, LB_GETCURSEL, 0, 0);
    const LRESULT caret = SendMessageW(File1, LB_GETCARETINDEX, 0, 0);
    const bool onEntry = caret != LB_ERR && SendMessageW(File1, LB_GETCOUNT, 0, 0) > 0;
    switch (File1KeyDown(KeyOf(key), KeyModifiers(), onEntry, row != LB_ERR)) {
    case File1KeyAction::ListOwn:
        return false;
    case File1KeyAction::Highlight:
        SendMessageW(File1, LB_SETCURSEL, static_cast<WPARAM>(caret), 0);
        return true;
    // The list sends no click for keys: the same message as a click of the mouse.
    case File1KeyAction::Open:
        PostMessageW(hwnd, kFile1Clicked, static_cast<WPARAM>(row), 0);
        return true;
    case File1KeyAction::Nothing:
        return true;
    }
    return true;
}

bool rgn_make::Label8Key(WPARAM key) {
    const std::int16_t code = Label8KeyCode(KeyOf(key));
    if (code == 0) return false;
    if (IsWindowEnabled(Label8)) Handle([&] { Label8_KeyDown(w, code, ShiftMask(KeyModifiers())); });
    return true;
}

LRESULT rgn_make::OnControlMessage(HWND control, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = false;
    // The wheel goes to the control with the keys; over the canvas it is the view's.
    if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) {
        handled = SurfaceWheel(msg, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (handled) return 0;
    }
    if (control == Label8 && (IsPress(msg) || IsRelease(msg) || msg == WM_MOUSEMOVE)) {
        Label8Mouse(msg, wParam, lParam);
        handled = true;
        return 0;
    }
    if (control == Label8 && msg == WM_GETDLGCODE) {
        handled = true;
        return DLGC_WANTARROWS;  // the arrow keys are the frame's, not the Tab order's
    }
    if (control == Label8 && msg == WM_KEYDOWN) {
        handled = Label8Key(wParam);
        return 0;
    }
    if (control == Frame1 && msg == WM_ERASEBKGND) {
        RECT r{};
        GetClientRect(Frame1, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, Brush(kGrey));
        handled = true;
        return 1;
    }
    if (control == File1) {
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            file1Clicks_.Press(msg == WM_LBUTTONDBLCLK);
            break;
        case WM_LBUTTONUP: {
            // A click on an entry runs once the list has taken it.
            const LRESULT result = DefSubclassProc(control, msg, wParam, lParam);
            const LRESULT at = SendMessageW(File1, LB_ITEMFROMPOINT, 0, lParam);
            if (file1Clicks_.Release(HIWORD(at) == 0)) PostMessageW(hwnd, kFile1Clicked, LOWORD(at), 0);
            handled = true;
            return result;
        }
        case WM_KEYDOWN:
            handled = File1Key(wParam);
            return 0;
        case WM_GETDLGCODE: {
            // Enter belongs to the list, not to the window's default button; Tab moves on.
            handled = true;
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            const LRESULT code = DefSubclassProc(control, msg, wParam, lParam);
            return key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN ? code | DLGC_WANTMESSAGE : code;
        }
        default:
            break;
        }
    }
    return 0;
}

LRESULT CALLBACK rgn_make::ControlProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    bool handled = false;
    const LRESULT result = reinterpret_cast<rgn_make*>(self)->OnControlMessage(control, msg, wParam, lParam, handled);
    return handled ? result : DefSubclassProc(control, msg, wParam, lParam);
}

void rgn_make::OnCommand(int id, int code, HWND control) {
    if (id >= kCommand1 && id < kCommand1 + 4 && code == BN_CLICKED) {
        const auto index = static_cast<std::int16_t>(id - kCommand1);
        Handle([&] { Command1_Click(w, index); });
        // The pressed button is gone: the keys go to the mode's list, ready for the arrows.
        if (IsWindowVisible(File1)) SetFocus(File1);
    } else if (id == kCommand4 && code == BN_CLICKED) {
        Handle([&] { Command4_Click(w); });
    } else if (id == kCommand2 && code == BN_CLICKED) {
        Handle([&] { Command2_Click(w); });
    } else if (id >= kLabel1 && id < kLabel1 + 3 && (code == STN_CLICKED || code == STN_DBLCLK)) {
        // A disabled selector takes no click: the system sends none.
        const auto index = static_cast<std::int16_t>(id - kLabel1);
        if (IsWindowEnabled(control)) {
            Handle([&] { Label1_Click(w, index); });
            if (IsWindowVisible(Label8)) SetFocus(Label8);  // ready for the arrow keys
        }
    } else if (id == kMenu1 && control == nullptr) {
        menu1_Click();
    } else if (id == kMenu2 && control == nullptr) {
        Handle([&] { menu2_Click(w); });
    } else if (id == kUndo && control == nullptr) {
        Handle([&] { UndoCorrection(w); });
    } else if (id >= kZoomIn && id <= kZoomActual && control == nullptr) {
        const ViewKey key = id == kZoomIn    ? ViewKey::ZoomIn
                            : id == kZoomOut ? ViewKey::ZoomOut
                            : id == kZoomFit ? ViewKey::Fit
                                             : ViewKey::Actual;
        Handle([&] { View_KeyDown(w, key); });
    }
}

void rgn_make::Form_Resize() {
    if (IsIconic(hwnd) || IsZoomed(hwnd)) return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (r.right - r.left != fixedSize_.cx || r.bottom - r.top != fixedSize_.cy)
        SetWindowPos(hwnd, nullptr, 0, 0, fixedSize_.cx, fixedSize_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Ends the program at once: nothing is asked or saved, and no handler runs after this.
void rgn_make::Form_Unload() {
    if (gate_.Ending()) return;
    gate_.End();
    KillTimer(hwnd, kTimer1);
    DestroyWindow(hwnd);
}

void rgn_make::menu1_Click() { Form_Unload(); }

LRESULT rgn_make::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers everything
    case WM_DRAWITEM:
        DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        const HWND control = reinterpret_cast<HWND>(lParam);
        Colour back = kGrey;
        for (int i = 0; i < 3; ++i)
            if (control == Label1[i]) back = w.ctl.Label1BackColor[i];
        if (control == Text3) break;
        SetBkColor(dc, ToColorRef(back));
        SetTextColor(dc, GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        return reinterpret_cast<LRESULT>(Brush(back));
    }
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(Brush(kGrey));
    case WM_SETCURSOR:
        if (SetPointer(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        SurfaceMouse(msg, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (SurfaceWheel(msg, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
        break;
    case WM_ACTIVATE:
        // The keys come back to the control that had them when the window was left (for a
        // message box, say), not to the bare window.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(hwnd, focus)) lastFocus_ = focus;
        } else if (!HIWORD(wParam)) {
            if (lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_))
                SetFocus(lastFocus_);
            else SetFocus(hwnd);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        surfacePressed_ = false;
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case kFile1Clicked:
        File1Clicked(static_cast<int>(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kTimer1) Handle([&] { Timer1_Timer(w); });
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_RESTORED && fixedSize_.cx > 0) Form_Resize();
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale (or the scale changed): the window goes where
        // the system suggests, laid out afresh at the new dots per inch.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        dpi_ = HIWORD(wParam) ? HIWORD(wParam) : WindowDpi(hwnd);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        LayOut();
        Sync();
        return 0;
    }
    case WM_CLOSE:
        Form_Unload();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK rgn_make::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<rgn_make*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<rgn_make*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, msg, wParam, lParam);
    return self->OnMessage(msg, wParam, lParam);
}

int rgn_make::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Ctrl+Z takes the last correction back, except in the text box, which has its own undo.
        if (GetFocus() != Text3 && TranslateAcceleratorW(hwnd, accelerators_, &msg)) continue;
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace kirlo
