// The Host of the Windows program: message boxes by MessageBoxW with Japanese button
// captions whatever the system language, in the window's own font, placed beside the
// drawing area, the
// application-wide pointer, an explicit repaint and the platform's GetMessagePos.
#pragma once

#include <windows.h>

#include <functional>

#include "state/host.h"

namespace kirlo {

class WinHost : public Host {
public:
    // `window` owns the boxes; `sync` brings the window's controls up to date before a box
    // opens and before a repaint; `font`, when given, is the font of the window's controls,
    // which each box's text and buttons take (the system's message font may lack Japanese
    // glyphs where the program's fonts have them), the box laid out anew to fit.
    WinHost(HWND window, std::function<void()> sync, std::function<HFONT()> font = {});

    int MsgBox(std::string_view prompt, int style, std::string_view title) override;
    void Refresh() override;
    void SetScreenPointer(int shape) override;
    std::int32_t GetMessagePos() override;

    // True while the hourglass shows over the whole program.
    bool Hourglass() const { return hourglass_; }

private:
    HWND window_;
    std::function<void()> sync_;
    std::function<HFONT()> font_;
    bool hourglass_ = false;
};

}  // namespace kirlo
