#include "quorvit/providers/signer_process.h"

#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <utility>

extern char **environ;

using namespace Qt::StringLiterals;
using signer_frames::Fields;
using signer_frames::Io;

namespace {

// Longer than any container opening or signature takes.
constexpr std::chrono::milliseconds kDefaultTimeout{60000};
std::atomic<qint64> g_timeoutMs{kDefaultTimeout.count()};

const QString kProgram = u"lk-gost-signer"_s;

// A descriptor closed once, by whoever holds it last.
class OwnedFd final {
public:
    explicit OwnedFd(int fd) : m_fd(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A system error as the user reads it.
QString systemError(int code)
{
    switch (code) {
    case ENOENT:
        return u"файл не найден"_s;
    case EACCES:
    case EPERM:
        return u"нет прав на запуск"_s;
    case ENOEXEC:
        return u"файл не является программой"_s;
    case ETXTBSY:
        return u"файл программы занят"_s;
    case ENOMEM:
        return u"недостаточно памяти"_s;
    case EAGAIN:
        return u"система не может создать ещё один процесс"_s;
    case EMFILE:
    case ENFILE:
        return u"открыто слишком много файлов"_s;
    default:
        const char *name = ::strerrorname_np(code);
        return u"системная ошибка "_s + (name ? QString::fromLatin1(name) : QString::number(code));
    }
}

// How a program that gave no reply ended, from its wait status.
QString endOf(int status)
{
    if (WIFEXITED(status))
        return u"Программа подписи завершилась с кодом "_s + QString::number(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char *name = ::sigabbrev_np(WTERMSIG(status));
        return u"Программа подписи завершилась по сигналу "_s + QString::number(WTERMSIG(status)) +
               (name ? u" (SIG"_s + QString::fromLatin1(name) + u')' : QString());
    }
    return u"Программа подписи завершилась"_s;
}

QString silence()
{
    const double seconds = double(SignerProcess::timeout().count()) / 1000;
    return u"Программа подписи не ответила за "_s + QLocale(QLocale::Russian).toString(seconds, 'g', 3) + u" с"_s;
}

// The program where the client's modules lie (or the one given instead).
Result<QString> programPath(const QString &given)
{
    const QString name = given.isEmpty() ? kProgram : QFileInfo(given).fileName();
    const QStringList places = given.isEmpty() ? moduleDirectories(QCoreApplication::applicationDirPath())
                                               : QStringList{QFileInfo(given).path()};
    QString notRunnable;
    for (const QString &dir : places) {
        const QFileInfo f(dir + u'/' + name);
        if (f.isFile() && f.isExecutable())
            return f.filePath();
        // Found but not marked executable: said so, unless a later folder has a runnable copy.
        if (f.isFile() && notRunnable.isEmpty())
            notRunnable = f.filePath();
    }
    if (!notRunnable.isEmpty())
        return Failure{u"Программа "_s + notRunnable + u" не помечена как исполняемая: нет права на запуск"_s};
    return Failure{u"Программа "_s + name + u" не найдена "_s + (places.size() == 1 ? u"в папке "_s : u"в папках "_s) +
                   places.join(u", "_s)};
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

void SignerProcess::setProgram(const QString &path)
{
    SignerProcess &p = instance();
    QMutexLocker lock(&p.m_mutex);
    p.stopLocked();
    p.m_program = path;
}

Result<> SignerProcess::startLocked()
{
    const Result<QString> found = programPath(m_program);
    if (!found)
        return found.failureOf();
    const QString &program = found.value();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return Failure{u"Не удалось открыть канал к программе подписи: "_s + systemError(errno)};
    OwnedFd ours(fds[0]);
    OwnedFd theirs(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const QByteArray path = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    theirs.reset(); // the program has its own copies
    if (failed != 0)
        return Failure{u"Не удалось запустить "_s + program + u": "_s + systemError(failed)};
    m_fd = ours.release();
    m_pid = pid;
    m_engineReady = false;
    return {};
}

int SignerProcess::stopLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    int status = 0;
    if (m_pid > 0) {
        // One that has already exited keeps the status it exited with.
        ::kill(pid_t(m_pid), SIGKILL);
        while (::waitpid(pid_t(m_pid), &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_fd = -1;
    m_pid = 0;
    m_engineReady = false;
    m_dropPending = false; // what it kept went with it
    return status;
}

bool SignerProcess::idleAndAliveLocked() const
{
    // An idle program says nothing until asked: anything to read (its end
    // closed, or bytes nobody asked for) means it cannot take a request.
    pollfd p{m_fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
}

Fields SignerProcess::exchangeLocked(std::string frame)
{
    const auto wiped = qScopeGuard([&frame] { signer_frames::wipe(frame); });
    bool fresh = false;
    for (;;) {
        if (m_fd >= 0 && !idleAndAliveLocked())
            stopLocked();
        if (m_fd < 0) {
            const Result<> started = startLocked();
            if (!started)
                throw Gone{Lost::NotStarted, started.error()};
            fresh = true;
        }
        // The whole call is bounded: a program that trickles its reply is as
        // silent as one that sends nothing.
        const signer_frames::Clock::time_point deadline = signer_frames::Clock::now() + timeout();
        std::size_t written = 0;
        const Io sent = signer_frames::writeAll(m_fd, frame, deadline, &written);
        // It went between the look and the write, and nothing reached it:
        // a new one takes the request. A new one that fails so is lost.
        if (sent != Io::Done && written == 0 && !fresh) {
            stopLocked();
            continue;
        }
        Fields reply;
        const Io got = sent == Io::Done ? signer_frames::readFrame(m_fd, reply, deadline) : sent;
        if (got == Io::Done && !reply.empty())
            return reply;
        signer_frames::wipe(reply);
        const int status = stopLocked();
        if (got == Io::TimedOut)
            throw Gone{Lost::NoAnswer, silence()};
        throw Gone{Lost::Exited, endOf(status)};
    }
}

Result<> SignerProcess::ready()
{
    Result<> ok = readyLocking();
    flushDrop();
    return ok;
}

Result<> SignerProcess::readyLocking()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd >= 0 && m_engineReady)
        return {};
    Fields reply;
    try {
        reply = exchangeLocked(signer_frames::encode(signer_frames::InitRequest{}));
    } catch (const Gone &gone) {
        return Failure{gone.cause};
    }
    const auto answer = signer_frames::decodeReply<signer_frames::InitReply>(reply);
    if (!answer.reply)
        return Failure{answer.refusal ? answer.refusal->message : u"Программа подписи отказалась работать"_s};
    m_engineReady = true;
    return {};
}

Fields SignerProcess::callFrame(const std::function<std::string(bool scoped)> &frame)
{
    Fields reply;
    {
        QMutexLocker lock(&m_mutex);
        reply = exchangeLocked(frame(m_openScopes > 0));
    }
    flushDrop();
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
    if (m_fd >= 0 && signer_frames::writeAll(m_fd, signer_frames::encode(signer_frames::DropRequest{}),
                                             signer_frames::Clock::now() + timeout()) != Io::Done)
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
    const auto answer = signer_frames::decodeReply<signer_frames::CountReply>(call(signer_frames::CountRequest{}));
    return answer.reply ? answer.reply->count : 0;
}

qint64 SignerProcess::processId()
{
    QMutexLocker lock(&m_mutex);
    return m_pid;
}
