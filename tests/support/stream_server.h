#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// An HTTP/1.1 server on a thread of its own that answers every request with
// a body of no stated length, written as fast as the client takes it, until
// total bytes were written or the client went away. Its pace does not depend
// on the test's event loop, so a client that reads more than it takes shows.
//
// Built with an answer, it writes those bytes (status line, headers and
// body as given) to every request instead, and closes the connection once
// they were taken when asked to (else keeps it open, as a server keeping
// its connections does): a hostile reply exactly as a test shapes it.
class StreamServer final {
public:
    explicit StreamServer(qint64 total);
    // The flood follows head instead of a status line and headers of its own
    // (a header line that never ends: head ends inside a header field).
    StreamServer(qint64 total, QByteArray head);
    StreamServer(QByteArray answer, bool closeAfter);
    ~StreamServer();
    StreamServer(const StreamServer &) = delete;
    StreamServer &operator=(const StreamServer &) = delete;

    // Before start: the answer goes as each connection opens, ahead of any
    // request, and the server then ends its own writing (the client reads
    // the close right after the answer) and reads on until the client
    // closes: an answer already there when the client has written its
    // request.
    void answerAhead() { m_state->ahead = true; }

    bool start();
    QString baseUrl() const;
    // Flood (or answer) bytes handed to the connection so far.
    qint64 bytesWritten() const { return m_state->written.load(); }
    // True once a connection that was answered has ended.
    bool connectionEnded() const { return m_state->ended.load(); }
    // Request heads received over all connections, answering ahead.
    int requests() const { return m_state->requests.load(); }

    struct State {
        qint64 total = 0;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
        QByteArray answer;
        bool closeAfter = true;
        bool ahead = false;
        std::atomic<int> requests{0};
        std::atomic<qint64> written{0};
        std::atomic<bool> ended{false};
        std::atomic<int> port{0};
    };

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
};
