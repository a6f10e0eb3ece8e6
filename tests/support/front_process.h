#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>

// What the fixtures that run a real server program (nghttpx, nginx, squid)
// share: a port, their files, and the wait for the program to listen.

// A 127.0.0.1 port free at the time of asking.
quint16 freeLocalPort();
// Writes text as the whole file.
bool writeTestFile(const QString &path, const QByteArray &text);
// Whether the running program takes connections on port within ms (and
// ready(), when given, holds); false as soon as it exits.
bool waitListening(const QProcess &process, quint16 port, int ms, int pauseMs, const std::function<bool()> &ready = {});
