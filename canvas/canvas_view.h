// The widget that shows the canvas buffer's top-left part on the window's surface.
#pragma once

#include <QWidget>

namespace kirlo {

class Canvas;

class CanvasView : public QWidget {
    Q_OBJECT
public:
    CanvasView(Canvas& canvas, QWidget* parent = nullptr);
    // Schedules a repaint of what the canvas operations changed since the last call.
    void ShowChanges();
    // Repaints what changed at once, before returning.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Canvas& canvas_;
};

}  // namespace kirlo
