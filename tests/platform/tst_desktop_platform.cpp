// The desktop's own platform facilities, run for real: the opener of links and
// folders (a stand-in xdg-open first on PATH records what it was asked to
// open), the known folders under a temporary HOME, and the camera and the NFC
// reader as this machine answers without them. A real camera and a real NFC
// reader cannot run here (none is attached): reading codes and tags is tested
// over the in-memory twins (tst_file_pages, tst_nfc). The real notification
// permission is tested in tst_start_up, the real file dialogs in
// tst_file_dialogs.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "engine/engine_fixture.h"
#include "form_widgets/file_screens.h"
#include "platform/barcode_camera.h"
#include "platform/file_share.h"
#include "platform/known_folders.h"
#include "platform/nfc_tags.h"

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// A folder with a stand-in xdg-open that appends each of its arguments, one a
// line, to the file "opened" beside it.
struct StandInOpener {
    QTemporaryDir dir;
    QString opened = dir.filePath("opened");

    StandInOpener()
    {
        QFile script(dir.filePath("xdg-open"));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("stand-in xdg-open not written");
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + opened.toUtf8() + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // PATH with the stand-in first.
    QByteArray path() const { return QFile::encodeName(dir.path()) + ':' + qgetenv("PATH"); }
    QStringList lines() const
    {
        QFile f(opened);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

class TestDesktopPlatform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void browserOpens_data();
    void browserOpens();
    void browserWithoutAnOpener();
    void linkCommandOpensTheBrowser();
    void folderShare();
    void knownFolders_data();
    void knownFolders();
    void configurationFileGoesToDownloads();
    void cameraWithoutACamera();
    void nfcWithoutAReader();
};

void TestDesktopPlatform::browserOpens_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("argument");
    QTest::newRow("plain") << "https://lk.example/doc?id=1&x=2"
                           << "https://lk.example/doc?id=1&x=2";
    QTest::newRow("russian path, encoded")
        << QString::fromUtf8("https://lk.example/док") << "https://lk.example/%D0%B4%D0%BE%D0%BA";
    QTest::newRow("shell characters stay one argument") << "http://lk.example/a;b$(x)`y`"
                                                        << "http://lk.example/a;b$(x)%60y%60";
}

void TestDesktopPlatform::browserOpens()
{
    QFETCH(QString, link);
    QFETCH(QString, argument);
    StandInOpener opener;
    ScopedEnv path("PATH", opener.path());
    DesktopSystemBrowser browser;
    QVERIFY(browser.openUrl(QUrl(link)));
    QTRY_COMPARE(opener.lines(), QStringList{argument});
}

void TestDesktopPlatform::browserWithoutAnOpener()
{
    // No xdg-open: Qt's desktop services, which the offscreen platform does
    // not provide, so the link is reported as not opened.
    QTemporaryDir empty;
    ScopedEnv path("PATH", QFile::encodeName(empty.path()));
    DesktopSystemBrowser browser;
    QVERIFY(!browser.openUrl(QUrl("https://lk.example/doc")));
}

void TestDesktopPlatform::linkCommandOpensTheBrowser()
{
    StandInOpener opener;
    ScopedEnv path("PATH", opener.path());
    EngineFixture f;
    installFileScreens(&f.app);
    // The model's own desktop facilities; only the question is answered here.
    f.model().screens().linkQuestion = [](QWidget *, const QString &) -> QCoro::Task<bool> { co_return true; };
    const QJsonObject reply{{"Token", "ShellExecute"},
                            {"Params", QJsonObject{{"FileName", "https://lk.example/doc?id=7"}, {"RequestID", "R1"}}}};
    auto decoded = decodeReply(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    QVERIFY(decoded);
    QCoro::waitFor(f.model().tokenEvent(decoded.value(), f.navigator->topPage()));
    QTRY_COMPARE(opener.lines(), QStringList{"https://lk.example/doc?id=7"});
}

void TestDesktopPlatform::folderShare()
{
    StandInOpener opener;
    ScopedEnv path("PATH", opener.path());
    QTemporaryDir documents;
    const QString folder = QDir(documents.path()).filePath(QString::fromUtf8("Мои документы"));
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath("счёт.pdf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    DesktopFileShare share;
    // A file that is not there opens nothing.
    QVERIFY(!share.share(QDir(folder).filePath("нет.pdf")));
    // The file's folder is opened, never the file itself.
    QVERIFY(share.share(file.fileName()));
    QTRY_COMPARE(opener.lines(), QStringList{QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded())});
}

void TestDesktopPlatform::knownFolders_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // the desktop's user-dirs.dirs, "" for none
    QTest::addColumn<QString>("downloads");   // below HOME
    QTest::addColumn<QString>("documents");
    QTest::newRow("defaults") << QByteArray() << "Downloads"
                              << "Documents";
    QTest::newRow("named by the desktop") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n"
                                                        "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n")
                                          << QString::fromUtf8("Загрузки") << QString::fromUtf8("Документы");
}

