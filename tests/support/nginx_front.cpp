/*
 * Runs nginx as a TLS reverse proxy before a backend on a local port, with a generated
 * configuration, and reports what it served. start() writes the files, launches the master in the
 * foreground and waits for both its port and its pid file, with a new port and configuration on
 * each of up to five tries. reload() signals that master through a second nginx command and
 * follows the error log until the old worker reacts. The request and connection counts come from
 * the access log, which is read again on each call.
 */
#include "nginx_front.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

#include "fake_server.h"
#include "front_process.h"

namespace {

QString nginxProgram()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // The program often sits in /usr/sbin, which an ordinary user's PATH may leave out.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    return found;
}

} // namespace

NginxFront::NginxFront(quint16 backendPort, bool http2, QByteArray serverDirectives)
    : m_backendPort(backendPort), m_http2(http2), m_directives(std::move(serverDirectives))
{}

// The process has to end first: m_dir deletes its folder afterwards, and nginx keeps its logs and
// pid file there.
NginxFront::~NginxFront() { stopProcess(m_process); }

bool NginxFront::available() { return !nginxProgram().isEmpty(); }

// start() and reload() share these options, because the signalling command finds the master
// through the pid file named in the same configuration.
QStringList NginxFront::commandLine() const
{
    const QString dir = m_dir.path();
    return {QStringLiteral("-p"), dir,
            QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"),
            QStringLiteral("-e"), dir + QStringLiteral("/error.log")};
}

QString NginxFront::errorLog(bool tail) const
{
    QFile log(m_dir.path() + QStringLiteral("/error.log"));
    log.open(QIODevice::ReadOnly);
    const QByteArray text = log.readAll();
    // Messages get the last 2000 bytes; reload() asks for the whole text, since its count could
    // fall if old lines slid out of a tail.
    return QString::fromUtf8(tail ? text.right(2000) : text);
}

bool NginxFront::start(QString *why)
{
    const QByteArray dir = m_dir.path().toUtf8();
    if (!writeTestFile(m_dir.path() + QStringLiteral("/cert.pem"), FakeServer::testCertificatePem()) ||
        !writeTestFile(m_dir.path() + QStringLiteral("/key.pem"), FakeServer::testKeyPem()) ||
        !QDir(m_dir.path()).mkpath(QStringLiteral("tmp"))) {
        *why = QStringLiteral("cannot write the certificate files");
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLocalPort();
        // The workers of a master run by root would run as nobody, who
        // cannot enter the private folder.
        const QByteArray user = ::geteuid() == 0 ? "user root;\n" : "";
        // The error log has to stay at notice, the level at which nginx writes the shutdown line
        // that reload() counts. The fields of log_format stand in the order readAccessLog()
        // expects. Keeping connections to the backend open needs HTTP/1.1 and an empty Connection
        // header besides keepalive, hence those two proxy lines.
        const QByteArray conf = user +
                                "worker_processes 1;\n"
                                "pid " +
                                dir +
                                "/nginx.pid;\n"
                                "error_log " +
                                dir +
                                "/error.log notice;\n"
                                "events { worker_connections 256; }\n"
                                "http {\n"
                                "  log_format lk '$connection $server_protocol $status $request_uri';\n"
                                "  access_log " +
                                dir +
                                "/access.log lk;\n"
                                "  client_body_temp_path " +
                                dir + "/tmp/body;\n  proxy_temp_path " + dir + "/tmp/proxy;\n  fastcgi_temp_path " +
                                dir + "/tmp/fastcgi;\n  uwsgi_temp_path " + dir + "/tmp/uwsgi;\n  scgi_temp_path " +
                                dir +
                                "/tmp/scgi;\n"
                                "  upstream app { server 127.0.0.1:" +
                                QByteArray::number(m_backendPort) +
                                "; keepalive 16; }\n"
                                "  server {\n"
                                "    listen 127.0.0.1:" +
                                QByteArray::number(m_port) + " ssl" + (m_http2 ? " http2" : "") +
                                ";\n"
                                "    ssl_certificate " +
                                dir + "/cert.pem;\n    ssl_certificate_key " + dir +
                                "/key.pem;\n"
                                "    " +
                                m_directives +
                                "\n"
                                "    location / {\n"
                                "      proxy_pass http://app;\n"
                                "      proxy_http_version 1.1;\n"
                                "      proxy_set_header Connection \"\";\n"
                                // Never a second try of a request at the server.
                                "      proxy_next_upstream off;\n"
                                "      proxy_read_timeout 120s;\n"
                                "      proxy_buffering off;\n"
                                "    }\n"
                                "  }\n"
                                "}\n";
        if (!writeTestFile(m_dir.path() + QStringLiteral("/nginx.conf"), conf)) {
            *why = QStringLiteral("cannot write nginx.conf");
            return false;
        }
        QStringList args = commandLine();
        // Without this the master would detach from the QProcess, and stopProcess() could no
        // longer end it through that child.
        args << QStringLiteral("-g") << QStringLiteral("daemon off;");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(nginxProgram(), args);
        if (!m_process.waitForStarted(5000)) {
            *why = m_process.errorString();
            return false;
        }
        const QString pid = m_dir.path() + QStringLiteral("/nginx.pid");
        // nginx opens its port before it writes the pid file, and reload() needs that file, so an
        // accepted connection alone is too early.
        if (waitListening(m_process, m_port, 5000, 20, [&pid] { return QFile::exists(pid); }))
            return true;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    *why = QStringLiteral("nginx did not start: ") + errorLog();
    return false;
}

bool NginxFront::reload(QString *why)
{
    QProcess signal;
    QStringList args = commandLine();
    args << QStringLiteral("-s") << QStringLiteral("reload");
    // Counted before the signal goes out, so that the new line is not taken for an old one. With
    // before at 1, the loop below ends when the count reaches 2.
    const int before = errorLog(false).count(QStringLiteral("gracefully shutting down"));
    signal.start(nginxProgram(), args);
    if (!signal.waitForFinished(5000) || signal.exitCode() != 0) {
        *why =
            QStringLiteral("nginx -s reload failed: ") + QString::fromUtf8(signal.readAllStandardError()) + errorLog();
        return false;
    }
    // The old worker says so as it starts to shut down (HTTP/2: its GOAWAY).
    const QDeadlineTimer deadline(5000);
    // Exit code 0 above says only that the signal was sent; the log shows when the worker acts on
    // it. Events are processed meanwhile, so a fake server in this thread can go on answering.
    while (errorLog(false).count(QStringLiteral("gracefully shutting down")) <= before) {
        if (deadline.hasExpired()) {
            *why = QStringLiteral("nginx did not reload: ") + errorLog();
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString NginxFront::baseUrl() const { return QStringLiteral("https://127.0.0.1:") + QString::number(m_port); }

QList<NginxFront::Served> NginxFront::served() const
{
    QList<Served> list;
    for (const AccessLogEntry &e : readAccessLog(m_dir.path() + QStringLiteral("/access.log")))
        list << Served{e.connection, e.protocol, e.path, e.status};
    return list;
}

bool NginxFront::waitServed(int n, int timeoutMs) const
{
    return waitForCount([this] { return served().size(); }, n, timeoutMs);
}

int NginxFront::connectionsServed() const
{
    QSet<qint64> seen;
    // Logged connections 3, 3 and 5 give 2; a connection without a logged request is not counted.
    for (const Served &s : served())
        seen << s.connection;
    return int(seen.size());
}
