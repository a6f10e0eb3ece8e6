// The installed client: `cmake --install` into a temporary prefix puts the
// client, its modules, the desktop entry and the icon in place; the installed
// client starts from there (it asks the region list of a local server), and a
// program in <prefix>/bin loads the modules from <prefix>/lib/lk, never from
// the build tree.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include "form_widgets/form_field_widget/web_view.h"
#include "form_widgets/pdf_pane.h"
#include "platform/camera_stream.h"
#include "platform/module_loader.h"
#include "quorvit/providers/signer_frames.h"
#include "support/fake_server.h"
#include "support/test_env.h"

namespace {

const QString kBuild = QFileInfo(QStringLiteral(LK_BINARY_DIR)).canonicalFilePath();

struct ProbeResult {
    int code = -1;
    QString errors;
    QString output;
};

// Runs the module probe copied into dir/bin: by default it loads every module.
ProbeResult probeFrom(const QString &dir,
                      const QStringList &args = {"lk_web_view", kCreateWebViewSymbol, "lk_camera",
                                                 kCreateCameraStreamSymbol, "lk_camera", kReadBarcodeSymbol,
                                                 "lk_pdf_view", kCreatePdfPaneSymbol})
{
    const QString bin = dir + "/bin";
    const QString probe = bin + "/lk_module_probe";
    if (!QDir().mkpath(bin) || (!QFile::exists(probe) && !QFile::copy(QStringLiteral(LK_MODULE_PROBE), probe)))
        return {-1, "probe not copied", {}};
    QProcess p;
    p.start(probe, args);
    if (!p.waitForFinished(60000))
        return {-1, "probe did not finish", {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError()), QString::fromLocal8Bit(p.readAllStandardOutput())};
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        QVERIFY(!kBuild.isEmpty());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(LK_CMAKE), {"--install", kBuild, "--prefix", m_prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    }

    void moduleDirectories_data();
    void moduleDirectories();
    void installedFiles();
    void installedClientStarts();
    void modulesLoadFromThePrefix();
    void signerStartsFromThePrefix();
    void installedSignerAnswers();
};

void TestInstall::moduleDirectories_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("places");
    const QString parent = QFileInfo(kBuild).path();
    QTest::newRow("the build tree's client") << kBuild << QStringList{kBuild, parent + "/lib/lk"};
    QTest::newRow("a test program in the build tree")
        << kBuild + "/tests" << QStringList{kBuild + "/tests", kBuild + "/lib/lk", kBuild};
    QTest::newRow("an installed client") << "/opt/lk/bin" << QStringList{"/opt/lk/bin", "/opt/lk/lib/lk"};
    QTest::newRow("a folder named like the build tree")
        << kBuild + "-other/bin" << QStringList{kBuild + "-other/bin", kBuild + "-other/lib/lk"};
}

void TestInstall::moduleDirectories()
{
    QFETCH(QString, program);
    QFETCH(QStringList, places);
    QStringList got = ::moduleDirectories(program);
    // The build tree is named as it was configured.
    for (QString &p : got)
        p = p == QStringLiteral(LK_BINARY_DIR) ? kBuild : p;
    QCOMPARE(got, places);
}

void TestInstall::installedFiles()
{
    const QDir prefix(m_prefix.path());
    const QFileInfo client(prefix.filePath("bin/lk-client"));
    QVERIFY(client.isFile() && client.isExecutable());
    for (const char *module : {"liblk_web_view.so", "liblk_camera.so", "liblk_pdf_view.so"})
        QVERIFY2(QFileInfo(prefix.filePath("lib/lk/") + module).isFile(), module);
    const QFileInfo signer(prefix.filePath("lib/lk/lk-gost-signer"));
    QVERIFY(signer.isFile() && signer.isExecutable());
    QVERIFY(QSvgRenderer(prefix.filePath("share/icons/hicolor/scalable/apps/lk-client.svg")).isValid());

    QFile file(prefix.filePath("share/applications/lk-client.desktop"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), "[Desktop Entry]");
    QMap<QString, QString> entry;
    for (const QString &line : lines.mid(1))
        entry.insert(line.section('=', 0, 0), line.section('=', 1));
    QCOMPARE(entry.value("Type"), "Application");
    QCOMPARE(entry.value("Name"), QString::fromUtf8("Личный кабинет"));
    // The program by its full path in this prefix, the icon by its name.
    QCOMPARE(entry.value("Exec"), '"' + client.filePath() + '"');
    QCOMPARE(entry.value("Icon"), "lk-client");
}

