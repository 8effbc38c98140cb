// The Host of the real window: Qt message boxes and pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/host.h"

class QWidget;

namespace kirlo {

class QtHost : public Host {
public:
    // `sync` brings the widgets up to date with the procedures' state; it runs before every
    // box and repaint so that the user sees the current canvas and status behind them.
    QtHost(QWidget* window, std::function<void()> sync);

    int MsgBox(std::string_view prompt, int style, std::string_view title) override;
    void Refresh() override;
    void SetScreenPointer(int shape) override;
    std::int32_t GetMessagePos() override;

private:
    QWidget* window_;
    std::function<void()> sync_;
};

}  // namespace kirlo
