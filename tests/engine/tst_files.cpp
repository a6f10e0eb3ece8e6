// Files from and to the server: safe names, Base64, the configuration file,
// the upload protocol and external links.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSaveFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

#include "engine_fixture.h"
#include "form_widgets/file_screens.h"
#include "form_widgets/file_viewers.h"
#include "form_widgets/svg_icon_button.h"
#include "json_models/json_writer.h"
#include "models/external_link.h"
#include "models/saved_files.h"

namespace {

// The upload posts go to one address and the interpreter's answers to another, so a test can count
// the two kinds of request apart.
const QByteArray kUpload = "/mobile~programs/ResumeRequest";
const QByteArray kAnswer = "/mobile~project/ResumeRequest";

struct FilesFixture : EngineFixture {
    QTemporaryDir downloads;
    QTemporaryDir documents;
    QTemporaryDir picked;
    // Shared with the session, so a test can still set the answer, or make the browser fail, after
    // the constructor has handed them over.
    std::shared_ptr<MemoryFileChooser> chooser = std::make_shared<MemoryFileChooser>();
    std::shared_ptr<MemorySystemBrowser> browser = std::make_shared<MemorySystemBrowser>();
    QStringList messages;  // server message boxes shown
    QStringList questions; // addresses asked about
    bool answerYes = true;
    QStringList errors;