// The installed client, started from the prefix with a display of its own,
// gets as far as its start screen: it asks the region list it is pointed at.
void TestInstall::installedClientStarts()
{
    FakeServer server;
    QVERIFY(server.start());
    server.on("GET", "/regions.json", FakeReply::json(R"({"Regions":[]})"));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LK_REGION_LIST_URL", server.baseUrl() + "/regions.json");
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QDir(m_prefix.path()).filePath("bin/lk-client"), {});
    QVERIFY(client.waitForStarted());
    const bool asked = QTest::qWaitFor([&] { return !server.requestsTo("/regions.json").isEmpty(); }, 30000);
    const bool stillRunning = client.state() == QProcess::Running;
    client.kill();
    client.waitForFinished();
    QVERIFY(asked);
    QVERIFY(stillRunning);
}

void TestInstall::modulesLoadFromThePrefix()
{
    const auto [code, errors, output] = probeFrom(m_prefix.path());
    QVERIFY2(code == 0, qPrintable(errors));
    // Without lib/lk beside bin/ nothing loads, although the build tree holds the modules.
    QTemporaryDir bare;
    const auto [bareCode, bareErrors, bareOutput] = probeFrom(bare.path());
    QCOMPARE(bareCode, 1);
    QVERIFY2(bareErrors.contains("lk_pdf_view") && bareErrors.contains(bare.path() + "/lib/lk"),
             qPrintable(bareErrors));
    QVERIFY(!bareErrors.contains(kBuild));
}

// A program in <prefix>/bin starts the signer program from <prefix>/lib/lk,
// as the client does, and none without lib/lk.
void TestInstall::signerStartsFromThePrefix()
{
    const ProbeResult installed = probeFrom(m_prefix.path(), {"--signer"});
    QVERIFY2(installed.code == 0, qPrintable(installed.errors));
    QCOMPARE(installed.output.trimmed(),
             QFileInfo(QDir(m_prefix.path()).filePath("lib/lk/lk-gost-signer")).canonicalFilePath());
    QTemporaryDir bare;
    const ProbeResult none = probeFrom(bare.path(), {"--signer"});
    QCOMPARE(none.code, 1);
    QVERIFY2(none.errors.contains(QString::fromUtf8("Программа lk-gost-signer не найдена в папк")) &&
                 none.errors.contains(bare.path() + "/lib/lk"),
             qPrintable(none.errors));
    QVERIFY(!none.errors.contains(kBuild));
}

// The installed signer program answers over its stdin and stdout (its GOST
// engine loaded) and exits when its stdin closes.
void TestInstall::installedSignerAnswers()
{
    QProcess signer;
    signer.start(QDir(m_prefix.path()).filePath("lib/lk/lk-gost-signer"), {});
    QVERIFY(signer.waitForStarted());
    const std::string request = signer_frames::encode({"init"});
    signer.write(request.data(), qint64(request.size()));
    const std::string ok = signer_frames::encode({"ok"});
    QByteArray reply;
    while (reply.size() < qsizetype(ok.size()) && signer.waitForReadyRead(30000))
        reply += signer.readAllStandardOutput();
    QCOMPARE(reply, QByteArray(ok.data(), qsizetype(ok.size())));
    signer.closeWriteChannel();
    QVERIFY(signer.waitForFinished(30000));
    QCOMPARE(signer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(signer.exitCode(), 0);
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
