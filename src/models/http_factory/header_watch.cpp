#include "models/http_factory/header_watch.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <optional>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

// Often enough that a flood is stopped soon, seldom enough to cost nothing.
constexpr int kTickMs = 200;

struct Connection {
    int fd = -1;
    qint64 read = 0;
};

// Bytes the network thread read of each of this process's TCP connections
// to port, by the connection's inode: what the kernel received less what
// still waits in the socket.
QHash<quint64, Connection> readOfConnections(quint16 port)
{
    QHash<quint64, Connection> out;
#ifdef Q_OS_LINUX
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return out;
    const int own = dirfd(fds);
    while (const dirent *entry = readdir(fds)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        quint16 peerPort = 0;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
        else
            continue;
        if (peerPort != port)
            continue;
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        int waiting = 0;
        struct stat st {};
        if (getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &infoLength) != 0 ||
            infoLength < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received ||
            ioctl(int(fd), SIOCINQ, &waiting) != 0 || fstat(int(fd), &st) != 0)
            continue;
        out.insert(quint64(st.st_ino), Connection{int(fd), qint64(info.tcpi_bytes_received) - waiting});
    }
    closedir(fds);
#else
    Q_UNUSED(port);
#endif
    return out;
}

// Qt's network thread reads a header block for as long as bytes come, and
// takes the reply's end only once they stop: the connection is shut down
// under it, so that its next read finds the end.
void shutDown(quint64 inode, int fd)
{
#ifdef Q_OS_LINUX
    struct stat st {};
    if (fstat(fd, &st) == 0 && quint64(st.st_ino) == inode)
        shutdown(fd, SHUT_RDWR);
#else
    Q_UNUSED(inode);
    Q_UNUSED(fd);
#endif
}

class Watched;

QList<Watched *> &watched()
{
    static QList<Watched *> all;
    return all;
}

class Watched final : public QObject {
public:
    Watched(QNetworkReply *reply, quint16 port, std::function<void()> tooLong, std::function<void()> gone)
        : QObject(reply), m_reply(reply), m_manager(reply->manager()), m_port(port), m_tooLong(std::move(tooLong)),
          m_gone(std::move(gone))
    {
        // The connections to the port once the reply's own is up: its own is among them.
        if (m_gone)
            connect(reply, &QNetworkReply::encrypted, this, [this] {
                m_own.clear();
                if (!m_reply ||
                    m_reply->sslConfiguration().nextNegotiatedProtocol() != QSslConfiguration::ALPNProtocolHTTP2)
                    return;
                const QHash<quint64, Connection> now = readOfConnections(m_port);
                for (auto it = now.cbegin(); it != now.cend(); ++it)
                    m_own.append(it.key());
            });
        watched().append(this);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_headers = true;
            m_timer.stop();
        });
        connect(reply, &QNetworkReply::finished, this, [this] { m_timer.stop(); });
        connect(&m_timer, &QTimer::timeout, this, &Watched::tick);
        m_timer.start(kTickMs);
    }
    ~Watched() override { watched().removeOne(this); }

private:
    // A reply whose client is gone can no longer be read or ended.
    bool waiting() const { return m_reply && m_manager && !m_reply->isFinished() && !m_headers; }

    void tick()
    {
        if (!waiting()) {
            m_timer.stop();
            return;
        }
        const QHash<quint64, Connection> now = readOfConnections(m_port);
        if (!m_own.isEmpty() &&
            std::none_of(m_own.cbegin(), m_own.cend(), [&now](quint64 i) { return now.contains(i); })) {
            m_own.clear();
            // What the network thread told first: an answer, or the reply's end.
            const QPointer<Watched> self(this);
            QCoreApplication::sendPostedEvents(m_reply, QEvent::MetaCall);
            if (!self || !waiting())
                return;
            const std::function<void()> gone = m_gone;
            gone();
            return;
        }
        // What the network thread told before the sample is delivered first:
        // headers that came by then start the body phase, and a body may
        // have been read since.
        QList<QPointer<QNetworkReply>> replies;
        for (const Watched *w : std::as_const(watched()))
            if (w->m_port == m_port && w->m_reply && w->m_manager)
                replies << w->m_reply;
        // Those signals may end a reply, and this watch with it.
        const QPointer<Watched> self(this);
        for (const QPointer<QNetworkReply> &r : std::as_const(replies))
            if (r)
                QCoreApplication::sendPostedEvents(r, QEvent::MetaCall);
        if (!self || !waiting())
            return;
        bool bodyRead = false;
        for (const Watched *w : std::as_const(watched()))
            if (w->m_port == m_port && w->m_reply && w->m_manager && !w->m_reply->isFinished() && w->m_headers)
                bodyRead = true;
        if (bodyRead) {
            m_baseline.reset();
            return;
        }
        if (!m_baseline) {
            // Taken after what came before was delivered: nothing read since
            // can belong to a body.
            m_baseline = readOfConnections(m_port);
            return;
        }
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            // A connection opened since read nothing but this wait's.
            if (it.value().read - m_baseline->value(it.key()).read > kMaxHeaderBytes) {
                m_timer.stop();
                shutDown(it.key(), it.value().fd);
                // Ending the reply ends this watch: the call runs on a copy.
                const std::function<void()> tooLong = m_tooLong;
                tooLong();
                return;
            }
        }
    }

    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkAccessManager> m_manager;
    quint16 m_port;
    std::function<void()> m_tooLong;
    std::function<void()> m_gone;
    QList<quint64> m_own;
    QTimer m_timer;
    bool m_headers = false;
    std::optional<QHash<quint64, Connection>> m_baseline;
};

} // namespace

void watchHeaders(QNetworkReply *reply, quint16 peerPort, std::function<void()> tooLong, std::function<void()> gone)
{
    new Watched(reply, peerPort, std::move(tooLong), std::move(gone));
}
