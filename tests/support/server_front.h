#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One of Debian's web servers as the front of a fake server on 127.0.0.1:
// haproxy, caddy, lighttpd, Apache (mod_http2, mod_proxy_http) or h2o, over
// TLS with the fake server's test certificate, offering HTTP/2 by ALPN or
// HTTP/1.1 only (h2o always offers HTTP/2), as a reverse proxy that never
// sends a request to the server twice. Each keeps idle client connections
// for two minutes (kIdleSeconds). One process in the foreground per fixture,
// on a free port, with its configuration, pid file and logs in a folder of
// its own (given to "nobody" when the tests run as root, for the workers
// that drop to it).
class ServerFront final {
public:
    enum class Kind { Haproxy, Caddy, Lighttpd, Apache, H2o };
    struct Options {
        bool http2 = true;
        // Put into the front's configuration as they are (Apache:
        // "H2MaxSessionStreams 1").
        QByteArray directives;
        // The TLS handshake asks for a client certificate and requires one.
        bool clientCertificate = false;
        // Only TLS 1.0 is spoken.
        bool tls10Only = false;
    };
    static constexpr int kIdleSeconds = 120;

    ServerFront(Kind kind, quint16 backendPort, Options options);
    ~ServerFront();
    ServerFront(const ServerFront &) = delete;
    ServerFront &operator=(const ServerFront &) = delete;

    static bool available(Kind kind);
    static const char *name(Kind kind);
    // Whether the front can be told to offer HTTP/1.1 only.
    static bool offersHttp11Only(Kind kind) { return kind != Kind::H2o; }
    // Starts and waits until it accepts connections; why says what failed.
    bool start(QString *why);
    // A graceful restart with the same configuration: connections under way
    // finish (HTTP/2: GOAWAY), new ones are taken. Returns once the front
    // says it serves again.
    bool reload(QString *why);
    quint16 port() const { return m_port; }
    QString baseUrl() const;

private:
    QString program() const;
    QStringList arguments() const;
    QByteArray configuration() const;
    QString configPath() const;
    // Lines of the front's own log that mark it serving (again).
    int servingMarks() const;
    QString log() const;

    Kind m_kind;
    quint16 m_backendPort;
    Options m_options;
    quint16 m_port = 0;
    quint16 m_adminPort = 0; // caddy's
    QTemporaryDir m_dir;
    QProcess m_process;
};
