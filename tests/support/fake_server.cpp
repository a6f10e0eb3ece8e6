#include "fake_server.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QPointer>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <utility>

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names << h.first.toLower();
    return names;
}

FakeServer::FakeServer(QObject *parent) : QAbstractHttpServer(parent) {}

bool FakeServer::start(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

namespace {

// Self-signed for IP 127.0.0.1, valid 2020-2120: a test certificate only.
const char kTestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBXDCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMjAwMTAxMDAwMDAwWhgPMjEyMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABFQBIUn/Y7RNenWn
JpqPTDfA23c0Uj7+B1Wba/jfTQDX2+WGboaezXR7HXS238pmRYFfo8+C3RL0i+Eq
MTWGwMyjQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV
HQ4EFgQUL4IJlge7mR5CvclGkRSCoHZXyokwCgYIKoZIzj0EAwIDSAAwRQIhANBK
E5kgEhZ6NU+xUwyTQm8awgMjysybzwmRP0XW+C2NAiBzEVQMEvlnmRcNN5mDMMJ4
WDtbf57n0UPtBCpoHLyAYg==
-----END CERTIFICATE-----
)";
const char kTestKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg4SIDDVRhc81wLbJk
YsZ7ik8Texc6oIM6fyzvlxa/gtChRANCAARUASFJ/2O0TXp1pyaaj0w3wNt3NFI+
/gdVm2v4300A19vlhm6Gns10ex10tt/KZkWBX6PPgt0S9IvhKjE1hsDM
-----END PRIVATE KEY-----
)";

} // namespace

bool FakeServer::startTls(quint16 port) { return startTls(QByteArray(kTestCertificate), QByteArray(kTestKey), port); }

bool FakeServer::startTls(const QByteArray &certificatePem, const QByteArray &keyPem, quint16 port)
{
    sslSetup(QSslCertificate(certificatePem), QSslKey(keyPem, QSsl::Ec));
    m_tls = true;
    return start(port);
}

QByteArray FakeServer::testCertificatePem() { return QByteArray(kTestCertificate); }
QByteArray FakeServer::testKeyPem() { return QByteArray(kTestKey); }

void FakeServer::trustTestCertificate()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(QSslCertificate(QByteArray(kTestCertificate)));
    QSslConfiguration::setDefaultConfiguration(config);
}

QString FakeServer::refusingBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

QString FakeServer::host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
QString FakeServer::baseUrl() const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host();
}

void FakeServer::on(const QByteArray &method, const QByteArray &path, const FakeReply &reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

void FakeServer::on(const QByteArray &method, const QByteArray &path, Handler handler)
{
    // A later route for the same method and path replaces the earlier one.
    for (auto &r : m_routes) {
        if (!r.prefix && r.method == method && r.path == path) {
            r.handler = std::move(handler);
            return;
        }
    }
    m_routes.append({method, path, false, std::move(handler)});
}

void FakeServer::onPrefix(const QByteArray &method, const QByteArray &prefix, Handler handler)
{
    m_routes.append({method, prefix, true, std::move(handler)});
}

void FakeServer::clearRoutes() { m_routes.clear(); }

FakeServer::Handler FakeServer::handlerFor(const QByteArray &method, const QByteArray &path) const
{
    for (const auto &r : m_routes)
        if (!r.prefix && r.method == method && r.path == path)
            return r.handler;
    return {};
}

QList<RecordedRequest> FakeServer::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests)
        if (r.path == path)
            out << r;
    return out;
}

QList<QByteArray> FakeServer::targets() const
{
    QList<QByteArray> list;
    for (const RecordedRequest &r : m_requests)
        list << r.method + ' ' + r.target();
    return list;
}

bool FakeServer::waitForRequests(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < n && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return m_requests.size() >= n;
}

