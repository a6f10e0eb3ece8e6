#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The client's window on an X server of its own with a real window manager
// (Xvfb and openbox, whose title bar is 20 px): the whole frame, title bar and
// borders included, lies within the screen's free area, and on a small screen
// the window takes all of that height. Geometry is read from the X server as
// the window manager set it (xwininfo, and _NET_FRAME_EXTENTS through xprop).
class TestWindowFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void frameFitsTheScreen_data();
    void frameFitsTheScreen();
};

namespace {

const QStringList kTools{QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xprop"),
                         QStringLiteral("xwininfo")};

// The window manager's settings: its stock theme, with the title in an
// 8 pt font, which gives a title bar of 20 px and borders of 1 px.
const char kOpenboxConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLIMC</titleLayout>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>8</size></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>8</size></font>
  </theme>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
</openbox_config>
)";

QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QList<int> numbers(const QString &text)
{
    QList<int> out;
    static const QRegularExpression number(QStringLiteral("(?<![x0-9a-f])(\\d+)(?![x0-9a-f])"));
    for (const auto &m : number.globalMatch(text))
        out << m.captured(1).toInt();
    return out;
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished();
    }
}

// An X server with openbox on it, for one screen size.
struct XSession {
    QTemporaryDir dir;
    QProcess server;
    QProcess wm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ~XSession()
    {
        stop(wm);
        stop(server);
    }

    QString start(const QSize &screen)
    {
        if (!dir.isValid())
            return QStringLiteral("no temporary folder");
        // The server writes its display number once it accepts clients.
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && server.waitForReadyRead(10000))
            number += server.readAllStandardOutput();
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(server.readAllStandardError());
        env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(number.trimmed()));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        QFile config(dir.filePath(QStringLiteral("rc.xml")));
        if (!config.open(QIODevice::WriteOnly) || config.write(kOpenboxConfig) < 0)
            return QStringLiteral("openbox settings not written");
        config.close();
        wm.setProcessEnvironment(env);
        wm.setStandardOutputFile(QProcess::nullDevice());
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config.fileName()});
        // Managing once it has named itself on the root window.
        const bool managing = QTest::qWaitFor(
            [this] {
                return wm.state() == QProcess::Running &&
                       run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, env)
                           .contains(QStringLiteral("window id"));
            },
            10000);
        if (!managing)
            return QStringLiteral("openbox did not start: ") + QString::fromLocal8Bit(wm.readAllStandardError());
        return {};
    }

    // The free area of the screen, as the window manager works it out.
    QRect workArea() const
    {
        const QList<int> n =
            numbers(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, env)
                        .section(u'=', 1));
        return n.size() >= 4 ? QRect(n[0], n[1], n[2], n[3]) : QRect();
    }

    // The managed client windows.
    QStringList clients() const
    {
        const QString list =
            run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}, env);
        QStringList ids;
        static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
        for (const auto &m : id.globalMatch(list.section(u'#', 1)))
            ids << m.captured(0);
        return ids;
    }
};

struct Placement {
    QRect client;   // the window's own area, in screen pixels
    QMargins frame; // what the window manager adds around it
    QRect outer() const { return client.marginsAdded(frame); }
};

// The window's place once its frame extents are known.
std::optional<Placement> placement(const XSession &x, const QString &window)
{
    const QString extents =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}, x.env);
    const QList<int> e = numbers(extents.section(u'=', 1));
    if (!extents.contains(u'=') || e.size() != 4)
        return std::nullopt;
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, x.env);
    const auto field = [&info](const QString &name) {
        const QRegularExpression re(name + QStringLiteral(":\\s+(-?\\d+)"));
        const auto m = re.match(info);
        return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
    };
    const auto left = field(QStringLiteral("Absolute upper-left X"));
    const auto top = field(QStringLiteral("Absolute upper-left Y"));
    const auto width = field(QStringLiteral("Width"));
    const auto height = field(QStringLiteral("Height"));
    if (!left || !top || !width || !height || !info.contains(QStringLiteral("IsViewable")))
        return std::nullopt;
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    return Placement{QRect(*left, *top, *width, *height), QMargins(e[0], e[2], e[1], e[3])};
}

QString describe(const std::optional<Placement> &p, const QRect &area)
{
    if (!p)
        return QStringLiteral("no frame extents");
    const QRect o = p->outer();
    return QStringLiteral("frame %1,%2 %3x%4 (title bar %5, bottom %6), window %7x%8, free area %9x%10")
        .arg(o.x())
        .arg(o.y())
        .arg(o.width())
        .arg(o.height())
        .arg(p->frame.top())
        .arg(p->frame.bottom())
        .arg(p->client.width())
        .arg(p->client.height())
        .arg(area.width())
        .arg(area.height());
}

} // namespace

void TestWindowFrame::initTestCase()
{
    QStringList missing;
    for (const QString &tool : kTools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
    QVERIFY2(QFile::exists(QStringLiteral(LK_CLIENT)), LK_CLIENT);
}

void TestWindowFrame::frameFitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("fills"); // the free height is smaller than the window would be
    QTest::newRow("1024 x 600") << QSize(1024, 600) << 1 << true;
    QTest::newRow("800 x 480") << QSize(800, 480) << 1 << true;
    QTest::newRow("1366 x 768 at 200 %") << QSize(1366, 768) << 2 << true;
    QTest::newRow("1920 x 1080, room for 720") << QSize(1920, 1080) << 1 << false;
}

void TestWindowFrame::frameFitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, scale);
    QFETCH(bool, fills);
    XSession x;
    const QString why = x.start(screen);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QRect area;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     area = x.workArea();
                     return area.isValid();
                 },
                 10000),
             "no _NET_WORKAREA");

    QProcessEnvironment env = x.env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    // Nothing answers there: the start screen shows its failed region list.
    env.insert(QStringLiteral("LK_REGION_LIST_URL"), QStringLiteral("http://127.0.0.1:9/regions.json"));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QDir(x.dir.path()).filePath(QStringLiteral("client.log")));
    client.start(QStringLiteral(LK_CLIENT));
    QVERIFY(client.waitForStarted(5000));
    const auto stopClient = qScopeGuard([&client] { stop(client); });

    QString window;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QStringList ids = x.clients();
                     window = ids.isEmpty() ? QString() : ids.first();
                     return !window.isEmpty() || client.state() == QProcess::NotRunning;
                 },
                 15000),
             "the client's window was never managed");
    QVERIFY2(!window.isEmpty(), "the client ended before its window was shown");
    QVERIFY(x.clients().size() == 1);

    // Frame extents come after the window is mapped; the window is fitted
    // to them then.
    std::optional<Placement> p;
    const bool fits = QTest::qWaitFor(
        [&] {
            p = placement(x, window);
            return p && area.contains(p->outer()) && (!fills || p->outer().height() > area.height() - 2 * scale);
        },
        10000);
    QVERIFY2(fits, qPrintable(describe(p, area)));
    // A title bar as the window manager draws it, and borders around.
    QVERIFY2(p->frame.top() >= 20 && p->frame.bottom() >= 1, qPrintable(describe(p, area)));
    QCOMPARE(p->client.width(), 410 * scale);
    if (!fills)
        QCOMPARE(p->client.height(), 720 * scale);
    QVERIFY(client.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestWindowFrame)
#include "tst_window_frame.moc"
