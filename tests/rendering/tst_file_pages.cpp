// The pages and sheets of the file, link and barcode commands, the form
// pages' drawer and the deep-link test page.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAccessible>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include "ui/app_bar_button.h"
#include "ui/progress_circle.h"
#include "form_widgets/file_screens.h"
#include "form_widgets/file_viewers.h"
#include "form_widgets/form_field_widget/barcode_dialog.h"
#include "form_widgets/svg_icon_button.h"
#include "json_models/button_model.h"
#include "models/authorization_model.h"
#include "models/param_model.h"
#include "rendering_fixture.h"
#include "section/deep_link_section.h"
#include "section/form_drawer.h"
#include "section/form_section.h"
#include "section/modal_dialog.h"
#include "support/command_reply.h"
#include "support/test_env.h"

namespace {

// The picture is encoded into memory in a lossless format, so a viewer can be checked both for the
// decoded size and for having written exactly these bytes to disk.
QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Builds a real PDF in memory, so that the viewer's document can load it and report its page
// count. Each page carries its number, counted from 1, in large type for the screenshots.
QByteArray pdfBytes(int pages)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(36);
    p.setFont(font);
    for (int i = 0; i < pages; ++i) {
        // The painter already starts on the first page, so a new one is asked for only before the
        // second and later pages. With pages = 2, newPage runs once; calling it on every turn
        // would leave a blank first page.
        if (i > 0)
            writer.newPage();
        p.drawText(QPointF(800, 1600), QStringLiteral("Страница %1").arg(i + 1));
    }
    // Ending the painter completes the document. The closing parts of a PDF are written only then,
    // so the bytes have to be taken after this call.
    p.end();
    return out;
}

// Encodes to Base64 and breaks the text into lines of 76 characters, each ended by a newline, the
// last one too. For example, 100 bytes give 136 characters, so one line of 76 and one of 60. Empty
// input gives an empty string.
QString wrapped(const QByteArray &bytes)
{
    const QString flat = QString::fromLatin1(bytes.toBase64());
    QString out;
    for (int i = 0; i < flat.size(); i += 76)
        out += flat.mid(i, 76) + u'\n';
    return out;
}

// Builds the reply that makes the form open a file in a viewer. The data text goes in unchanged,
// so a test can pass the output of wrapped() or deliberately broken text. The request ID is the
// same for every call.
QByteArray shellExecute(const QString &fileName, const QString &rcdata)
{
    QJsonObject o{{"Token", "ShellExecute"},
                  {"RCDATA", rcdata},
                  {"Params", QJsonObject{{"FileName", fileName}, {"RequestID", "R9"}}}};
    return json(o);
}

// A white picture with a QR code in its middle.
QImage framed(const QString &text, QSize size, int codeSize)
{
    // An empty text returns the plain white picture, and codeSize then plays no part. Otherwise
    // the offset comes from the size of the code's image: a 150 pixel code in a 640 by 480 frame
    // starts at (245, 165).
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::white);
    if (text.isEmpty())
        return frame;
    QPainter p(&frame);
    const QImage code = qrCodeImage(text, codeSize);
    p.drawImage(QPoint((size.width() - code.width()) / 2, (size.height() - code.height()) / 2), code);
    return frame;
}

