/*
 * Runs an installed web server as a child process that ends TLS and passes requests on to the
 * backend port. start() writes the certificates, chooses ports, renders the configuration and
 * launches the program, trying again with other ports when it does not come up. Both output
 * channels go to console.log in the fixture's folder, and the number of serving marks in that log
 * is the only sign of readiness. reload() therefore needs a front that start() has brought up: it
 * counts the marks, asks for a graceful restart and waits for one mark more.
 */
#include "server_front.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>

#include "fake_server.h"
#include "front_process.h"

namespace {

// Looks in PATH first and then in /usr/sbin, which the PATH of an ordinary user often leaves out.
// The result is empty when neither has the program.
QString findProgram(const char *name)
{
    const QString program = QString::fromLatin1(name);
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin")});
    return found;
}

// The name of the executable to look for. It differs from name() for Apache, whose program is
// apache2 here.
const char *programName(ServerFront::Kind kind)
{
    switch (kind) {
    case ServerFront::Kind::Haproxy:
        return "haproxy";
    case ServerFront::Kind::Caddy:
        return "caddy";
    case ServerFront::Kind::Lighttpd:
        return "lighttpd";
    case ServerFront::Kind::Apache:
        return "apache2";
    case ServerFront::Kind::H2o:
        return "h2o";
    }
    return "";
}

// The closing slash is needed: module file names are appended to it directly.
const QByteArray kApacheModules = "/usr/lib/apache2/modules/";

// The line of its log with which each front says that it serves: after its
// start and after each graceful restart.
const char *servingMark(ServerFront::Kind kind)
{
    // The marks are matched as plain text anywhere in the log. Caddy's includes the quotes, so
    // that only a complete quoted value counts.
    switch (kind) {
    case ServerFront::Kind::Haproxy:
        return "Loading success.";
    case ServerFront::Kind::Caddy:
        return "\"server running\"";
    case ServerFront::Kind::Lighttpd:
        return "server started";
    case ServerFront::Kind::Apache:
        return "resuming normal operations";
    case ServerFront::Kind::H2o:
        return "is ready to serve requests";
    }
    return "";
}

} // namespace

ServerFront::ServerFront(Kind kind, quint16 backendPort, Options options)
    : m_kind(kind), m_backendPort(backendPort), m_options(std::move(options))
{}

// The body runs before the members are destroyed, so the folder still exists while the server is
// being stopped.
ServerFront::~ServerFront() { stopProcess(m_process); }

// Finding the program is not enough for Apache and lighttpd: their configurations load modules
// from fixed folders, and without the one looked for here they could not start.
bool ServerFront::available(Kind kind)
{
    if (findProgram(programName(kind)).isEmpty())
        return false;
    if (kind == Kind::Apache)
        return QFile::exists(QString::fromLatin1(kApacheModules + "mod_http2.so"));
    if (kind == Kind::Lighttpd)
        return QFile::exists(QStringLiteral("/usr/lib/lighttpd/mod_openssl.so"));
    return true;
}

const char *ServerFront::name(Kind kind) { return kind == Kind::Apache ? "apache" : programName(kind); }

QString ServerFront::program() const { return findProgram(programName(m_kind)); }

QString ServerFront::configPath() const { return m_dir.path() + QStringLiteral("/front.conf"); }

// Each variant keeps the server in the foreground. m_process is then the server or its master, and
// its process id is the one that reload() signals.
QStringList ServerFront::arguments() const
{
    const QString conf = configPath();
    switch (m_kind) {
    case Kind::Haproxy:
        // Master and worker: SIGUSR2 starts new workers, the old ones finish.
        return {QStringLiteral("-W"), QStringLiteral("-db"), QStringLiteral("-f"), conf};
    // The adapter is named because the file is called front.conf, from which caddy could not tell
    // that it is in Caddyfile syntax.
    case Kind::Caddy:
        return {QStringLiteral("run"), QStringLiteral("--config"), conf, QStringLiteral("--adapter"),
                QStringLiteral("caddyfile")};
    case Kind::Lighttpd:
        return {QStringLiteral("-D"), QStringLiteral("-f"), conf};
    case Kind::Apache:
        return {QStringLiteral("-f"), conf, QStringLiteral("-DFOREGROUND")};
    case Kind::H2o:
        // The master: SIGHUP starts a new server, the old one finishes.
        return {QStringLiteral("-m"), QStringLiteral("master"), QStringLiteral("-c"), conf};
    }
    return {};
}

