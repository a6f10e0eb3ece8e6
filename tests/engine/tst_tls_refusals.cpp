// TLS servers that end the handshake (or the connection right after it) for
// a cause of their own, as openssl s_server does with the fake server's test
// certificate: one that asks for a client certificate, one that speaks only
// TLS 1.0 or 1.1. Each request ends within seconds, named by its cause,
// over HTTP/2 and HTTP/1.1, and nothing is sent twice. The causes the client
// reads from what Qt and OpenSSL tell are read from what they tell for real.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <QCoroTask>

#include "models/http_factory/failure_causes.h"
#include "models/http_factory/http_send.h"
#include "models/no_reply_text.h"
#include "support/bounded_wait.h"
#include "support/fake_server.h"
#include "support/nghttpx_front.h"
#include "support/test_env.h"

namespace {

// openssl s_server on a free port of 127.0.0.1 with the test certificate.
class OpensslServer final {
public:
    explicit OpensslServer(QStringList options) : m_options(std::move(options)) {}
    ~OpensslServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    static bool available() { return !QStandardPaths::findExecutable("openssl").isEmpty(); }

    bool start()
    {
        const QString cert = m_dir.filePath("cert.pem");
        const QString key = m_dir.filePath("key.pem");
        QFile c(cert);
        QFile k(key);
        if (!c.open(QIODevice::WriteOnly) || c.write(FakeServer::testCertificatePem()) < 0 ||
            !k.open(QIODevice::WriteOnly) || k.write(FakeServer::testKeyPem()) < 0)
            return false;
        c.close();
        k.close();
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                return false;
            m_port = probe.serverPort();
            probe.close();
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start("openssl", QStringList{"s_server", "-accept", QString("127.0.0.1:%1").arg(m_port), "-cert",
                                                   cert, "-key", key, "-naccept", "100", "-quiet"} +
                                           m_options);
            if (!m_process.waitForStarted(5000))
                return false;
            const QDeadlineTimer deadline(5000);
            while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, m_port);
                if (s.waitForConnected(200)) {
                    s.abort();
                    return true;
                }
                QTest::qWait(50);
            }
            m_process.kill();
            m_process.waitForFinished(3000);
        }
        return false;
    }
    QString baseUrl() const { return QString("https://127.0.0.1:%1").arg(m_port); }
    QByteArray output() { return m_process.readAll(); }

private:
    QStringList m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

class TestTlsRefusals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        FakeServer::trustTestCertificate();
        if (!OpensslServer::available())
            QSKIP("openssl is not installed");
    }
    void cleanup() { setReplyTimeoutForTests(std::chrono::milliseconds(0)); }
    void refusalNamedAtOnce_data();
    void refusalNamedAtOnce();
    void causesReadFromWhatQtTells_data();
    void causesReadFromWhatQtTells();
};

void TestTlsRefusals::refusalNamedAtOnce_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("failure");
    const QStringList certificate{"-Verify", "1"};
    const QStringList old{"-cipher", "DEFAULT@SECLEVEL=0"};
    QTest::newRow("client certificate, TLS 1.3, h2")
        << (certificate + QStringList{"-tls1_3", "-alpn", "h2"}) << int(HttpFailure::ClientCertificate);
    QTest::newRow("client certificate, TLS 1.3, HTTP/1.1")
        << (certificate + QStringList{"-tls1_3", "-alpn", "http/1.1"}) << int(HttpFailure::ClientCertificate);
    QTest::newRow("TLS 1.0 only") << (old + QStringList{"-tls1"}) << int(HttpFailure::ProtocolVersion);
    QTest::newRow("TLS 1.1 only") << (old + QStringList{"-tls1_1"}) << int(HttpFailure::ProtocolVersion);
}

// The request (a sign-in's first) ends long before the silence time-out,
// with the cause in its text and in what the user is told.
void TestTlsRefusals::refusalNamedAtOnce()
{
    QFETCH(QStringList, options);
    QFETCH(int, failure);
    OpensslServer server(options);
    QVERIFY2(server.start(), server.output().constData());
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(server.baseUrl(), "/mobile~account");
    const std::optional<HttpResult> r = finishWithin(httpSend(client, "POST", url, {}, "{}"), 5000);
    QVERIFY2(r, "not ended within 5 s");
    QVERIFY(!r->replied);
    QVERIFY2(int(r->failure) == failure, qPrintable(QString("%1: %2").arg(int(r->failure)).arg(r->error)));
    QCOMPARE(noReplyText(*r), r->error);
    QCOMPARE(stepFailureText(*r, "Сервер не отвечает!"), r->error);
    QVERIFY2(r->error.contains(failure == int(HttpFailure::ClientCertificate) ? u"сертификат клиента" : u"TLS"),
             qPrintable(r->error));
}

