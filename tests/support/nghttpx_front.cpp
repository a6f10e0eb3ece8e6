/*
 * Runs nghttpx as a TLS proxy before a backend on a local port and reports what it served. start()
 * writes the certificate, the key and an empty configuration into the temporary folder, launches
 * the program and waits for its port, choosing a new port on each of up to five tries. After that
 * the access log is the source of results: served() parses it afresh on each call, and
 * waitServed() polls served() until enough requests have ended.
 */
#include "nghttpx_front.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "fake_server.h"
#include "front_process.h"

NghttpxFront::NghttpxFront(quint16 backendPort, bool http2, QStringList extraOptions)
    : m_backendPort(backendPort), m_http2(http2), m_extra(std::move(extraOptions))
{}

NghttpxFront::~NghttpxFront() { stopProcess(m_process); }

bool NghttpxFront::available() { return !QStandardPaths::findExecutable(QStringLiteral("nghttpx")).isEmpty(); }

bool NghttpxFront::start(QString *why)
{
    const QString dir = m_dir.path();
    // nghttpx gets the empty file as its configuration, so settings installed on the machine do
    // not apply.
    if (!writeTestFile(dir + QStringLiteral("/cert.pem"), FakeServer::testCertificatePem()) ||
        !writeTestFile(dir + QStringLiteral("/key.pem"), FakeServer::testKeyPem()) ||
        !writeTestFile(dir + QStringLiteral("/empty.conf"), {})) {
        *why = QStringLiteral("cannot write the certificate files");
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLocalPort();
        QStringList args{QStringLiteral("--conf=") + dir + QStringLiteral("/empty.conf"),
                         QStringLiteral("--frontend=127.0.0.1,%1").arg(m_port),
                         QStringLiteral("--backend=127.0.0.1,%1").arg(m_backendPort),
                         QStringLiteral("--single-process"),
                         QStringLiteral("--workers=1"),
                         QStringLiteral("--no-ocsp"),
                         QStringLiteral("--log-level=WARN"),
                         QStringLiteral("--errorlog-file=") + dir + QStringLiteral("/error.log"),
                         QStringLiteral("--accesslog-file=") + dir + QStringLiteral("/access.log"),
                         QStringLiteral("--accesslog-format=$remote_port $alpn $status $path")};
        // With HTTP/2 off, the protocols offered by ALPN are cut down to http/1.1; otherwise
        // nghttpx's default list stands.
        if (!m_http2)
            args << QStringLiteral("--npn-list=http/1.1");
        // The key and then the certificate are positional arguments, so they stay last, after the
        // caller's options.
        args << m_extra << dir + QStringLiteral("/key.pem") << dir + QStringLiteral("/cert.pem");
        m_process.start(QStringLiteral("nghttpx"), args);
        if (!m_process.waitForStarted(5000)) {
            *why = m_process.errorString();
            return false;
        }
        if (waitListening(m_process, m_port, 5000, 20))
            return true;
        // A QProcess cannot start again while it runs, so this try must have ended before the
        // next.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QFile log(dir + QStringLiteral("/error.log"));
    log.open(QIODevice::ReadOnly);
    *why = QStringLiteral("nghttpx did not start: ") + QString::fromUtf8(log.readAll());
    return false;
}

QString NghttpxFront::baseUrl() const { return QStringLiteral("https://127.0.0.1:") + QString::number(m_port); }

QList<NghttpxFront::Served> NghttpxFront::served() const
{
    QList<Served> list;
    for (const AccessLogEntry &e : readAccessLog(m_dir.path() + QStringLiteral("/access.log")))
        list << Served{int(e.connection), e.protocol, e.path, e.status};
    return list;
}

bool NghttpxFront::waitServed(int n, int timeoutMs) const
{
    return waitForCount([this] { return served().size(); }, n, timeoutMs);
}
