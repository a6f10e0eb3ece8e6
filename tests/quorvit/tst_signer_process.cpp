// The client's side of the signer program, against a stand-in that
// misbehaves on purpose (fake_gost_signer): a program that died while idle is
// replaced and takes the call, one that dies once the call is written fails
// it and never gets it twice, a start that fails names its cause, a reply
// is read only in its own shape, and a program that trickles its reply
// counts as silent.

#include "await_task.h"
#include "gost_test_keys.h"
#include "support/test_env.h"

#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"
#include "quorvit/providers/signer_process.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

struct Request {
    qint64 pid;
    QString op;
};

// Whether the child has exited (it is left to be reaped by its owner).
bool waitForExit(qint64 pid)
{
    return QTest::qWaitFor(
        [pid] {
            siginfo_t info{};
            return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        },
        10000);
}

} // namespace

class TestSignerProcess final : public QObject {
    Q_OBJECT

    QTemporaryFile m_emptyOpenSslConfig;
    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    Certificate m_certificate;
    const QString m_hash = QString::fromLatin1(QByteArray(32, 'a').toBase64());

    QString logPath() const { return m_dir.filePath(u"requests.log"_s); }

    // The next call starts the stand-in in `mode`, with an empty log.
    void useFake(const QByteArray &mode, const QString &program = QStringLiteral(LK_FAKE_SIGNER))
    {
        SignerProcess::setProgram(program);
        qputenv("LK_FAKE_SIGNER", mode);
        QFile::remove(logPath());
    }

