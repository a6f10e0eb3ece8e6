#include "models/http_factory/connection_keeper.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>

#include "models/http_factory/http_send.h"

namespace {

std::chrono::milliseconds g_http2Cap{0};
std::chrono::milliseconds g_unsentLimit{0};

constexpr const char *kKeeperName = "lk_connection_keeper";
// Requests that may run on one client before a new one can wait its turn
// there (Qt opens at most six HTTP/1.1 connections to a server).
constexpr int kUnqueuedRequests = 6;
// A peer that closed a connection idle for less than this closes them all
// after their answer (no server keeps connections for less).
constexpr qint64 kClosedAtOnceMs = 500;

} // namespace

std::chrono::milliseconds http2IdleCap() { return g_http2Cap.count() > 0 ? g_http2Cap : kHttp2IdleCap; }
void setHttp2IdleCapForTests(std::chrono::milliseconds cap) { g_http2Cap = cap; }
std::chrono::milliseconds unsentLimit() { return g_unsentLimit.count() > 0 ? g_unsentLimit : kUnsentLimit; }
void setUnsentLimitForTests(std::chrono::milliseconds limit) { g_unsentLimit = limit; }

ConnectionKeeper *ConnectionKeeper::of(QNetworkAccessManager *client)
{
    if (auto *kept = client->findChild<QObject *>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly))
        return static_cast<ConnectionKeeper *>(kept);
    return new ConnectionKeeper(client);
}

ConnectionKeeper::ConnectionKeeper(QNetworkAccessManager *client) : QObject(client), m_client(client)
{
    setObjectName(QLatin1String(kKeeperName));
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_running == 0)
            m_client->clearConnectionCache();
    });
}

bool ConnectionKeeper::connectionKept() const { return m_running > 0 || m_idle.isActive(); }

bool ConnectionKeeper::unqueued() const { return m_running < kUnqueuedRequests; }

void ConnectionKeeper::started()
{
    ++m_running;
    m_idle.stop();
}

std::chrono::milliseconds ConnectionKeeper::idleLimit() const
{
    if (m_http2)
        return http2IdleCap();
    std::chrono::milliseconds limit = m_announced.count() >= 0 ? m_announced : idleConnectionLimit();
    if (m_learned.count() >= 0)
        limit = std::min(limit, m_learned);
    return std::min(limit, http2IdleCap());
}

void ConnectionKeeper::peerClosedIdle(qint64 idleForMs)
{
    if (idleForMs < kClosedAtOnceMs) {
        m_closing = true;
        return;
    }
    const std::chrono::milliseconds learned(idleForMs * 3 / 4);
    m_learned = m_learned.count() >= 0 ? std::min(m_learned, learned) : learned;
}

void ConnectionKeeper::failedOnKeptIdle(int error, qint64 idleForMs)
{
    if (error == QNetworkReply::ContentReSendError || error == QNetworkReply::RemoteHostClosedError)
        peerClosedIdle(idleForMs);
}

void ConnectionKeeper::ended(const QNetworkReply *reply, bool viaProxy, bool timedOut)
{
    // Qt 6.4 tells nothing of the HTTP/2 streams a GOAWAY cut and goes on
    // sending new ones on that connection, unanswered: after a request that
    // heard nothing for its whole time-out, the connections are dropped once
    // nothing runs on them.
    if (timedOut)
        m_dropWhenIdle = true;
    if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        const QByteArray connection = reply->rawHeader("Connection").toLower();
        const QByteArray keepAlive = reply->rawHeader("Keep-Alive");
        m_http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
        m_keptOpen = !m_http2 && !connection.contains("close");
        // A proxy that keeps its connections says so.
        if (viaProxy && !m_http2 && !connection.contains("keep-alive") && keepAlive.isEmpty() &&
            !reply->rawHeader("Proxy-Connection").toLower().contains("keep-alive"))
            m_closing = true;
        // "Keep-Alive: timeout=<s>" shortens the idle time to below it.
        for (const QByteArray &part : keepAlive.split(',')) {
            const QByteArray item = part.trimmed();
            if (item.startsWith("timeout=")) {
                bool ok = false;
                const qint64 seconds = item.mid(8).toLongLong(&ok);
                if (ok && seconds >= 0)
                    m_announced = std::chrono::milliseconds(qMin<qint64>(seconds, 3600) * 750);
            }
        }
    } else {
        // No answer: its connection is gone.
        m_keptOpen = false;
    }
    if (--m_running > 0)
        return;
    m_sinceEnded.start();
    if (m_closing || m_dropWhenIdle) {
        m_dropWhenIdle = false;
        m_suspect = false;
        m_keptOpen = false;
        m_client->clearConnectionCache();
        return;
    }
    m_idle.start(idleLimit());
}

