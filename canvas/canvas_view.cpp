/*
 * Shows a canvas in a Qt widget and repaints only what changed. ShowChanges and Refresh both get a
 * window rectangle from Changed, which compares view serials and maps the canvas's dirty rectangle
 * through the view. Qt then calls paintEvent, which renders the pixels afresh.
 */
#include "canvas/canvas_view.h"

#include <cstddef>
#include <cstdint>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "canvas/canvas.h"
#include "canvas/qt_colour.h"

namespace kirlo {

CanvasView::CanvasView(Canvas& canvas, Viewport& view, QWidget* parent)
    : QWidget(parent), canvas_(canvas), view_(view) {
    // Qt skips erasing the background, so paintEvent must cover every pixel of the region it is
    // given.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CanvasView::CanvasView(Canvas& canvas, QWidget* parent) : CanvasView(canvas, ownView_, parent) {}

// Records the serial as shown, so a caller that drops the result loses a view change.
QRect CanvasView::Changed() {
    view_.Follow(canvas_);
    // Taken before the serial check, so a full repaint takes the dirty rectangle too.
    const DirtyRect d = canvas_.TakeDirty();
    if (shownView_ != view_.Serial()) {
        shownView_ = view_.Serial();
        return rect();
    }
    if (d.Empty()) return {};
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    view_.WindowRect(d.x0, d.y0, d.x1, d.y1, x0, y0, x1, y1);
    // The far edges are exclusive: x0 = 10, x1 = 14 gives width 4, pixels 10 to 13.
    return QRect(x0, y0, x1 - x0, y1 - y0).intersected(rect());
}

void CanvasView::ShowChanges() {
    const QRect r = Changed();
    if (!r.isEmpty()) update(r);
}

// Unlike update, which queues a paint event, repaint paints before returning.
void CanvasView::Refresh() {
    const QRect r = Changed();
    if (!r.isEmpty()) repaint(r);
}

// Paints only the parts asked for, with the view's displayed pixels, computed straight into
// the image that goes to the screen (and turned into Qt's colours there).
void CanvasView::paintEvent(QPaintEvent* event) {
    // Qt can also ask for a paint by itself, without Changed having run.
    view_.Follow(canvas_);
    QPainter painter(this);
    for (const QRect& asked : event->region()) {
        const QRect r = asked.intersected(rect());
        if (r.isEmpty()) continue;
        QImage image(r.size(), QImage::Format_RGB32);
        static_assert(sizeof(QRgb) == sizeof(std::int32_t));
        auto* const pixels = reinterpret_cast<std::int32_t*>(image.bits());
        // 32-bit lines are never padded.
        RenderView(canvas_, view_, r.x(), r.y(), r.width(), r.height(), pixels);
        auto* const rgb = reinterpret_cast<QRgb*>(pixels);
        const std::size_t n = static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
        for (std::size_t i = 0; i < n; ++i) rgb[i] = ToQRgb(pixels[i]);
        painter.drawImage(r.topLeft(), image);
    }
}

}  // namespace kirlo
