// TLS servers that end the handshake (or the connection right after it) for
// a cause of their own, as openssl s_server does with the fake server's test
// certificate: one that asks for a client certificate, one that speaks only
// TLS 1.0 or 1.1. Each request ends within seconds, named by its cause,
// over HTTP/2 and HTTP/1.1, and nothing is sent twice.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include "models/http_factory/http_send.h"
#include "models/no_reply_text.h"
#include "support/bounded_wait.h"
#include "support/fake_server.h"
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

QTEST_MAIN(TestTlsRefusals)
#include "tst_tls_refusals.moc"
