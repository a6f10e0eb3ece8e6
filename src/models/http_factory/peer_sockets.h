#pragma once

#include <QList>
#include <QObject>
#include <QtGlobal>

#include <functional>

// This process's TCP connections to a peer port, seen from outside the
// network thread (Linux: /proc/self/fd and the kernel's socket state).
struct PeerSocket {
    quint64 inode = 0;
    int fd = -1;
    quint16 localPort = 0;
    qint64 received = 0; // bytes the kernel received on it
    qint64 read = 0;     // of those, the bytes the network thread took
    // The peer ended its side (its FIN came) and the socket was not closed yet.
    bool endedByPeer = false;
};
// Each TCP socket of this process to peerPort, read now.
QList<PeerSocket> peerSockets(quint16 peerPort);
// Whether the connection from localPort to peerPort was closed by this side
// first: the kernel keeps it in TIME_WAIT (or on its way there) for a while.
// A connection the peer closed first leaves nothing behind once closed here.
bool closedHereFirst(quint16 localPort, quint16 peerPort);

// One clock for everything that looks at the sockets while requests run:
// every kSocketTickMs each watch first takes in what the network thread told
// (before), then the process's sockets are read once for all of them, and
// each looks at those to its port (seen). A watch goes with its owner, or
// with remove(); either may happen inside its own calls.
class SocketWatch final {
public:
    static constexpr int kSocketTickMs = 200;
    using Seen = std::function<void(const QList<PeerSocket> &)>;
    static void add(QObject *owner, quint16 port, std::function<void()> before, Seen seen);
    static void remove(const QObject *owner);
    static bool watching(const QObject *owner);
};
