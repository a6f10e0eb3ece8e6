// Start-up, exec to the window's first frame: the client's start (linked as
// lk-client is) against a bare Qt Widgets window, offscreen and on an X
// server of its own (Xvfb), where the platform makes its GL contexts as a
// desktop does. Then the client's resident memory on that X server after
// signing in to the demo server and opening every section once. Prints the
// medians and the ratios beside their aims.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "demo_client.h"

namespace {

// A failed run keeps ms at -1 and out empty, so callers can tell it from a measured one without a
// separate flag.
struct Run {
    double ms = -1;
    QByteArray out;
};

// Times one child from just before its launch until it has exited, so process creation and
// teardown count too. A program that can't be launched, crashes, returns non-zero or runs past 60
// s gives the default Run.
Run runOnce(const QString &program, const QProcessEnvironment &env, const QStringList &args = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Diagnostics are dropped so that out holds standard output alone, where rssOf() looks for its
    // prefix at the very start.
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.out = p.readAllStandardOutput();
    return r;
}

// Sorts its own copy, so the caller's order stays. The vector must not be empty. With 15 values it
// takes index 7, with 3 index 1; an even count gives the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Medians of client and bare start-ups taken in turn; negative on a failure.
std::pair<double, double> startUps(const QProcessEnvironment &env, int runs)
{
    const QString client = QStringLiteral(LK_START_UP_CLIENT);
    const QString bare = QStringLiteral(LK_START_UP_BARE);
    // One untimed run of each program first, so that the cost of loading files from a cold disk
    // cache stays out of the medians.
    runOnce(client, env);
    runOnce(bare, env);
    std::vector<double> c, b;
    // Alternating the two programs spreads a slow drift in machine load over both sides of the
    // ratio.
    for (int i = 0; i < runs; ++i) {
        c.push_back(runOnce(client, env).ms);
        b.push_back(runOnce(bare, env).ms);
    }
    // A single -1 would sort to the front and vanish behind the median, so one failed run rejects
    // the whole set. This needs runs to be at least 1.
    if (*std::min_element(c.begin(), c.end()) < 0 || *std::min_element(b.begin(), b.end()) < 0)
        return {-1, -1};
    return {median(c), median(b)};
}

// "rss 51200" gives 51200. Text that isn't a number after the prefix gives 0, and a failed run
// gives -1.
long rssOf(const Run &r) { return r.out.startsWith("rss ") ? r.out.mid(4).trimmed().toLong() : -1; }

// An X server of our own on a free display.
struct XServer {
    QProcess process;
    QString display;

    bool start()
    {
        for (int n = 90; n < 140; ++n) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            // Either file marks the number as taken, even if left behind by a server that is gone.
            if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!process.waitForStarted(5000))
                return false;
            QElapsedTimer t;
            t.start();
            // The launch returns before the server listens; its socket file appearing is the sign
            // that clients can connect.
            while (!QFile::exists(socket) && process.state() == QProcess::Running && t.elapsed() < 10000)
                QThread::msleep(20);
            if (QFile::exists(socket) && process.state() == QProcess::Running) {
                display = QStringLiteral(":%1").arg(n);
                return true;
            }
            // The same QProcess is started again for the next number, so the old child must have
            // ended first.
            process.kill();
            process.waitForFinished();
        }
        return false;
    }
    ~XServer()
    {
        if (process.state() != QProcess::NotRunning) {
            // A polite stop lets the server remove its socket and lock file, which would otherwise
            // make start() skip this number next time.
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::printf("\n%-28s %12s %12s %10s %8s\n", "start-up, exec to window", "client ms", "bare ms", "x bare", "aim");
    const auto [oc, ob] = startUps(offscreen, 15);
    // Both values are negative together, so testing one is enough.
    if (oc < 0) {
        std::printf("a start-up program failed\n");
        return 1;
    }
    // A client at 150 ms against 100 ms bare prints 1.50. The aim is only printed; missing it
    // doesn't change the exit code.
    std::printf("%-28s %12.1f %12.1f %10.2f %8s\n", "offscreen", oc, ob, oc / ob, "1.50");

    // Lives until main returns, and is destroyed after the demo server declared below it.
    XServer x;
    if (!x.start()) {
        std::printf("no X server (Xvfb) could be started\n");
        return 1;
    }
    QProcessEnvironment xcb = QProcessEnvironment::systemEnvironment();
    xcb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    xcb.insert(QStringLiteral("DISPLAY"), x.display);
    const auto [xc, xb] = startUps(xcb, 15);
    if (xc < 0) {
        std::printf("a start-up program failed on the X server\n");
        return 1;
    }
    std::printf("%-28s %12.1f %12.1f %10.2f %8s\n", "Xvfb", xc, xb, xc / xb, "1.30");

    demo_client::DemoServer demo;
    if (!demo.start(QStringLiteral(LK_DEMO_SERVER))) {
        std::printf("the demo server did not start\n");
        return 1;
    }
    QProcessEnvironment signedIn = xcb;
    signedIn.insert(QStringLiteral("LK_REGION_LIST_URL"), demo.base + QStringLiteral("/regions.json"));
    std::vector<double> client, bare;
    for (int i = 0; i < 3; ++i) {
        client.push_back(double(rssOf(runOnce(QStringLiteral(LK_CLIENT_SECTIONS), signedIn))));
        bare.push_back(double(rssOf(runOnce(QStringLiteral(LK_START_UP_BARE), xcb, {QStringLiteral("--rss")}))));
    }
    // Catches both the -1 of a failed run and the 0 of an unreadable figure.
    if (*std::min_element(client.begin(), client.end()) <= 0 || *std::min_element(bare.begin(), bare.end()) <= 0) {
        std::printf("the sections run failed\n");
        return 1;
    }
    std::printf("\n%-40s %12s %12s %8s\n", "resident memory on Xvfb, median of 3", "client MiB", "bare MiB", "aim");
    // The figures are taken as KiB, so 61440 prints as 60.0.
    std::printf("%-40s %12.1f %12.1f %8s\n", "every demo section opened once", median(client) / 1024,
                median(bare) / 1024, "60 MiB");
    return 0;
}
