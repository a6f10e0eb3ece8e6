// The real file dialogs, offscreen, driven with keys as a user drives them:
// the upload's chooser (the "SelectFile" command) and the certificate page's
// ".pfx" picker. Each ends by a choice, Escape, its cancel button, or the
// window under it closing or going away; every way resumes the waiting code
// and deletes the dialog.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTranslator>
#include <QTreeView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/engine_fixture.h"
#include "form_widgets/file_screens.h"
#include "platform/file_share.h"
#include "quorvit/gost_test_keys.h"
#include "quorvit/providers/openssl_provider.h"
#include "quorvit/ui/certificate_page.h"
#include "quorvit/ui/certificates_view.h"
#include "quorvit/ui/home_widget.h"
#include "quorvit/ui/page_kit.h"
#include "platform/app_settings.h"
#include "quorvit/services/lock_service.h"
#include "ui/navigator.h"
#include "support/documents_sample.h"

namespace {

// Reaches the delegate's own filling of a cell's option (protected in Qt).
struct DelegatePeek : QStyledItemDelegate {
    static auto fill() { return &DelegatePeek::initStyleOption; }
};

const QByteArray kUpload = "/mobile~programs/ResumeRequest";
const QByteArray kAnswer = "/mobile~project/ResumeRequest";

// The file dialog that is open over the application, once it shows.
QFileDialog *openFileDialog()
{
    QFileDialog *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&found] {
            found = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            return found && found->isVisible();
        },
        5000);
    return shown ? found : nullptr;
}

// Types the text key by key, as a keyboard with a Russian layout would.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Ends the dialog as the row says: "keys" goes to the folder (as a click on
// it would), types the names into the file-name field and presses Return;
// "escape", "cancel" (its button), "window closed" and "window deleted"
// cancel it.
void endDialog(QFileDialog *dialog, const QString &how, QWidget *&window, const QString &folder = {},
               const QString &names = {})
{
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(name);
    if (how == "keys") {
        // Typed once the folder is listed, as a user sees it.
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        QSignalSpy listed(model, &QFileSystemModel::directoryLoaded);
        dialog->setDirectory(folder);
        QCOMPARE(QDir(dialog->directory()), QDir(folder));
        QTRY_VERIFY(std::any_of(listed.cbegin(), listed.cend(), [&folder](const QList<QVariant> &args) {
            return QDir(args.value(0).toString()) == QDir(folder);
        }));
        typeText(name, names);
        QCOMPARE(name->text(), names);
        QTest::keyClick(name, Qt::Key_Return);
    } else if (how == "escape") {
        QTest::keyClick(name, Qt::Key_Escape);
    } else if (how == "cancel") {
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Cancel));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    } else if (how == "window closed") {
        QVERIFY(window->close());
    } else if (how == "window deleted") {
        delete window;
        window = nullptr;
    } else {
        QFAIL(qPrintable("unknown way: " + how));
    }
}

// Several names as the dialog reads them: each in quotes.
QString quoted(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << '"' + QFileInfo(p).fileName() + '"';
    return out.join(' ');
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("test file not written");
    return f.fileName();
}

