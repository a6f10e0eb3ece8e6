// Start-up, exec to the window's first frame: the client's start (linked as
// lk-client is) against a bare Qt Widgets window. Prints the medians and the
// ratio beside its limit.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from exec to exit; negative when the program failed.
double runOnce(const QString &program)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QString client = QStringLiteral(LK_START_UP_CLIENT);
    const QString bare = QStringLiteral(LK_START_UP_BARE);
    runOnce(client);
    runOnce(bare);
    std::vector<double> c, b;
    for (int i = 0; i < 15; ++i) {
        c.push_back(runOnce(client));
        b.push_back(runOnce(bare));
    }
    if (std::find_if(c.begin(), c.end(), [](double v) { return v < 0; }) != c.end() ||
        std::find_if(b.begin(), b.end(), [](double v) { return v < 0; }) != b.end()) {
        std::printf("a start-up program failed\n");
        return 1;
    }
    std::sort(c.begin(), c.end());
    std::sort(b.begin(), b.end());
    const double cm = c[c.size() / 2];
    const double bm = b[b.size() / 2];
    std::printf("\n%12s %12s %10s %8s\n", "client ms", "bare ms", "x bare", "limit");
    std::printf("%12.1f %12.1f %10.2f %8s\n", cm, bm, cm / bm, "1.50");
    return 0;
}
