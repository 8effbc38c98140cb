// The widget that shows the canvas on the window's surface, through the view (canvas/
// viewport.h): what it paints are the view's displayed pixels, exactly.
#pragma once

#include <QWidget>

#include "canvas/viewport.h"

namespace kirlo {

class Canvas;

class CanvasView : public QWidget {
    Q_OBJECT
public:
    // Shows `canvas` through `view`; without a view, through one of its own.
    CanvasView(Canvas& canvas, Viewport& view, QWidget* parent = nullptr);
    explicit CanvasView(Canvas& canvas, QWidget* parent = nullptr);
    // Schedules a repaint of what the canvas operations changed since the last call (the
    // whole surface after a change of the view).
    void ShowChanges();
    // Repaints what changed at once, before returning.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The part of the surface to repaint; empty when nothing changed.
    QRect Changed();

    Canvas& canvas_;
    Viewport ownView_;
    Viewport& view_;
    unsigned shownView_ = ~0u;
};

}  // namespace kirlo
