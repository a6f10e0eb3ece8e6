// A bare Qt Widgets window: exec to first frame, then exit. With "--rss" it
// prints its resident memory in KiB ("rss N") once shown.

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <cstdio>

#include "shown.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(410, 720);
    window.show();
    waitUntilShown(window);
    if (argc > 1 && QByteArray(argv[1]) == "--rss") {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    std::printf("rss %s\n", line.mid(6).trimmed().split(' ').first().constData());
    }
    return 0;
}
