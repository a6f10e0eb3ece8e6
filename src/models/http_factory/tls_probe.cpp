#include "models/http_factory/tls_probe.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {

// Longer than a handshake and the alert after it take on any working road.
constexpr int kProbeMs = 4000;

} // namespace

void probeTls(QObject *owner, const QString &host, quint16 port, const QNetworkProxy &proxy,
              std::function<void(TlsProbeCause)> done)
{
    auto *socket = new QSslSocket(owner);
    socket->setProxy(proxy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    socket->setSslConfiguration(tls);
    auto cause = std::make_shared<TlsProbeCause>(TlsProbeCause::None);
    auto finish = [socket, cause, done = std::move(done), called = std::make_shared<bool>(false)] {
        if (*called)
            return;
        *called = true;
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        done(*cause);
    };
    // The socket ends from the event loop, never inside its own signals (the
    // TLS backend still reads its buffers after them).
    QObject::connect(socket, &QSslSocket::alertReceived, socket,
                     [socket, cause, finish](QSsl::AlertLevel, QSsl::AlertType type, const QString &) {
                         if (type == QSsl::AlertType::CertificateRequired)
                             *cause = TlsProbeCause::ClientCertificate;
                         else if (type == QSsl::AlertType::ProtocolVersion)
                             *cause = TlsProbeCause::ProtocolVersion;
                         else
                             return;
                         QTimer::singleShot(0, socket, finish);
                     });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [socket, finish](QAbstractSocket::SocketError) {
        // An alert is told before the error it causes.
        QTimer::singleShot(0, socket, finish);
    });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket,
                     [socket, finish] { QTimer::singleShot(0, socket, finish); });
    QTimer::singleShot(kProbeMs, socket, finish);
    socket->connectToHostEncrypted(host, port);
}
