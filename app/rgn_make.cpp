#include "app/rgn_make.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>

#include "app/qt_host.h"
#include "app/window.h"
#include "canvas/canvas_view.h"
#include "canvas/picture_reader.h"

namespace kirlo {

rgn_make::rgn_make(Host* host, QWidget* parent) : QMainWindow(parent) {
    qtHost_ = std::make_unique<QtHost>(this, [this] { Sync(); });
    w.host = host ? host : qtHost_.get();
    w.readPicture = ReadPicture;
    surface = new CanvasView(w.canvas, this);
    setCentralWidget(surface);
    Form_Load(w);
    Sync();
}

rgn_make::~rgn_make() = default;

void rgn_make::Sync() {
    setWindowTitle(QString::fromStdString(w.ctl.Caption));
    surface->ShowChanges();
}

void rgn_make::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void rgn_make::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }
bool rgn_make::eventFilter(QObject* watched, QEvent* event) { return QMainWindow::eventFilter(watched, event); }
void rgn_make::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

}  // namespace kirlo
