#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

// What the fixtures that run a real server program (nghttpx, nginx, squid,
// the other fronts) share: a port, their files, and the wait for the program to listen.

// A request of a front's access log, as the fixtures have it written:
// "<connection> <protocol> <status> <path?query>" a line.
struct AccessLogEntry {
    qint64 connection = 0; // the front's connection number, or the client's port
    QByteArray protocol;
    int status = 0;
    QByteArray path; // without its query
};
// The requests of the log at path so far, in the order they ended.
QList<AccessLogEntry> readAccessLog(const QString &path);
// Spins the event loop until count() is at least n or the time is up.
bool waitForCount(const std::function<qsizetype()> &count, qsizetype n, int timeoutMs);

// A 127.0.0.1 port free at the time of asking.
quint16 freeLocalPort();
// Writes text as the whole file.
bool writeTestFile(const QString &path, const QByteArray &text);
// Whether the running program takes connections on port within ms (and
// ready(), when given, holds); false as soon as it exits.
bool waitListening(const QProcess &process, quint16 port, int ms, int pauseMs, const std::function<bool()> &ready = {});
// Ends a front's process: SIGTERM (a master ends its workers and itself),
// then SIGKILL after graceMs.
void stopProcess(QProcess &process, int graceMs = 5000);
// When the tests run as root, gives folder and the files in it to "nobody",
// which the workers of a front started by root run as; true otherwise.
bool giveToUnprivileged(const QString &folder);