void shoot(QWidget *w, const QString &name)
{
    // Pictures are saved only when this variable names a folder. In an ordinary run the function
    // returns here, so it costs the tests no waiting time.
    const QString dir = qEnvironmentVariable("LK_SHOT_DIR");
    if (dir.isEmpty())
        return;
    // Widgets added to a shown layout appear a turn of the event loop later; the PDF renders in the background.
    for (int i = 0; i < 20; ++i) {
        // Twenty turns of at least 10 ms each give the page some 200 ms to lay itself out and draw
        // before it is grabbed.
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    // The whole window is grabbed, not just the widget passed in, so an overlay comes out together
    // with the page behind it.
    w->window()->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The page in each of the three themes.
void shootThemes(ThemeModel &theme, QWidget *w, const QString &name)
{
    // The variable is tested here as well as in shoot(), because otherwise an ordinary run would
    // still switch through the themes and change the state that the rest of the test works on.
    if (qEnvironmentVariable("LK_SHOT_DIR").isEmpty())
        return;
    for (ThemeType t : {ThemeType::standart, ThemeType::light, ThemeType::dark}) {
        theme.changeTheme(t);
        shoot(w, name + QString::number(int(t)));
    }
    // The theme goes back to standart, whichever one was set before the call, so callers should
    // expect that theme afterwards.
    theme.changeTheme(ThemeType::standart);
}

} // namespace

// Every test feeds the form a decoded server reply through run(), waits for the page or overlay
// that it opens, works it with mouse, keys or direct calls, and then looks at the navigator, the
// files on disk or the answers that the fake server recorded. init and cleanup surround each data
// row, so no row sees the folder, share or form of another.
class TestFilePages : public QObject {
    Q_OBJECT
    RenderingFixture f;
    // Created in init and deleted in cleanup, so each row starts with an empty Documents folder. A
    // numbered name such as "pic (1).png" can therefore come only from a file the row itself put
    // there.
    QTemporaryDir *documents = nullptr;
    // The session's platform holds the same object, so whatever a viewer shares can be read back
    // from here.
    std::shared_ptr<MemoryFileShare> share;

    void run(const QByteArray &reply)
    {
        // The reply takes the path of a server reply: decoded first, then handed to the form with
        // the fixture's page as its origin. A failed check here leaves only this helper, and the
        // calling test goes on with its next line.
        auto d = decodeReply(reply);
        QVERIFY(d.ok());
        f.form().tokenEvent(d.value(), f.page);
    }
    template <class Page>
    Page *waitForPage()
    {
        // Events are processed for up to five seconds until the top page is of the wanted type. On
        // a timeout the result is null, so callers check the pointer before they use it.
        if (!QTest::qWaitFor([&] { return qobject_cast<Page *>(f.nav->topPage()) != nullptr; }, 5000))
            return nullptr;
        return qobject_cast<Page *>(f.nav->topPage());
    }
    QByteArray lastAnswer()
    {
        // Gives the body of the newest answer the client sent back to the server, or an empty
        // array while none has been sent. That lets callers poll it with QTRY_COMPARE.
        const auto answers = f.server->requestsTo("/mobile~project/ResumeRequest");
        return answers.isEmpty() ? QByteArray() : answers.last().body;
    }

private slots:
    void initTestCase() { initTestEnvironment(); }
    void init()
    {
        // The fixture comes first because the context and the session that the next lines change
        // are taken from it. The folders and the share must be in place before a test runs its
        // first command.
        f.setUp();
        installFileScreens(f.context.get());
        documents = new QTemporaryDir;
        share = std::make_shared<MemoryFileShare>();
        f.form().session().platform.folders =
            std::make_shared<MemoryKnownFolders>(documents->path(), documents->path());
        f.form().session().platform.share = share;
    }
    void cleanup()
    {
        // The reverse of init: the fixture is torn down while the folder it was given still
        // exists, and only then is the folder removed from disk.
        f.tearDown();
        delete documents;
        documents = nullptr;
    }

    void imageViewer_data();
    void imageViewer();
    void viewerUnreadableFile_data();
    void viewerUnreadableFile();
    void imageViewerWriteFails();
    void viewerBackKeys_data();
    void viewerBackKeys();
    void pdfViewerZoomAndClose();
    void hideProgressWhileImageViewerOpen();
    void barcode_data();
    void barcode();
    void barcodeOutline_data();
    void barcodeOutline();
    void barcodeFramesWhileReading();
    void cameraFramesConvertOnAWorker();
    void imageViewerLargePictures_data();
    void imageViewerLargePictures();
    void viewerClosedBeforeItsFile_data();
    void viewerClosedBeforeItsFile();
    void drawerEntries_data();
    void drawerEntries();
    void drawerShowsTheHeadOfALongReply_data();
    void drawerShowsTheHeadOfALongReply();
    void drawerDeveloperDialogDismissed();
    void drawerSwitchesReachTheModel();
    void deepLinkShowsPlainText();
};

void TestFilePages::imageViewer_data()
{
    // The rows fix how a name from the server becomes a file name. Only the part after the last
    // backslash is kept, a taken name gets a number, and the ending is compared with case:
    // "scan.PDF" opens in the picture viewer, since the test waits for that page type.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("saved");
    QTest::newRow("windows path") << R"(C:\x\y\pic.png)" << false << "pic.png";
    QTest::newRow("taken name") << "pic.png" << true << "pic (1).png";
    QTest::newRow("upper-case PDF is a picture") << "scan.PDF" << false << "scan.PDF";
}

void TestFilePages::imageViewer()
{
    QFETCH(QString, fileName);
    QFETCH(bool, taken);
    QFETCH(QString, saved);
    // An older file is put where the viewer will write, so the new picture has to take the next
    // free name instead of overwriting it. The file object closes at the end of this block, before
    // the command runs.
    if (taken) {
        QVERIFY(QDir(documents->path()).mkpath(QString::fromUtf8("Личный кабинет")));
        QFile old(QDir(documents->path()).filePath(QString::fromUtf8("Личный кабинет/pic.png")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    const QByteArray png = pngBytes(QSize(120, 80), Qt::red);
    run(shellExecute(fileName, wrapped(png)));
    auto *page = waitForPage<ImageViewerWidget>();
    QVERIFY(page);
    // The empty answer went out before the page came.
    QCOMPARE(lastAnswer(), QByteArray(R"({"Result":""})"));
    // The navigator keeps a key to the open viewer. It has to point at this page now and must be
    // empty again once the page is closed, which the end of the test checks.
    QCOMPARE(f.nav->screenKeys().imageViewerKey.data(), page);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->image().size(), QSize(120, 80));
    QCOMPARE(QFileInfo(page->writtenFile()).fileName(), saved);
    // In the client's own folder inside the Documents folder.
    QCOMPARE(QFileInfo(page->writtenFile()).absolutePath(),
             QFileInfo(documents->path()).absoluteFilePath() + QString::fromUtf8("/Личный кабинет"));
    QFile written(page->writtenFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Byte equality shows that the line breaks of the Base64 text were dropped and that the
    // received data was stored as it came, not encoded anew from the decoded picture.
    QCOMPARE(written.readAll(), png);
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    QCOMPARE(share->shared, QStringList{page->writtenFile()});
    shootThemes(f.theme(), page, QStringLiteral("image_viewer"));
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.nav->screenKeys().imageViewerKey);
}

void TestFilePages::viewerUnreadableFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("rcdata");
    // Three endings are crossed with two kinds of bad data, which gives six rows. The broken text
    // is split by a carriage return and newline, where wrapped() uses a newline alone.
    for (const char *name : {"pic.png", "act.pdf", "contract.docx"}) {
        QTest::addRow("%s, not Base64", name) << name << "iVBOR\r\nw0KGgo=";
        QTest::addRow("%s, empty", name) << name << "";
    }
}

// A file that cannot be read is said in words in place of the indicator; the
// back arrow stays and leads back; nothing can be shared.
void TestFilePages::viewerUnreadableFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, rcdata);
    QWidget *opener = f.nav->topPage();
    run(shellExecute(fileName, rcdata));
    // The type of the page depends on the row, so the wait is for any page other than the opener
    // and the cast to the common base class follows.
    QTRY_VERIFY(f.nav->topPage() != opener);
    auto *page = qobject_cast<FileViewerPage *>(f.nav->topPage());
    QVERIFY(page);
    // Two truth values are compared, so both directions are covered: a .pdf name must open the PDF
    // viewer, and the .png and .docx names must not.
    QCOMPARE(bool(qobject_cast<PdfViewerWidget *>(page)), fileName.endsWith(".pdf"));
    QTRY_VERIFY(!page->isPreparing());
    QTRY_VERIFY(!page->isLoading());
    // A widget added to a shown page shows on the next pass of the event loop.
    QLabel *failed = nullptr;
    // The label is looked up again on each try because it is created only after the reading has
    // failed. A single search made earlier could return null.
    QTRY_VERIFY((failed = page->findChild<QLabel *>("viewerFailed")) && failed->isVisible());
    QCOMPARE(failed->text(), QStringLiteral("Файл не удаётся показать"));
    QVERIFY(!page->findChild<ProgressCircle *>("viewerLoading")->isVisible());
    // Only for text that could not be decoded must there be no file. Empty data is left out of
    // this check, but the share button has to stay without effect for both kinds.
    if (!rcdata.isEmpty()) {
        QVERIFY(page->writtenFile().isEmpty());
        QVERIFY(QDir(documents->path()).entryList(QDir::Files).isEmpty());
    }
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    QVERIFY(share->shared.isEmpty());
    QVERIFY(page->backButton()->isVisible());
    QPointer<FileViewerPage> guard(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_COMPARE(f.nav->topPage(), opener);
}

void TestFilePages::imageViewerWriteFails()
{
    // The documents "folder" is a file: nothing can be written there.
    const QString notAFolder = QDir(documents->path()).filePath("plain");
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaces the folders that init set. It has to happen before the command runs, as the viewer
    // is opened with a place to write to.
    f.form().session().platform.folders = std::make_shared<MemoryKnownFolders>(notAFolder, notAFolder);
    QStringList errors;
    connect(&f.form().session(), &FormSession::messageRequested, this,
            [&](const QString &title, const QString &text, QObject *) {
                errors << title + QStringLiteral(": ") + text;
            });
    run(shellExecute("pic.png", wrapped(pngBytes(QSize(10, 10), Qt::blue))));
    auto *page = waitForPage<ImageViewerWidget>();
    QVERIFY(page);
    // The failed write must be reported once, with the title and text joined as "title: text" by
    // the handler above.
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY(errors.first().startsWith(QString::fromUtf8("Ошибка: Папка")));
    // The picture still shows; share offers no older file.
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(page->writtenFile().isEmpty());
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    QVERIFY(share->shared.isEmpty());
}

void TestFilePages::viewerBackKeys_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Two files by two key presses make four rows. Key and modifier travel as plain integers and
    // are turned back into Qt's types where the key is pressed.
    for (const char *name : {"pic.png", "act.pdf"}) {
        QTest::addRow("%s, Escape", name) << name << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::addRow("%s, Alt+Left", name) << name << int(Qt::Key_Left) << int(Qt::AltModifier);
    }
}

