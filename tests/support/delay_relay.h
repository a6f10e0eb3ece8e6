#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QThread;

// A TCP relay on 127.0.0.1, on a thread of its own, in front of another
// port: every piece of data waits delayMs before it is passed on, each way,
// as over a link with that one-way delay. With upBytesPerSecond it also
// takes what the client sends no faster than that, as a slow uplink (the
// client's writes wait once the small buffers between are full). It counts
// the connections it carried.
class DelayRelay final {
public:
    DelayRelay(quint16 targetPort, int delayMs, qint64 upBytesPerSecond = 0);
    ~DelayRelay();
    DelayRelay(const DelayRelay &) = delete;
    DelayRelay &operator=(const DelayRelay &) = delete;

    bool start();
    quint16 port() const { return quint16(m_state->port.load()); }
    int connections() const { return m_state->connections.load(); }

    struct State {
        quint16 target = 0;
        int delayMs = 0;
        qint64 upBytesPerSecond = 0;
        std::atomic<int> port{0};
        std::atomic<int> connections{0};
    };

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
};
