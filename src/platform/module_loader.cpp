#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QStringList>

namespace {

struct Resolved {
    void *address = nullptr;
    QString failure;
};

} // namespace

void *resolveModuleSymbol(const char *name, const char *symbol, QString *error)
{
    static QMutex mutex;
    static QHash<QByteArray, Resolved> resolved;
    QMutexLocker lock(&mutex);
    const QByteArray key = QByteArray(name) + '/' + symbol;
    auto it = resolved.find(key);
    if (it == resolved.end()) {
        QStringList places{QCoreApplication::applicationDirPath()};
#ifdef LK_MODULE_DIR
        places.append(QStringLiteral(LK_MODULE_DIR));
#endif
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
            reasons.append(module.errorString());
        }
        if (!r.address)
            r.failure = reasons.join(QStringLiteral("; "));
        it = resolved.insert(key, r);
    }
    if (!it->address && error)
        *error = it->failure;
    return it->address;
}