// The viewers answer the back keys as every page with a back arrow does,
// wherever focus is on them.
void TestFilePages::viewerBackKeys()
{
    QFETCH(QString, fileName);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    f.nav->activateWindow();
    // Keyboard focus is reported only for an active window, so without this wait the focus checks
    // below could fail whatever the page does.
    QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
    QWidget *opener = f.nav->topPage();
    const QByteArray bytes = fileName.endsWith(".pdf") ? pdfBytes(1) : pngBytes(QSize(40, 30), Qt::red);
    run(shellExecute(fileName, wrapped(bytes)));
    QTRY_VERIFY(f.nav->topPage() != opener);
    auto *page = qobject_cast<FileViewerPage *>(f.nav->topPage());
    QVERIFY(page);
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(page->backButton()->isVisible());
    // Focus on the back arrow, then on another control of the page.
    for (int at = 0; at < 2; ++at) {
        // The key press of the first round closed the viewer, so the second round opens the file
        // again and picks up the new page. The old pointer must not be used past this point.
        if (at > 0) {
            run(shellExecute(fileName, wrapped(bytes)));
            QTRY_VERIFY(f.nav->topPage() != opener);
            page = qobject_cast<FileViewerPage *>(f.nav->topPage());
            QVERIFY(page);
            QTRY_VERIFY(!page->isLoading());
        }
        // The cast gives both arms of the conditional the type QWidget pointer. Round 0 takes the
        // back arrow and round 1 the share button.
        QWidget *focus = at == 0 ? static_cast<QWidget *>(page->backButton()) : page->shareButton();
        focus->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(f.nav->topPage(), opener);
        // A row opens only one of the two viewers, yet both keys are checked, so the one line
        // serves pictures and PDFs alike.
        QTRY_VERIFY(!f.nav->screenKeys().imageViewerKey && !f.nav->screenKeys().pdfViewerKey);
    }
}

void TestFilePages::pdfViewerZoomAndClose()
{
    // The name has a folder in front, separated by a forward slash. The file name checked below is
    // only "act.pdf", so that part is dropped as the Windows path is for pictures.
    run(shellExecute("docs/act.pdf", wrapped(pdfBytes(2))));
    auto *page = waitForPage<PdfViewerWidget>();
    QVERIFY(page);
    QCOMPARE(f.nav->screenKeys().pdfViewerKey.data(), page);
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(page->view());
    QCOMPARE(page->document()->status(), QPdfDocument::Status::Ready);
    QCOMPARE(page->document()->pageCount(), 2);
    QCOMPARE(QFileInfo(page->writtenFile()).fileName(), "act.pdf");
    shootThemes(f.theme(), page, QStringLiteral("pdf_viewer"));
    QCOMPARE(page->view()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    QList<int> levels;
    QList<double> factors;
    // Four clicks go once round the three levels and one step further, so that the return to level
    // 2 can be compared with the first visit.
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(page->zoomButton(), Qt::LeftButton);
        levels << page->zoomLevel();
        factors << page->zoomFactor();
    }
    // The page starts at level 1, fitted to the width, so the clicks give 2, 3, back to 1, and 2
    // again.
    QCOMPARE(levels, (QList<int>{2, 3, 1, 2}));
    QCOMPARE(page->view()->zoomMode(), QPdfView::ZoomMode::Custom);
    QVERIFY(factors[0] > 0);
    // Level 3 is one and a half times level 2: if level 2 gave a factor of 1.2, level 3 would give
    // 1.8. QCOMPARE allows for rounding when it compares doubles.
    QCOMPARE(factors[1], factors[0] * 3 / 2);
    QCOMPARE(factors[3], factors[0]);

    // A progress dialog left open under the page closes with it.
    auto *progress = new Overlay(Overlay::Kind::Dialog, f.nav.get());
    f.nav->open(progress, f.page);
    f.nav->screenKeys().modalProgressKey = progress;
    // Closing may merely finish the overlay or also delete it. The guarded pointer turns null on
    // deletion, so the check below can accept either outcome without touching a dead object.
    QPointer<Overlay> watch(progress);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!watch || watch->isFinished());
    QVERIFY(!f.nav->screenKeys().modalProgressKey);
    QVERIFY(!f.nav->screenKeys().pdfViewerKey);
}