template <class T>
T *named(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

// The certificate page in a shown window, opened as the drawer's item opens it.
struct CertificatePageFixture {
    QWidget *window = nullptr; // the navigator
    Navigator *navigator = new Navigator;
    QCoro::Task<> run;

    CertificatePageFixture()
    {
        window = navigator;
        AppSettings::remove("Certificate");
        QDir(OpenSslProvider::certificatesFolder()).removeRecursively();
        navigator->resize(410, 720);
        navigator->setRoot(new QWidget);
        navigator->show();
        run = openCertificatePage(navigator);
    }
    ~CertificatePageFixture() { delete window; }
    HomeWidget *page() const { return window ? qobject_cast<HomeWidget *>(navigator->topPage()) : nullptr; }
    bool listShown() const
    {
        return QTest::qWaitFor(
            [this] {
                auto *view = page() ? page()->certificatesView() : nullptr;
                return view && !view->list()->isLoading() && view->list()->scrollArea();
            },
            10000);
    }
    Overlay *passwordPrompt() const
    {
        Overlay *o = window ? navigator->topOverlay() : nullptr;
        return o && o->objectName() == "quorvitInputDialog" ? o : nullptr;
    }
    bool confirmPassword(const QString &password)
    {
        if (!QTest::qWaitFor([this] { return passwordPrompt() != nullptr; }, 5000))
            return false;
        // A copy of its own: the page wipes the typed text's buffer after use.
        named<QLineEdit>(passwordPrompt(), "passwordField")->setText(QString(password.constData(), password.size()));
        named<QAbstractButton>(passwordPrompt(), "confirm")->click();
        return true;
    }
    QList<CertificateWidget *> cards() const
    {
        return page() ? page()->findChildren<CertificateWidget *>() : QList<CertificateWidget *>();
    }
};

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

    QTemporaryFile m_emptyOpenSslConfig;
    QTemporaryDir m_home;
    QTemporaryDir m_files;
    GostTestKeys m_keys;
    const QString m_password = QString::fromUtf8("Пароль Ключа-2031");

private slots:
    void initTestCase()
    {
        QVERIFY(initProviderEnvironment(m_emptyOpenSslConfig, m_home));
        initTestEnvironment();
        QVERIFY(m_keys.make("signer", "gost2012_256", m_password, QString::fromUtf8("/CN=Тестовый Подписант/C=RU")));
        // As the application sets itself up: Russian by default, the toolkit's Russian texts.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        auto *ru = new QTranslator(this);
        QVERIFY(ru->load(QLocale(QLocale::Russian), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(ru);
    }

    // First: it sees the dialog before any file was chosen in this run.
    void opensInDocumentsInRussian();
    void chooser_data();
    void chooser();
    void upload_data();
    void upload();
    void certificateImportAndSignature();
    void certificatePickerCancelled_data();
    void certificatePickerCancelled();
};

// The chooser opens in the user's Documents, then in the folder last chosen
// from; its detail columns are Russian (a folder's type, sizes, dates, the
// headers) and each is wide enough for what it shows.
void TestFileDialogs::opensInDocumentsInRussian()
{
    const QString documents = fillDocuments();
    QVERIFY(!documents.isEmpty());
    QWidget *window = new QWidget;
    window->resize(410, 720);
    window->show();
    DesktopFileChooser chooser;
    QCoro::Task<std::optional<QStringList>> task = chooser.openFiles(window);
    QPointer<QFileDialog> dialog = openFileDialog();
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()), QDir(documents));
    auto *details = dialog->findChild<QTreeView *>("treeView");
    QVERIFY(details);
    QAbstractItemModel *model = details->model();
    auto rowOf = [&](const QString &name) {
        const QModelIndex root = details->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r)
            if (model->index(r, 0, root).data().toString() == name)
                return r;
        return -1;
    };
    QTRY_VERIFY(rowOf("Акты") >= 0 && rowOf("отчёт за квартал.pdf") >= 0);
    const QModelIndex root = details->rootIndex();
    // The texts as the view draws them (what its delegate puts into a cell),
    // which must be the model's own: a screen reader reads the model.
    const auto shown = [&](const QString &name, int column) {
        const QModelIndex index = model->index(rowOf(name), column, root);
        QStyleOptionViewItem option;
        option.initFrom(details);
        auto *delegate = qobject_cast<QStyledItemDelegate *>(details->itemDelegateForIndex(index));
        if (!delegate)
            return QString("no delegate");
        (delegate->*DelegatePeek::fill())(&option, index);
        const QString read = index.data().toString();
        if (option.text != read)
            return QString("drawn \"%1\", read \"%2\"").arg(option.text, read);
        return option.text;
    };
    QCOMPARE(shown("Акты", 2), QString("Папка"));
    QCOMPARE(shown("Акты", 1), QString());
    QCOMPARE(shown("отчёт за квартал.pdf", 1), QString("2,4 кБ"));
    const QRegularExpression russianDate("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$");
    QTRY_VERIFY(!shown("отчёт за квартал.pdf", 3).isEmpty());
    for (const QString &name : {QString("Акты"), QString("отчёт за квартал.pdf")})
        QVERIFY2(russianDate.match(shown(name, 3)).hasMatch(), qPrintable(shown(name, 3)));
    const QRegularExpression latin("[A-Za-z]");
    QHeaderView *header = details->header();
    QTRY_VERIFY(header->sectionSize(1) > 0);
    for (int c = 0; c < header->count(); ++c) {
        const QString label = model->headerData(c, Qt::Horizontal).toString();
        QVERIFY2(!label.contains(latin), qPrintable(label));
        // Nothing cut short: each column as wide as its header and its texts.
        QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(label));
        for (const QString &name : {QString("Акты"), QString("отчёт за квартал.pdf")}) {
            const int needs = details->fontMetrics().horizontalAdvance(shown(name, c));
            QVERIFY2(header->sectionSize(c) >= needs,
                     qPrintable(
                         QStringLiteral("%1 of %2: %3 < %4").arg(label, name).arg(header->sectionSize(c)).arg(needs)));
        }
    }
    // A file chosen from another folder: the next dialog opens there.
    const QString chosen = writeFile(m_files, "a.txt", "a");
    endDialog(dialog, "keys", window, m_files.path(), quoted({chosen}));
    QTRY_VERIFY(task.isReady());
    QCOMPARE(QCoro::waitFor(std::move(task)).value_or(QStringList()), QStringList{chosen});
    QCoro::Task<std::optional<QStringList>> again = chooser.openFiles(window);
    dialog = openFileDialog();
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()), QDir(m_files.path()));
    endDialog(dialog, "escape", window);
    QTRY_VERIFY(again.isReady());
    delete window;
}

