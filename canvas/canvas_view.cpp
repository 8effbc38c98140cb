#include "canvas/canvas_view.h"

#include <algorithm>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "canvas/canvas.h"
#include "canvas/qt_colour.h"

namespace kirlo {

CanvasView::CanvasView(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasView::ShowChanges() {
    const DirtyRect d = canvas_.TakeDirty();
    if (!d.Empty()) update(QRect(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0));
}

void CanvasView::Refresh() {
    const DirtyRect d = canvas_.TakeDirty();
    if (!d.Empty()) repaint(QRect(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0));
}

// Paints only the parts asked for, straight from the buffer. Where the widget reaches past
// the buffer it shows the window's grey.
void CanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (const QRect& asked : event->region()) {
        const QRect r = asked.intersected(rect());
        if (r.isEmpty()) continue;
        QImage image(r.size(), QImage::Format_RGB32);
        image.fill(ToQRgb(kGrey));
        const int x1 = std::min(r.right() + 1, canvas_.Width());
        const int y1 = std::min(r.bottom() + 1, canvas_.Height());
        uchar* const bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        // Column by column, as the buffer is laid out.
        for (int x = r.x(); x < x1; ++x) {
            uchar* p = bits + 4 * (x - r.x());
            for (int y = r.y(); y < y1; ++y, p += stride)
                *reinterpret_cast<QRgb*>(p) = ToQRgb(canvas_.Point(x, y));
        }
        painter.drawImage(r.topLeft(), image);
    }
}

}  // namespace kirlo
