#pragma once

#include "data_parsers/result.h"
#include "quorvit/providers/signer_frames.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

// The client's one lk-gost-signer: started when first needed, kept for the
// session (the containers a signature scope unlocked live there), ended when
// its stdin closes. Calls block and belong on worker threads; one request is
// under way at a time.
class SignerProcess final {
public:
    // How a request failed: no program could be started, or the program gave
    // no reply.
    enum class Lost { NotStarted, Exited, NoAnswer };
    struct Gone {
        Lost why;
        // In the user's words: why it could not start, or how it ended.
        QString cause;
    };

    static SignerProcess &instance();

    // Starts the program when none runs and asks it once whether its engine
    // loaded; the cause, in the user's words, when either fails.
    Result<> ready();
    // The reply to a request; its `keep`, when it has one, is set to
    // whether a signature scope is open. A program found gone before the
    // request is written is replaced by a new one, which takes it; once
    // written, a request is never sent again. Throws Gone when no program
    // starts, or when the program exits or has not answered whole within
    // timeout() of the call's start (it is then killed; the next call starts
    // a new one).
    template <class Request>
    signer_frames::Fields call(Request request)
    {
        return callFrame([&request](bool scoped) {
            if constexpr (requires { request.keep; })
                request.keep = scoped;
            return signer_frames::encode(request);
        });
    }

    void openScope();
    // The last scope to end drops the kept containers.
    void closeScope();
    // The containers the program keeps (tests); 0 when none runs.
    int keptCount();

    // Tests.
    qint64 processId();
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds timeout);
    // The program to start in place of lk-gost-signer; empty for it again.
    // Ends the one that runs.
    static void setProgram(const QString &path);

    ~SignerProcess();

private:
    SignerProcess() = default;
    Result<> startLocked();
    // Kills and reaps the program; its wait status (0 when none ran).
    int stopLocked();
    // False when the idle program has exited or closed its end.
    bool idleAndAliveLocked() const;
    // One request written and its reply read, on a new program when the one
    // that ran is found gone before anything of the request left.
    signer_frames::Fields exchangeLocked(std::string frame);
    Result<> readyLocking();
    // The reply to the frame made, under the lock, for whether a scope is
    // open; then a drop left pending is sent.
    signer_frames::Fields callFrame(const std::function<std::string(bool scoped)> &frame);
    void sendDropLocked();
    void flushDrop();

    QMutex m_mutex;
    QString m_program;
    int m_fd = -1;
    qint64 m_pid = 0;
    bool m_engineReady = false;
    std::atomic<int> m_openScopes{0};
    std::atomic<bool> m_dropPending{false};
};