void TestFileDialogs::chooser_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("two files typed, Return") << "keys" << true;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("cancel button") << "cancel" << false;
    QTest::newRow("window closed") << "window closed" << false;
    QTest::newRow("window deleted") << "window deleted" << false;
}

void TestFileDialogs::chooser()
{
    QFETCH(QString, how);
    QFETCH(bool, chosen);
    const QStringList files{writeFile(m_files, "a.txt", "a"), writeFile(m_files, QString::fromUtf8("счёт 2.pdf"), "b")};
    QWidget *window = new QWidget;
    window->resize(410, 720);
    window->show();
    DesktopFileChooser chooser;
    QCoro::Task<std::optional<QStringList>> task = chooser.openFiles(window);
    QPointer<QFileDialog> dialog = openFileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->window()->windowTitle(), QString::fromUtf8("Выбор файлов"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    endDialog(dialog, how, window, m_files.path(), quoted(files));
    // The waiting code resumes and the dialog goes with it.
    QTRY_VERIFY(task.isReady());
    QVERIFY(!dialog);
    const std::optional<QStringList> got = QCoro::waitFor(std::move(task));
    QCOMPARE(got.has_value(), chosen);
    if (chosen)
        QCOMPARE(*got, files);
    QVERIFY(!QApplication::activeModalWidget());
    delete window;
}

void TestFileDialogs::upload_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("two files typed, Return") << "keys" << true;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("window closed") << "window closed" << false;
}

// "SelectFile" with the model's own chooser: the chosen files are uploaded,
// a dialog ended otherwise answers {"Error": "1"}; the busy flag comes down.
void TestFileDialogs::upload()
{
    QFETCH(QString, how);
    QFETCH(bool, chosen);
    const QStringList files{writeFile(m_files, "a.txt", "hello"),
                            writeFile(m_files, QString::fromUtf8("счёт.pdf"), "%PDF")};
    EngineFixture f;
    installFileScreens(&f.app);
    f.navigator->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.navigator));
    f.remote.queue(kUpload, "{}");
    f.remote.queue(kUpload, R"({"Token":"GetFileStream"})");
    f.remote.queue(kUpload, "{}");
    f.remote.queue(kUpload, R"({"Token":"GetFileStream"})");
    f.remote.queue(kUpload, R"({"Token":"Unknown","Params":{"RequestID":"R2"}})");
    auto decoded = decodeReply(commandReply("SelectFile", {{"RequestID", "R1"}}));
    QVERIFY(decoded);
    QCoro::waitFor(f.model().tokenEvent(decoded.value(), f.navigator->topPage()));
    QPointer<QFileDialog> dialog = openFileDialog();
    QVERIFY(dialog);
    QWidget *window = f.navigator;
    endDialog(dialog, how, window, m_files.path(), quoted(files));
    QVERIFY(f.remote.waitFor(kAnswer));
    QTRY_VERIFY(!dialog);
    QTRY_VERIFY(!f.busy());
    const auto answers = f.remote.to(kAnswer);
    QCOMPARE(answers.size(), 1);
    if (!chosen) {
        QCOMPARE(answers.first().body, QByteArray(R"({"Error":"1"})"));
        QCOMPARE(answers.first().header("RequestID"), QByteArray("R1"));
        QVERIFY(f.remote.to(kUpload).isEmpty());
        return;
    }
    // The last stream reply reached the interpreter, which answered it.
    QCOMPARE(answers.first().header("RequestID"), QByteArray("R2"));
    const auto sent = f.remote.to(kUpload);
    QCOMPARE(sent.size(), 5);
    QCOMPARE(jsonOf(sent[0].body).value("FileName").toString(), QString::fromUtf8("a.txt\nсчёт.pdf"));
    QCOMPARE(sent[2].body, QByteArray(R"({"RCDATA":"aGVsbG8="})"));
    QCOMPARE(sent[4].body, QByteArray(R"({"RCDATA":"JVBERg=="})"));
}

