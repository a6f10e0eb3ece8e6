#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's nginx (package nginx) in front of a fake server on 127.0.0.1:
// HTTPS with the fake server's test certificate, offering HTTP/2 by ALPN or
// HTTP/1.1 only, as a reverse proxy that keeps its own connections to the
// server. One master process per fixture (not a daemon), on a free port,
// with its configuration, pid file, logs and temp folders in a folder of its
// own. Its access log tells, for every request it served, the connection
// (nginx's serial number) and the protocol, so a test sees which requests
// shared a connection.
class NginxFront final {
public:
    struct Served {
        qint64 connection = 0;
        QByteArray protocol; // "HTTP/2.0" or "HTTP/1.1"
        QByteArray path;
        int status = 0;
    };

    // serverDirectives go into the server block ("keepalive_timeout 1s;").
    NginxFront(quint16 backendPort, bool http2, QByteArray serverDirectives = {});
    ~NginxFront();
    NginxFront(const NginxFront &) = delete;
    NginxFront &operator=(const NginxFront &) = delete;

    static bool available();
    // Starts and waits until it accepts connections; why says what failed.
    bool start(QString *why);
    // "nginx -s reload" with this configuration: new workers take new
    // connections, the old ones finish what they carry and close (HTTP/2:
    // GOAWAY). Returns once the old worker began to shut down.
    bool reload(QString *why);
    quint16 port() const { return m_port; }
    QString baseUrl() const;
    // Requests served so far, in the order they ended.
    QList<Served> served() const;
    // Spins the event loop until n requests were served or the time is up.
    bool waitServed(int n, int timeoutMs = 5000) const;
    // The distinct connections among the served requests.
    int connectionsServed() const;

private:
    QStringList commandLine() const;
    QString errorLog(bool tail = true) const;

    quint16 m_backendPort;
    bool m_http2;
    QByteArray m_directives;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    QProcess m_process;
};
