#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

#include "models/http_factory/peer_sockets.h"

class QNetworkAccessManager;
class QNetworkReply;

// Keeps a client's connections for as long as the server keeps them. An
// HTTP/2 connection stays until the server ends it (its GOAWAY), or
// http2IdleCap(); an idle HTTP/1.1 connection is dropped before a server
// would close it (a request written as the server closes could not be told
// from one it took): at 3/4 of an announced "Keep-Alive: timeout=", else of
// the idle time after which this peer was seen to close one, else at
// idleConnectionLimit(). The idle HTTP/1.1 connections are watched from
// outside (peer_sockets.h): one the server closes teaches its idle time at
// once, and the others are dropped with it, so that no request is written
// on a connection the server has closed. A road whose peer does not keep
// HTTP/1.1 connections (a proxy that closes after every answer without
// saying so) is learned, and its requests then go on connections of their
// own.
class ConnectionKeeper final : public QObject {
public:
    static ConnectionKeeper *of(QNetworkAccessManager *client);
    bool closing() const { return m_closing; }
    // An HTTP/1.1 connection should be open and idle: one the next request
    // finds closed was closed by the peer.
    bool keptIdle() const { return m_running == 0 && m_keptOpen && m_idle.isActive(); }
    // A connection is open, or believed open: a request runs, or one ended
    // within the time this peer keeps connections.
    bool connectionKept() const;
    // Milliseconds since the last request ended (or the connection was warmed).
    qint64 idleForMs() const { return m_sinceEnded.isValid() ? m_sinceEnded.elapsed() : 0; }
    // The last answer came over HTTP/2.
    bool http2() const { return m_http2; }
    // Few enough requests run that a new one does not wait its turn in Qt.
    bool unqueued() const;
    // The port of the connections' peer (the server's, or the proxy's).
    void setPeer(quint16 port) { m_peerPort = port; }
    // Before a request goes: an idle connection whose close came is dropped
    // (with the others kept idle), and its idle time learned.
    void readIdleClose();
    // Before a request goes on a kept HTTP/2 connection that carries others:
    // a GOAWAY that came on it (Qt 6.4 tells nothing of it) sends this and
    // the next requests on fresh connections (suspect()) until the going
    // one has carried its last answer.
    void readGoaway();
    void started();
    // A request of this client runs on reply: what it tells is watched.
    void track(QNetworkReply *reply);

    // The peer closed a connection that was kept open and idle for idleFor:
    // the next request found it closed (Qt opened another), or a request
    // written on it failed as it closed. One closed at once after its answer
    // is a peer that does not keep connections; one closed later shows how
    // long this peer keeps them idle.
    void peerClosedIdle(qint64 idleForMs);
    // A request written on a connection kept idle for idleFor failed with
    // error before any answer: one the peer closed as it went (Qt would have
    // sent it again) teaches as peerClosedIdle does.
    void failedOnKeptIdle(int error, qint64 idleForMs);
    // viaProxy: a plain HTTP request whose connection is the proxy's.
    void ended(const QNetworkReply *reply, bool viaProxy, bool timedOut);
    // A request waited on a connection that carried nothing: until the
    // connections are dropped (once nothing runs) requests go on clients of
    // their own.
    void carriesNothing()
    {
        m_dropWhenIdle = true;
        m_suspect = true;
    }
    bool suspect() const { return m_suspect; }
    // A connection was opened without a request (connectToHostEncrypted).
    void warmed();
    // The session's road: over HTTP/1.1 it keeps a second connection warm
    // for the requests a section open runs side by side.
    void setWarmsSecond() { m_warmsSecond = true; }
    // A warm-up opens two connections: the session's road over HTTP/1.1.
    bool warmsTwo() const { return m_warmsSecond && m_http1 && !m_closing; }
    // Whether a second HTTP/1.1 connection may be warmed as a request starts:
    // nothing runs, and the road keeps none (the request opens one) or one.
    bool maySecondWarm() const;
    void secondWarmStarted() { m_secondWarm.start(); }
    // Whether a warm-up may start now: nothing kept, none started lately.
    bool mayWarm() const;
    void warmStarted()
    {
        m_lastWarm.start();
        m_fresh = true;
    }

private:
    explicit ConnectionKeeper(QNetworkAccessManager *client);
    // How long an idle connection is kept.
    std::chrono::milliseconds idleLimit() const;
    void watchIdleClose();
    void lookForIdleClose(const QList<PeerSocket> &sockets);
    // Looks at the watched connections: one the peer closed teaches its idle
    // time. True when one was closed.
    bool idleCloseSeen(const QList<PeerSocket> &sockets);
    // Hands the running replies to the peer what the network thread told
    // them; returns the count of what they told.
    quint64 deliverTold() const;
    // While requests run over HTTP/2: bytes that came on a connection to the
    // peer that no reply told of (the server's GOAWAY), looked at with all
    // told. True when they came.
    bool lookForGoaway(const QList<PeerSocket> &sockets);
    void takeGoawayBaseline(const QList<PeerSocket> &sockets, quint64 told);
    // An upper bound of this road's round trip.
    qint64 roundTripMs() const;
    // Bytes that come within ms are taken as answers to the requests' frames.
    void settleFor(qint64 ms);
    qint64 nowMs() const { return m_clock.elapsed(); }