void TestFilePages::hideProgressWhileImageViewerOpen()
{
    // The progress dialog is opened before the viewer and entered under its key by hand, which is
    // where the hide command has to find it.
    auto *progress = new Overlay(Overlay::Kind::Dialog, f.nav.get());
    f.nav->open(progress, f.page);
    f.nav->screenKeys().modalProgressKey = progress;
    QPointer<Overlay> watch(progress);
    run(shellExecute("pic.png", wrapped(pngBytes(QSize(10, 10), Qt::green))));
    auto *page = waitForPage<ImageViewerWidget>();
    QVERIFY(page);
    run(commandReply("HideProgressDialog"));
    // The first answer belongs to the command that opened the file and the second to the hide
    // command. The server is thus answered at once, even though the dialog itself stays open for
    // now.
    QTRY_COMPARE(f.server->requestsTo("/mobile~project/ResumeRequest").size(), 2);
    // Held back while the viewer is open ...
    QVERIFY(watch && !watch->isFinished());
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    // ... and done once it is closed.
    QTRY_VERIFY(!watch || watch->isFinished());
    QVERIFY(!f.nav->screenKeys().modalProgressKey);
}

void TestFilePages::barcode_data()
{
    // A code stays valid through later plain frames until another one replaces it. Its text is
    // sent only on "done"; closing the sheet, pressing "done" with no code, and a code reading
    // "-1" all send the same empty result.
    QTest::addColumn<QStringList>("frames"); // texts of the QR codes shown, in order ("" for a plain frame)
    QTest::addColumn<QString>("press");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("code, then done") << QStringList{"", "ABC123"} << "done" << QByteArray(R"({"$content":"ABC123"})");
    QTest::newRow("a later code replaces it")
        << QStringList{"ABC123", "", "Z-9"} << "done" << QByteArray(R"({"$content":"Z-9"})");
    QTest::newRow("code, then close") << QStringList{"ABC123"} << "close" << QByteArray(R"({"Result":""})");
    QTest::newRow("done before any code") << QStringList{""} << "done" << QByteArray(R"({"Result":""})");
    QTest::newRow("a scanned -1") << QStringList{"-1"} << "done" << QByteArray(R"({"Result":""})");
}

void TestFilePages::barcode()
{
    QFETCH(QStringList, frames);
    QFETCH(QString, press);
    QFETCH(QByteArray, answer);
    QPointer<ImageFrameSource> camera;
    // The session calls this factory when it opens the scanner. The raw pointer is taken before
    // ownership moves to the caller, and as a guarded pointer it later shows that the source was
    // destroyed.
    f.form().session().platform.camera = [&camera] {
        auto source = std::make_unique<ImageFrameSource>();
        camera = source.get();
        return std::unique_ptr<FrameSource>(std::move(source));
    };
    run(commandReply("ScanBarCode", {{"RequestID", "B1"}}));
    QTRY_VERIFY(f.nav->topOverlay() && f.nav->topOverlay()->objectName() == u"barcodeDialog");
    auto *scanner = f.nav->topOverlay()->findChild<barcode_dialog::ButtonsContainerWidget *>();
    QVERIFY(scanner);
    // A screen reader names the sheet (it has no heading of its own).
    QCOMPARE(QAccessible::queryAccessibleInterface(f.nav->topOverlay())->text(QAccessible::Name),
             QString::fromUtf8("Сканер штрихкода"));
    QVERIFY(camera && camera->running());
    QTRY_COMPARE(scanner->size(), QSize(410, 720));
    QCOMPARE(scanner->codeText()->text(), QString::fromUtf8("Сканируйте что-нибудь!"));
    // The scan window is a 200 pixel square in the middle of the 410 by 720 sheet: (410 - 200) / 2
    // = 105 and (720 - 200) / 2 = 260.
    QCOMPARE(scanner->scanWindow(), QRect(105, 260, 200, 200));
    for (const QString &text : frames) {
        camera->push(text.isEmpty() ? framed(QString(), QSize(640, 480), 0) : framed(text, QSize(640, 480), 150));
        // Read on a worker; the next frame is read once this one is.
        QTRY_VERIFY(!scanner->isReading());
        // Nothing is checked after a plain frame, because a code found earlier is meant to remain.
        // The answer at the end shows whether it did.
        if (!text.isEmpty()) {
            QVERIFY(scanner->barcode());
            QCOMPARE(scanner->barcode()->text, text);
            QCOMPARE(scanner->codeText()->accessibleName(), text);
            QCOMPARE(scanner->outline().size(), 4);
        }
    }
    shoot(scanner, QStringLiteral("barcode_sheet"));
    QTest::mouseClick(press == u"done" ? scanner->doneButton() : scanner->closeButton(), Qt::LeftButton);
    // The frame source belongs to the sheet's scanner, so the pointer turning null proves that
    // closing the sheet let go of the camera as well.
    QTRY_VERIFY(!camera);
    QTRY_COMPARE(lastAnswer(), answer);
    // The ID given in the scan command has to come back as a header of the answer, although the
    // answer is sent only when the user closes the sheet.
    QCOMPARE(f.server->requestsTo("/mobile~project/ResumeRequest").last().header("RequestID"), QByteArray("B1"));
}

// The picture is scaled by the smaller of the two ratios and centred. For 820 by 410 that is 410 /
// 820 = 0.5, giving 410 by 205 with (720 - 205) / 2 = 257.5 above. For 200 by 720 the height
// allows only a factor of 1, leaving (410 - 200) / 2 = 105 at the side.
void TestFilePages::barcodeOutline_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRectF>("fitted");
    // The area is 410 by 720.
    QTest::newRow("wider: vertical margin") << QSize(820, 410) << QRectF(0, 257.5, 410, 205);
    QTest::newRow("narrower: horizontal margin") << QSize(200, 720) << QRectF(105, 0, 200, 720);
    QTest::newRow("same shape: none") << QSize(205, 360) << QRectF(0, 0, 410, 720);
}