void ConnectionKeeper::warmed()
{
    if (m_running > 0)
        return;
    // Not yet a connection a request was answered on: one the next request
    // does not take tells nothing of the peer.
    m_keptOpen = false;
    m_sinceEnded.start();
    m_idle.start(idleLimit());
}

bool ConnectionKeeper::mayWarm() const
{
    return !m_closing && !connectionKept() && (!m_lastWarm.isValid() || m_lastWarm.elapsed() >= kWarmInterval.count());
}

Running::Running(QNetworkAccessManager *client, bool viaProxy)
    : m_keeper(ConnectionKeeper::of(client)), m_viaProxy(viaProxy)
{
    m_keeper->started();
}

Running::~Running()
{
    if (m_keeper)
        m_keeper->ended(m_reply, m_viaProxy, m_timedOut);
}

UnsentWatch::UnsentWatch(QNetworkReply *reply) : QObject(reply), m_reply(reply)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(unsentLimit());
    connect(&m_timer, &QTimer::timeout, this, &UnsentWatch::expired);
    connect(reply, &QNetworkReply::requestSent, this, &UnsentWatch::left);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0)
            left();
    });
    // An answer proves the request left, whatever was told before it.
    connect(reply, &QNetworkReply::metaDataChanged, this, &UnsentWatch::left);
    connect(reply, &QIODevice::readyRead, this, &UnsentWatch::left);
    // A new connection: the time starts again once it is up (TLS); over
    // plain HTTP nothing tells that, and the request is left to its silence.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
        m_connecting = true;
        m_timer.stop();
    });
    connect(reply, &QNetworkReply::encrypted, this, [this] {
        if (m_connecting && !m_left)
            m_timer.start();
    });
    m_timer.start();
}

void UnsentWatch::left()
{
    m_left = true;
    m_timer.stop();
}

void UnsentWatch::expired()
{
    if (m_left || !m_reply)
        return;
    // What the network thread told before the time ran out is delivered
    // first: a request it wrote meanwhile, or one that waits for a new
    // connection, is not ended.
    const bool wasConnecting = m_connecting;
    QCoreApplication::sendPostedEvents(m_reply, QEvent::MetaCall);
    if (m_left || !m_reply || m_reply->isFinished() || m_timer.isActive() || m_connecting != wasConnecting)
        return;
    m_neverSent = true;
    m_reply->abort();
}

void httpWarm(const HttpClient &client, const QUrl &url)
{
    if (!client || !url.isValid() || url.host().isEmpty())
        return;
    ConnectionKeeper *keeper = ConnectionKeeper::of(client.get());
    if (!keeper->mayWarm())
        return;
    // The replies of earlier warm-ups (Qt makes one for each) go.
    for (QNetworkReply *old : client->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
        if (old->isFinished() && old->url().scheme().startsWith(u"preconnect"))
            old->deleteLater();
    }
    keeper->warmStarted();
    if (url.scheme() == u"https") {
        // Without HTTP/2 among its protocols the connection would be opened
        // for HTTP/1.1 only, and the session's requests would take it.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        client->connectToHostEncrypted(url.host(), quint16(url.port(443)), tls);
    } else if (url.scheme() == u"http") {
        client->connectToHost(url.host(), quint16(url.port(80)));
    } else {
        return;
    }
    // Qt's reply for the connection ends once it is up.
    for (QNetworkReply *reply : client->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
        if (!reply->isFinished() && reply->url().scheme().startsWith(u"preconnect"))
            QObject::connect(reply, &QNetworkReply::finished, keeper, [keeper, reply = QPointer<QNetworkReply>(reply)] {
                if (reply && reply->error() == QNetworkReply::NoError)
                    keeper->warmed();
            });
    }
}
