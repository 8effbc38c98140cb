#include "canvas/canvas_view.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "canvas/canvas.h"

namespace kirlo {

CanvasView::CanvasView(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasView::ShowChanges() {
    const DirtyRect d = canvas_.TakeDirty();
    if (!d.Empty()) update(QRect(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0));
}

void CanvasView::paintEvent(QPaintEvent* event) {
    const QRect r = event->rect().intersected(rect());
    if (r.isEmpty()) return;
    QImage image(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < r.width(); ++x) {
            const Colour c = canvas_.Point(r.x() + x, r.y() + y);
            line[x] = c < 0 ? qRgb(224, 224, 224) : qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
    }
    QPainter painter(this);
    painter.drawImage(r.topLeft(), image);
}

}  // namespace kirlo
