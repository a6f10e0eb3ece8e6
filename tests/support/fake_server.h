#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;                              // path only, as sent (percent-encoded)
    QByteArray query;                             // raw query without '?', as sent
    QList<QPair<QByteArray, QByteArray>> headers; // in the order they arrived
    QByteArray body;

    // Path with "?query" when there is one.
    QByteArray target() const { return query.isEmpty() ? path : path + '?' + query; }
    // First value of a header, case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Header names in order, lower-cased.
    QList<QByteArray> headerNames() const;
};

struct FakeReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool drop = false;    // close the connection without an answer
    bool never = false;   // keep the connection open and never answer
    bool held = false;    // kept back until releaseHeld()
    bool unsized = false; // no Content-Length: the body ends when the connection closes
    // With an interval, the headers go at once and the body trickleBytes at a
    // time, one piece every trickleEveryMs.
    int trickleBytes = 1;
    int trickleEveryMs = 0;

    static FakeReply json(const QByteArray &body, int status = 200) { return FakeReply{status, body}; }
    static FakeReply bytes(const QByteArray &body, const QByteArray &type)
    {
        FakeReply r;
        r.body = body;
        r.contentType = type;
        return r;
    }
};

// A fake application server on 127.0.0.1 (port 0 by default) that runs on the
// caller's event loop, answers from a route table and records every request.
class FakeServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const RecordedRequest &)>;

    explicit FakeServer(QObject *parent = nullptr);

    bool start(quint16 port = 0);
    // The same over TLS with a self-signed certificate for 127.0.0.1; a
    // client trusts it after trustTestCertificate().
    bool startTls(quint16 port = 0);
    // Over TLS with a certificate and EC key of the test's own (PEM).
    bool startTls(const QByteArray &certificatePem, const QByteArray &keyPem, quint16 port = 0);
    static void trustTestCertificate();
    // The certificate and its key, PEM, for other test servers.
    static QByteArray testCertificatePem();
    static QByteArray testKeyPem();
    quint16 port() const { return m_port; }
    // "127.0.0.1:port" and "http://127.0.0.1:port" ("https://" over TLS).
    QString host() const;
    QString baseUrl() const;
    // An address on 127.0.0.1 where nothing listens: connections are refused.
    static QString refusingBaseUrl();

    // Routes match the method ("" for any) and the exact path (no query).
    void on(const QByteArray &method, const QByteArray &path, const FakeReply &reply);
    void on(const QByteArray &method, const QByteArray &path, Handler handler);
    // Matches every path that starts with the prefix (after exact routes).
    void onPrefix(const QByteArray &method, const QByteArray &prefix, Handler handler);
    // The handler routed now for method and exact path (null when none), so a
    // later route can answer some requests itself and hand the rest on.
    Handler handlerFor(const QByteArray &method, const QByteArray &path) const;
    void clearRoutes();

    // Switches that apply to every answer.
    void setDelay(int ms) { m_delayMs = ms; }
    void setDropConnections(bool on) { m_drop = on; }
    // Requests are read and recorded, and never answered.
    void setNeverAnswer(bool on) { m_never = on; }
    void setForceStatus500(bool on) { m_force500 = on; }
    void setMalformedBodies(bool on) { m_malformed = on; }
    // A request that arrives on a connection that already carried one is
    // dropped unread, as a kept-alive connection that the server closed.
    void setDropReusedConnections(bool on) { m_dropReused = on; }
    // Every answer ends by closing the connection without saying so (it
    // claims keep-alive), as some proxies do.
    void setCloseAfterAnswer(bool on) { m_closeAfterAnswer = on; }
    // A kept connection idle for ms after its answer is closed by the server.
    void setIdleClose(int ms) { m_idleCloseMs = ms; }
    // Connections that carried at least one request.
    int connectionsServed() const { return m_connections; }
    // Answers kept back (FakeReply::held) so far and not yet released.
    int heldCount() const { return int(m_held.size()); }
    // Sends the answers kept back, in the order their requests came.
    void releaseHeld();
    // Of those, the ones the client closed, and the ones the server closed.
    int connectionsClosedByClient() const { return m_closedByClient; }
    int connectionsClosedByServer() const { return m_closedByServer; }
    // Requests left unanswered ("never") whose connection the client then
    // closed: it gave up on them.
    int unansweredClosed() const { return m_unansweredClosed; }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Requests whose path equals the given one.
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    // Each request as "METHOD path?query", in arrival order.
    QList<QByteArray> targets() const;
    void clearRequests() { m_requests.clear(); }
    // Spins the event loop until at least n requests arrived or the time is up.
    bool waitForRequests(int n, int timeoutMs = 5000);

signals:
    void requestReceived(const RecordedRequest &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void respond(QTcpSocket *socket, const FakeReply &reply, bool close = false);

    struct Route {
        QByteArray method;
        QByteArray path;
        bool prefix = false;
        Handler handler;
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeReply reply;
        bool close = false;
    };
    QList<Route> m_routes;
    QList<RecordedRequest> m_requests;
    QList<Held> m_held;
    quint16 m_port = 0;
    int m_delayMs = 0;
    bool m_drop = false;
    bool m_force500 = false;
    bool m_malformed = false;
    bool m_dropReused = false;
    bool m_closeAfterAnswer = false;
    bool m_never = false;
    bool m_tls = false;
    int m_connections = 0;
    int m_closedByClient = 0;
    int m_closedByServer = 0;
    int m_idleCloseMs = 0;
    int m_unansweredClosed = 0;
};
