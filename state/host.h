// The one way the procedures reach the user: message boxes, the application-wide pointer,
// an explicit repaint and the pointer's screen position. The window implements it with Qt;
// tests and the benchmark implement it with a script of answers (window/scripted_host.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace kirlo {

// Message box styles, added together as the forms run time does.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbInformation = 64;

// Message box answers.
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// Application-wide pointer shapes (Screen.MousePointer) and the window's own.
inline constexpr int vbDefault = 0;
inline constexpr int vbArrow = 0;
inline constexpr int vbCrosshair = 2;
inline constexpr int vbSizeAll = 5;
inline constexpr int vbHourglass = 11;

class Host {
public:
    virtual ~Host() = default;

    // A modal message box. `prompt` and `title` are UTF-8; `style` is a button set plus
    // optionally vbInformation. Returns vbOK, vbYes, vbNo or vbCancel. The box shows the
    // window's current state behind it, so the window brings its controls up to date first.
    virtual int MsgBox(std::string_view prompt, int style, std::string_view title) = 0;

    // Repaints the window and its controls from the current state at once.
    virtual void Refresh() = 0;

    // Sets the pointer over the whole program: vbHourglass or vbDefault.
    virtual void SetScreenPointer(int shape) = 0;

    // The pointer's screen position at the last message, x in the low and y in the high
    // 16 bits.
    virtual std::int32_t GetMessagePos() = 0;
};

// Shows the hourglass over the whole program for as long as it lives, so that no early
// return can leave it on.
class Hourglass {
public:
    explicit Hourglass(Host& host) : host_(host) { host_.SetScreenPointer(vbHourglass); }
    ~Hourglass() { host_.SetScreenPointer(vbDefault); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    Host& host_;
};

}  // namespace kirlo
