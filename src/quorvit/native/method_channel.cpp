#include "quorvit/native/method_channel.h"

#include "json_models/raw_json_text.h"
#include "quorvit/providers/openssl_provider.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// Runs one provider call on the worker pool.
template <typename F, typename... Args>
auto serve(const QString &method, F call, Args... args)
{
    return QtConcurrent::run([method, call, args...] {
        if (ProviderChannel::callObserver)
            ProviderChannel::callObserver(method);
        return call(args...);
    });
}

} // namespace

QCoro::Task<QVariant> ProviderChannel::invokeMethod(QString method, QVariantMap arguments)
{
    const QString uuid = arguments.value(u"certificateUUID"_s).toString();
    const QString password = arguments.value(u"password"_s).toString();
    // Futures are kept in locals: temporaries inside co_await expressions are not safe with GCC 12.
    QVariant reply;
    if (method == u"initCSP"_s) {
        QFuture<Result<>> call = serve(method, &OpenSslProvider::init);
        const Result<> ready = co_await call;
        // Why it cannot start, in words the user reads, rather than a bare refusal.
        if (!ready)
            throw PlatformException(u"unavailable"_s, ready.error(), ready.details());
        reply = true;
    } else if (method == u"addCertificate"_s) {
        const QString path = arguments.value(u"path"_s).toString();
        QFuture<QString> call = serve(method, &OpenSslProvider::addCertificate, path, password);
        reply = co_await call;
    } else if (method == u"digest"_s) {
        const QVariant message = arguments.value(u"message"_s);
        QFuture<QString> call;
        if (message.metaType() == QMetaType::fromType<RawJsonText>()) {
            // Read where it stands in the reply: no text copy of a large document.
            call = serve(
                method,
                [](const QString &u, const QString &p, const RawJsonText &m) {
                    return OpenSslProvider::digest(u, p, m);
                },
                uuid, password, message.value<RawJsonText>());
        } else {
            call = serve(
                method,
                [](const QString &u, const QString &p, const QString &m) { return OpenSslProvider::digest(u, p, m); },
                uuid, password, message.toString());
        }
        reply = co_await call;
    } else if (method == u"sign"_s) {
        const QString digest = arguments.value(u"digest"_s).toString();
        QFuture<QString> call = serve(method, &OpenSslProvider::sign, uuid, password, digest);
        reply = co_await call;
    } else {
        throw PlatformException(u"notImplemented"_s, u"Неизвестный метод провайдера: "_s + method);
    }
    // The arguments hold the password; drop our copy with the call.
    arguments.clear();
    co_return reply;
}