void TestDesktopPlatform::knownFolders()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, downloads);
    QFETCH(QString, documents);
    QTemporaryDir home;
    ScopedEnv env("HOME", QFile::encodeName(home.path()));
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    // The desktop's own answer: Qt's test mode would leave user-dirs.dirs unread.
    QStandardPaths::setTestModeEnabled(false);
    const auto testMode = qScopeGuard([] { QStandardPaths::setTestModeEnabled(true); });
    if (!userDirs.isEmpty()) {
        QVERIFY(QDir().mkpath(home.filePath(".config")));
        QFile f(home.filePath(".config/user-dirs.dirs"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(userDirs);
    }
    DesktopKnownFolders folders;
    QCOMPARE(folders.downloads(), QDir(home.path()).filePath(downloads));
    QCOMPARE(folders.documents(), QDir(home.path()).filePath(documents));
}

void TestDesktopPlatform::configurationFileGoesToDownloads()
{
    QTemporaryDir home;
    ScopedEnv env("HOME", QFile::encodeName(home.path()));
    EngineFixture f;
    installFileScreens(&f.app);
    const QJsonObject reply{{"Token", "ShellExecute"},
                            {"RCDATA", QString::fromLatin1(QByteArray("[server]\nhost=lk\n").toBase64())},
                            {"Params", QJsonObject{{"FileName", "lk.cfg"}, {"RequestID", "R1"}}}};
    auto decoded = decodeReply(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    QVERIFY(decoded);
    QCoro::waitFor(f.model().tokenEvent(decoded.value(), f.navigator->topPage()));
    // The Downloads folder did not exist: it is made.
    QFile written(home.filePath("Downloads/example.cfg"));
    QTRY_VERIFY(written.exists());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("[server]\nhost=lk\n"));
}

void TestDesktopPlatform::cameraWithoutACamera()
{
    if (!QDir("/dev").entryList({"video*"}, QDir::System).isEmpty())
        QSKIP("a camera is attached: this covers a machine without one");
    // Through the camera module, loaded as the client loads it.
    CameraFrameSource camera;
    camera.start();
    QTRY_COMPARE(camera.problem(), QString::fromUtf8("Камера не найдена"));
    camera.stop();
}

void TestDesktopPlatform::nfcWithoutAReader()
{
    {
        QtNfcTags reader;
        if (QCoro::waitFor(reader.isAvailable()))
            QSKIP("an NFC reader answers: this covers a machine without one");
    }
    // The model's own reader: the command is answered, the user told.
    EngineFixture f;
    installFileScreens(&f.app);
    QStringList shown;
    QObject::connect(&f.model().session(), &FormSession::messageRequested, &f.app,
                     [&shown](const QString &, const QString &text, QObject *) { shown << text; });
    auto decoded = decodeReply(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    QVERIFY(decoded);
    QCoro::waitFor(f.model().tokenEvent(decoded.value(), f.navigator->topPage()));
    QTRY_COMPARE(shown, QStringList{QString::fromUtf8("NFC не включен или не доступен")});
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
}

QTEST_MAIN(TestDesktopPlatform)
#include "tst_desktop_platform.moc"
