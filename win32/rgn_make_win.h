// The window rgn_make of the Windows program: the Win32 shell around the procedures' state
// (state/rgn.h). It creates the platform's own controls at their places, shows the state in
// them after every event, and hands each window message to the handler of the same name.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "state/rgn.h"
#include "window/handler_gate.h"
#include "window/keys.h"
#include "window/layout.h"

namespace kirlo {

class WinHost;

// The window's Host as the procedures see it: the platform's, with the pointer's screen
// position in window points (96 to the inch), the unit of the view, at any display scale.
class WindowPointsHost : public Host {
public:
    WindowPointsHost(Host& host, const int& dpi) : host_(host), dpi_(dpi) {}
    int MsgBox(std::string_view prompt, int style, std::string_view title) override {
        return host_.MsgBox(prompt, style, title);
    }
    void Refresh() override { host_.Refresh(); }
    void SetScreenPointer(int shape) override { host_.SetScreenPointer(shape); }
    std::int32_t GetMessagePos() override {
        const auto v = static_cast<std::uint32_t>(host_.GetMessagePos());
        const auto scaled = [this](std::uint32_t half) {
            const int device = static_cast<std::int16_t>(static_cast<std::uint16_t>(half));
            return static_cast<std::uint32_t>(MulDiv(device, kBaseDpi, dpi_)) & 0xFFFFu;
        };
        return static_cast<std::int32_t>((scaled(v >> 16) << 16) | scaled(v & 0xFFFFu));
    }

private:
    Host& host_;
    const int& dpi_;
};

class rgn_make {
public:
    rgn_make();
    ~rgn_make();
    rgn_make(const rgn_make&) = delete;
    rgn_make& operator=(const rgn_make&) = delete;

    // Creates the window and its controls, runs the start-up and shows the menu screen.
    bool Create(HINSTANCE instance, int show);
    // Runs the message loop until the program ends; returns the exit status.
    int Run();

    // The procedures' state.
    RgnMake w;

    // Brings every control up to date with `w`; only what changed is pushed.
    void Sync();

    // The controls, named as the window's controls are.
    HWND hwnd = nullptr;
    std::array<HWND, 4> Command1{};
    HWND File1 = nullptr;
    HWND Label3 = nullptr;
    HWND Command4 = nullptr;
    HWND Command2 = nullptr;
    HWND Frame1 = nullptr;
    std::array<HWND, 3> Label1{};
    HWND Label8 = nullptr;
    HWND Text3 = nullptr;
    HWND Line1 = nullptr;
    HWND Label5 = nullptr;

    void Form_Resize();
    void Form_Unload();
    void menu1_Click();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnControlMessage(HWND control, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    void CreateControls();
    void LayOut();
    // A length and a place of the layout in pixels at the window's dots per inch.
    int Px(int twips) const;
    LONG Device(int windowPoint) const;
    int WindowPoint(int device) const;
    PixelRect At(const TwipsRect& place) const;
    template <class F>
    void Handle(F&& handler);
    void OnCommand(int id, int code, HWND control);
    void Paint();
    void PaintCanvas(HDC dc, const RECT& area, POINT origin);
    void DrawLabel(const DRAWITEMSTRUCT& item);
    void ShowChanges();
    bool OverControl(POINT client) const;
    bool SetPointer(HWND under, int hit);
    void SurfaceMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    void Label8Mouse(UINT msg, WPARAM wParam, LPARAM lParam);
    bool SurfaceWheel(UINT msg, WPARAM wParam, POINT at);
    void File1Clicked(int row);
    bool File1Key(WPARAM key);
    bool Label8Key(WPARAM key);
    void KeepFocus();
    HBRUSH Brush(Colour c);

    std::unique_ptr<WinHost> host_;
    std::unique_ptr<WindowPointsHost> viewHost_;
    HWND scaleLabel_ = nullptr;  // the view's scale, e.g. "50%", while it is not 100 %
    unsigned shownView_ = ~0u;
    HINSTANCE instance_ = nullptr;
    HMENU menu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT font9_ = nullptr, font12_ = nullptr, font975_ = nullptr, fixed9_ = nullptr;
    std::map<Colour, HBRUSH> brushes_;
    SIZE fixedSize_{};
    int dpi_ = kBaseDpi;  // the window's dots per inch
    HandlerGate gate_;
    bool surfacePressed_ = false;
    bool label8Pressed_ = false;
    File1Clicks file1Clicks_;
    bool timerOn_ = false;
    HWND lastFocus_ = nullptr;  // the control that had the keys when the window was left

    // What the controls show, so that Sync pushes only changes.
    std::wstring shownCaption_;
    std::vector<std::string> shownItems_;
    unsigned shownFile1Serial_ = 0;
    std::map<HWND, std::wstring> shownTexts_;
    std::map<HWND, bool> shownVisible_, shownEnabled_;
    unsigned shownText3Serial_ = 0;
    std::array<Colour, 3> shownLabel1Colour_{-1, -1, -1};
    RECT shownLabel8_{};
};

}  // namespace kirlo
