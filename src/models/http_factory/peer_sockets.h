#pragma once

#include <QList>
#include <QtGlobal>

// This process's TCP connections to a peer port, seen from outside the
// network thread (Linux: /proc/self/fd and the kernel's socket state).
struct PeerSocket {
    quint64 inode = 0;
    quint16 localPort = 0;
    qint64 received = 0; // bytes the kernel received on it
    // The peer ended its side (its FIN came) and the socket was not closed yet.
    bool endedByPeer = false;
};
QList<PeerSocket> peerSockets(quint16 peerPort);
// Whether the connection from localPort to peerPort was closed by this side
// first: the kernel keeps it in TIME_WAIT (or on its way there) for a while.
// A connection the peer closed first leaves nothing behind once closed here.
bool closedHereFirst(quint16 localPort, quint16 peerPort);
