// Loads modules as the client does, from wherever it is run: each pair of
// arguments names a module and one of its symbols. Exits 0 when every symbol
// resolves; prints why one did not.

#include <QCoreApplication>

#include <cstdio>

#include "platform/module_loader.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        QString error;
        if (!resolveModuleSymbol(argv[i], argv[i + 1], &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.toLocal8Bit().constData());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
