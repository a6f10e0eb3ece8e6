/*
 * Runs squid as a child process with a password file and a configuration written for this fixture.
 * start() hashes the password with openssl, writes both files, gives them to squid's user when
 * running as root, and launches squid on a new port until it accepts connections. Requests are
 * observed through the access log alone: logged() parses it afresh on each call and waitLogged()
 * polls logged(). The log format set in start() and the field positions read in logged() must
 * therefore stay in step.
 */
#include "squid_front.h"

#include "front_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kSquid = QStringLiteral("/usr/sbin/squid");
const QString kBasicAuth = QStringLiteral("/usr/lib/squid/basic_ncsa_auth");

// squid started as root runs as its unprivileged user, who must reach the folder.
std::optional<passwd> squidUser()
{
    // No value means that squid keeps the user of the tests, and start() then neither changes
    // owners nor names a user in the configuration.
    if (geteuid() != 0)
        return std::nullopt;
    // The copy's numeric ids stay valid, but its string pointers still refer to getpwnam's static
    // storage.
    if (const passwd *p = getpwnam("proxy"))
        return *p;
    return std::nullopt;
}

} // namespace

SquidFront::SquidFront(QString user, QString password, quint16 refusedPort)
    : m_user(std::move(user)), m_password(std::move(password)), m_refusedPort(refusedPort)
{}

SquidFront::~SquidFront() { stopProcess(m_process, 10000); }

// openssl is needed as well as squid and its helper, because start() hashes the password with it.
bool SquidFront::available()
{
    return QFile::exists(kSquid) && QFile::exists(kBasicAuth) &&
           !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
}

bool SquidFront::start(QString *why)
{
    const QString dir = m_dir.path();
    QProcess hash;
    hash.start(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-apr1"), m_password});
    // waitForFinished() is also false when openssl could not be launched, so that case ends here
    // too.
    if (!hash.waitForFinished(10000) || hash.exitCode() != 0) {
        *why = QStringLiteral("openssl passwd failed");
        return false;
    }
    // The output ends with a newline of its own. Trimming it keeps the entry to a single
    // "user:hash" line.
    const QByteArray line = m_user.toUtf8() + ':' + hash.readAllStandardOutput().trimmed() + '\n';
    if (!writeTestFile(dir + QStringLiteral("/htpasswd"), line)) {
        *why = QStringLiteral("cannot write the password file");
        return false;
    }
    const std::optional<passwd> runAs = squidUser();
    // The port may be taken between the choice and squid's bind, so a failed start is repeated
    // with another one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLocalPort();
        const QByteArray d = dir.toUtf8();
        // The first http_access rule that matches decides, so their order matters. A request to
        // the refused port gets its 403 before credentials are looked at; placed after "allow
        // authed", the denial would never reach a user who had logged in. Other requests without
        // accepted credentials are asked for them with 407. The "squid" format of access_log is
        // the one logged() parses.
        QByteArray conf = "http_port 127.0.0.1:" + QByteArray::number(m_port) + "\n" + //
                          "pid_filename " + d + "/squid.pid\n" +                       //
                          "cache_log " + d + "/cache.log\n" +                          //
                          "access_log stdio:" + d + "/access.log squid\n" +            //
                          "logfile_rotate 0\n"
                          "coredump_dir " +
                          d + "\n" +
                          "cache deny all\n"
                          "cache_mem 8 MB\n"
                          "netdb_filename none\n"
                          "shutdown_lifetime 0 seconds\n"
                          "auth_param basic program " +
                          kBasicAuth.toUtf8() + ' ' + d + "/htpasswd\n" +
                          "auth_param basic realm main\n"
                          "auth_param basic children 2\n"
                          "acl authed proxy_auth REQUIRED\n"
                          "acl refused_port port " +
                          QByteArray::number(m_refusedPort) + "\n" +
                          "http_access deny refused_port\n"
                          "http_access allow authed\n"
                          "http_access deny all\n";
        if (runAs)
            conf += "cache_effective_user proxy\n";
        if (!writeTestFile(dir + QStringLiteral("/squid.conf"), conf)) {
            *why = QStringLiteral("cannot write the configuration");
            return false;
        }
        if (runAs) {
            // The empty name stands for the folder itself, in which squid must create its logs and
            // pid file. This is repeated on each attempt, after the configuration has been
            // rewritten.
            for (const QString &name : {QString(), QStringLiteral("/htpasswd"), QStringLiteral("/squid.conf")})
                if (chown(QFile::encodeName(dir + name).constData(), runAs->pw_uid, runAs->pw_gid) != 0) {
                    *why = QStringLiteral("cannot hand the folder to squid's user");
                    return false;
                }
        }
        // A service name of its own keeps its shared memory apart from any other squid.
        const QString service = QStringLiteral("lk") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -N squid stays in the foreground as one process, so m_process can watch and stop
        // squid itself.
        m_process.start(kSquid, {QStringLiteral("-N"), QStringLiteral("-n"), service, QStringLiteral("-f"),
                                 dir + QStringLiteral("/squid.conf")});
        if (!m_process.waitForStarted(5000)) {
            *why = m_process.errorString();
            return false;
        }
        if (waitListening(m_process, m_port, 15000, 50))
            return true;
        // The wait lets the killed process end before m_process is started again.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QFile log(dir + QStringLiteral("/cache.log"));
    log.open(QIODevice::ReadOnly);
    *why = QStringLiteral("squid did not start: ") + QString::fromUtf8(m_process.readAll() + log.readAll().right(2000));
    return false;
}

// Returns every request since the start, oldest first, or an empty list while the log file does
// not exist.
QList<SquidFront::Logged> SquidFront::logged() const
{
    QList<Logged> list;
    QFile log(m_dir.path() + QStringLiteral("/access.log"));
    if (!log.open(QIODevice::ReadOnly))
        return list;
    // time elapsed client result/status bytes method target user hierarchy type
    for (const QByteArray &line : log.readAll().split('\n')) {
        // squid pads the elapsed time with spaces. Without simplified() they would give empty
        // fields and shift the positions read below.
        const QList<QByteArray> f = line.simplified().split(' ');
        // Drops the empty piece after the last newline, and a line of which too little has been
        // written so far.
        if (f.size() < 8)
            continue;
        list << Logged{f.at(3), f.at(5), f.at(6), f.at(7)};
    }
    return list;
}

// n counts from squid's start, not from this call, so a caller waiting for one more request passes
// the earlier number plus one.
bool SquidFront::waitLogged(int n, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (logged().size() < n && !deadline.hasExpired()) {
        // Lets clients and servers that live in this thread go on, without which the awaited
        // request might never end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Reads the log once more, so a request logged just before the deadline still counts.
    return logged().size() >= n;
}