void TestFilePages::barcodeOutline()
{
    QFETCH(QSize, picture);
    QFETCH(QRectF, fitted);
    // The sheet is built by hand instead of through the scan command, so that the test holds the
    // scanner and can call onDetect directly. Full height and zero margins make the scanner
    // exactly 410 by 720, on which the expected rectangles rest.
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet, f.nav.get());
    sheet->setHeightFactor(1.0);
    auto source = std::make_unique<ImageFrameSource>();
    // The source is moved into the scanner on the next line, so this pointer is good only while
    // the scanner lives.
    ImageFrameSource *camera = source.get();
    auto *scanner = new barcode_dialog::ButtonsContainerWidget(std::move(source), sheet, sheet->panel());
    auto *column = new QVBoxLayout(sheet->panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scanner);
    f.nav->open(sheet);
    QTRY_COMPARE(scanner->size(), QSize(410, 720));
    QImage blank(picture, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // One frame is needed to tell the scanner the picture's size. It is blank, so reading it
    // cannot produce a code that competes with the one handed in below.
    camera->push(blank);
    QCOMPARE(scanner->fittedPicture(), fitted);
    // Corners in picture pixels land on the fitted picture.
    scanner->onDetect(DetectedBarcode{QStringLiteral("X"),
                                      {QPointF(0, 0), QPointF(picture.width(), 0),
                                       QPointF(picture.width(), picture.height()), QPointF(0, picture.height())}});
    const QPolygonF outline = scanner->outline();
    // The corners passed in are those of the whole picture, so once mapped they must span exactly
    // the fitted rectangle, margins included.
    QCOMPARE(outline.boundingRect(), fitted);
    // A capture without a barcode keeps the last one.
    scanner->onDetect(std::nullopt);
    QCOMPARE(scanner->barcode()->text, QStringLiteral("X"));
    sheet->done();
}

void TestFilePages::barcodeFramesWhileReading()
{
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet, f.nav.get());
    sheet->setHeightFactor(1.0);
    auto source = std::make_unique<ImageFrameSource>();
    ImageFrameSource *camera = source.get();
    QPointer<barcode_dialog::ButtonsContainerWidget> scanner =
        new barcode_dialog::ButtonsContainerWidget(std::move(source), sheet, sheet->panel());
    auto *column = new QVBoxLayout(sheet->panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scanner);
    f.nav->open(sheet);
    QTRY_COMPARE(scanner->size(), QSize(410, 720));
    // Frames that come while one is read are shown, not read.
    const QImage first = framed("FIRST", QSize(1280, 720), 300);
    const QImage second = framed("SECOND", QSize(1920, 1080), 400);
    // The first frame starts a read. The four pushes after it follow without returning to the
    // event loop, so they arrive while the scanner still counts as reading.
    camera->push(first);
    for (int i = 0; i < 4; ++i)
        camera->push(second);
    // The count goes up when a read starts, not when it ends, so it is 1 here. The preview,
    // however, already has the size of the newest frame.
    QCOMPARE(scanner->framesRead(), 1);
    QCOMPARE(scanner->previewSize(), QSize(1920, 1080));
    QTRY_VERIFY(!scanner->isReading());
    QCOMPARE(scanner->barcode()->text, QStringLiteral("FIRST"));
    // Its corners are in the first frame's pixels, inside the scan window.
    const QRectF code =
        QPolygonF(QList<QPointF>(scanner->barcode()->corners.begin(), scanner->barcode()->corners.end()))
            .boundingRect();
    // framed() centres the 300 pixel code in 1280 by 720, so it starts at (490, 210). Two pixels
    // are allowed on each side for the corners the reader finds. Had they been taken in the second
    // frame's pixels, they would not fit here.
    QVERIFY(QRectF(490, 210, 300, 300).adjusted(-2, -2, 2, 2).contains(code));
    // Frames that came during a read are not queued for later, so the second picture has to be
    // pushed again before it is read.
    camera->push(second);
    QCOMPARE(scanner->framesRead(), 2);
    QTRY_VERIFY(!scanner->isReading());
    QCOMPARE(scanner->barcode()->text, QStringLiteral("SECOND"));

    // A sheet closed while a frame is read takes no result.
    camera->push(first);
    QVERIFY(scanner->isReading());
    sheet->done();
    QTRY_VERIFY(!scanner);
    // Waiting for the reader and then running the event loop gives a late result its chance to
    // arrive while the scanner is already gone. The test passes if nothing happens.
    barcode_dialog::readers()->waitForDone();
    QCoreApplication::processEvents();
}

void TestFilePages::cameraFramesConvertOnAWorker()
{
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet, f.nav.get());
    sheet->setHeightFactor(1.0);
    auto source = std::make_unique<ImageFrameSource>();
    ImageFrameSource *camera = source.get();
    QPointer<barcode_dialog::ButtonsContainerWidget> scanner =
        new barcode_dialog::ButtonsContainerWidget(std::move(source), sheet, sheet->panel());
    auto *column = new QVBoxLayout(sheet->panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scanner);
    f.nav->open(sheet);
    QTRY_COMPARE(scanner->size(), QSize(410, 720));

    // A camera's frame: converted when asked, the first one held until let go.
    QSemaphore letGo;
    QMutex mutex;
    QStringList converted; // the texts of the frames converted, in turn
    bool onUiThread = false;
    auto cameraFrame = [&](const QString &text, bool held) {
        const QImage picture = framed(text, QSize(1280, 720), 300);
        // The size is known at once, while the picture is produced only when this function is
        // called. Picture, text and flag are copied because the call comes later on another
        // thread. The semaphore, mutex and list are references, so every conversion must end
        // before the test returns.
        return CameraFrame(picture.size(), [&, picture, text, held] {
            if (held)
                letGo.acquire();
            // Several conversions may write the list and the flag from worker threads. The lock is
            // taken after the semaphore, so a held frame does not keep the others out.
            QMutexLocker lock(&mutex);
            converted << text;
            onUiThread = onUiThread || QThread::currentThread() == qApp->thread();
            return picture;
        });
    };
    camera->push(cameraFrame("FIRST", true));
    QVERIFY(scanner->isConverting());
    QVERIFY(scanner->previewSize().isEmpty()); // nothing converted on this thread
    // Frames that come meanwhile: only the newest is converted next.
    camera->push(cameraFrame("SECOND", false));
    camera->push(cameraFrame("THIRD", false));
    letGo.release();
    QTRY_VERIFY(!scanner->isConverting());
    QTRY_VERIFY(!scanner->isReading());
    // The second frame was replaced by the third while the first was being converted, so it never
    // gets converted at all.
    QCOMPARE(converted, QStringList({"FIRST", "THIRD"}));
    QVERIFY(!onUiThread);
    QCOMPARE(scanner->previewSize(), QSize(1280, 720));
    QVERIFY(scanner->barcode());
    // Either text is right. If the third picture arrives while the first is still being read, it
    // is only shown; if the reading is over by then, it is read and replaces the code.
    QVERIFY(QStringList({"FIRST", "THIRD"}).contains(scanner->barcode()->text));

    // A sheet closed while a frame is converted takes no picture.
    camera->push(cameraFrame("LAST", true));
    QVERIFY(scanner->isConverting());
    sheet->done();
    QTRY_VERIFY(!scanner);
    // Released only after the scanner has gone, so the conversion finishes with nobody to receive
    // it. It must come before the waits below, which would otherwise never return, as the worker
    // would still be blocked.
    letGo.release();
    barcode_dialog::converters()->waitForDone();
    barcode_dialog::readers()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(converted.last(), QStringLiteral("LAST"));
}

