/*
 * Looks up this process's TCP sockets by peer port through /proc/self/fd and kernel socket calls,
 * and feeds them to registered watches from one shared timer. SocketWatch forwards to a single
 * Ticker, whose timer runs only while it holds watches. A tick runs the before callbacks, collects
 * the ports of the watches still live, reads the sockets once and hands each live watch its own.
 * The watch list has no lock, so all calls belong on the thread that first used the ticker.
 * closedHereFirst stands apart and reads the kernel's TCP tables; outside Linux both lookups find
 * nothing.
 */
#include "models/http_factory/peer_sockets.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#endif

namespace {

#ifdef Q_OS_LINUX
// The kernel's TCP_ESTABLISHED (tcp_info's state; linux/tcp.h does not name it).
constexpr int kEstablished = 1;

// Gives the port in host byte order; 0 marks an address that is neither IPv4 nor IPv6, such as a
// Unix socket's, and socketsTo skips it.
quint16 portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}
#endif

// Each TCP socket of this process to one of ports, by its peer port: one
// read of /proc/self/fd however many ports are asked for.
QHash<quint16, QList<PeerSocket>> socketsTo(const QSet<quint16> &ports)
{
    QHash<quint16, QList<PeerSocket>> out;
#ifdef Q_OS_LINUX
    if (ports.isEmpty())
        return out;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return out;
    // The listing includes the descriptor opendir itself holds, which is passed over below along
    // with "." and "..".
    const int own = dirfd(fds);
    while (const dirent *entry = readdir(fds)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // Fails for files, pipes and sockets without a peer, which drops them here.
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        const quint16 peerPort = portOf(peer);
        if (peerPort == 0 || !ports.contains(peerPort))
            continue;
        sockaddr_storage local{};
        // getpeername overwrote length with the size of the peer's address, so it is set again.
        length = sizeof local;
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        int waiting = 0;
        struct stat st {};
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &length) != 0 ||
            getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &infoLength) != 0 || fstat(int(fd), &st) != 0)
            continue;
        // A kernel with a shorter tcp_info fills only part of it; infoLength tells whether the
        // byte counter was written, and without it both counts stay 0.
        const bool counted = infoLength >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received;
        const qint64 received = counted ? qint64(info.tcpi_bytes_received) : 0;
        if (ioctl(int(fd), SIOCINQ, &waiting) != 0)
            waiting = 0;
        // With 5000 bytes received and 1200 still waiting, 3800 were read. The two numbers come
        // from separate calls, so bytes arriving in between could push the difference below 0.
        out[peerPort].append(PeerSocket{quint64(st.st_ino), int(fd), portOf(local), received,
                                        qMax<qint64>(0, received - waiting), info.tcpi_state != kEstablished});
    }
    closedir(fds);
#else
    Q_UNUSED(ports);
#endif
    return out;
}

struct Watch {
    QPointer<QObject> owner;
    quint16 port = 0;
    std::function<void()> before;
    SocketWatch::Seen seen;
};

class Ticker final : public QObject {
public:
    static Ticker &instance()
    {
        static Ticker *ticker = new Ticker;
        return *ticker;
    }
    void add(Watch watch)
    {
        // An owner has one watch at most: a new one replaces the old. This may stop the timer, so
        // it is started again after the append.
        remove(watch.owner);
        m_watches.append(std::move(watch));
        if (!m_timer.isActive())
            m_timer.start();
    }
    void remove(const QObject *owner)
    {
        m_watches.removeIf([owner](const Watch &w) { return !w.owner || w.owner == owner; });
        if (m_watches.isEmpty())
            m_timer.stop();
    }
    bool watching(const QObject *owner) const
    {
        return std::any_of(m_watches.cbegin(), m_watches.cend(), [owner](const Watch &w) { return w.owner == owner; });
    }

private:
    Ticker()
    {
        m_timer.setInterval(SocketWatch::kSocketTickMs);
        connect(&m_timer, &QTimer::timeout, this, &Ticker::tick);
    }
    // A watch removed, or whose owner went, during the tick is not called again.
    bool live(const Watch &w) const
    {
        return w.owner && std::any_of(m_watches.cbegin(), m_watches.cend(),
                                      [&w](const Watch &x) { return x.owner == w.owner && x.port == w.port; });
    }
    void tick()
    {
        // Callbacks may add or remove watches, so the loops walk a copy; a new owner's watch waits
        // for the next tick.
        const QList<Watch> watches = m_watches;
        for (const Watch &w : watches)
            if (w.before && live(w)) {
                const std::function<void()> before = w.before;
                before();
            }
        // Gathered only after the before calls, as those may have removed watches.
        QSet<quint16> ports;
        for (const Watch &w : watches)
            if (live(w))
                ports.insert(w.port);
        const QHash<quint16, QList<PeerSocket>> sockets = socketsTo(ports);
        for (const Watch &w : watches)
            if (live(w)) {
                const SocketWatch::Seen seen = w.seen;
                // A port without sockets gives an empty list, so the watch also learns that its
                // connection is gone.
                seen(sockets.value(w.port));
            }
        // With a null owner only the watches whose owner was destroyed match.
        remove(nullptr);
    }

    QList<Watch> m_watches;
    QTimer m_timer;
};

} // namespace

QList<PeerSocket> peerSockets(quint16 peerPort) { return socketsTo({peerPort}).value(peerPort); }

void SocketWatch::add(QObject *owner, quint16 port, std::function<void()> before, Seen seen)
{
    Ticker::instance().add(Watch{owner, port, std::move(before), std::move(seen)});
}

void SocketWatch::remove(const QObject *owner) { Ticker::instance().remove(owner); }

bool SocketWatch::watching(const QObject *owner) { return Ticker::instance().watching(owner); }

// Compares ports alone, not addresses; false also covers tables that cannot be opened.
bool closedHereFirst(quint16 localPort, quint16 peerPort)
{
#ifdef Q_OS_LINUX
    // "sl local_address rem_address st ...", addresses as hex "ADDR:PORT".
    const QByteArray local = ':' + QByteArray::number(localPort, 16).toUpper().rightJustified(4, '0');
    // The table pads ports to four upper-case hex digits: 443 becomes ":01BB" and 80 ":0050".
    const QByteArray remote = ':' + QByteArray::number(peerPort, 16).toUpper().rightJustified(4, '0');
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || !fields.at(1).endsWith(local) || !fields.at(2).endsWith(remote))
                continue;
            // FIN_WAIT1, FIN_WAIT2, TIME_WAIT, CLOSING.
            const int state = fields.at(3).toInt(nullptr, 16);
            // The state is hex too, so "0B" reads as 11; a matching line in another state does not
            // end the search.
            if (state == 4 || state == 5 || state == 6 || state == 11)
                return true;
        }
    }
#else
    Q_UNUSED(localPort);
    Q_UNUSED(peerPort);
#endif
    return false;
}
