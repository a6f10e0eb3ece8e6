#include "models/http_factory/connection_keeper.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>

#include "models/http_factory/http_send.h"
#include "models/http_factory/peer_sockets.h"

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
// Bytes that came on an HTTP/2 connection while a request's body goes, or
// within this many round trips of its last byte, may be the server's
// WINDOW_UPDATEs for it.
constexpr qint64 kWindowUpdateRoundTrips = 2;
constexpr qint64 kWindowUpdateMarginMs = 100;
// What a server sends in answer to a request's frames (a WINDOW_UPDATE for
// its empty DATA frame) comes within a round trip and a half of it.
constexpr qint64 kRequestAnswerHalfRoundTrips = 3;
constexpr qint64 kRequestAnswerMarginMs = 50;
// A round trip taken for the road's before any answer came on it.
constexpr qint64 kUnknownRoundTripMs = 1000;

// What the replies to a peer port told (any client's): a count that moves
// with every signal that explains bytes read, and the replies running.
struct PortTold {
    quint64 count = 0;
    QList<QPointer<QNetworkReply>> replies;
};

QHash<quint16, PortTold> &toldOnPort()
{
    static QHash<quint16, PortTold> ports;
    return ports;
}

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
            SocketWatch::remove(this);
        if (m_running == 0)
            m_client->clearConnectionCache();
    });
    m_clock.start();
    m_settle.setSingleShot(true);
    // The look as the answers to the requests' frames settled takes them in.
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (m_running == 0 || !m_http2 || m_suspect)
            return;
        m_settled = true;
        m_toldBeforeLook = deliverTold();
        if (m_running > 0)
            lookForGoaway(peerSockets(m_peerPort));
    });
}

void ConnectionKeeper::lookForIdleClose(const QList<PeerSocket> &sockets)
{
    if (m_running > 0 || !m_idle.isActive() || m_watched.isEmpty()) {
        SocketWatch::remove(this);
        return;
    }
    idleCloseSeen(sockets);
}

void ConnectionKeeper::watchIdleClose()
{
    if (m_peerPort == 0)
        return;
    // A connection that received bytes since it was last looked at carried
    // a request (or its handshake): it is idle from now.
    const qint64 now = nowMs();
    QHash<quint64, Watched> watched;
    for (const PeerSocket &s : peerSockets(m_peerPort)) {
        if (s.endedByPeer)
            continue;
        const auto known = m_watched.constFind(s.inode);
        const bool quiet = known != m_watched.cend() && known->received == s.received;
        watched.insert(s.inode, Watched{s.localPort, s.received, quiet ? known->idleSinceMs : now});
    }
    m_watched = std::move(watched);
    m_lastLookMs = now;
    if (!m_watched.isEmpty())
        SocketWatch::add(this, m_peerPort, {}, [this](const QList<PeerSocket> &sockets) { lookForIdleClose(sockets); });
}

bool ConnectionKeeper::idleCloseSeen(const QList<PeerSocket> &sockets)
{
    const qint64 now = nowMs();
    QHash<quint64, PeerSocket> open;
    for (const PeerSocket &s : sockets)
        open.insert(s.inode, s);
    qint64 closedIdle = -1;
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        const auto found = open.constFind(it.key());
        if (found != open.cend() && !found->endedByPeer) {
            if (found->received != it->received) {
                it->received = found->received;
                it->idleSinceMs = now;
            }
            ++it;
            continue;
        }
        // Gone: closed here first (a client of this process let it go) tells
        // nothing of the server; else the peer closed it, idle for at least
        // as long as it was when last seen open.
        if (found != open.cend() || !closedHereFirst(it->localPort, m_peerPort)) {
            const qint64 idle = qMax<qint64>(0, m_lastLookMs - it->idleSinceMs);
            closedIdle = closedIdle < 0 ? idle : qMin(closedIdle, idle);
        }
        it = m_watched.erase(it);
    }
    m_lastLookMs = now;
    if (closedIdle < 0)
        return false;
    peerClosedIdle(closedIdle);
    // Those kept idle as long as the peer keeps them go with it.
    const std::chrono::milliseconds limit = idleLimit();
    bool stale = m_closing;
    for (const Watched &w : std::as_const(m_watched))
        stale = stale || now - w.idleSinceMs >= limit.count();
    if (m_watched.isEmpty())
        m_keptOpen = false;
    if (stale) {
        SocketWatch::remove(this);
        m_watched.clear();
        m_keptOpen = false;
        m_idle.stop();
        if (m_running == 0)
            m_client->clearConnectionCache();
    } else if (m_idle.isActive()) {
        // The youngest is idle since the last request ended.
        const qint64 left = limit.count() - idleForMs();
        m_idle.start(std::chrono::milliseconds(qMax<qint64>(0, left)));
    }
    return true;
}

