#pragma once

#include "quorvit/providers/signer_frames.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>

// The client's one lk-gost-signer: started when first needed, kept for the
// session (the containers a signature scope unlocked live there), ended when
// its stdin closes. Calls block and belong on worker threads; one request is
// under way at a time.
class SignerProcess final {
public:
    // How a request failed when the program gave no reply.
    enum class Lost { Exited, NoAnswer };
    struct Gone {
        Lost why;
    };

    static SignerProcess &instance();

    // Starts the program when none runs and asks it once whether its engine
    // loaded; false with the reason when either fails.
    bool ready(QString *why);
    // The reply to a request; the field at keepField, when given, is set to
    // whether a signature scope is open. Throws Gone when the program exits
    // or stays silent for timeout() (it is then killed; the next call starts
    // a new one).
    signer_frames::Fields call(signer_frames::Fields request, int keepField = -1);

    void openScope();
    // The last scope to end drops the kept containers.
    void closeScope();
    // The containers the program keeps (tests); 0 when none runs.
    int keptCount();

    // Tests.
    qint64 processId();
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds timeout);

    ~SignerProcess();

private:
    SignerProcess() = default;
    bool startLocked(QString *why);
    void stopLocked();
    bool readyLocking(QString *why);
    signer_frames::Fields callLocking(signer_frames::Fields request, int keepField);
    void sendDropLocked();
    void flushDrop();

    QMutex m_mutex;
    int m_fd = -1;
    qint64 m_pid = 0;
    bool m_engineReady = false;
    std::atomic<int> m_openScopes{0};
    std::atomic<bool> m_dropPending{false};
};
