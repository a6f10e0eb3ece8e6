#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QThread;

// An HTTP/1.1 server on a thread of its own that answers every request with
// a body of no stated length, written as fast as the client takes it, until
// total bytes were written or the client went away. Its pace does not depend
// on the test's event loop, so a client that reads more than it takes shows.
class StreamServer final {
public:
    explicit StreamServer(qint64 total);
    ~StreamServer();
    StreamServer(const StreamServer &) = delete;
    StreamServer &operator=(const StreamServer &) = delete;

    bool start();
    QString baseUrl() const;
    // Body bytes handed to the connection so far.
    qint64 bytesWritten() const { return m_state->written.load(); }
    // True once a connection that was answered has ended.
    bool connectionEnded() const { return m_state->ended.load(); }

    struct State {
        qint64 total = 0;
        std::atomic<qint64> written{0};
        std::atomic<bool> ended{false};
        std::atomic<int> port{0};
    };

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
};
