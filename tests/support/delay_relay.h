#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QThread;

// A TCP relay on 127.0.0.1, on a thread of its own, in front of another
// port: every piece of data waits delayMs before it is passed on, each way,
// as over a link with that one-way delay. It counts the connections it
// carried.
class DelayRelay final {
public:
    DelayRelay(quint16 targetPort, int delayMs);
    ~DelayRelay();
    DelayRelay(const DelayRelay &) = delete;
    DelayRelay &operator=(const DelayRelay &) = delete;

    bool start();
    quint16 port() const { return quint16(m_state->port.load()); }
    int connections() const { return m_state->connections.load(); }

    struct State {
        quint16 target = 0;
        int delayMs = 0;
        std::atomic<int> port{0};
        std::atomic<int> connections{0};
    };

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
};
