/*
 * Finds a symbol in a module by trying a fixed list of folders and remembers the outcome for the
 * rest of the process. The lookup builds one cache key per module and symbol, walks the folders
 * only on a miss, and stores either the address or the collected reasons. Later calls are answered
 * from the cache alone.
 */
#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QStringList>

namespace {

struct Resolved {
    void *address = nullptr;
    QString failure;
};

// The real path of a folder, for comparing; the path itself when it does not exist.
QString realPath(const QString &dir)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(dir) : canonical;
}

} // namespace

QStringList moduleDirectories(const QString &programDir)
{
    QStringList places{programDir};
#ifdef LK_MODULE_RELATIVE_DIR
    places.append(QDir::cleanPath(programDir + u'/' + QStringLiteral(LK_MODULE_RELATIVE_DIR)));
#endif
#ifdef LK_MODULE_DIR
    const QString buildTree = realPath(QStringLiteral(LK_MODULE_DIR));
    const QString program = realPath(programDir);
    // The added slash keeps sibling folders apart: with a build tree of /b/lk, /b/lk/tests matches
    // but /b/lk-old does not.
    if (program == buildTree || program.startsWith(buildTree + u'/'))
        places.append(QStringLiteral(LK_MODULE_DIR));
#endif
    places.removeDuplicates();
    return places;
}

Result<void *> resolveModuleSymbol(const char *name, const char *symbol)
{
    static QMutex mutex;
    static QHash<QByteArray, Resolved> resolved;
    // Held through the load as well, so threads asking at the same time share one attempt and one
    // cache entry.
    QMutexLocker lock(&mutex);
    const QByteArray key = QByteArray(name) + '/' + symbol;
    auto it = resolved.find(key);
    if (it == resolved.end()) {
        const QStringList places = moduleDirectories(QCoreApplication::applicationDirPath());
        Resolved r;
        QStringList reasons;
        for (const QString &dir : std::as_const(places)) {
            QLibrary module(dir + u'/' + QLatin1String(name));
            // The module stays loaded: what it made may live until exit.
            if (!module.load()) {
                reasons.append(module.errorString());
                continue;
            }
            r.address = reinterpret_cast<void *>(module.resolve(symbol));
            if (r.address)
                break;
            // A module that loads but lacks the symbol does not end the search; the next folder is
            // still tried.
            reasons.append(module.errorString());
        }
        if (!r.address)
            r.failure = reasons.join(QStringLiteral("; "));
        it = resolved.insert(key, r);
    }
    if (!it->address)
        return Failure{it->failure};
    return it->address;
}
