#include <QApplication>

#include "app/rgn_make.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kirlo::rgn_make window;
    window.show();
    return app.exec();
}