    // The handlers installed here capture this fixture's address, so it must stay in place while
    // the model can still call them.
    FilesFixture()
    {
        FormModel &m = model();
        installFileScreens(&app);
        m.session().platform.folders = std::make_shared<MemoryKnownFolders>(downloads.path(), documents.path());
        m.session().platform.fileChooser = chooser;
        m.session().platform.browser = browser;
        m.screens().showMessage = [this](QWidget *, const ButtonModel &reply) { messages << reply.params.message; };
        // The coroutine awaits nothing: the address is recorded and the answer given within the
        // same call, so a link token does not have to wait for a user.
        m.screens().linkQuestion = [this](QWidget *, const QString &address) -> QCoro::Task<bool> {
            questions << address;
            co_return answerYes;
        };
        QObject::connect(&m.session(), &FormSession::messageRequested, &app,
                         [this](const QString &title, const QString &text, QObject *) {
                             errors << title + QStringLiteral(": ") + text;
                         });
    }
    // Writes a file for the chooser to offer and returns its full path. A failure ends the
    // program, as a helper that returns a value cannot use QVERIFY, and a test on a half-written
    // file would mislead.
    QString pick(const QString &name, const QByteArray &content)
    {
        QFile f(QDir(picked.path()).filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("test file not written");
        return f.fileName();
    }
    // Feeds one server reply through decoding and the token handler as if the top page had
    // received it, and waits for the handler's task. Work that goes on after that task still has
    // to be awaited by the test, hence the waitFor and QTRY checks after many calls.
    void run(const QByteArray &json)
    {
        auto d = decodeReply(json);
        if (!d)
            qFatal("reply not decoded");
        QCoro::waitFor(model().tokenEvent(d.value(), navigator->topPage()));
    }
};

// A disk with only `room` bytes left for each file this process writes: the
// kernel's file size limit, the write past it failing as on a full disk
// (EFBIG for ENOSPC), with SIGXFSZ ignored.
class FullDisk {
public:
    explicit FullDisk(rlim_t room)
    {
        // The signal is ignored before the limit is lowered: by default SIGXFSZ ends the process
        // at the first write past the limit.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Just the soft limit goes down. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = room;
        // The call can fail, for example when room is above the hard limit. Tests check set()
        // first, as otherwise they would run with an unlimited disk.
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk()
    {
        // Undone in reverse order: the limit is lifted while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
    bool m_set = false;
};

// Every entry of the folder, hidden ones (a save file's leftovers) too.
QStringList entries(const QString &folder)
{
    // Leaving out "." and ".." makes an empty folder give an empty list. A folder that does not
    // exist gives an empty list too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A picture of noise: its PNG does not shrink below its pixels.
QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // A fixed seed gives the same picture, and so the same file size, on each run.
    quint32 x = 12345;
    for (int y = 0; y < side; ++y)
        for (int i = 0; i < side; ++i) {
            // A linear congruential generator: the unsigned product wraps modulo 2^32, which is
            // well defined.
            x = x * 1103515245u + 12345u;
            // The shift drops the lowest eight bits, which repeat with short periods in such a
            // generator and would let the PNG shrink. The 24 bits left fill red, green and blue.
            image.setPixel(i, y, x >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the token that carries a file as well as a link: a file puts its Base64 in rcdata, a link
// passes it empty and gives its address as fileName. The JSON writer escapes quotes and
// backslashes, so Windows paths can be passed as they are.
QByteArray shellExecute(const QString &fileName, const QString &rcdata)
{
    QJsonObject o{{"Token", "ShellExecute"},
                  {"RCDATA", rcdata},
                  {"Params", QJsonObject{{"FileName", fileName}, {"RequestID", "R9"}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// for the slot of the same name. The class has no fields: each test makes its own folders and
// fixture, so none depends on what another left behind.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void safeName_data();
    void safeName();
    void takenNameGetsANumber();
    void fullDisk_data();
    void fullDisk();
    void reallyFullDisk();
    void refusedCommit();
    void viewerOnAFullDisk();
    void configurationFileOnAFullDisk();
    void rcdata_data();
    void rcdata();
    void configurationFile();
    void configurationFileBadBase64KeepsTheOldOne();
    void uploadTwoFiles();
    void uploadNamesRefused();
    void uploadFirstFileRefused();
    void uploadCancelled();
    void uploadUnreadableFile();
    void uploadInBlocks_data();
    void uploadInBlocks();
    void uploadSignedOutWhileTheLastReplyIsDecoded_data();
    void uploadSignedOutWhileTheLastReplyIsDecoded();
    void links_data();
    void links();
    void linkQuestionAnsweredNo();
    void linkBrowserFails();
};

// Each row pairs a name as the server sends it with the name expected on disk. Where nothing
// usable is left, the expected name is "file".
void TestFiles::safeName_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("saved");
    QTest::newRow("windows path") << R"(C:\x\y\pic.png)"
                                  << "pic.png";
    QTest::newRow("unix path") << "/etc/cron.d/job.pdf"
                               << "job.pdf";
    QTest::newRow("mixed separators") << R"(a/b\c.txt)"
                                      << "c.txt";
    QTest::newRow("up") << ".."
                        << "file";
    QTest::newRow("up at the end") << "docs/.."
                                   << "file";
    QTest::newRow("dot") << "."
                         << "file";
    QTest::newRow("empty") << ""
                           << "file";
    // The part after the last separator is empty here, and the folder before it is not taken as a
    // name instead.
    QTest::newRow("trailing separator") << "docs/"
                                        << "file";
    // A colon inside a name is dropped and the text after it kept, while in the next row a drive
    // letter goes together with its colon.
    QTest::newRow("stream name") << "a.png:x"
                                 << "a.pngx";
    QTest::newRow("drive prefix") << "C:pic.png"
                                  << "pic.png";
    QTest::newRow("device") << "CON"
                            << "file";
    // Windows reserves device names in any letter case and with any extension, so the extension
    // does not rescue the name.
    QTest::newRow("device with extension") << "lpt1.txt"
                                           << "file";
    // A reserved word counts as the whole base name, not as its beginning.
    QTest::newRow("device-like name") << "CONSOLE.txt"
                                      << "CONSOLE.txt";
    QTest::newRow("forbidden characters") << "a<b>c|d?e*f\"g.pdf"
                                          << "abcdefg.pdf";
    QTest::newRow("control characters") << QString::fromUtf8("a\tb\nc\x01.png") << "abc.png";
    QTest::newRow("trailing dots and spaces") << "report.pdf. . "
                                              << "report.pdf";
    QTest::newRow("only dots and spaces") << " . ."
                                          << "file";
    QTest::newRow("russian") << QString::fromUtf8("Акт сверки.pdf") << QString::fromUtf8("Акт сверки.pdf");
    // The limit is 255 bytes with the extension: 4 bytes for ".pdf" leave 251 for the letters.
    QTest::newRow("long keeps its extension") << QString(300, u'x') + ".pdf" << QString(251, u'x') + ".pdf";
    QTest::newRow("within 255 bytes stays whole") << QString(251, u'x') + ".pdf" << QString(251, u'x') + ".pdf";
    // Two bytes a letter: 127 letters and ".pdf" are 258 bytes.
    QTest::newRow("Cyrillic bound by bytes") << QString(127, u'ж') + ".pdf" << QString(125, u'ж') + ".pdf";
    // Four bytes an emoji, never cut in half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 255 less 4 for ".png" leaves 251 bytes, room for 62 emoji (248 bytes). A 63rd would bring
    // the name to 256 bytes.
    QTest::newRow("emoji bound by bytes") << emoji.repeated(70) + ".png" << emoji.repeated(62) + ".png";
    // The name has 258 bytes. Cutting its base to 251 leaves 250 letters and one blank, so blanks
    // at the end must be trimmed after the cut as well.
    QTest::newRow("cut leaves no trailing blank") << QString(250, u'x') + "   y.pdf" << QString(250, u'x') + ".pdf";
    // A leading dot would hide the saved file on Unix, and the user would not find it.
    QTest::newRow("hidden file") << ".profile"
                                 << "profile";
    QTest::newRow("hidden file in a Windows path") << R"(C:\x\.bash_login)"
                                                   << "bash_login";
    QTest::newRow("dots and blanks in front") << " . .bashrc"
                                              << "bashrc";
    // The leading dot is stripped as in any hidden name, so "png" becomes the name itself and not
    // the extension of an empty one.
    QTest::newRow("extension only") << ".png"
                                    << "png";
    // U+202E shows the text after it from right to left: this name would be displayed as
    // "photoexe.png". Without the mark the true extension is seen.
    QTest::newRow("right-to-left override") << QString::fromUtf8("photo\u202Egnp.exe") << "photognp.exe";
    QTest::newRow("zero-width characters") << QString::fromUtf8("re\u200Bport\u200D\uFEFF.pdf") << "report.pdf";
    // Invisible characters have to go before leading dots are stripped. In the other order the dot
    // would not yet be in front, and ".profile" would come out hidden.
    QTest::newRow("invisible in front of a dot") << QString::fromUtf8("\u2066.profile") << "profile";
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b.txt") << "ab.txt";
    // U+3164 counts as a letter in Unicode although it is drawn blank, so a filter for blanks and
    // control characters alone would let it through.
    QTest::newRow("Hangul filler") << QString::fromUtf8("a\u3164.exe") << "a.exe";
    // Wide and non-breaking blanks turn into plain spaces and are not dropped, so the words stay
    // apart.
    QTest::newRow("wide blanks are blanks") << QString::fromUtf8("a\u00A0b\u3000c.txt") << "a b c.txt";
    // Half a surrogate pair has no UTF-8 form. The whole name is given up, extension included, not
    // just the broken character.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + "pic.png"
                                         << "file";
    QTest::newRow("lone low surrogate") << "pic" + QString(QChar(0xDE00)) + ".png"
                                        << "file";
    QTest::newRow("emoji pair stays") << QString::fromUtf8("\xF0\x9F\x98\x80.png")
                                      << QString::fromUtf8("\xF0\x9F\x98\x80.png");
}

void TestFiles::safeName()
{
    QFETCH(QString, server);
    QFETCH(QString, saved);
    const QString name = safeFileName(server);
    QCOMPARE(name, saved);
    // Counted in UTF-8 bytes, as Linux file systems commonly limit a name to 255 bytes and not to
    // 255 characters.
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(!name.startsWith(u'.'));
}

// A name already in the folder gets a number before its extension, the first free one from 1:
// "pic.png" is taken, so "pic (1).png" is written, and with that taken too the next is "pic
// (2).png". The existing file must keep its content.
void TestFiles::takenNameGetsANumber()
{
    QTemporaryDir dir;
    QFile old(QDir(dir.path()).filePath("pic.png"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    const auto first = saveNewFile(dir.path(), R"(C:\x\y\pic.png)", "new");
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QCOMPARE(QFileInfo(first.value()).fileName(), "pic (1).png");
    const auto second = saveNewFile(dir.path(), "pic.png", "newer");
    QCOMPARE(QFileInfo(second.valueOr(QString())).fileName(), "pic (2).png");
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));

    // An empty folder path is an error, not a wish to save in the current directory.
    const auto noFolder = saveNewFile(QString(), "pic.png", "x");
    QVERIFY(!noFolder.ok());
    QVERIFY(noFolder.valueOr(QString()).isEmpty());
}

void TestFiles::fullDisk_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("size");
    // Qt holds up to 16 KiB in its buffer and writes it at commit.
    QTest::newRow("fits") << 4096 << 1000;
    // 10000 bytes fit in Qt's buffer, so the failure shows up at commit, after the write call has
    // seemed to succeed.
    QTest::newRow("short of a buffered file") << 4096 << 10000;
    // 100000 bytes are past the buffer, so data goes to the disk before commit and the failure can
    // come earlier.
    QTest::newRow("short of a file past the buffer") << 4096 << 100000;
    QTest::newRow("no room at all") << 0 << 1000;
}

// A file the disk cannot hold whole is not saved, says so, and leaves nothing.
void TestFiles::fullDisk()
{
    QFETCH(int, room);
    QFETCH(int, size);
    QTemporaryDir dir;
    const QByteArray bytes(size, 'r');
    // The result is carried out of the block below so that the limit, which holds for the whole
    // process, is lifted before the checks run.
    std::optional<Result<QString>> written;
    {
        FullDisk disk(room);
        QVERIFY(disk.set());
        written = saveNewFile(dir.path(), "report.png", bytes);
    }
    const Result<QString> &saved = *written;
    if (size <= room) {
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        QFile file(saved.value());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        return;
    }
    QVERIFY(!saved.ok());
    // Just the start of the message is compared: the reason after the colon depends on the
    // system's error, here EFBIG and not a full disk.
    QVERIFY2(saved.error().startsWith(QString::fromUtf8("Не удалось сохранить файл «report.png»: ")),
             qPrintable(saved.error()));
    QCOMPARE(entries(dir.path()), QStringList());
}

// A real file system with less room than the file (a small tmpfs, where the
// test may mount one): the write fails for want of room, and the message says so.
void TestFiles::reallyFullDisk()
{
    QTemporaryDir dir;
    const QByteArray where = QFile::encodeName(dir.path());
    // Mounting needs privileges an ordinary user lacks, so the test is skipped, not failed,
    // without them.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("no tmpfs can be mounted here");
    // Declared after the temporary folder and so run before its destructor: the folder can be
    // removed only once nothing is mounted on it. MNT_DETACH takes the mount away even while it is
    // in use.
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    // 200000 bytes against 64 KiB of room. The error here is the true ENOSPC, so the next check
    // can compare the whole message.
    const Result<QString> saved = saveNewFile(dir.path(), "report.png", QByteArray(200000, 'r'));
    QVERIFY(!saved.ok());
    QCOMPARE(saved.error(), QString::fromUtf8("Не удалось сохранить файл «report.png»: на диске недостаточно места"));
    QCOMPARE(entries(dir.path()), QStringList());
}

// The file's name is a mount point (a file bound over it): the write goes,
// the rename that puts the new file in its place is refused. Nothing is
// said to be saved, the old file stays as it was and nothing is left over.
void TestFiles::refusedCommit()
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = dir.filePath("report.png");
    const QString bound = elsewhere.filePath("bound");
    // Both files must exist before one can be bound over the other. Both hold "old", so the
    // content read at the end is the same whichever one is seen.
    for (const QString &path : {target, bound}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    const QByteArray where = QFile::encodeName(target);
    if (::mount(QFile::encodeName(bound).constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("no file can be bound here");
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    // QSaveFile writes to a temporary file beside the target and renames it at commit. Linux
    // refuses a rename onto a mount point, so everything up to that last step succeeds.
    QSaveFile file(target);
    const Result<> written = writeWholeFile(file, QByteArray(1000, 'r'));
    QVERIFY(!written.ok());
    QVERIFY2(written.error().startsWith(QString::fromUtf8("Не удалось сохранить файл «report.png»: ")),
             qPrintable(written.error()));
    // The save file object is still alive here, so its temporary file must have been removed when
    // the commit failed, not by the destructor.
    QCOMPARE(entries(dir.path()), QStringList{"report.png"});
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

// The viewer still shows the picture and tells that its file was not saved;
// the page marks it: there is no file to share.
void TestFiles::viewerOnAFullDisk()
{
    FilesFixture f;
    const QByteArray png = noisePng(64);
    // 64 x 64 pixels of 3 bytes are 12288 bytes of noise. The file must be larger than the 4096
    // bytes of room, yet small enough for Qt's 16 KiB buffer, so that saving fails at commit.
    QVERIFY(png.size() > 8192 && png.size() < 16384);
    // Built in place: a temporary copied into the optional would lift the limit again in its own
    // destructor. The optional lets the test end the limit halfway.
    std::optional<FullDisk> disk(std::in_place, 4096);
    QVERIFY(disk->set());
    f.run(shellExecute("report.png", QString::fromLatin1(png.toBase64())));
    // The limit has to stay until the error has arrived. Lifted earlier, the save might still
    // succeed.
    QTRY_COMPARE(f.errors.size(), 1);
    disk.reset();
    auto *page = qobject_cast<ImageViewerWidget *>(f.navigator->topPage());
    QVERIFY(page);
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(!page->image().isNull());
    QVERIFY(page->writtenFile().isEmpty());
    QVERIFY(!page->shareButton()->isEnabled());
    QCOMPARE(page->shareButton()->accessibleDescription(), QString::fromUtf8("Файл не сохранён"));
    QVERIFY2(f.errors.first().startsWith(QString::fromUtf8("Ошибка: Не удалось сохранить файл «report.png»")),
             qPrintable(f.errors.first()));
    QCOMPARE(entries(f.documents.path() + QString::fromUtf8("/Личный кабинет")), QStringList());
    // The server still gets its answer although the file was not saved.
    QVERIFY(f.remote.waitFor(kAnswer));
}

// A configuration file the disk cannot hold leaves the old one whole.
void TestFiles::configurationFileOnAFullDisk()
{
    FilesFixture f;
    // Configuration files go under this one name, whatever the server calls them: "lk.cfg" below
    // is aimed at the same file.
    QFile old(QDir(f.downloads.path()).filePath("example.cfg"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old settings");
    old.close();
    // 10009 bytes: more than the 4096 of room, less than Qt's buffer.
    const QByteArray content = "[server]\n" + QByteArray(10000, 'x');
    std::optional<FullDisk> disk(std::in_place, 4096);
    QVERIFY(disk->set());
    f.run(shellExecute("lk.cfg", QString::fromLatin1(content.toBase64())));
    QTRY_COMPARE(f.errors.size(), 1);
    disk.reset();
    QVERIFY2(f.errors.first().startsWith(QString::fromUtf8("Ошибка: Не удалось сохранить файл «example.cfg»")),
             qPrintable(f.errors.first()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old settings"));
    QCOMPARE(entries(f.downloads.path()), QStringList{"example.cfg"});
    QTRY_VERIFY(!f.busy());
}

void TestFiles::rcdata_data()
{
    QTest::addColumn<QString>("rcdata");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    // 200 bytes, all different, as 7 and 256 have no common factor. They reach above 127, so a
    // decoder that takes them for text would be noticed.
    QByteArray data;
    for (int i = 0; i < 200; ++i)
        data += char(i * 7);
    const QString flat = QString::fromLatin1(data.toBase64());
    QString wrapped;
    // The 268 Base64 characters make lines of 76, 76, 76 and 40, each ended by a line feed, the
    // last one too.
    for (int i = 0; i < flat.size(); i += 76)
        wrapped += flat.mid(i, 76) + u'\n';
    QTest::newRow("one line") << flat << true << data;
    QTest::newRow("wrapped at 76") << wrapped << true << data;
    // Empty input is valid and gives empty bytes, which differs from the missing value that marks
    // a failure.
    QTest::newRow("empty") << "" << true << QByteArray();
    QString crlf = wrapped;
    crlf.replace("\n", "\r\n");
    QTest::newRow("carriage returns stay and fail") << crlf << false << QByteArray();
    QTest::newRow("not base64") << "%%%%" << false << QByteArray();
    // Five characters: the fifth carries 6 bits, too few for a byte, so no input can have this
    // length.
    QTest::newRow("4n+1 characters") << "QUJDQ" << false << QByteArray();
    // Line feeds must be taken out before the length is checked: with them there are 7 characters,
    // which would pass as 4n+3, without them 5.
    QTest::newRow("4n+1 characters across line breaks") << "QUJD\nQ\n" << false << QByteArray();
    QTest::newRow("not ascii") << QString::fromUtf8("ЖЖЖЖ") << false << QByteArray();
}

void TestFiles::rcdata()
{
    QFETCH(QString, rcdata);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const auto decoded = decodeRcdata(rcdata);
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(*decoded, bytes);
}

// The server's name decides just that this is a configuration file. Its folders must not lead out
// of the downloads folder, and its base name is replaced by the fixed one.
void TestFiles::configurationFile()
{
    FilesFixture f;
    // 136 bytes give 184 Base64 characters, so the text is wrapped over three lines and unwrapping
    // is tested along the way.
    const QByteArray content = "[server]\naddress=https://lk.example\n" + QByteArray(100, 'x');
    QString wrapped;
    const QString flat = QString::fromLatin1(content.toBase64());
    for (int i = 0; i < flat.size(); i += 76)
        wrapped += flat.mid(i, 76) + u'\n';
    // Any name that ends in "cfg", whatever its folders.
    f.run(shellExecute(R"(..\..\evil.cfg)", wrapped));
    QVERIFY(f.remote.waitFor(kAnswer));
    QCOMPARE(f.remote.to(kAnswer).first().body, QByteArray(R"({"Result":""})"));
    QFile written(QDir(f.downloads.path()).filePath("example.cfg"));
    QTRY_VERIFY(written.exists());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), content);
    QCOMPARE(QDir(f.downloads.path()).entryList(QDir::Files), QStringList{"example.cfg"});
    QVERIFY(f.errors.isEmpty());
    QTRY_VERIFY(!f.busy());
}

// Data that cannot be decoded is reported to the user, and the request is still answered. Decoding
// has to fail before the old file is touched, or its settings would be lost.
void TestFiles::configurationFileBadBase64KeepsTheOldOne()
{
    FilesFixture f;
    QFile old(QDir(f.downloads.path()).filePath("example.cfg"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old settings");
    old.close();
    f.run(shellExecute("lk.cfg", "not*base64"));
    QVERIFY(f.remote.waitFor(kAnswer));
    QTRY_COMPARE(f.errors.size(), 1);
    QVERIFY(f.errors.first().startsWith(QString::fromUtf8("Ошибка: Файл настроек не сохранён")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old settings"));
    QTRY_VERIFY(!f.busy());
}

// Walks the whole protocol: the names are posted first, then for each file its length, and its
// content once the reply asks for it with GetFileStream. With two files that makes five posts, and
// the replies are queued in that order.
void TestFiles::uploadTwoFiles()
{
    FilesFixture f;
    const QString a = f.pick("a.txt", "hello");
    const QString b = f.pick(QString::fromUtf8("счёт.pdf"), QByteArray("%PDF-1.4 body"));
    f.chooser->answer = QStringList{a, b};
    f.remote.queue(kUpload, "{}");                                                      // the names
    f.remote.queue(kUpload, R"({"Token":"GetFileStream"})");                            // a's length
    f.remote.queue(kUpload, "{}");                                                      // a's content
    f.remote.queue(kUpload, R"({"Token":"GetFileStream"})");                            // b's length
    // This reply has its own RequestID, R2, unlike the R1 of the upload, so the answer that
    // follows shows which reply reached the interpreter.
    f.remote.queue(kUpload, R"({"Token":"StepProgress","Params":{"RequestID":"R2"}})"); // b's content
    f.run(commandReply("SelectFile", {{"RequestID", "R1"}}));

    QVERIFY(f.remote.waitFor(kAnswer)); // the interpreter got the last stream reply
    const auto sent = f.remote.to(kUpload);
    QCOMPARE(sent.size(), 5);
    const QString names = QString::fromUtf8("a.txt\nсчёт.pdf");
    // The bytes are compared, so the order of the fields counts too. The names are joined by a
    // line feed and sent twice, in FileName and in $content.
    QCOMPARE(sent[0].body, OrderedJsonObject()
                               .add(u"FileName", names)
                               .add(u"Result", QStringLiteral("1"))
                               .add(u"$content", names)
                               .bytes());
    QCOMPARE(sent[1].body, QByteArray(R"({"Result":5})"));
    QCOMPARE(sent[2].body, QByteArray(R"({"RCDATA":"aGVsbG8="})"));
    QCOMPARE(sent[3].body, QByteArray(R"({"Result":13})"));
    QCOMPARE(sent[4].body, "{\"RCDATA\":\"" + QByteArray("%PDF-1.4 body").toBase64() + "\"}");
    for (const RecordedRequest &r : sent) {
        QCOMPARE(r.method, QByteArray("POST"));
        // The list is compared whole, so an added, lost or reordered header fails the test.
        QCOMPARE(ownHeaders(r), (QList<QByteArray>{"licguid", "content-type", "requestid", "zht", "veskwebsrv"}));
        QCOMPARE(r.header("RequestID"), QByteArray("R1"));
        QCOMPARE(r.header("ZHT"), QByteArray("1"));
    }
    // Only the reply to the last content reaches the interpreter.
    QCOMPARE(f.remote.to(kAnswer).first().header("RequestID"), QByteArray("R2"));
    QTRY_VERIFY(!f.busy());
}

// A reply with a message to the names ends the upload: it is shown, and no length is sent. The
// busy flag is awaited before counting, so that a further post would have been made by then.
void TestFiles::uploadNamesRefused()
{
    FilesFixture f;
    f.chooser->answer = QStringList{f.pick("a.txt", "hello")};
    f.remote.queue(kUpload, QByteArray(R"({"Token":"MessageBox","Params":{"Message":"Нельзя","RequestID":"M1"}})"));
    f.run(commandReply("SelectFile", {{"RequestID", "R1"}}));
    QTRY_COMPARE(f.messages, QStringList{QString::fromUtf8("Нельзя")});
    QTRY_VERIFY(!f.busy());
    QCOMPARE(f.remote.to(kUpload).size(), 1);
}

// Refusing a file at its length skips that file alone. Its message is shown, its content is not
// sent, and the upload goes on with the next file: names, length 10, length 2, then the content of
// "ok".
void TestFiles::uploadFirstFileRefused()
{
    FilesFixture f;
    f.chooser->answer = QStringList{f.pick("big.bin", QByteArray(10, 'z')), f.pick("ok.txt", "ok")};
    f.remote.queue(kUpload, "{}");
    f.remote.queue(kUpload, QByteArray(R"({"Token":"MessageBox","Params":{"Message":"Слишком большой"}})"));
    f.remote.queue(kUpload, R"({"Token":"GetFileStream"})");
    f.remote.queue(kUpload, R"({"Token":"Unknown","Params":{"RequestID":"R3"}})");
    f.run(commandReply("SelectFile", {{"RequestID", "R1"}}));
    QVERIFY(f.remote.waitFor(kAnswer));
    const auto sent = f.remote.to(kUpload);
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent[1].body, QByteArray(R"({"Result":10})"));
    QCOMPARE(sent[2].body, QByteArray(R"({"Result":2})"));
    QCOMPARE(sent[3].body, QByteArray(R"({"RCDATA":"b2s="})"));
    QCOMPARE(f.messages, QStringList{QString::fromUtf8("Слишком большой")});
    QCOMPARE(f.remote.to(kAnswer).first().header("RequestID"), QByteArray("R3"));
}

// A chooser closed without a choice still has to be answered, as the server waits on R1. The
// answer goes to the interpreter's address, and nothing is posted as an upload.
void TestFiles::uploadCancelled()
{
    FilesFixture f;
    f.chooser->answer = std::nullopt;
    f.run(commandReply("SelectFile", {{"RequestID", "R1"}}));
    QVERIFY(f.remote.waitFor(kAnswer));
    const auto answers = f.remote.to(kAnswer);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().body, QByteArray(R"({"Error":"1"})"));
    QCOMPARE(answers.first().header("RequestID"), QByteArray("R1"));
    QCOMPARE(f.chooser->asked, 1);
    QVERIFY(f.remote.to(kUpload).isEmpty());
}

void TestFiles::uploadUnreadableFile()
{
    FilesFixture f;
    // The path points into the folder but no such file is created. The names are sent before the
    // file is read, so exactly one upload post is made.
    f.chooser->answer = QStringList{QDir(f.picked.path()).filePath("gone.txt")};
    f.remote.queue(kUpload, "{}");
    f.run(commandReply("SelectFile", {{"RequestID", "R1"}}));
    QTRY_VERIFY(f.model().session().lastReply().contains(QString::fromUtf8("не читается")));
    QTRY_VERIFY(!f.busy());
    QCOMPARE(f.remote.to(kUpload).size(), 1);
}

void TestFiles::uploadInBlocks_data()
{
    // The file is read and encoded 48 KiB (3 x 16 KiB) at a time.
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    // A block of 49152 bytes is a multiple of 3, so its Base64 has no padding and the encoded
    // blocks can be joined. Here the single short block ends in one "=".
    QTest::newRow("one byte short of a block") << 3 * 16384 - 1;
    QTest::newRow("one block") << 3 * 16384;
    // The second block is one byte, so its four characters end in "==", which may stand only at
    // the very end.
    QTest::newRow("a block and a byte") << 3 * 16384 + 1;
    QTest::newRow("several blocks, not a multiple of 3") << 200001;
}

// The streamed content is exactly the Base64 of the whole file.
void TestFiles::uploadInBlocks()
{
    QFETCH(int, size);
    FilesFixture f;
    QByteArray content(size, Qt::Uninitialized);
    // The first term alone repeats every 256 bytes, which would make all full blocks equal. The
    // second shifts the pattern, so blocks sent twice or in the wrong order change the result.
    for (int i = 0; i < size; ++i)
        content[i] = char((i * 7919 + i / 251) & 0xff);
    f.chooser->answer = QStringList{f.pick("scan.bin", content)};
    f.remote.queue(kUpload, "{}");
    f.remote.queue(kUpload, R"({"Token":"GetFileStream"})");
    f.remote.queue(kUpload, R"({"Token":"Unknown","Params":{"RequestID":"R3"}})");
    f.run(commandReply("SelectFile", {{"RequestID", "R1"}}));
    QVERIFY(f.remote.waitFor(kAnswer));
    const auto sent = f.remote.to(kUpload);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[1].body, "{\"Result\":" + QByteArray::number(size) + '}');
    // 13 is the JSON around the data, 11 characters before and 2 after. Base64 takes 4 characters
    // for each 3 bytes begun: 49153 bytes give 16385 x 4 = 65540, and an empty file gives 0.
    QCOMPARE(sent[2].body.size(), qsizetype(13 + (size + 2) / 3 * 4));
    QVERIFY(sent[2].body == "{\"RCDATA\":\"" + content.toBase64() + "\"}");
    QTRY_VERIFY(!f.busy());
}

void TestFiles::uploadSignedOutWhileTheLastReplyIsDecoded_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("session goes on") << false;
    QTest::newRow("signed out") << true;
}

// The last content's reply is decoded on the worker pool: a sign-out before
// the decoding ends drops it, and the ended session is shown nothing of it.
void TestFiles::uploadSignedOutWhileTheLastReplyIsDecoded()
{
    QFETCH(bool, signOut);
    FilesFixture f;
    const QStringList files{f.pick("a.txt", "hello")};
    f.remote.queue(kUpload, "{}");
    f.remote.queue(kUpload, R"({"Token":"GetFileStream"})");
    FakeReply last = FakeReply::json(R"({"Token":"MessageBox","Params":{"Message":"Файл принят","RequestID":"M1"}})");
    // The server keeps this reply back until releaseHeld(), which leaves time to fill the worker
    // pool first.
    last.held = true;
    f.remote.queue(kUpload, last);
    // The task is kept, not waited for, as the test has to act while the upload is under way.
    QCoro::Task<> upload = f.model().files().fileNameLoad("R1", files, f.navigator->topPage());
    QVERIFY(QTest::qWaitFor([&] { return f.remote.server.heldCount() == 1; }, 10000));

    // Every worker of the pool kept busy: the decoding waits in its queue.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < workers; ++i)
        pool->start([&started, &release] {
            started.release();
            release.acquire();
        });
    // Succeeds only when every worker has started its blocking job, so none is free to decode. The
    // result is checked later, since a failed QVERIFY would return at once with the workers still
    // blocked on semaphores that are about to be destroyed.
    const bool allBusy = started.tryAcquire(workers, 10000);
    f.remote.server.releaseHeld();
    // The busy flag comes down as the last reply is handed to the decoding.
    const bool handedOver = QTest::qWaitFor([&] { return !f.busy(); }, 10000);
    // Between the hand-over and the decoding: the reply has arrived, but no worker has been able
    // to take it up.
    if (signOut)
        f.model().session().endSession();
    // Frees the workers before the first check that can leave the function. The decoding then gets
    // its turn.
    release.release(workers);
    QVERIFY(allBusy);
    QVERIFY(handedOver);
    // The upload must end in both cases. A sign-out drops the reply but must not leave the task
    // hanging.
    QVERIFY(QTest::qWaitFor([&] { return upload.isReady(); }, 10000));
    QCOMPARE(f.remote.to(kUpload).size(), 3);
    if (signOut) {
        // Gives events still queued a chance to run, so that a message shown late would be caught.
        QCoreApplication::processEvents();
        QVERIFY(f.messages.isEmpty());
    } else {
        QTRY_COMPARE(f.messages, QStringList{QString::fromUtf8("Файл принят")});
    }
}

void TestFiles::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://lk.example/doc?id=1" << true;
    QTest::newRow("http") << "http://lk.example" << true;
    QTest::newRow("http with user") << "http://user@lk.example/" << true;
    // Parses as a URL with a path but without a host, so a check of the scheme alone would open
    // it.
    QTest::newRow("no host") << "http:/etc/passwd" << false;
    QTest::newRow("empty host") << "http://" << false;
    // The name begins with "http" but its scheme is another one: the scheme has to be compared
    // whole, not by its first letters.
    QTest::newRow("file under an http name") << "httpfile:///etc/passwd" << false;
    QTest::newRow("other scheme") << "https-evil:run" << false;
    QTest::newRow("space inside") << "https://lk.example/a b" << false;
    QTest::newRow("only the word") << "http" << false;
}

void TestFiles::links()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    // The check is tested on its own first, then through the token, where a refused link must
    // bring up neither the question nor the browser.
    QCOMPARE(externalLink(link).has_value(), opened);

    FilesFixture f;
    f.run(shellExecute(link, QString()));
    QCOMPARE(f.questions, opened ? QStringList{QUrl(link).toString()} : QStringList());
    QCOMPARE(f.browser->opened, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>());
    // A link answers nothing: no request was even started.
    QCOMPARE(httpRequestsUnderWay(), 0);
    QCOMPARE(f.remote.server.requests().size(), 0);
}

// Declining is not an error: the browser stays closed and nothing is reported.
void TestFiles::linkQuestionAnsweredNo()
{
    FilesFixture f;
    f.answerYes = false;
    f.run(shellExecute("https://lk.example/doc", QString()));
    QCOMPARE(f.questions.size(), 1);
    QVERIFY(f.browser->opened.isEmpty());
    QVERIFY(f.errors.isEmpty());
}

void TestFiles::linkBrowserFails()
{
    FilesFixture f;
    // The question is answered yes by default, so the browser is asked to open the link, and its
    // failure must reach the user.
    f.browser->opens = false;
    f.run(shellExecute("https://lk.example/doc", QString()));
    QCOMPARE(f.errors, QStringList{QString::fromUtf8("Ошибка: Не получилось перейти по ссылке")});
}

// The class with Q_OBJECT is defined in a source file, not a header, so its moc output has to be
// included after it.
QTEST_MAIN(TestFiles)
#include "tst_files.moc"