// Renders the whole configuration from the ports, the folder and the options. m_port and
// m_adminPort must be set before the call, so start() renders it anew for each attempt. The
// directives land in a different place for each kind: the frontend section of haproxy, the site
// block of caddy, the top level of the others. clientCertificate and tls10Only are read in the
// haproxy branch alone.
QByteArray ServerFront::configuration() const
{
    const QByteArray dir = m_dir.path().toUtf8();
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray backend = "127.0.0.1:" + QByteArray::number(m_backendPort);
    const QByteArray idle = QByteArray::number(kIdleSeconds);
    const bool h2 = m_options.http2;
    switch (m_kind) {
    case Kind::Haproxy: {
        // haproxy takes the certificate and its key from one file, hence both.pem. The ALPN list
        // names h2 first, as the preferred protocol.
        QByteArray bind =
            "  bind 127.0.0.1:" + port + " ssl crt " + dir + "/both.pem alpn " + (h2 ? "h2,http/1.1" : "http/1.1");
        // The test certificate is also the authority that client certificates are checked against.
        if (m_options.clientCertificate)
            bind += " verify required ca-file " + dir + "/cert.pem";
        // Equal lower and upper bounds leave TLS 1.0 alone. OpenSSL's usual security level rules
        // that version out, so the level is lowered to 0 as well.
        if (m_options.tls10Only)
            bind += " ssl-min-ver TLSv1.0 ssl-max-ver TLSv1.0 ciphers DEFAULT@SECLEVEL=0";
        // With retries at 0 a failed connection to the backend is not tried again, so the client
        // sees the first failure.
        return "global\n  pidfile " + dir + "/front.pid\n" +
               "defaults\n  mode http\n  timeout connect 5s\n  timeout client " + idle +
               "s\n  timeout server 120s\n  timeout http-keep-alive " + idle +
               "s\n  retries 0\n"
               "frontend front\n" +
               bind + "\n  default_backend app\n" + m_options.directives + "\nbackend app\n  server app " + backend +
               "\n";
    }
    case Kind::Caddy:
        // The admin endpoint gets a port of its own, which reload() talks to. Redirects are off so
        // that caddy does not open the plain HTTP port for them, and skip_install_trust keeps it
        // from touching the machine's trust store. Naming the protocols leaves out HTTP/3, which
        // caddy would otherwise offer.
        return "{\n  admin 127.0.0.1:" + QByteArray::number(m_adminPort) + "\n  storage file_system " + dir +
               "/data\n  auto_https disable_redirects\n  skip_install_trust\n  servers {\n    protocols " +
               (h2 ? "h1 h2" : "h1") + "\n    timeouts {\n      idle " + idle +
               "s\n    }\n  }\n}\nhttps://127.0.0.1:" + port + " {\n  tls " + dir + "/cert.pem " + dir +
               "/key.pem\n  reverse_proxy " + backend + "\n  " + m_options.directives + "\n}\n";
    case Kind::Lighttpd:
        return "server.modules = (\"mod_openssl\", \"mod_proxy\")\nserver.bind = \"127.0.0.1\"\nserver.port = " + port +
               "\nserver.document-root = \"" + dir + "\"\nserver.pid-file = \"" + dir +
               "/front.pid\"\nserver.max-keep-alive-idle = " + idle +
               "\nserver.max-keep-alive-requests = 1000\n"
               // A graceful restart leaves the old server in the background to finish.
               "server.feature-flags = (\"server.h2proto\" => \"" +
               (h2 ? "enable" : "disable") +
               "\", \"server.graceful-restart-bg\" => \"enable\", \"server.graceful-shutdown-timeout\" => 10)\n"
               "ssl.engine = \"enable\"\nssl.pemfile = \"" +
               dir + "/cert.pem\"\nssl.privkey = \"" + dir + "/key.pem\"\nproxy.server = (\"\" => ((\"host\" => " +
               "\"127.0.0.1\", \"port\" => " + QByteArray::number(m_backendPort) + ")))\n" + m_options.directives +
               "\n";
    case Kind::Apache: {
        // Each name gives one line: "ssl" becomes "LoadModule ssl_module
        // /usr/lib/apache2/modules/mod_ssl.so". Keep proxy before proxy_http, which builds on it.
        QByteArray modules;
        for (const char *module : {"mpm_event", "authz_core", "ssl", "http2", "proxy", "proxy_http"})
            modules += "LoadModule " + QByteArray(module) + "_module " + kApacheModules + "mod_" + module + ".so\n";
        // The LoadModule lines must stand before the directives those modules define, such as
        // SSLEngine and ProxyPass. LogLevel must let notices through, because the serving mark is
        // one. MaxRequestWorkers is ServerLimit times ThreadsPerChild: 4 * 16 = 64. With retry=0
        // Apache goes back to a backend that failed at once, instead of answering with errors for
        // a while.
        return "ServerRoot " + dir + "\nServerName 127.0.0.1\nPidFile " + dir +
               "/front.pid\nMutex posixsem\nListen 127.0.0.1:" + port + "\nErrorLog /dev/stderr\nLogLevel notice\n" +
               modules +
               "User nobody\nGroup nogroup\nStartServers 1\nServerLimit 4\nThreadsPerChild 16\n"
               "MaxRequestWorkers 64\nProtocols " +
               (h2 ? "h2 http/1.1" : "http/1.1") + "\nKeepAlive On\nKeepAliveTimeout " + idle +
               "\nMaxKeepAliveRequests 0\nSSLEngine on\nSSLCertificateFile " + dir +
               "/cert.pem\nSSLCertificateKeyFile " + dir + "/key.pem\nSSLSessionCache none\nProxyPass / http://" +
               backend + "/ retry=0\n" + m_options.directives + "\n";
    }
    case Kind::H2o:
        // This is YAML, so the indentation carries the structure, and the directives must be
        // top-level keys. The OCSP interval of 0 turns stapling off. The http2 option has no
        // effect here.
        return "pid-file: " + dir + "/front.pid\nuser: nobody\nhttp1-request-timeout: " + idle +
               "\nhttp2-idle-timeout: " + idle + "\nlisten:\n  host: 127.0.0.1\n  port: " + port +
               "\n  ssl:\n    certificate-file: " + dir + "/cert.pem\n    key-file: " + dir +
               "/key.pem\n    ocsp-update-interval: 0\n" + m_options.directives +
               "\nhosts:\n  default:\n    paths:\n      \"/\":\n        proxy.reverse.url: http://" + backend + "/\n";
    }
    return {};
}