void ConnectionKeeper::track(QNetworkReply *reply)
{
    PortTold &port = toldOnPort()[m_peerPort];
    port.replies.removeIf([](const QPointer<QNetworkReply> &r) { return !r || r->isFinished(); });
    port.replies.append(reply);
    // What explains bytes that came: an answer's parts, a handshake's end.
    const quint16 peer = m_peerPort;
    const auto told = [peer] { ++toldOnPort()[peer].count; };
    connect(reply, &QNetworkReply::metaDataChanged, this, told);
    connect(reply, &QIODevice::readyRead, this, told);
    connect(reply, &QNetworkReply::downloadProgress, this, told);
    connect(reply, &QNetworkReply::encrypted, this, told);
    connect(reply, &QNetworkReply::finished, this, told);
    // A new connection hears the server's settings, their acknowledgement
    // and its session tickets after its handshake, before any answer.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { m_fresh = true; });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { m_fresh = false; });
    // The quickest answer bounds a round trip on this road from above.
    auto sentAt = std::make_shared<QElapsedTimer>();
    connect(reply, &QNetworkReply::requestSent, this, [this, sentAt] {
        sentAt->start();
        if (m_http2)
            settleFor(kRequestAnswerHalfRoundTrips * roundTripMs() / 2 + kRequestAnswerMarginMs);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, sentAt] {
        if (sentAt->isValid())
            m_roundTripMs = m_roundTripMs < 0 ? sentAt->elapsed() : qMin(m_roundTripMs, sentAt->elapsed());
    });
    // The server's WINDOW_UPDATEs answer a body as it goes.
    const QNetworkReply *uploading = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, [this, uploading](qint64 sent, qint64 total) {
        if (sent <= 0)
            return;
        if (m_http2)
            settleFor(kWindowUpdateRoundTrips * roundTripMs() + kWindowUpdateMarginMs);
        if (sent < total)
            m_uploading.insert(uploading);
        else
            m_uploading.remove(uploading);
    });
    connect(reply, &QNetworkReply::finished, this, [this, uploading] { m_uploading.remove(uploading); });
    connect(reply, &QObject::destroyed, this, [this, uploading] { m_uploading.remove(uploading); });
    if (!m_http2 || m_suspect)
        return;
    if (!SocketWatch::watching(this))
        SocketWatch::add(
            this, m_peerPort, [this] { m_toldBeforeLook = deliverTold(); },
            [this](const QList<PeerSocket> &sockets) { lookForGoaway(sockets); });
    // Alone on a connection that answered: all it read so far was told.
    if (m_running == 1 && !m_fresh)
        takeGoawayBaseline(peerSockets(m_peerPort), toldOnPort().value(m_peerPort).count);
}

qint64 ConnectionKeeper::roundTripMs() const { return m_roundTripMs < 0 ? kUnknownRoundTripMs : m_roundTripMs; }

void ConnectionKeeper::settleFor(qint64 ms)
{
    if (m_settle.isActive() && m_settle.remainingTime() >= ms)
        return;
    m_settle.start(std::chrono::milliseconds(ms));
}

quint64 ConnectionKeeper::deliverTold() const
{
    const QList<QPointer<QNetworkReply>> replies = toldOnPort().value(m_peerPort).replies;
    for (const QPointer<QNetworkReply> &r : replies)
        if (r && !r->isFinished())
            QCoreApplication::sendPostedEvents(r, QEvent::MetaCall);
    return toldOnPort().value(m_peerPort).count;
}

