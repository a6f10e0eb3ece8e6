#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Debian's nghttpx (package nghttp2-proxy) in front of a fake server on
// 127.0.0.1: HTTPS with the fake server's test certificate, offering HTTP/2
// by ALPN or HTTP/1.1 only. One process per fixture, on a free port (another
// is tried when the port was taken meanwhile). Its access log tells, for
// every request it served, the client's port (one per connection) and the
// protocol, so a test sees which requests shared a connection.
class NghttpxFront final {
public:
    struct Served {
        int clientPort = 0;
        QByteArray protocol; // "h2" or "http/1.1"
        QByteArray path;
        int status = 0;
    };

    NghttpxFront(quint16 backendPort, bool http2, QStringList extraOptions = {});
    ~NghttpxFront();
    NghttpxFront(const NghttpxFront &) = delete;
    NghttpxFront &operator=(const NghttpxFront &) = delete;

    static bool available();
    // Starts and waits until it accepts connections; why says what failed.
    bool start(QString *why);
    QString baseUrl() const;
    // Requests served so far, in the order they ended.
    QList<Served> served() const;
    // Spins the event loop until n requests were served or the time is up.
    bool waitServed(int n, int timeoutMs = 5000) const;

private:
    quint16 m_backendPort;
    bool m_http2;
    QStringList m_extra;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    QProcess m_process;
};