// The whole road through the real picker: the ".pfx" file typed into the
// dialog, the password, the new card; a tap on it signs, the page closes and
// its signature of the fixed test message goes to the log at info level (a
// sink receives it in every build; the console only in a development build).
void TestFileDialogs::certificateImportAndSignature()
{
    QList<QPair<Logger::Level, QString>> logged;
    logger().setSink([&logged](Logger::Level level, const QString &text) { logged.append({level, text}); });
    CertificatePageFixture f;
    QTRY_VERIFY(f.page());
    QVERIFY(f.listShown());
    QTest::mouseClick(f.page()->certificatesView()->importButton(), Qt::LeftButton);
    QPointer<QFileDialog> dialog = openFileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->nameFilters(), QStringList{QString::fromUtf8("Сертификат (*.pfx)")});
    endDialog(dialog, "keys", f.window, m_keys.dir.path(), "signer.pfx");
    QVERIFY(f.confirmPassword(m_password));
    QTRY_COMPARE_WITH_TIMEOUT(f.cards().size(), 1, 10000);
    QVERIFY(!dialog);
    QVERIFY(!f.page()->lockService()->lock());

    // A tap on the card outside its buttons: on the owner line's label.
    QLabel *owner = nullptr;
    for (QLabel *l : f.cards().first()->findChildren<QLabel *>())
        if (l->text() == QString::fromUtf8("Владелец"))
            owner = l;
    QVERIFY(owner);
    QTRY_VERIFY(!f.passwordPrompt());
    QTest::mouseClick(owner, Qt::LeftButton);
    QVERIFY(f.confirmPassword(m_password));
    QTRY_VERIFY(f.page()->lockService()->lock());
    QTRY_VERIFY_WITH_TIMEOUT(!f.page(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.run.isReady(), 10000);
    logger().setSink({});
    // The signature of a GOST R 34.10-2012 256-bit key: 64 bytes, in Base64.
    bool signatureLogged = false;
    for (const auto &[level, text] : logged) {
        const auto raw = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (level == Logger::Level::Info && raw && raw.decoded.size() == 64 &&
            raw.decoded.toBase64() == text.toLatin1())
            signatureLogged = true;
    }
    QVERIFY(signatureLogged);
}

void TestFileDialogs::certificatePickerCancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("a file that is not .pfx") << "keys";
    QTest::newRow("window closed") << "window closed";
    QTest::newRow("window deleted") << "window deleted";
}

// Nothing is asked, nothing locked, and the dialog is gone.
void TestFileDialogs::certificatePickerCancelled()
{
    QFETCH(QString, how);
    const QString other = writeFile(m_files, "key.txt", "not a container");
    CertificatePageFixture f;
    QTRY_VERIFY(f.page());
    QVERIFY(f.listShown());
    QPointer<HomeWidget> page = f.page();
    QTest::mouseClick(page->certificatesView()->importButton(), Qt::LeftButton);
    QPointer<QFileDialog> dialog = openFileDialog();
    QVERIFY(dialog);
    endDialog(dialog, how, f.window, m_files.path(), QFileInfo(other).fileName());
    QTRY_VERIFY(!dialog);
    if (how == "window deleted") {
        QVERIFY(!page);
        QTRY_VERIFY(f.run.isReady());
        return;
    }
    // The dialog goes when the picker returns, and the prompt would have
    // opened on the way.
    QVERIFY(!f.passwordPrompt());
    QVERIFY(!page->lockService()->lock());
    QVERIFY(f.cards().isEmpty());
}

QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
