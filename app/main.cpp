// Kirlo: prepares mascots for the Dorvik launcher. One window, started on its menu screen.
#include <QApplication>

#include "app/rgn_make.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kirlo"));
    kirlo::rgn_make window;
    window.show();
    return app.exec();
}
