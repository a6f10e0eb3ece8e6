// Loads modules as the client does, from wherever it is run: each pair of
// arguments names a module and one of its symbols. Exits 0 when every symbol
// resolves; prints why one did not. With --signer it starts the GOST signer
// program as the client does and prints the program that answered.

#include <QCoreApplication>

#include <cstdio>

#include "platform/module_loader.h"
#include "quorvit/providers/signer_process.h"

#include <QFileInfo>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--signer") == 0) {
        const Result<> ready = SignerProcess::instance().ready();
        if (!ready) {
            std::fprintf(stderr, "lk-gost-signer: %s\n", ready.error().toLocal8Bit().constData());
            return 1;
        }
        const QString exe = QStringLiteral("/proc/%1/exe").arg(SignerProcess::instance().processId());
        std::printf("%s\n", QFileInfo(exe).symLinkTarget().toLocal8Bit().constData());
        return 0;
    }
    int failed = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const Result<void *> symbol = resolveModuleSymbol(argv[i], argv[i + 1]);
        if (!symbol) {
            std::fprintf(stderr, "%s: %s\n", argv[i], symbol.error().toLocal8Bit().constData());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
