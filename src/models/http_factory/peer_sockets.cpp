#include "models/http_factory/peer_sockets.h"

#include <QByteArray>
#include <QFile>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#endif

namespace {

#ifdef Q_OS_LINUX
// The kernel's TCP_ESTABLISHED (tcp_info's state; linux/tcp.h does not name it).
constexpr int kEstablished = 1;

quint16 portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}
#endif

} // namespace

QList<PeerSocket> peerSockets(quint16 peerPort)
{
    QList<PeerSocket> out;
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
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0 || portOf(peer) != peerPort)
            continue;
        sockaddr_storage local{};
        length = sizeof local;
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        struct stat st {};
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &length) != 0 ||
            getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &infoLength) != 0 || fstat(int(fd), &st) != 0)
            continue;
        const bool counted = infoLength >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received;
        out.append(PeerSocket{quint64(st.st_ino), portOf(local), counted ? qint64(info.tcpi_bytes_received) : 0,
                              info.tcpi_state != kEstablished});
    }
    closedir(fds);
#else
    Q_UNUSED(peerPort);
#endif
    return out;
}

bool closedHereFirst(quint16 localPort, quint16 peerPort)
{
#ifdef Q_OS_LINUX
    // "sl local_address rem_address st ...", addresses as hex "ADDR:PORT".
    const QByteArray local = ':' + QByteArray::number(localPort, 16).toUpper().rightJustified(4, '0');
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
