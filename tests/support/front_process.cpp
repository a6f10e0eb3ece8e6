/*
 * Helpers for running an external server program from a test: choose a port, write its files, wait
 * until it accepts connections, read its access log and end it. Waiting means polling against a
 * QDeadlineTimer. waitForCount() also runs the Qt event loop, so a server living in the test's
 * thread keeps answering meanwhile; waitListening() blocks the thread, so the program must be able
 * to open its port without that loop.
 */
#include "front_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

QList<AccessLogEntry> readAccessLog(const QString &path)
{
    QList<AccessLogEntry> list;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() < 4)
            continue;
        // A line "7 h2 200 /a?x=1" gives connection 7, protocol h2, status 200 and path /a.
        list << AccessLogEntry{f.at(0).toLongLong(), f.at(1), f.at(2).toInt(), f.at(3).split('?').value(0)};
    }
    return list;
}

bool waitForCount(const std::function<qsizetype()> &count, qsizetype n, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (count() < n && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return count() >= n;
}

quint16 freeLocalPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The port is free again once probe is destroyed on return, so
    // another program can take it before the caller does, and callers must be ready to retry.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeTestFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

bool waitListening(const QProcess &process, quint16 port, int ms, int pauseMs, const std::function<bool()> &ready)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200) && (!ready || ready()))
            return true;
        QThread::msleep(pauseMs);
    }
    return false;
}

void stopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs))
        process.kill();
    process.waitForFinished(5000);
}

bool giveToUnprivileged(const QString &folder)
{
    if (::geteuid() != 0)
        return true;
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    QStringList paths{folder};
    // Direct entries only: what lies inside a subfolder keeps its owner.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        paths << folder + u'/' + name;
    for (const QString &path : std::as_const(paths)) {
        if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return false;
    }
    return true;
}