    // Every request the stand-ins received, in order.
    QList<Request> requests() const
    {
        QList<Request> out;
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                out.append({parts[0].toLongLong(), QString::fromUtf8(parts[1])});
        }
        return out;
    }

    QList<qint64> pidsThatGot(const QString &op) const
    {
        QList<qint64> pids;
        for (const Request &r : requests())
            if (r.op == op)
                pids << r.pid;
        return pids;
    }

    // The signature, or nothing with the failure in `failure`.
    std::optional<SignResult> sign(std::optional<Failure> &failure)
    {
        Result<SignResult> signature = awaitTask(Native::sign(m_certificate, u"пароль"_s, m_hash));
        if (signature)
            return std::move(signature).value();
        failure = signature.failureOf();
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initProviderEnvironment(m_emptyOpenSslConfig, m_home));
        initTestEnvironment();
        qputenv("LK_FAKE_SIGNER_LOG", logPath().toLocal8Bit());
        m_certificate.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void cleanup()
    {
        SignerProcess::setTimeout(std::chrono::seconds(60));
        SignerProcess::setProgram({});
    }

    // Nothing of the call was written to the program that died: a new one
    // starts and takes it, once.
    void deadWhileIdleIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("sig");
        QTest::newRow("killed") << QByteArray("answer") << int(SIGKILL);
        QTest::newRow("terminated") << QByteArray("answer") << int(SIGTERM);
        QTest::newRow("exited by itself") << QByteArray("exit-after=init") << 0;
    }

    void deadWhileIdleIsReplaced()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, sig);
        useFake(mode);
        QVERIFY(awaitTask(Native::initCSP()));
        const qint64 first = SignerProcess::instance().processId();
        QVERIFY(first > 0);
        if (sig)
            QCOMPARE(::kill(pid_t(first), sig), 0);
        QVERIFY(waitForExit(first));

        qputenv("LK_FAKE_SIGNER", "answer");
        std::optional<Failure> failure;
        const std::optional<SignResult> r = sign(failure);
        QVERIFY2(r, failure ? qPrintable(failure->message + u' ' + failure->details) : "");
        QCOMPARE(r->signature, QString::fromLatin1(QByteArray("fake signature").toBase64()));
        const qint64 second = SignerProcess::instance().processId();
        QVERIFY(second > 0 && second != first);
        QCOMPARE(pidsThatGot(u"sign"_s), QList<qint64>{second});
        QVERIFY(!QFile::exists(u"/proc/%1"_s.arg(first))); // reaped
    }

    // Once the call is written the program may have acted on it: its loss
    // fails the call, and the call is not sent again.
    void deathAfterTheCallIsWrittenFailsIt_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("exits on the request") << QByteArray("exit-on=sign");
        QTest::newRow("exits halfway through its reply") << QByteArray("cut-on=sign");
    }

    void deathAfterTheCallIsWrittenFailsIt()
    {
        QFETCH(QByteArray, mode);
        useFake(mode);
        QVERIFY(awaitTask(Native::initCSP()));
        const qint64 first = SignerProcess::instance().processId();
        std::optional<Failure> e;
        QVERIFY(!sign(e));
        QCOMPARE(e->message, u"Программа подписи неожиданно завершилась"_s);
        QCOMPARE(e->details, u"Не удалось выполнить подпись"_s);
        QCOMPARE(pidsThatGot(u"sign"_s), QList<qint64>{first});
        QCOMPARE(SignerProcess::instance().processId(), 0);
        QVERIFY(!QFile::exists(u"/proc/%1"_s.arg(first)));
    }

    // The user reads that the signing program could not start, and why.
    void startFailureNamesItsCause_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("cause");
        const QString absent = m_dir.filePath(u"absent-signer"_s);
        QTest::newRow("not found") << absent << QByteArray("answer")
                                   << u"Программа absent-signer не найдена в папке "_s + m_dir.path();
        const QString garbage = m_dir.filePath(u"garbage-signer"_s);
        QTest::newRow("not a program") << garbage << QByteArray("answer")
                                       << u"Не удалось запустить "_s + garbage + u": файл не является программой"_s;
        const QString plain = m_dir.filePath(u"plain-signer"_s);
        QTest::newRow("not executable (mode 644)")
            << plain << QByteArray("answer")
            << u"Программа "_s + plain + u" не помечена как исполняемая: нет права на запуск"_s;
        QTest::newRow("exits at start") << QStringLiteral(LK_FAKE_SIGNER) << QByteArray("exit-at-start=3")
                                        << u"Программа подписи завершилась с кодом 3"_s;
        QTest::newRow("its engine does not load")
            << QStringLiteral(LK_FAKE_SIGNER) << QByteArray("refuse-init") << u"Модуль ГОСТ не найден"_s;
    }

    void startFailureNamesItsCause()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, mode);
        QFETCH(QString, cause);
        QFile garbage(m_dir.filePath(u"garbage-signer"_s));
        QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("not a program at all\n");
        garbage.close();
        QVERIFY(garbage.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::copy(QStringLiteral(LK_FAKE_SIGNER), m_dir.filePath(u"plain-signer"_s)) ||
                QFile::exists(m_dir.filePath(u"plain-signer"_s)));
        QVERIFY(QFile::setPermissions(m_dir.filePath(u"plain-signer"_s),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        useFake(mode, program);

        const Failure init = awaitFailure(Native::initCSP());
        QCOMPARE(init.message, u"Не удалось запустить программу подписи"_s);
        QCOMPARE(init.details, cause);
        // A signature that needs it says the same.
        std::optional<Failure> signing;
        QVERIFY(!sign(signing));
        QCOMPARE(signing->message, init.message);
        QCOMPARE(signing->details, cause);
        QVERIFY(pidsThatGot(u"sign"_s).isEmpty());
    }

    // A reply is read only in its own shape; a refusal in its own.
    void replyIsReadInItsShape_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        const QString failure = u"Не удалось выполнить подпись"_s;
        const QString wrong = u"Программа подписи ответила неверно"_s;
        QTest::newRow("a field short") << QByteArray("ok|signature") << failure << wrong;
        QTest::newRow("a field over") << QByteArray("ok|signature|1.2.643.7.1.1.3.2|more") << failure << wrong;
        QTest::newRow("a refusal") << QByteArray("error|Нельзя|подробно") << u"Нельзя"_s << u"подробно"_s;
        QTest::newRow("a refusal a field short") << QByteArray("error|Нельзя") << failure << wrong;
        QTest::newRow("neither ok nor error") << QByteArray("maybe|a|b") << failure << wrong;
    }

    void replyIsReadInItsShape()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, message);
        QFETCH(QString, details);
        useFake("reply-on=sign:" + fields);
        std::optional<Failure> e;
        QVERIFY(!sign(e));
        QCOMPARE(e->message, message);
        QCOMPARE(e->details, details);
        QVERIFY(SignerProcess::instance().processId() > 0); // it answered: it is kept
    }

    // The signer program answers a request only in its operation's own
    // shape; any other is refused, and it goes on answering.
    void signerProgramReadsRequestsInTheirShape_data()
    {
        QTest::addColumn<QList<QByteArray>>("request");
        QTest::addColumn<QList<QByteArray>>("reply");
        const QList<QByteArray> unknown{"error", "Не удалось выполнить запрос", "Неизвестный запрос"};
        QTest::newRow("init") << QList<QByteArray>{"init"} << QList<QByteArray>{"ok"};
        QTest::newRow("count") << QList<QByteArray>{"count"} << QList<QByteArray>{"ok", "0"};
        QTest::newRow("init with a field over") << QList<QByteArray>{"init", "x"} << unknown;
        QTest::newRow("sign a field short")
            << QList<QByteArray>{"sign", "/nowhere.pfx", "pw", "Сбой", "0", "1"} << unknown;
        QTest::newRow("kind a field over")
            << QList<QByteArray>{"kind", "/nowhere.pfx", "pw", "Сбой", "0", "1"} << unknown;
        QTest::newRow("unknown") << QList<QByteArray>{"nope"} << unknown;
        QTest::newRow("nothing") << QList<QByteArray>{} << unknown;
    }

    void signerProgramReadsRequestsInTheirShape()
    {
        QFETCH(QList<QByteArray>, request);
        QFETCH(QList<QByteArray>, reply);
        const auto frame = [](const QList<QByteArray> &fields) {
            signer_frames::Fields f;
            for (const QByteArray &b : fields)
                f.emplace_back(b.constData(), size_t(b.size()));
            const std::string bytes = signer_frames::encode(f);
            return QByteArray(bytes.data(), qsizetype(bytes.size()));
        };
        QProcess signer;
        signer.start(QStringLiteral(LK_GOST_SIGNER), {});
        QVERIFY(signer.waitForStarted());
        // The request, then one that must be answered after it.
        signer.write(frame(request) + frame({"count"}));
        const QByteArray expected = frame(reply) + frame({"ok", "0"});
        QByteArray got;
        while (got.size() < expected.size() && signer.waitForReadyRead(30000))
            got += signer.readAllStandardOutput();
        QCOMPARE(got, expected);
        signer.closeWriteChannel();
        QVERIFY(signer.waitForFinished(30000));
    }

    // A program that sends a byte now and then holds the call no longer than
    // one that sends nothing: the limit is on the whole call.
    void tricklingCountsAsSilent_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::newRow("its reply to a signature")
            << QByteArray("trickle-on=sign:300") << false << u"Программа подписи не отвечает"_s
            << u"Не удалось выполнить подпись"_s;
        QTest::newRow("its answer at start")
            << QByteArray("trickle-on=init:300") << true << u"Не удалось запустить программу подписи"_s
            << u"Программа подписи не ответила за 1 с"_s;
    }

    void tricklingCountsAsSilent()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, atStart);
        QFETCH(QString, message);
        QFETCH(QString, details);
        useFake(mode);
        std::optional<Failure> e;
        if (atStart) {
            SignerProcess::setTimeout(std::chrono::seconds(1));
            e = awaitFailure(Native::initCSP());
        } else {
            QVERIFY(awaitTask(Native::initCSP()));
            SignerProcess::setTimeout(std::chrono::seconds(1));
            QVERIFY(!sign(e));
        }
        QCOMPARE(e->message, message);
        QCOMPARE(e->details, details);
        QCOMPARE(SignerProcess::instance().processId(), 0); // killed
        // The next call starts a new program.
        SignerProcess::setTimeout(std::chrono::seconds(60));
        qputenv("LK_FAKE_SIGNER", "answer");
        QVERIFY(sign(e));
    }

    // A write to a program that reads nothing ends at its deadline too.
    void writeEndsAtItsDeadline()
    {
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const auto closed = qScopeGuard([&fds] { ::close(fds[0]); });
        const std::string bytes(16 * 1024 * 1024, 'x');
        std::size_t written = 0;
        std::atomic<int> io{-1};
        std::thread writer([&] {
            io = int(signer_frames::writeAll(fds[0], bytes,
                                             signer_frames::Clock::now() + std::chrono::milliseconds(300), &written));
        });
        const bool ended = QTest::qWaitFor([&io] { return io >= 0; }, 10000);
        ::close(fds[1]); // a write still waiting ends now
        writer.join();
        QVERIFY(ended);
        QCOMPARE(io.load(), int(signer_frames::Io::TimedOut));
        QVERIFY(written > 0 && written < bytes.size());
    }
};

QTEST_GUILESS_MAIN(TestSignerProcess)
#include "tst_signer_process.moc"