void TestFilePages::imageViewerLargePictures_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("shown"); // invalid: the page says it cannot show it
    // One bit per pixel keeps the test's own picture small: 8000 by 8000 takes 8 MB this way,
    // against 256 MB at four bytes per pixel.
    auto mono = [](QSize size) {
        QImage image(size, QImage::Format_Mono);
        image.fill(1);
        return image;
    };
    // The body is 410 by 664 below the app bar.
    QTest::newRow("8000 by 8000: scaled to the page")
        << mono(QSize(8000, 8000)) << QByteArray("PNG") << QSize(410, 410);
    QTest::newRow("8000 by 8000 JPEG") << mono(QSize(8000, 8000)) << QByteArray("JPG") << QSize(410, 410);
    // The picture is only 4 pixels high, so it is the length of a side that goes over the limit,
    // by a single pixel, and not the area.
    QTest::newRow("above 16384: cannot be shown") << mono(QSize(16385, 4)) << QByteArray("PNG") << QSize();
    QTest::newRow("no picture: cannot be shown") << QImage() << QByteArray() << QSize();
}

void TestFilePages::imageViewerLargePictures()
{
    QFETCH(QImage, picture);
    QFETCH(QByteArray, format);
    QFETCH(QSize, shown);
    QByteArray bytes = "not a picture";
    if (!picture.isNull()) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, format.constData()));
    }
    // The name ends in .png for each row, the JPEG one included, so the viewer has to recognise
    // the format from the contents.
    run(shellExecute("big.png", wrapped(bytes)));
    auto *page = waitForPage<ImageViewerWidget>();
    QVERIFY(page);
    // Decoding the largest pictures can outlast the default wait of QTRY_VERIFY, so this one gets
    // twenty seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
    auto *failed = page->findChild<QLabel *>("viewerFailed");
    // The label has to exist exactly in the rows without a valid size. Its wording speaks of the
    // picture, unlike the one for undecodable data in viewerUnreadableFile, because here the file
    // itself arrived whole.
    QCOMPARE(failed != nullptr, !shown.isValid());
    if (failed)
        QCOMPARE(failed->text(), QString::fromUtf8("Изображение не удаётся показать"));
    else
        QCOMPARE(page->image().size(), shown);
    shoot(page, QStringLiteral("image_viewer_") + QString::fromLatin1(format.isEmpty() ? "none" : format));
    // The file is written whole either way.
    QFile written(page->writtenFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
}

void TestFilePages::viewerClosedBeforeItsFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("image") << "photo.png";
    QTest::newRow("PDF") << "act.pdf";
}

void TestFilePages::viewerClosedBeforeItsFile()
{
    QFETCH(QString, fileName);
    const QByteArray bytes = fileName.endsWith("pdf") ? pdfBytes(2) : pngBytes(QSize(2000, 2000), Qt::red);
    // The viewers' worker is busy until the page has gone.
    QSemaphore hold;
    FileViewerPage::workers()->start([&hold] { hold.acquire(); });
    // If a check fails and the test returns early, this guard frees the worker. It is declared
    // after the semaphore and so runs before the semaphore is destroyed.
    auto release = qScopeGuard([&hold] { hold.release(); });
    run(shellExecute(fileName, wrapped(bytes)));
    QWidget *top = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (top = qobject_cast<FileViewerPage *>(f.nav->topPage())) != nullptr; }));
    auto *page = static_cast<FileViewerPage *>(top);
    // Confirms that the page came up while its file was still waiting for the worker. Without this
    // the test could pass without ever reaching the case it is about.
    QVERIFY(page->isPreparing());
    QPointer<QWidget> watch(page);
    f.nav->removePage(page);
    QTRY_VERIFY(!watch);
    QVERIFY(!f.nav->screenKeys().imageViewerKey && !f.nav->screenKeys().pdfViewerKey);
    // From here the permit is given by hand, since the worker has to be freed before waitForDone
    // can return. Dismissing the guard keeps it from being given twice.
    release.dismiss();
    hold.release();
    FileViewerPage::workers()->waitForDone();
    // Lets anything the worker posted for the page be handled now that the page no longer exists.
    QCoreApplication::processEvents();
    // The file is still written, into the client's own folder.
    QFile written(QDir(documents->path()).filePath(QString::fromUtf8("Личный кабинет/") + fileName));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
}

