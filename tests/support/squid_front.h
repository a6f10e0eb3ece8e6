#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's squid (package squid) as the user's forward proxy on a free
// 127.0.0.1 port, with a configuration, pid file, logs and service name of
// its own under a temporary folder (no system service). Basic credentials
// are checked by squid's basic_ncsa_auth against a password file made with
// "openssl passwd"; requests to refusedPort are denied by its rules (403),
// CONNECT included; every other port may be tunnelled.
class SquidFront final {
public:
    struct Logged {
        QByteArray result; // e.g. "TCP_DENIED/407", "TCP_TUNNEL/200", "TCP_MISS/200"
        QByteArray method;
        QByteArray target; // "http://host:port/path" or "host:port" for CONNECT
        QByteArray user;   // "-" when none was accepted
    };

    SquidFront(QString user, QString password, quint16 refusedPort);
    ~SquidFront();
    SquidFront(const SquidFront &) = delete;
    SquidFront &operator=(const SquidFront &) = delete;

    static bool available();
    // Starts and waits until it accepts connections; why says what failed.
    bool start(QString *why);
    quint16 port() const { return m_port; }
    // The requests squid has logged so far (it logs each once it ended).
    QList<Logged> logged() const;
    // Spins the event loop until n requests were logged or the time is up.
    bool waitLogged(int n, int timeoutMs = 5000) const;

private:
    QString m_user;
    QString m_password;
    quint16 m_refusedPort;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    QProcess m_process;
};
