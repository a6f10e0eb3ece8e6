/*
 * Serves HTTP on a loopback port from a thread of its own, so that it keeps sending while the
 * test's thread is busy. A connection gets either a fixed answer or a head followed by a generated
 * body, and in the ahead mode the answer goes out before any request has come. The connections and
 * the StreamServer share one State, through which the settings reach the thread and the progress
 * comes back. start() must have succeeded before the port is used.
 */
#include "stream_server.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>

namespace {

constexpr qint64 kPiece = 64 * 1024;
// Written ahead of the kernel: enough to keep the line full, little to hold.
constexpr qint64 kAhead = 256 * 1024;

// Counts the request heads that head holds whole and drops them.
void countRequests(QByteArray &head, StreamServer::State &state)
{
    // A head cut off by the end of a read stays in the buffer for the next one. Only blank lines
    // are looked for, so this fits requests without a body.
    for (qsizetype end = head.indexOf("\r\n\r\n"); end >= 0; end = head.indexOf("\r\n\r\n")) {
        ++state.requests;
        head.remove(0, end + 4);
    }
}

// Writes the answer on connecting, then closes only the sending side. The socket can still read,
// so requests that the client sends after that are counted.
void serveAhead(QTcpSocket *socket, const std::shared_ptr<StreamServer::State> &state)
{
    auto head = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, head] {
        *head += socket->readAll();
        countRequests(*head, *state);
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        // The answer is in the kernel's hands: the close follows it.
        if (socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, state] {
        state->ended = true;
        socket->deleteLater();
    });
    socket->write(state->answer);
    // Counts bytes handed to the socket, not bytes the client has received.
    state->written += state->answer.size();
}

void serve(QTcpSocket *socket, const std::shared_ptr<StreamServer::State> &state)
{
    if (state->ahead) {
        serveAhead(socket, state);
        return;
    }
    // The handlers below capture by value, so what they have in common lives behind shared
    // pointers.
    auto head = std::make_shared<QByteArray>();
    auto answering = std::make_shared<bool>(false);
    const QByteArray piece(kPiece, 'x');
    auto pump = [socket, state, piece] {
        // Tops the socket's buffer up to about kAhead and leaves the rest to later bytesWritten
        // signals, so a large total is never held in memory. For a total of 100000 it writes 65536
        // and then 34464 bytes. The head is not counted in written.
        while (socket->bytesToWrite() < kAhead && state->written.load() < state->total) {
            const qint64 n = qMin(kPiece, state->total - state->written.load());
            socket->write(piece.constData(), n);
            state->written += n;
        }
        if (state->written.load() >= state->total && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, head, answering, pump] {
        *head += socket->readAll();
        // Only the first request on a connection is answered; what follows is read and ignored.
        if (*answering || !head->contains("\r\n\r\n"))
            return;
        *answering = true;
        if (!state->answer.isEmpty()) {
            socket->write(state->answer);
            state->written += state->answer.size();
            return;
        }
        socket->write(state->head);
        pump();
    });
    // Continues the body whenever the kernel has taken some of it. A fixed answer is closed after
    // its last byte if closeAfter is set, and otherwise left for the client to close.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, state, answering, pump] {
        if (!*answering)
            return;
        if (state->answer.isEmpty())
            pump();
        else if (state->closeAfter && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, state, answering] {
        // A connection dropped before its request was complete does not count as ended.
        if (*answering)
            state->ended = true;
        socket->deleteLater();
    });
}

} // namespace

StreamServer::StreamServer(qint64 total) : m_state(std::make_shared<State>()) { m_state->total = total; }

// The head is sent as given, so it must include its closing blank line.
StreamServer::StreamServer(qint64 total, QByteArray head) : StreamServer(total) { m_state->head = std::move(head); }

StreamServer::StreamServer(QByteArray answer, bool closeAfter) : m_state(std::make_shared<State>())
{
    m_state->answer = std::move(answer);
    m_state->closeAfter = closeAfter;
}

StreamServer::~StreamServer()
{
    // Deleting a QThread that still runs aborts the program, hence quit() and wait() first. The
    // end of the thread also deletes the server and, with it, the sockets it owns.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

bool StreamServer::start()
{
    m_thread = new QThread;
    m_thread->start();
    QSemaphore ready;
    auto *server = new QTcpServer;
    // The server moves before it listens, so that its sockets are created in the new thread and
    // their handlers run there.
    server->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, server, &QObject::deleteLater);
    const std::shared_ptr<State> state = m_state;
    // The call is queued to the other thread. It may use ready by reference because start() does
    // not return before the release.
    QMetaObject::invokeMethod(server, [server, state, &ready] {
        if (server->listen(QHostAddress::LocalHost, 0))
            state->port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, server, [server, state] {
            // One signal can stand for several waiting connections, so all are taken.
            while (QTcpSocket *socket = server->nextPendingConnection())
                serve(socket, state);
        });
        ready.release();
    });
    ready.acquire();
    // The port stays 0 when listening failed.
    return m_state->port.load() != 0;
}

QString StreamServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_state->port); }