bool FakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (!socket->property("lk_counted").toBool()) {
        socket->setProperty("lk_counted", true);
        ++m_connections;
        QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            if (socket->property("lk_closing").toBool())
                ++m_closedByServer;
            else
                ++m_closedByClient;
        });
    }
    if (auto *idle = socket->findChild<QTimer *>(QStringLiteral("lk_idle")))
        idle->stop();
    if (m_dropReused) {
        if (socket->property("lk_served").toBool()) {
            socket->setProperty("lk_closing", true);
            socket->abort();
            return true;
        }
        socket->setProperty("lk_served", true);
    }
    RecordedRequest rec;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        rec.method = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        rec.method = "POST";
        break;
    case QHttpServerRequest::Method::Put:
        rec.method = "PUT";
        break;
    case QHttpServerRequest::Method::Delete:
        rec.method = "DELETE";
        break;
    case QHttpServerRequest::Method::Head:
        rec.method = "HEAD";
        break;
    default:
        rec.method = "OTHER";
        break;
    }
    const QUrl url = request.url();
    rec.path = url.path(QUrl::FullyEncoded).toUtf8();
    rec.query = url.query(QUrl::FullyEncoded).toUtf8();
    rec.headers = request.headers();
    rec.body = request.body();
    m_requests.append(rec);
    emit requestReceived(rec);

    FakeReply reply;
    reply.status = 404;
    reply.body = "";
    const Route *match = nullptr;
    for (const auto &r : m_routes)
        if (!r.prefix && r.path == rec.path && (r.method.isEmpty() || r.method == rec.method)) {
            match = &r;
            break;
        }
    if (!match)
        for (const auto &r : m_routes)
            if (r.prefix && rec.path.startsWith(r.path) && (r.method.isEmpty() || r.method == rec.method)) {
                match = &r;
                break;
            }
    if (match)
        reply = match->handler(rec);

    if (m_force500) {
        reply.status = 500;
        reply.body = "Internal Server Error";
    }
    if (m_malformed)
        reply.body = "{\"broken\": [1, 2,";
    if (m_drop)
        reply.drop = true;
    if (m_delayMs > reply.delayMs)
        reply.delayMs = m_delayMs;

    QPointer<QTcpSocket> guard(socket);
    // A client that asks for "Connection: close" gets its connection closed after the answer.
    const bool close = rec.header("Connection").toLower().contains("close");
    if (reply.never || m_never) {
        connect(socket, &QAbstractSocket::disconnected, this, [this] { ++m_unansweredClosed; });
        return true;
    }
    if (reply.held) {
        m_held.append(Held{guard, reply, close});
        return true;
    }
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply, close] {
            if (guard)
                respond(guard, reply, close);
        });
    } else {
        QTimer::singleShot(0, this, [this, guard, reply, close] {
            if (guard)
                respond(guard, reply, close);
        });
    }
    return true;
}

void FakeServer::releaseHeld()
{
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &h : held)
        if (h.socket)
            respond(h.socket, h.reply, h.close);
}

void FakeServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) { respond(socket, FakeReply{404, ""}); }

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

void FakeServer::respond(QTcpSocket *socket, const FakeReply &reply, bool close)
{
    socket->setProperty("lk_closing", true);
    if (reply.drop) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (reply.unsized)
        close = true;
    else
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // A peer that closes after every answer still claims keep-alive.
    out += close && !m_closeAfterAnswer ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    const bool closeAfter = close || m_closeAfterAnswer;
    if (!closeAfter)
        socket->setProperty("lk_closing", false);
    if (!closeAfter && m_idleCloseMs > 0) {
        auto *idle = socket->findChild<QTimer *>(QStringLiteral("lk_idle"));
        if (!idle) {
            idle = new QTimer(socket);
            idle->setObjectName(QStringLiteral("lk_idle"));
            idle->setSingleShot(true);
            QObject::connect(idle, &QTimer::timeout, socket, [socket] {
                socket->setProperty("lk_closing", true);
                socket->disconnectFromHost();
            });
        }
        idle->start(m_idleCloseMs);
    }
    if (reply.trickleEveryMs <= 0) {
        out += reply.body;
        socket->write(out);
        if (closeAfter)
            socket->disconnectFromHost();
        return;
    }
    socket->write(out);
    auto *pace = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(pace, &QTimer::timeout, socket, [socket, pace, sent, reply, closeAfter] {
        const QByteArray piece = reply.body.mid(*sent, qMax(1, reply.trickleBytes));
        *sent += piece.size();
        socket->write(piece);
        if (*sent >= reply.body.size()) {
            pace->stop();
            pace->deleteLater();
            if (closeAfter)
                socket->disconnectFromHost();
        }
    });
    pace->start(reply.trickleEveryMs);
}
