// A bare Qt Widgets window: exec to first frame, then exit.

#include <QApplication>
#include <QWidget>

#include "shown.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(410, 720);
    window.show();
    waitUntilShown(window);
    return 0;
}