// Reads the whole file on each call. A log that cannot be opened reads as empty, which means no
// serving marks yet.
QString ServerFront::log() const
{
    QFile file(m_dir.path() + QStringLiteral("/console.log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

int ServerFront::servingMarks() const { return int(log().count(QString::fromLatin1(servingMark(m_kind)))); }

// A port found free can be taken by another process before the server binds it, so up to five
// attempts are made, each with new ports.
bool ServerFront::start(QString *why)
{
    const QString dir = m_dir.path();
    const QByteArray both = FakeServer::testCertificatePem() + FakeServer::testKeyPem();
    // The chain stops at the first failure, so the folder is handed over only once all three files
    // are written.
    if (!writeTestFile(dir + QStringLiteral("/cert.pem"), FakeServer::testCertificatePem()) ||
        !writeTestFile(dir + QStringLiteral("/key.pem"), FakeServer::testKeyPem()) ||
        !writeTestFile(dir + QStringLiteral("/both.pem"), both) || !giveToUnprivileged(dir)) {
        *why = QStringLiteral("cannot write the certificate files");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // caddy keeps its state under the home and data folders.
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    m_process.setProcessEnvironment(env);
    // Both channels append to one file, so a mark is found whichever channel the server logs to,
    // and neither overwrites the other's output.
    m_process.setStandardOutputFile(dir + QStringLiteral("/console.log"), QIODevice::Append);
    m_process.setStandardErrorFile(dir + QStringLiteral("/console.log"), QIODevice::Append);
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLocalPort();
        m_adminPort = freeLocalPort();
        if (!writeTestFile(configPath(), configuration())) {
            *why = QStringLiteral("cannot write the configuration");
            return false;
        }
        m_process.start(program(), arguments());
        // A program that cannot be launched ends the attempts at once: another port would not
        // help.
        if (!m_process.waitForStarted(5000)) {
            *why = m_process.errorString();
            return false;
        }
        // The mark is asked for besides the port. If start() returned before the first mark was
        // logged, reload() could take that late line for the sign of its restart.
        if (waitListening(m_process, m_port, 10000, 20, [this] { return servingMarks() > 0; }))
            return true;
        // m_process runs one program at a time, so the failed one must be gone before the next
        // attempt.
        stopProcess(m_process);
    }
    *why = QString::fromLatin1(name(m_kind)) + QStringLiteral(" did not start: ") + log().right(3000);
    return false;
}

bool ServerFront::reload(QString *why)
{
    // Counted before the restart is asked for. Counted afterwards, the mark of a fast restart
    // could already be included, and the loop below would wait in vain.
    const int before = servingMarks();
    // Needs a running front: the id is 0 without one, and kill() with 0 signals the caller's own
    // process group.
    const auto pid = pid_t(m_process.processId());
    switch (m_kind) {
    case Kind::Haproxy:
        ::kill(pid, SIGUSR2);
        break;
    // caddy is restarted by a second, short-lived caddy process that talks to the admin endpoint.
    // The configuration is unchanged, and caddy would skip it without --force.
    case Kind::Caddy: {
        QProcess reload;
        reload.setProcessEnvironment(m_process.processEnvironment());
        reload.setProcessChannelMode(QProcess::MergedChannels);
        reload.start(program(), {QStringLiteral("reload"), QStringLiteral("--config"), configPath(),
                                 QStringLiteral("--adapter"), QStringLiteral("caddyfile"), QStringLiteral("--address"),
                                 QStringLiteral("127.0.0.1:%1").arg(m_adminPort), QStringLiteral("--force")});
        if (!reload.waitForFinished(10000) || reload.exitCode() != 0) {
            *why = QStringLiteral("caddy reload failed: ") + QString::fromUtf8(reload.readAll());
            return false;
        }
        break;
    }
    case Kind::Lighttpd:
    case Kind::Apache:
        ::kill(pid, SIGUSR1);
        break;
    case Kind::H2o:
        ::kill(pid, SIGHUP);
        break;
    }
    const QDeadlineTimer deadline(10000);
    // Waits for one mark more than before, for example the second one at the first reload. A front
    // that has exited ends the wait early.
    while (servingMarks() <= before) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            *why = QString::fromLatin1(name(m_kind)) + QStringLiteral(" did not restart: ") + log().right(3000);
            return false;
        }
        // QProcess learns of an exit through the event loop, so without this call the state could
        // stay Running after the front had died.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Usable once start() has chosen the port. There is no closing slash, so paths are appended with
// their leading one.
QString ServerFront::baseUrl() const { return QStringLiteral("https://127.0.0.1:") + QString::number(m_port); }