void TestFilePages::drawerEntries_data()
{
    // The vorna flag removes the theme entry from the section drawer only; the modal page keeps
    // it. Developer mode appends the two switches and the last reply at the end, and on modal
    // pages the test button between them. The order of the names is part of the check.
    QTest::addColumn<int>("page"); // FormDrawer::Page
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("vorna");
    QTest::addColumn<QStringList>("entries");
    const QString h = "drawerHeader";
    const QStringList dev{"drawerLabelFrames", "drawerScaleWidth"};
    QTest::newRow("section") << int(FormDrawer::Page::Section) << false << false
                             << QStringList{h,           "drawerTheme",        "drawerGap",
                                            "drawerGap", "drawerCertificates", "drawerExit"};
    QTest::newRow("section, vorna") << int(FormDrawer::Page::Section) << false << true
                                    << QStringList{h, "drawerGap", "drawerGap", "drawerCertificates", "drawerExit"};
    QTest::newRow("section, developer") << int(FormDrawer::Page::Section) << true << false
                                        << QStringList{h,           "drawerTheme",        "drawerGap",
                                                       "drawerGap", "drawerCertificates", "drawerExit"} +
                                               dev + QStringList{"drawerLastReply"};
    QTest::newRow("modal") << int(FormDrawer::Page::Modal) << false << false
                           << QStringList{h, "drawerTheme", "drawerExit"};
    QTest::newRow("modal, vorna keeps the theme")
        << int(FormDrawer::Page::Modal) << false << true << QStringList{h, "drawerTheme", "drawerExit"};
    QTest::newRow("modal, developer") << int(FormDrawer::Page::Modal) << true << false
                                      << QStringList{h, "drawerTheme", "drawerExit"} + dev +
                                             QStringList{"drawerTest", "drawerLastReply"};
    QTest::newRow("parameters") << int(FormDrawer::Page::Param) << false << false << QStringList{h, "drawerExit"};
    QTest::newRow("parameters, developer") << int(FormDrawer::Page::Param) << true << false
                                           << QStringList{h, "drawerExit"} + dev + QStringList{"drawerLastReply"};
}

void TestFilePages::drawerEntries()
{
    QFETCH(int, page);
    QFETCH(bool, admin);
    QFETCH(bool, vorna);
    QFETCH(QStringList, entries);
    // The switches, the last reply and the vorna flag are set before the drawer is opened, since
    // they decide which entries it lists.
    f.form().switches().adminMode = admin;
    f.form().session().setLastReply(QStringLiteral("{\"Module\":\"last\"}"));
    f.context->authorization().vornaMode = vorna;
    auto *host = new QWidget;
    f.nav->push(host);
    auto *drawer = new FormDrawer(f.context.get(), FormDrawer::Page(page), host);
    QTest::mouseClick(drawer->menuButton(), Qt::LeftButton);
    QVERIFY(drawer->isOpen());
    QCOMPARE(drawer->entries(), entries);
    Overlay *o = drawer->overlay();
    // Every label must either be plain text or contain no "<", so that no text in the drawer can
    // be taken for markup.
    for (QLabel *l : o->findChildren<QLabel *>())
        QVERIFY2(l->textFormat() == Qt::PlainText || !l->text().contains(u'<'), qPrintable(l->text()));

    // The GUID line: blank until a double tap, and only in developer mode.
    f.form().session().licGUID = QStringLiteral("GUID-OF-FORM");
    f.context->param().licGUID = QStringLiteral("GUID-OF-PARAMS");
    auto guidText = [&] { return o->findChild<QLabel *>(QStringLiteral("drawerGuid"))->text(); };
    drawer->toggleGuid();
    // Outside developer mode nothing is expected to change, so the wait ends at once and the next
    // check sees the eleven blanks. The two GUIDs set above differ, which shows whether the page
    // reads the form's or the parameters' value.
    QTRY_VERIFY(guidText() != QString(11, u' ') || !admin);
    const QString expected = !admin                                              ? QString(11, u' ')
                             : FormDrawer::Page(page) == FormDrawer::Page::Param ? QStringLiteral("GUID-OF-PARAMS")
                                                                                 : QStringLiteral("GUID-OF-FORM");
    QTRY_COMPARE(guidText(), expected);
    if (admin) {
        QCOMPARE(o->findChild<QPlainTextEdit *>("drawerLastReply")->toPlainText(), f.form().session().lastReply());
        const bool selectable = o->findChild<QLabel *>("drawerGuid")->textInteractionFlags() &
                                Qt::TextSelectableByMouse;
        // On the parameters page the GUID is shown but cannot be selected with the mouse; on the
        // other two pages it can.
        QCOMPARE(selectable, FormDrawer::Page(page) != FormDrawer::Page::Param);
        // A reply that changes no family's state (a stored period) still shows in the open drawer.
        const QByteArray period = R"({"Value":"T7","Text":"май"})";
        f.server->on("GET", "/mobile~ABLUtils/SetDateRange", FakeReply::json(period));
        const QString start = QStringLiteral("01.05.2024");
        const QString end = QStringLiteral("31.05.2024");
        // Setting the range sends a request that the fake server answers with the text above. That
        // answer becomes the session's last reply, and the open drawer has to follow it without
        // being opened again.
        f.form().fields().setDateRange(start, end);
        QTRY_COMPARE(o->findChild<QPlainTextEdit *>("drawerLastReply")->toPlainText(), QString::fromUtf8(period));
    }
    drawer->toggleGuid();
    QTRY_COMPARE(guidText(), QString(11, u' '));
    // The themes are switched in every run, not only when pictures are taken, because the list of
    // entries has to survive each change.
    for (ThemeType t : {ThemeType::standart, ThemeType::light, ThemeType::dark}) {
        f.theme().changeTheme(t);
        QTRY_COMPARE(drawer->entries(), entries);
        // The row name becomes part of the file name, with spaces turned to underscores and commas
        // dropped: "section, vorna" gives "drawer_section_vorna_" followed by the theme's number.
        shoot(o, QStringLiteral("drawer_%1_%2")
                     .arg(QString::fromLatin1(QTest::currentDataTag()))
                     .arg(int(t))
                     .replace(u' ', u'_')
                     .replace(u',', QString()));
    }
    f.theme().changeTheme(ThemeType::standart);
}

void TestFilePages::drawerShowsTheHeadOfALongReply_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("cut");
    // The limit is inclusive: a reply of 8192 characters is shown whole, and one character more
    // makes it cut.
    QTest::newRow("at the limit") << 8192 << false;
    QTest::newRow("one past it") << 8193 << true;
    QTest::newRow("2 MB") << 2 * 1024 * 1024 << true;
}