void ConnectionKeeper::takeGoawayBaseline(const QList<PeerSocket> &sockets, quint64 told)
{
    GoawayBaseline baseline{told, {}};
    for (const PeerSocket &s : sockets)
        baseline.read.insert(s.inode, s.read);
    m_goawayBaseline = std::move(baseline);
}

bool ConnectionKeeper::lookForGoaway(const QList<PeerSocket> &sockets)
{
    if (m_running == 0 || !m_http2 || m_suspect) {
        SocketWatch::remove(this);
        return false;
    }
    // What was read when the sockets were looked at is told by now; what was
    // told since may have been read after the look.
    const quint64 told = deliverTold();
    if (told != m_toldBeforeLook) {
        m_goawayBaseline.reset();
        return false;
    }
    // What the server sends in answer to the requests' own frames is taken
    // in as it settles, and once more right after.
    const bool settling = !m_uploading.isEmpty() || m_settle.isActive() || m_settled;
    m_settled = false;
    if (m_fresh || settling || !m_goawayBaseline || m_goawayBaseline->told != told) {
        takeGoawayBaseline(sockets, told);
        return false;
    }
    bool untold = false;
    for (const PeerSocket &s : sockets) {
        const auto known = m_goawayBaseline->read.constFind(s.inode);
        if (known == m_goawayBaseline->read.cend())
            m_goawayBaseline->read.insert(s.inode, s.read);
        else if (s.read > *known)
            untold = true;
    }
    if (!untold)
        return false;
    // A frame no reply told of while each waits for its answer: the
    // server's GOAWAY (servers send no other frame unasked). Qt 6.4 keeps
    // the connection, and fails no request put on it from then on: it drops
    // them as it starts them (qhttp2protocolhandler.cpp, sendRequest, tells
    // the failure before the reply is connected).
    SocketWatch::remove(this);
    m_goawayBaseline.reset();
    carriesNothing();
    return true;
}

void ConnectionKeeper::readGoaway()
{
    if (m_running == 0 || !m_http2 || m_suspect || !m_goawayBaseline)
        return;
    m_toldBeforeLook = deliverTold();
    // The replies told of may have ended, and with them the requests.
    if (m_running == 0 || !m_goawayBaseline)
        return;
    lookForGoaway(peerSockets(m_peerPort));
}

void ConnectionKeeper::readIdleClose()
{
    if (m_running == 0 && SocketWatch::watching(this) && m_idle.isActive() && !m_watched.isEmpty())
        idleCloseSeen(peerSockets(m_peerPort));
}

bool ConnectionKeeper::connectionKept() const { return m_running > 0 || m_idle.isActive(); }

bool ConnectionKeeper::unqueued() const { return m_running < kUnqueuedRequests; }

void ConnectionKeeper::started()
{
    ++m_running;
    m_idle.stop();
    if (m_running == 1) {
        SocketWatch::remove(this);
        m_goawayBaseline.reset();
    }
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
        m_http1 = !m_http2;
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
    SocketWatch::remove(this);
    m_goawayBaseline.reset();
    m_sinceEnded.start();
    if (m_closing || m_dropWhenIdle) {
        m_dropWhenIdle = false;
        m_suspect = false;
        m_keptOpen = false;
        m_client->clearConnectionCache();
        return;
    }
    m_idle.start(idleLimit());
    if (m_keptOpen && !m_http2)
        watchIdleClose();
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

bool ConnectionKeeper::maySecondWarm() const
{
    // Nothing kept (the request opens one), or one kept HTTP/1.1 connection.
    const bool one = !connectionKept() || (m_keptOpen && m_idle.isActive() && m_watched.size() == 1);
    return m_warmsSecond && !m_closing && !m_suspect && !m_http2 && m_running == 0 && one &&
           (!m_secondWarm.isValid() || m_secondWarm.elapsed() >= kWarmInterval.count());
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

void Running::setReply(QNetworkReply *reply)
{
    m_reply = reply;
    if (m_keeper)
        m_keeper->track(reply);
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
        // Qt opens another connection for the second while the first is
        // under way (over HTTP/2 it keeps to one).
        if (keeper->warmsTwo())
            client->connectToHostEncrypted(url.host(), quint16(url.port(443)), tls);
    } else if (url.scheme() == u"http") {
        client->connectToHost(url.host(), quint16(url.port(80)));
        if (keeper->warmsTwo())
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
