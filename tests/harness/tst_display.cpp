// The test display (atspi::startDisplay): the X server ends with the program
// that started it, whether the program exits, crashes or is killed (CTest
// kills a program past its time, and a server left behind would stay with
// the suite's session).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/atspi_tree.h"

using namespace Qt::StringLiterals;

namespace {

// A child of this process by its name (from /proc); 0 when there is none.
qint64 childNamed(const QByteArray &name)
{
    const QByteArray parent = QByteArray::number(qint64(getpid()));
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest.at(1) == parent)
            return entry.toLongLong();
    }
    return 0;
}

// The program the test runs: starts its display, tells its server, then ends as asked.
int displayChild(const char *end)
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!atspi::startDisplay())
        return 2;
    std::printf("%lld\n", childNamed("Xvfb"));
    std::fflush(stdout);
    // Ends when the test has seen the server ("kill": is killed meanwhile).
    char go;
    if (std::fread(&go, 1, 1, stdin) != 1)
        return 3;
    if (std::strcmp(end, "crash") == 0)
        std::raise(SIGSEGV);
    std::exit(0);
}

// A process that runs (an ended one no one has reaped yet does not).
bool running(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name > 0 && line.size() > name + 2 && line.at(name + 2) != 'Z' && line.at(name + 2) != 'X';
}

} // namespace

class TestDisplay final : public QObject {
    Q_OBJECT
private slots:
    void serverEndsWithItsProgram_data();
    void serverEndsWithItsProgram();
};

void TestDisplay::serverEndsWithItsProgram_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("exit") << u"exit"_s;
    QTest::newRow("crash") << u"crash"_s;
    QTest::newRow("killed") << u"kill"_s;
}

void TestDisplay::serverEndsWithItsProgram()
{
    QFETCH(QString, end);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--display-child"_s, end});
    QVERIFY(child.waitForStarted(10000));
    QByteArray told;
    QTRY_VERIFY_WITH_TIMEOUT((told += child.readAll()).endsWith('\n') || child.state() == QProcess::NotRunning, 20000);
    const qint64 server = told.trimmed().toLongLong();
    QVERIFY2(running(server), told.constData());
    if (end == u"kill")
        child.kill();
    else
        child.write("go");
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(20000));
    QTRY_VERIFY2_WITH_TIMEOUT(!running(server), "the X server outlived its program", 10000);
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--display-child") == 0)
        return displayChild(argv[2]);
    QCoreApplication app(argc, argv);
    TestDisplay tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_display.moc"