namespace {

// Who answers the client's requests in a row of causesReadFromWhatQtTells.
enum class Teller {
    Openssl,     // openssl s_server with the row's options
    Nghttpx,     // nghttpx over HTTP/2 with the row's options, before the fake server
    OldTlsHello, // a server of TLS 1.0 only that never looked at the client's versions: its ServerHello
};

// A TLS 1.0 ServerHello (TLS_RSA_WITH_AES_128_CBC_SHA, no extensions), as a
// server that knows no later version answers any ClientHello.
QByteArray tls10ServerHello()
{
    QByteArray body = QByteArray::fromHex("0301") + QByteArray(32, '\x2a') + QByteArray::fromHex("00002f00");
    const QByteArray handshake = QByteArray::fromHex("02") + QByteArray::fromHex("0000") + char(body.size()) + body;
    return QByteArray::fromHex("160301") + char(handshake.size() >> 8) + char(handshake.size() & 0xff) + handshake;
}

} // namespace

void TestTlsRefusals::causesReadFromWhatQtTells_data()
{
    QTest::addColumn<int>("teller");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("requests");   // at once, on a fresh client
    QTest::addColumn<int>("tlsCause");   // HttpFailure from tlsRefusal, or -1
    QTest::addColumn<int>("http2Cause"); // Http2Unprocessed of one of them at least, or -1
    QTest::newRow("unsupported protocol: the server answers with TLS 1.0")
        << int(Teller::OldTlsHello) << QStringList{} << 1 << int(HttpFailure::ProtocolVersion) << -1;
    QTest::newRow("alert protocol version: the server speaks TLS 1.0 only")
        << int(Teller::Openssl) << QStringList{"-cipher", "DEFAULT@SECLEVEL=0", "-tls1"} << 1
        << int(HttpFailure::ProtocolVersion) << -1;
    QTest::newRow("alert certificate required: TLS 1.3 asks for a client certificate")
        << int(Teller::Openssl) << QStringList{"-Verify", "1", "-tls1_3", "-alpn", "http/1.1"} << 1
        << int(HttpFailure::ClientCertificate) << -1;
    QTest::newRow("Server refused a stream: one stream a connection")
        << int(Teller::Nghttpx) << QStringList{"--frontend-http2-max-concurrent-streams=1"} << 3 << -1
        << int(Http2Unprocessed::Refused);
    QTest::newRow("GOAWAY received, cannot start a request: two requests a connection")
        << int(Teller::Nghttpx) << QStringList{"--frontend-http2-max-concurrent-streams=1", "--frontend-max-requests=2"}
        << 5 << -1 << int(Http2Unprocessed::NotStarted);
}

// Each cause the client reads from Qt's error (its code, and where others
// share the code, its text) is read from the error Qt gives a plain
// QNetworkAccessManager for that cause: a Qt or OpenSSL that tells it
// otherwise fails here.
void TestTlsRefusals::causesReadFromWhatQtTells()
{
    QFETCH(int, teller);
    QFETCH(QStringList, options);
    QFETCH(int, requests);
    QFETCH(int, tlsCause);
    QFETCH(int, http2Cause);
    FakeServer backend;
    QVERIFY(backend.start());
    backend.setDelay(50);
    backend.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    std::unique_ptr<OpensslServer> openssl;
    std::unique_ptr<NghttpxFront> front;
    QTcpServer old;
    QString base;
    switch (Teller(teller)) {
    case Teller::Nghttpx: {
        if (!NghttpxFront::available())
            QSKIP("nghttpx (nghttp2-proxy) is not installed");
        front = std::make_unique<NghttpxFront>(backend.port(), true, options);
        QString why;
        QVERIFY2(front->start(&why), qPrintable(why));
        base = front->baseUrl();
        break;
    }
    case Teller::Openssl:
        openssl = std::make_unique<OpensslServer>(options);
        QVERIFY2(openssl->start(), openssl->output().constData());
        base = openssl->baseUrl();
        break;
    case Teller::OldTlsHello:
        QVERIFY(old.listen(QHostAddress::LocalHost));
        connect(&old, &QTcpServer::newConnection, &old, [&old] {
            QTcpSocket *s = old.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write(tls10ServerHello());
            });
        });
        base = QString("https://127.0.0.1:%1").arg(old.serverPort());
        break;
    }
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    auto request = [&](const QByteArray &path) { return client.get(QNetworkRequest(requestUrl(base, path))); };
    if (http2Cause == int(Http2Unprocessed::NotStarted)) {
        // The connection is up, its one stream a time known: the others wait in Qt for the GOAWAY.
        std::unique_ptr<QNetworkReply> first(request("/first"));
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 5000);
        QCOMPARE(first->error(), QNetworkReply::NoError);
    }
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    for (int i = 0; i < requests; ++i)
        replies.emplace_back(request("/r" + QByteArray::number(i)));
    for (const auto &reply : replies)
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QStringList told;
    bool found = false;
    for (const auto &reply : replies) {
        told << QString("%1 %2").arg(int(reply->error())).arg(reply->errorString());
        if (tlsCause >= 0)
            QVERIFY2(int(tlsRefusal(reply->error(), reply->errorString())) == tlsCause, qPrintable(told.last()));
        if (http2Cause >= 0 && int(http2Unprocessed(*reply, false)) == http2Cause)
            found = true;
    }
    if (http2Cause >= 0)
        QVERIFY2(found, qPrintable(told.join("; ")));
}

QTEST_MAIN(TestTlsRefusals)
#include "tst_tls_refusals.moc"