// A long last reply shows its head; the whole of it is copied.
void TestFilePages::drawerShowsTheHeadOfALongReply()
{
    QFETCH(int, size);
    QFETCH(bool, cut);
    QString reply = QStringLiteral("{\"Items\":\"");
    // The opening part has 10 characters and the closing one 2, so a size of 8192 needs 8180
    // letters between them. A Cyrillic letter is one character but two bytes in UTF-8, so the
    // first row would fail if the limit counted such bytes.
    reply += QString(size - reply.size() - 2, u'я');
    reply += QStringLiteral("\"}");
    QCOMPARE(reply.size(), size);
    f.form().switches().adminMode = true;
    f.form().session().setLastReply(reply);
    auto *host = new QWidget;
    f.nav->push(host);
    auto *drawer = new FormDrawer(f.context.get(), FormDrawer::Page::Section, host);
    QVERIFY(drawer->open());
    Overlay *o = drawer->overlay();
    const QString shown = o->findChild<QPlainTextEdit *>("drawerLastReply")->toPlainText();
    QCOMPARE(shown, cut ? reply.left(8192) : reply);
    auto *copy = o->findChild<QPushButton *>("drawerLastReplyCopy");
    // The copy button and the extra entry exist only when something was left out. For a reply
    // shown whole, the search has to return null.
    QCOMPARE(copy != nullptr, cut);
    QCOMPARE(drawer->entries().contains("drawerLastReplyMore"), cut);
    if (cut) {
        QCOMPARE(copy->accessibleName().isEmpty() ? copy->text() : copy->accessibleName(),
                 QStringLiteral("Копировать весь ответ"));
        QVERIFY(o->findChild<QLabel *>("drawerLastReplyNote")->text().startsWith(QStringLiteral("Показано 8")));
        // Emptied first, so that text left over from earlier cannot pass for the copied reply.
        QGuiApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), reply);
    }
    o->done();
}

void TestFilePages::drawerDeveloperDialogDismissed()
{
    f.form().switches().adminMode = true;
    auto *host = new QWidget;
    f.nav->push(host);
    auto *drawer = new FormDrawer(f.context.get(), FormDrawer::Page::Section, host);
    drawer->open();
    QVERIFY(drawer->entries().contains("drawerLastReply"));
    // A double click on the settings line opens a second overlay above the drawer, which is why
    // the next wait looks for a top overlay other than the drawer's own.
    QTest::mouseDClick(drawer->overlay()->findChild<QLabel *>("drawerSettings"), Qt::LeftButton);
    QTRY_VERIFY(f.nav->topOverlay() != drawer->overlay());
    f.nav->topOverlay()->done(); // dismissed
    // Dismissing the dialog turns developer mode off. The drawer has to drop its developer entries
    // in place and remain open.
    QTRY_VERIFY(!f.form().switches().adminMode);
    QTRY_VERIFY(!drawer->entries().contains("drawerLastReply"));
    QVERIFY(drawer->isOpen());
}

void TestFilePages::drawerSwitchesReachTheModel()
{
    f.form().switches().adminMode = true;
    auto *host = new QWidget;
    f.nav->push(host);
    // The modal page is used because it is the one whose developer entries include the test button
    // pressed at the end.
    auto *drawer = new FormDrawer(f.context.get(), FormDrawer::Page::Modal, host);
    drawer->open();
    QSignalSpy changed(&f.form().switches(), &FormSwitches::changed);
    auto *frames = drawer->overlay()->findChild<QCheckBox *>("drawerLabelFramesSwitch");
    QVERIFY(!frames->isChecked());
    frames->click();
    QVERIFY(f.form().switches().showLabelFrames);
    // One click must send exactly one change signal. The second switch brings the count to 2, so a
    // switch that reports twice, or feeds its own update back to the model, would be caught.
    QCOMPARE(changed.size(), 1);
    QTRY_VERIFY(drawer->overlay()->findChild<QCheckBox *>("drawerLabelFramesSwitch")->isChecked());
    // Held by a guarded pointer, because the drawer is expected to update this switch and not to
    // replace it. The later comparison with a fresh search confirms that it is the same object.
    QPointer<QCheckBox> scale = drawer->overlay()->findChild<QCheckBox *>("drawerScaleWidthSwitch");
    QVERIFY(scale->isChecked());
    scale->click();
    QVERIFY(!f.form().switches().scaleToScreen);
    QCOMPARE(changed.size(), 2);
    // The drawer shows the change on the same switch; a tap on the caption flips it too.
    QTRY_VERIFY(scale && !scale->isChecked());
    QCOMPARE(drawer->overlay()->findChild<QCheckBox *>("drawerScaleWidthSwitch"), scale.data());
    auto *caption = drawer->overlay()->findChild<QWidget *>("drawerScaleWidth")->findChild<QLabel *>();
    // A click is meaningful only on a visible label, and the caption may appear a turn of the
    // event loop later.
    QTRY_VERIFY(caption->isVisible());
    QTest::mouseClick(caption, Qt::LeftButton);
    QTRY_VERIFY(f.form().switches().scaleToScreen);

    // "Тест" shows the sign-out warning over the page.
    drawer->overlay()->findChild<QPushButton *>("drawerTest")->click();
    QTRY_VERIFY(f.nav->topOverlay() && f.nav->topOverlay() != drawer->overlay());
    f.nav->topOverlay()->done();
}

void TestFilePages::deepLinkShowsPlainText()
{
    // The link text contains tags on purpose. They must appear as typed, so the label is checked
    // for the plain text format as well as for its words.
    DeepLinkSection page(QStringLiteral("<b>42</b>"));
    QCOMPARE(page.text(), QStringLiteral("test link number <b>42</b>"));
    auto *label = page.findChild<QLabel *>();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The braces are needed: with round brackets this line would declare a function instead of
    // creating an object. A null string leaves just the fixed words with their trailing space.
    DeepLinkSection empty{QString()};
    QCOMPARE(empty.text(), QStringLiteral("test link number "));
}

// Supplies main() with an application object and runs the slots above. The include after it brings
// in the meta-object code, which a class with Q_OBJECT declared in a source file needs.
QTEST_MAIN(TestFilePages)
#include "tst_file_pages.moc"