    QNetworkAccessManager *m_client;
    QTimer m_idle;
    QElapsedTimer m_sinceEnded;
    QElapsedTimer m_lastWarm;
    QElapsedTimer m_secondWarm;
    QElapsedTimer m_clock;
    // An open connection of this road, by its inode.
    struct Watched {
        quint16 localPort = 0;
        qint64 received = 0;
        qint64 idleSinceMs = 0; // when it last carried bytes (m_clock)
    };
    QHash<quint64, Watched> m_watched;
    // The bytes read of each connection to the peer when all had been told.
    struct GoawayBaseline {
        quint64 told = 0;
        QHash<quint64, qint64> read;
    };
    std::optional<GoawayBaseline> m_goawayBaseline;
    quint64 m_toldBeforeLook = 0;
    // A connection was opened and has not answered yet.
    bool m_fresh = false;
    QSet<const QNetworkReply *> m_uploading; // whose bodies go
    // Runs while the server may answer the requests' own frames.
    QTimer m_settle;
    bool m_settled = false;    // it ran out since the last look
    qint64 m_roundTripMs = -1; // the quickest answer on this road
    qint64 m_lastLookMs = 0;   // when the watched ones were last seen open
    quint16 m_peerPort = 0;
    bool m_warmsSecond = false;
    int m_running = 0;
    bool m_keptOpen = false;
    bool m_http2 = false;
    bool m_http1 = false; // an answer came over HTTP/1.1
    bool m_closing = false;
    bool m_dropWhenIdle = false;
    bool m_suspect = false;
    std::chrono::milliseconds m_announced{-1}; // 3/4 of "Keep-Alive: timeout="
    std::chrono::milliseconds m_learned{-1};   // 3/4 of an idle time the peer closed at
};

// Counts a request as running on a client for as long as it lives.
class Running final {
public:
    Running(QNetworkAccessManager *client, bool viaProxy);
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    void setReply(QNetworkReply *reply);
    void setTimedOut() { m_timedOut = true; }

private:
    QPointer<ConnectionKeeper> m_keeper;
    QPointer<QNetworkReply> m_reply;
    bool m_viaProxy;
    bool m_timedOut = false;
};

// A request on a kept HTTP/2 connection that has not left the client (Qt
// tells requestSent as its HEADERS frame is written, uploadProgress as its
// body goes) within unsentLimit() waits on a connection that cannot carry it:
// Qt 6.4 queues a request on a connection that a GOAWAY is ending, and never
// sends or ends it. The watch ends it so that it can go once more on a fresh
// client. Its time starts again when the request waits for a new connection
// (from the TLS handshake's end; over plain HTTP it is not watched then).
// Over HTTP/1.1 Qt 6.4 tells nothing when a request with an empty body is
// written, and sends nothing on a connection the server is closing: such
// requests are not watched.
class UnsentWatch final : public QObject {
public:
    explicit UnsentWatch(QNetworkReply *reply);
    // The request was ended by the watch: nothing of it left the client.
    bool neverSent() const { return m_neverSent; }
    // Qt started a new connection for the request.
    bool connecting() const { return m_connecting; }

private:
    void expired();
    void left();

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_left = false;
    bool m_neverSent = false;
    bool m_connecting = false;
};
