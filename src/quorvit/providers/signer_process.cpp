#include "quorvit/providers/signer_process.h"

#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

extern char **environ;

using namespace Qt::StringLiterals;
using signer_frames::Fields;
using signer_frames::Io;

namespace {

// Longer than any container opening or signature takes.
constexpr std::chrono::milliseconds kDefaultTimeout{60000};
std::atomic<qint64> g_timeoutMs{kDefaultTimeout.count()};

const QString kProgram = u"lk-gost-signer"_s;

// The program where the client's modules lie.
QString programPath(QString *why)
{
    const QStringList places = moduleDirectories(QCoreApplication::applicationDirPath());
    for (const QString &dir : places) {
        const QFileInfo f(dir + u'/' + kProgram);
        if (f.isFile() && f.isExecutable())
            return f.filePath();
    }
    *why = kProgram + u" not found in "_s + places.join(u", "_s);
    return {};
}

} // namespace

SignerProcess &SignerProcess::instance()
{
    static SignerProcess process;
    return process;
}

SignerProcess::~SignerProcess()
{
    // The program exits when its stdin closes.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::chrono::milliseconds SignerProcess::timeout() { return std::chrono::milliseconds(g_timeoutMs.load()); }

void SignerProcess::setTimeout(std::chrono::milliseconds timeout) { g_timeoutMs = timeout.count(); }

bool SignerProcess::startLocked(QString *why)
{
    const QString program = programPath(why);
    if (program.isEmpty())
        return false;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *why = u"socketpair: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const QByteArray path = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        *why = program + u": "_s + QString::fromLocal8Bit(std::strerror(failed));
        return false;
    }
    m_fd = fds[0];
    m_pid = pid;
    m_engineReady = false;
    return true;
}

void SignerProcess::stopLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_pid > 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        ::waitpid(pid_t(m_pid), nullptr, 0);
    }
    m_fd = -1;
    m_pid = 0;
    m_engineReady = false;
    m_dropPending = false; // what it kept went with it
}

bool SignerProcess::ready(QString *why)
{
    const bool ok = readyLocking(why);
    flushDrop();
    return ok;
}

bool SignerProcess::readyLocking(QString *why)
{
    QMutexLocker lock(&m_mutex);
    if (m_fd >= 0 && m_engineReady)
        return true;
    if (m_fd < 0 && !startLocked(why))
        return false;
    std::string frame = signer_frames::encode({"init"});
    Fields reply;
    if (signer_frames::writeAll(m_fd, frame) != Io::Done ||
        signer_frames::readFrame(m_fd, reply, timeout()) != Io::Done || reply.empty()) {
        stopLocked();
        *why = kProgram + u" gave no answer"_s;
        return false;
    }
    if (reply[0] != "ok") {
        *why = reply.size() > 1 ? QString::fromStdString(reply[1]) : kProgram + u" refused"_s;
        return false;
    }
    m_engineReady = true;
    return true;
}


Fields SignerProcess::call(Fields request, int keepField)
{
    Fields reply = callLocking(std::move(request), keepField);
    flushDrop();
    return reply;
}

Fields SignerProcess::callLocking(Fields request, int keepField)
{
    QMutexLocker lock(&m_mutex);
    QString why;
    if (m_fd < 0 && !startLocked(&why)) {
        signer_frames::wipe(request);
        throw Gone{Lost::Exited};
    }
    if (keepField >= 0)
        request[size_t(keepField)].assign(1, m_openScopes > 0 ? '1' : '0');
    std::string frame = signer_frames::encode(request);
    signer_frames::wipe(request);
    Fields reply;
    const Io sent = signer_frames::writeAll(m_fd, frame);
    signer_frames::wipe(frame);
    const Io got = sent == Io::Done ? signer_frames::readFrame(m_fd, reply, timeout()) : sent;
    if (got != Io::Done || reply.empty()) {
        stopLocked();
        throw Gone{got == Io::TimedOut ? Lost::NoAnswer : Lost::Exited};
    }
    return reply;
}

void SignerProcess::flushDrop()
{
    // Whoever holds the lock when a scope ends tries again after it.
    if (m_dropPending && m_mutex.tryLock()) {
        if (m_dropPending.exchange(false))
            sendDropLocked();
        m_mutex.unlock();
    }
}

void SignerProcess::sendDropLocked()
{
    if (m_fd >= 0 && signer_frames::writeAll(m_fd, signer_frames::encode({"drop"})) != Io::Done)
        stopLocked();
}

void SignerProcess::openScope() { ++m_openScopes; }

void SignerProcess::closeScope()
{
    if (--m_openScopes != 0)
        return;
    // Never waits: a request under way sends the drop after its reply.
    m_dropPending = true;
    flushDrop();
}

int SignerProcess::keptCount()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_fd < 0)
            return 0;
    }
    const Fields reply = call({"count"});
    return reply.size() == 2 && reply[0] == "ok" ? std::stoi(reply[1]) : 0;
}

qint64 SignerProcess::processId()
{
    QMutexLocker lock(&m_mutex);
    return m_pid;
}
