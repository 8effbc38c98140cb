// The Host of the real window: Qt message boxes and pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "state/host.h"

class QWidget;

namespace kirlo {

class QtHost : public Host {
public:
    // `sync` brings the widgets up to date with the procedures' state; it runs before every
    // box and repaint so that the user sees the current canvas and status behind them.
    // `area` is the part of the window that every box leaves visible (the drawing area);
    // null keeps the platform's placement.
    QtHost(QWidget* window, std::function<void()> sync, QWidget* area = nullptr);

    int MsgBox(std::string_view prompt, int style, std::string_view title) override;
    void Refresh() override;
    void SetScreenPointer(int shape) override;
    std::int32_t GetMessagePos() override;

private:
    QWidget* window_;
    std::function<void()> sync_;
    QWidget* area_;
};

// Where a box whose outer size is `box` goes on the screen's available rectangle `screen`,
// beside the window whose outer rectangle is `window`, so that it leaves `keep` (the drawing
// area, in screen coordinates) visible: the rule of window/box_placement.h on Qt's rectangles.
// Returns the box's outer top-left corner.
QPoint PlaceBox(const QRect& screen, const QRect& window, const QRect& keep, QSize box);

// The widest a box's text may grow before it wraps: three quarters of the screen's width,
// as the platform's own boxes do.
int WidestBoxText(const QRect& screen);

}  // namespace kirlo
