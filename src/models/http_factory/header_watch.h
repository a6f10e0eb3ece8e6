#pragma once

#include <QtGlobal>

#include <functional>

class QNetworkReply;

// What the network thread may read of a connection while its replies wait
// for their headers: a header block is bounded far below it (Qt refuses one
// above 256 KiB once it is whole).
inline constexpr qint64 kMaxHeaderBytes = qint64(512) * 1024;

// Qt 6.4 reads an HTTP/1.1 header block whole before it bounds it and tells
// nothing meanwhile: a header line that never ends is read (byte by byte, a
// system call each, on a plain connection) until the time-out, and held. So
// the client looks at its own TCP connections from outside while a reply
// waits for its headers: on a connection to peerPort (the server's, or the
// proxy's) the kernel counts the bytes the network thread read. While no
// reply on that port has its headers (nothing of a body can have been read
// there), what a connection read beyond kMaxHeaderBytes is a header block
// past every bound: that connection is shut down (Qt would read on while the
// bytes come) and tooLong() is called for each reply on that port still
// waiting for its headers. The watch ends with the reply. Linux only.
//
// Qt 6.4 never finishes an HTTP/2 stream whose connection ends with an error
// other than the peer's close (a TLS alert right after the handshake): once
// the reply's own connection, new for it (its handshake told), has gone
// while the reply still waits for its headers, gone() is called.
void watchHeaders(QNetworkReply *reply, quint16 peerPort, std::function<void()> tooLong,
                  std::function<void()> gone = {});
