#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

// A refusal reported by the channel itself (code, message, details).
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, QString details = {})
        : std::runtime_error(message.toStdString()), code(std::move(code)), message(std::move(message)),
          details(std::move(details))
    {}
    QString code;
    QString message;
    QString details;
};

// A named method channel to the native provider: one asynchronous call per
// method with a map of text arguments; the reply is a bool or a text.
class MethodChannel {
public:
    virtual ~MethodChannel() = default;
    virtual QString name() const = 0;
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments) = 0;
};

// The channel "quorvit" served by the OpenSSL provider on a worker thread.
class ProviderChannel final : public MethodChannel {
public:
    QString name() const override { return QStringLiteral("quorvit"); }
    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments) override;

    // Tests: called with the method's name on the thread that serves it, just
    // before the provider. Set it only while no call is running.
    static inline std::function<void(const QString &method)> callObserver;
};
