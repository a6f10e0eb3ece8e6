// The certificate page with the real provider and keys made at run time:
// import, cards, removal, signing, the start-up failure and the package's dialogs.

#include "await_task.h"
#include "gost_test_keys.h"
#include "support/test_env.h"

#include "models/app_context.h"
#include "platform/app_settings.h"
#include "ui/navigator.h"
#include "quorvit/core/quorvit.h"
#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"
#include "quorvit/providers/signer_process.h"
#include "quorvit/services/certificate_service.h"
#include "quorvit/services/lock_service.h"
#include "quorvit/ui/async_builder.h"
#include "quorvit/ui/certificate_page.h"
#include "quorvit/ui/certificates_view.h"
#include "quorvit/ui/dialogs.h"
#include "quorvit/ui/error_view.h"
#include "quorvit/ui/home_widget.h"
#include "quorvit/ui/page_kit.h"
#include "statement_widget/password_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The provider's channel, refusing to start while told to.
class StartRefusingChannel final : public MethodChannel {
public:
    // True from the start, so the first initCSP is refused unless a test clears it beforehand.
    bool refuseStart = true;
    // Counts refused starts as well as those passed on, which lets a test tell a repeated start
    // from a mere redraw.
    int starts = 0;
    ProviderChannel real;
    QString name() const override { return real.name(); }
    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments) override
    {
        // Only initCSP is intercepted. With refuseStart cleared it falls through to the real
        // channel like the other methods, so a retry goes through the real start.
        if (method == u"initCSP"_s) {
            ++starts;
            if (refuseStart)
                co_return QVariant(false);
        }
        co_return co_await real.invokeMethod(method, arguments);
    }
};

// Runs Quorvit::interface and keeps its outcome.
struct PageRun {
    // The coroutine and the test share this object through a shared_ptr, so it stays valid for
    // whichever of them lets go last.
    bool done = false;
    std::optional<SignResult> result;
};

// Parameters are taken by value because the coroutine is suspended long after openPage() has
// returned. It ends when the page's interface call does.
QCoro::Task<> runInterface(Navigator *navigator, std::shared_ptr<PageRun> run)
{
    std::shared_ptr<Quorvit> quorvit = co_await Quorvit::getInstance();
    const MessageSignRequest request(u"Tk9wUmZs"_s);
    const Result<std::optional<SignResult>> shown = co_await quorvit->interface(navigator, request);
    // A failure and a page closed without signing both end up as an empty result here. The result
    // is stored before done is set, so a test that waits for done reads the final value.
    run->result = shown.valueOr(std::nullopt);
    run->done = true;
}

// Searches the whole subtree for the object name and type. A null root gives null, so page() and
// topDialog() can be passed in directly inside waiting conditions.
template <class T>
T *named(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

// Gives the serial texts of the cards not explicitly hidden, so a card that is hidden but still in
// the widget tree does not count. The root must not be null.
QStringList cardSerials(QWidget *root)
{
    QStringList out;
    for (auto *card : root->findChildren<CertificateWidget *>())
        if (!card->isHidden())
            out << named<FitLabel>(card, u"serial"_s)->text();
    return out;
}

} // namespace

// Each test gets a fresh navigator and an empty certificate store from init(), while the key files
// and the environment are made once for the whole run. Most tests open the page through
// openPage(), which leaves the interface call pending in m_task with its outcome in m_run. They
// then work the widgets as a user would and wait on the event loop for the effect. Since cleanup()
// also runs after a failed check, it is the place that ends the page's run.
class TestCertificatePage final : public QObject {
    Q_OBJECT

    QTemporaryFile m_emptyOpenSslConfig;
    // Serves as HOME for the whole run, so the stored certificates land here and not in the user's
    // own Documents folder.
    QTemporaryDir m_home;
    GostTestKeys m_keys;
    // Holds Cyrillic letters and a space, so the same text has to survive both the openssl command
    // line and the password field for an import to succeed.
    const QString m_password = u"Пароль Ключа-2031"_s;
    Navigator *m_navigator = nullptr;
    std::shared_ptr<PageRun> m_run;
    QCoro::Task<> m_task;

    // Null while the top page is something else, which is how waiting conditions notice that the
    // page has opened or closed.
    HomeWidget *page() const { return m_navigator ? qobject_cast<HomeWidget *>(m_navigator->topPage()) : nullptr; }

    // Looks at the topmost overlay alone: a dialog covered by another one is not found. The
    // navigator must exist.
    Overlay *topDialog(const QString &name) const
    {
        Overlay *o = m_navigator->topOverlay();
        return o && o->objectName() == name ? o : nullptr;
    }

    // Returns as soon as the page is on top, which may be before the provider has started or the
    // list is read. Follow it with waitForList() when the list matters.
    bool openPage()
    {
        m_run = std::make_shared<PageRun>();
        m_task = runInterface(m_navigator, m_run);
        return QTest::qWaitFor([this] { return page() != nullptr; }, 5000);
    }

    // Answers the package's password prompt.
    bool confirmPassword(const QString &password)
    {
        if (!QTest::qWaitFor([this] { return topDialog(u"quorvitInputDialog"_s) != nullptr; }, 5000))
            return false;
        Overlay *d = topDialog(u"quorvitInputDialog"_s);
        named<QLineEdit>(d, u"passwordField"_s)->setText(password);
        named<QAbstractButton>(d, u"confirm"_s)->click();
        return true;
    }

    // The view is looked up anew on each poll because the page has none while it shows the
    // start-up error. An empty list counts as read too, so this says nothing about the number of
    // cards.
    bool waitForList()
    {
        return QTest::qWaitFor(
            [this] {
                auto *view = page() ? page()->certificatesView() : nullptr;
                return view && !view->list()->isLoading() && view->list()->scrollArea();
            },
            10000);
    }

    // Opens the page and imports the test container: its one card, null when a step failed.
    CertificateWidget *openWithOneCard()
    {
        if (!openPage() || !waitForList())
            return nullptr;
        page()->certificatesView()->importButton()->click();
        // Waiting for exactly one card relies on init() having emptied the store; a certificate
        // left by an earlier test would make this time out.
        if (!confirmPassword(m_password) || !QTest::qWaitFor([this] { return cardSerials(page()).size() == 1; }, 10000))
            return nullptr;
        return page()->findChild<CertificateWidget *>();
    }

    // Saves the whole window, not just the widget given, and only when LK_SHOTS names a folder.
    // With LK_SHOTS=/tmp/s and the name page-card the file is /tmp/s/page-card.png. The folder has
    // to exist already, and a failed save does not fail the test.
    void saveShot(QWidget *w, const QString &name)
    {
        const QByteArray dir = qgetenv("LK_SHOTS");
        if (dir.isEmpty())
            return;
        // After the page's fade (the shot is taken either way).
        const bool faded = QTest::qWaitFor([this] { return !page() || !page()->graphicsEffect(); }, 2000);
        Q_UNUSED(faded);
        if (!dir.isEmpty())
            w->window()->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + u".png"_s);
    }

private slots:
    // The environment is set first because later steps may load OpenSSL, which reads its
    // configuration once. Key generation is slow enough to be done once here; if it fails, Qt Test
    // skips the test functions.
    void initTestCase()
    {
        QVERIFY(initProviderEnvironment(m_emptyOpenSslConfig, m_home));
        initTestEnvironment();
        QVERIFY(
            m_keys.make(u"signer256"_s, u"gost2012_256"_s, m_password, u"/CN=Тестовый Подписант/O=ООО Ромашка/C=RU"_s));
    }

    // The saved setting and the certificate files are cleared before the navigator is made, so a
    // page opened by the test cannot see what the previous one stored.
    void init()
    {
        AppSettings::remove(u"Certificate"_s);
        // A folder that does not exist yet is no error for removeRecursively(), so the first test
        // needs no special case.
        QDir(OpenSslProvider::certificatesFolder()).removeRecursively();
        m_navigator = new Navigator;
        m_navigator->resize(410, 720);
        // This plain page stays at the bottom of the stack, which is why a closed certificate page
        // is recognised by a page count of 1.
        m_navigator->setRoot(new QWidget);
        m_navigator->show();
        const QString pfx = m_keys.path(u"signer256.pfx"_s);
        // Import gets the generated PFX at once instead of opening a file dialog, which would
        // block the test.
        HomeWidget::setFilePicker([pfx](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return pfx; });
    }

    // The channel and the file picker are static, so they are reset here or they would leak into
    // the next test.
    void cleanup()
    {
        Native::setChannel(nullptr);
        HomeWidget::setFilePicker(nullptr);
        // Deleted before the wait below: a page still open after a failed check goes with it, and
        // its interface call is then expected to finish.
        delete m_navigator;
        m_navigator = nullptr;
        // Tests that do not call openPage() have no run to wait for, as m_run was reset after the
        // test before.
        if (m_run)
            QTRY_VERIFY(m_run->done);
        m_run.reset();
    }

    // Follows one certificate from import to removal, comparing what the card shows with what the
    // provider returns for it.
    void importShowsTheCardAndRemovalEmptiesTheList()
    {
        QVERIFY(openPage());
        QVERIFY(waitForList());
        HomeWidget *p = page();
        QCOMPARE(named<QLabel>(p, u"pageTitle"_s)->text(), u"Подпись"_s);
        QCOMPARE(named<QLabel>(p, u"versionLabel"_s)->text(), u"5.0.42798"_s);
        QCOMPARE(named<QLabel>(p, u"subtitle"_s)->text(), u"Выберите сертификат"_s);
        QTRY_VERIFY(named<QLabel>(p, u"emptyText"_s));
        QCOMPARE(named<QLabel>(p, u"emptyText"_s)->text(), u"Список сертификатов пуст"_s);
        saveShot(p, u"page-empty"_s);

        p->certificatesView()->importButton()->click();
        QVERIFY(confirmPassword(m_password));
        QTRY_COMPARE_WITH_TIMEOUT(cardSerials(p).size(), 1, 10000);
        // The inner wait gets the shared Quorvit, the outer one its certificates, so the card is
        // checked against the store and not against the page's own state.
        const QList<Certificate> stored = awaitTask(awaitTask(Quorvit::getInstance())->getCertificates());
        QCOMPARE(stored.size(), 1);
        const Certificate &c = stored.first();
        // GostTestKeys::make() uses the serial 0x1a2b3c by default. It is stored without the
        // prefix, and the card puts № in front.
        QCOMPARE(c.serialNumber, u"1a2b3c"_s);
        QCOMPARE(cardSerials(p), QStringList{u"№1a2b3c"_s});
        auto *card = p->findChild<CertificateWidget *>();
        QCOMPARE(named<FitLabel>(card, u"alias"_s)->text(), c.alias);
        QVERIFY(!c.alias.isEmpty());
        QCOMPARE(named<FitLabel>(card, u"notAfter"_s)->text(), c.notAfterDate);
        QCOMPARE(named<FitLabel>(card, u"algorithm"_s)->text(), c.algorithm.name);
        // A screen reader reads the card as its rows, the serial number
        // after them; the keyboard goes on at the new card.
        QCOMPARE(card->card()->accessibleName(),
                 c.alias + u", действителен до "_s + c.notAfterDate + u", "_s + c.algorithm.name);
        QCOMPARE(card->card()->accessibleDescription(), u"№1a2b3c"_s);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card->card()));
        // The import must have released the page's lock, or the clicks below would land on the
        // busy layer for a real user.
        QVERIFY(!p->lockService()->lock());
        saveShot(p, u"page-card"_s);

        // The details dialog, over the page; a tap outside closes it and signs nothing.
        card->detailsButton()->click();
        QTRY_VERIFY(topDialog(u"certificateDetailsDialog"_s));
        QCOMPARE(named<QLabel>(topDialog(u"certificateDetailsDialog"_s), u"subjectDN"_s)->text(), c.subjectDN);
        saveShot(p, u"dialog-details"_s);
        // The point (5, 5) is in the overlay's corner, outside the dialog's box.
        QTest::mouseClick(m_navigator->topOverlay(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!m_navigator->topOverlay());

        // Removal without a question, by a click where the ✕ is drawn: the
        // last card goes, the empty text comes back, nothing is signed.
        QAbstractButton *remove = card->removeButton();
        QVERIFY(remove->isVisible());
        QVERIFY(remove->width() >= 29 && remove->height() >= 29);
        // The button's corner is mapped into the card's coordinates to show that it lies wholly
        // inside the card, where nothing clips it.
        QVERIFY(card->rect().contains(QRect(remove->mapTo(card, QPoint(0, 0)), remove->size())));
        // QTest::mouseClick delivers straight to the widget it is given, even a covered one.
        // Asking childAt() for the topmost widget at that point shows that a real click would
        // reach the button too.
        QCOMPARE(p->childAt(remove->mapTo(p, remove->rect().center())), remove);
        QCOMPARE(remove->accessibleName(), u"Удалить"_s);
        QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
        QTRY_VERIFY(named<QLabel>(p, u"emptyText"_s));
        QVERIFY(!m_navigator->topOverlay());
        QVERIFY(cardSerials(p).isEmpty());
        QVERIFY(awaitTask(awaitTask(Quorvit::getInstance())->getCertificates()).isEmpty());
        // An empty list alone could hide a file left behind, so the folder itself is checked.
        QVERIFY(QDir(OpenSslProvider::certificatesFolder()).entryList(QDir::Files).isEmpty());

        // "Назад": no result.
        named<QAbstractButton>(p, u"backButton"_s)->click();
        // Waiting for done first matters: the result is empty before the call ends as well, so
        // checking it earlier would prove nothing.
        QTRY_VERIFY(m_run->done);
        QVERIFY(!m_run->result);
        QCOMPARE(m_navigator->pageCount(), 1);
    }

    // Signs by a tap on the card and checks the page twice: while it is locked, and after it has
    // closed with a signature.
    void signingOnThePageClosesItWithTheSignature()
    {
        CertificateWidget *card = openWithOneCard();
        QVERIFY(card);
        auto *surface = card->findChild<SmoothCard *>();
        // A tap on the card outside its buttons: on the owner line's label.
        QLabel *owner = nullptr;
        // The label is found by its text. A label leaves the press unhandled, so it travels up to
        // the card, as it does for a user who taps the words.
        for (QLabel *l : surface->findChildren<QLabel *>())
            if (l->text() == u"Владелец"_s)
                owner = l;
        QVERIFY(owner);
        QTest::mouseClick(owner, Qt::LeftButton);
        QVERIFY(confirmPassword(m_password));
        // The lock is held only while signing runs. The hit tests below do not return to the event
        // loop, so the page cannot unlock or close between them.
        QTRY_VERIFY(page()->lockService()->lock());
        // Locked: taps on the body reach the busy layer, "Назад" stays reachable.
        HomeWidget *p = page();
        QWidget *import = p->certificatesView()->importButton();
        QWidget *hit = p->childAt(import->mapTo(p, import->rect().center()));
        // Walks up from the widget that was hit, since the topmost widget may be a child of the
        // busy layer and not the layer itself. A null widget gives false.
        auto inLocker = [](QWidget *w) {
            for (; w; w = w->parentWidget())
                if (w->objectName() == u"lockerWidget"_s)
                    return true;
            return false;
        };
        QVERIFY(inLocker(hit));
        QWidget *back = named<QWidget>(p, u"backButton"_s);
        // The back button must itself be the topmost widget at its centre, so the busy layer does
        // not cover it.
        QCOMPARE(p->childAt(back->mapTo(p, back->rect().center())), back);
        saveShot(p, u"page-locked"_s);
        // The page closes on its own after signing, so from here on the outcome is read from m_run
        // and not from the page.
        QTRY_VERIFY_WITH_TIMEOUT(m_run->done, 10000);
        QVERIFY(m_run->result);
        QVERIFY(!m_run->result->signature.isEmpty());
        QCOMPARE(m_navigator->pageCount(), 1);
    }

    // A failed import must leave the page usable: both error dialogs close in turn, the lock is
    // free and no card was added.
    void wrongPasswordKeepsThePageOpenWithTheProviderMessage()
    {
        QVERIFY(openPage());
        QVERIFY(waitForList());
        page()->certificatesView()->importButton()->click();
        QVERIFY(confirmPassword(u"неверный"_s));
        QTRY_VERIFY_WITH_TIMEOUT(topDialog(u"quorvitErrorDialog"_s), 10000);
        // Kept so that the checks below can tell the first dialog from the one that opens over it.
        Overlay *d = topDialog(u"quorvitErrorDialog"_s);
        // The cause first, the failed step behind "Показать подробности".
        QCOMPARE(named<QLabel>(d, u"dialogTitle"_s)->text(), u"Неверный пароль контейнера"_s);
        saveShot(page(), u"dialog-error"_s);
        named<QAbstractButton>(d, u"showDetails"_s)->click();
        QTRY_VERIFY(m_navigator->topOverlay() != d);
        Overlay *second = m_navigator->topOverlay();
        QCOMPARE(named<QLabel>(second, u"dialogTitle"_s)->text(), u"Не удалось добавить сертификат в хранилище"_s);
        // The second dialog is the end of the chain: it has no further details to offer.
        QVERIFY(!named<QAbstractButton>(second, u"showDetails"_s));
        named<QAbstractButton>(second, u"ok"_s)->click();
        // Closing the details brings back the very same first dialog, which shows that it stayed
        // open underneath.
        QTRY_COMPARE(m_navigator->topOverlay(), d);
        named<QAbstractButton>(d, u"ok"_s)->click();
        QTRY_VERIFY(!m_navigator->topOverlay());
        QVERIFY(!page()->lockService()->lock());
        QVERIFY(cardSerials(page()).isEmpty());
    }

    void startFailureShowsTheErrorViewAndRepeatShowsTheList()
    {
        auto channel = std::make_shared<StartRefusingChannel>();
        // Set before the page opens, because opening it is what starts the provider.
        Native::setChannel(channel);
        QVERIFY(openPage());
        QTRY_VERIFY(named<ErrorViewWidget>(page(), u"errorView"_s));
        ErrorViewWidget *error = named<ErrorViewWidget>(page(), u"errorView"_s);
        QCOMPARE(named<QLabel>(error, u"errorText"_s)->text(),
                 u"Не удалось инициализировать провайдер\nНеизвестная ошибка"_s);
        auto *repeat = named<QAbstractButton>(error, u"repeatButton"_s);
        QCOMPARE(repeat->text(), u"Повторить попытку"_s);
        // With the provider not started there is no certificate view at all, so waitForList()
        // cannot succeed before the retry.
        QVERIFY(!page()->certificatesView());
        // "Подробнее" and "Скрыть" only switch the trace; nothing starts again.
        named<QAbstractButton>(error, u"moreButton"_s)->click();
        QTRY_VERIFY(named<QAbstractButton>(error, u"hideButton"_s));
        saveShot(page(), u"page-error"_s);
        // Still 1 after switching the trace, so the button did not start the provider a second
        // time.
        QCOMPARE(channel->starts, 1);
        // Cleared before the click, so the second start goes through to the real provider and the
        // count reaches 2.
        channel->refuseStart = false;
        repeat->click();
        QVERIFY(waitForList());
        QCOMPARE(channel->starts, 2);
        QVERIFY(named<QLabel>(page(), u"emptyText"_s));
    }

    // A signer program that cannot start is named with its cause; once it
    // can, "Повторить попытку" shows the list.
    void signerThatCannotStartNamesItsCause()
    {
        // An existing but empty folder makes the program's absence the only cause, and its path is
        // known for comparing the message.
        QTemporaryDir empty;
        SignerProcess::setProgram(empty.filePath(u"lk-gost-signer"_s));
        // A failed check returns from the function at once; the guard then puts the default
        // program back so later tests are not affected.
        auto restore = qScopeGuard([] { SignerProcess::setProgram({}); });
        QVERIFY(openPage());
        QTRY_VERIFY(named<ErrorViewWidget>(page(), u"errorView"_s));
        ErrorViewWidget *error = named<ErrorViewWidget>(page(), u"errorView"_s);
        QCOMPARE(named<QLabel>(error, u"errorText"_s)->text(),
                 u"Не удалось запустить программу подписи\nПрограмма lk-gost-signer не найдена в папке "_s +
                     empty.path());
        // From here the default is restored by hand, since the retry below needs it before the
        // function ends.
        restore.dismiss();
        SignerProcess::setProgram({});
        named<QAbstractButton>(error, u"repeatButton"_s)->click();
        QVERIFY(waitForList());
        // A positive process id shows that the list came with a signer process actually running.
        QVERIFY(SignerProcess::instance().processId() > 0);
    }

    // Covers a pull past the threshold, which reads the list again, and one let go too early,
    // which does not.
    void pullingTheListReadsItAgain()
    {
        QVERIFY(openPage());
        QVERIFY(waitForList());
        auto *list = page()->certificatesView()->list();
        RefreshScrollArea *area = list->scrollArea();
        // A pull of 30 stays below the threshold, so the header still asks to pull further;
        // kThreshold + 10 is past it and the text changes.
        area->pull(30);
        QCOMPARE(area->header()->text(), u"Потяните вниз, чтобы обновить"_s);
        area->pull(RefreshScrollArea::kThreshold + 10);
        QCOMPARE(area->header()->text(), u"Отпустите, чтобы обновить"_s);
        area->release();
        // Checked without waiting: release() has to start the read before it returns. That also
        // makes the immediate check after the short pull meaningful.
        QVERIFY(list->isLoading());
        QVERIFY(waitForList());
        // Released before the threshold: nothing is read.
        area = list->scrollArea();
        area->pull(30);
        area->release();
        QVERIFY(!list->isLoading());
    }

    // The start screen's and the home screen's "Мои сертификаты" open the page.
    void drawerItemsOpenThePage()
    {
        AppContext app;
        // Lets navigatorOf() find the test's navigator through the application context on the
        // first pass.
        app.setPageHost(m_navigator);
        for (int item = 0; item < 2; ++item) {
            // The item is tapped in an open drawer, which does not stay over the page.
            m_navigator->open(new Overlay(Overlay::Kind::Drawer));
            // The start screen opens it on the application's navigator, the home screen on its own.
            openCertificatePage(item == 0 ? navigatorOf(&app) : m_navigator);
            QTRY_VERIFY(page());
            // The drawer opened above has to be gone, otherwise it would lie over the page.
            QTRY_VERIFY(m_navigator->overlays().isEmpty());
            QVERIFY(waitForList());
            named<QAbstractButton>(page(), u"backButton"_s)->click();
            QTRY_COMPARE(m_navigator->pageCount(), 1);
        }
    }

    // The kind column selects which Failure errorTexts() builds. Kind 2 has no branch there and
    // keeps the initial Failure with an empty message.
    void errorTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("provider refusal") << 0 << u"Не удалось инициализировать провайдер\nНеизвестная ошибка"_s;
        QTest::newRow("no message") << 1 << u"Неизвестная ошибка\nподробно"_s;
        QTest::newRow("no failure object") << 2 << u"Неизвестная ошибка"_s;
        QTest::newRow("other failure") << 3 << u"broken"_s;
    }

    void errorTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Failure e{QString()};
        if (kind == 0)
            e = Failure{u"Не удалось инициализировать провайдер"_s, u"Неизвестная ошибка"_s};
        else if (kind == 1)
            e = Failure{QString(), u"подробно"_s};
        else if (kind == 3)
            e = Failure{u"broken"_s, QString()};
        // Message and details are joined by a line break. A missing message becomes "Неизвестная
        // ошибка", so an empty message with "подробно" gives two lines, while "broken" without
        // details stays one line.
        QCOMPARE(ErrorViewWidget::_resolveError(e), text);
    }

    // Return and Space on a card's button press that button alone; on the
    // card itself they sign.
    void keysActOnTheFocusedControlOnly_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        // Three keys on three controls give nine rows, each run as a test of its own with a newly
        // imported card.
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space)}) {
            const char *name = key == Qt::Key_Space ? "Space" : key == Qt::Key_Return ? "Return" : "Enter";
            QTest::addRow("details, %s", name) << u"details"_s << key;
            QTest::addRow("remove, %s", name) << u"remove"_s << key;
            QTest::addRow("card, %s", name) << u"card"_s << key;
        }
    }

    void keysActOnTheFocusedControlOnly()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        // Keyboard focus is only given inside the active window, so the focus check below would
        // time out without this.
        m_navigator->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_navigator));
        CertificateWidget *card = openWithOneCard();
        QVERIFY(card);
        // The casts give the branches of the conditional one common type, QWidget *.
        QWidget *target = control == u"details"_s  ? static_cast<QWidget *>(card->detailsButton())
                          : control == u"remove"_s ? static_cast<QWidget *>(card->removeButton())
                                                   : card->findChild<SmoothCard *>();
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key));
        if (control == u"details"_s) {
            QTRY_VERIFY(topDialog(u"certificateDetailsDialog"_s));
            QTest::keyClick(m_navigator->topOverlay(), Qt::Key_Escape);
            QTRY_VERIFY(!m_navigator->topOverlay());
            // The card is still there, so the key pressed on the details button did not reach the
            // remove button.
            QCOMPARE(cardSerials(page()).size(), 1);
        } else if (control == u"remove"_s) {
            QTRY_VERIFY(named<QLabel>(page(), u"emptyText"_s));
            QVERIFY(!m_navigator->topOverlay());
        } else {
            // Signing asks for the key's password first.
            QTRY_VERIFY(topDialog(u"quorvitInputDialog"_s));
            QTest::keyClick(m_navigator->topOverlay(), Qt::Key_Escape);
            QTRY_VERIFY(!m_navigator->topOverlay());
            QCOMPARE(cardSerials(page()).size(), 1);
        }
        // Nothing signed meanwhile: no prompt but the one the card's own key opened.
        QVERIFY(!page()->lockService()->lock());
        named<QAbstractButton>(page(), u"backButton"_s)->click();
        QTRY_VERIFY(m_run->done);
        // Leaving with the back button gives no result, which confirms that none of the keys led
        // to a signature.
        QVERIFY(!m_run->result);
    }

    // Both password prompts: only their confirm button confirms.
    void passwordPromptsConfirmOnlyByTheirButton_data()
    {
        QTest::addColumn<bool>("package");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        // An invalid QVariant stands for a cancelled prompt. It differs from a valid empty string,
        // which is what confirming an empty field returns.
        QTest::addColumn<QVariant>("answer"); // invalid: nothing
        // Two prompts with five actions each give ten rows, so both are held to the same rules.
        for (bool package : {true, false}) {
            const char *who = package ? "package" : "sign command";
            QTest::addRow("%s: confirm", who) << package << u"sekret 7"_s << u"confirm"_s << QVariant(u"sekret 7"_s);
            QTest::addRow("%s: confirm empty", who) << package << QString() << u"confirm"_s << QVariant(u""_s);
            QTest::addRow("%s: Enter does not confirm", who) << package << u"x"_s << u"enter"_s << QVariant();
            QTest::addRow("%s: tap outside", who) << package << u"x"_s << u"outside"_s << QVariant();
            QTest::addRow("%s: Escape", who) << package << u"x"_s << u"escape"_s << QVariant();
        }
    }

    void passwordPromptsConfirmOnlyByTheirButton()
    {
        QFETCH(bool, package);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QVariant, answer);
        // Shown twice so that text typed the first time would be noticed if it came back in the
        // second dialog.
        for (int showing = 0; showing < 2; ++showing) {
            Overlay *d = package ? openInputDialog(m_navigator, u"Введите пароль для\n распаковки сертификата"_s)
                                 : openPasswordDialog(m_navigator);
            QVERIFY(d);
            auto *field = named<QLineEdit>(d, u"passwordField"_s);
            QVERIFY(field->text().isEmpty()); // every showing starts empty
            // The title reads as the dialog's name does (Orca says a label
            // apart from the dialog's name only when the name lacks it).
            const QString title = QAccessible::queryAccessibleInterface(d)->text(QAccessible::Name);
            QVERIFY(!title.isEmpty());
            QCOMPARE(QAccessible::queryAccessibleInterface(
                         named<QLabel>(d, package ? u"dialogTitle"_s : u"passwordTitle"_s))
                         ->text(QAccessible::Name),
                     title);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            QCOMPARE(field->placeholderText(), u"Пароль"_s);
            QTest::keyClicks(field, typed);
            if (showing == 0)
                saveShot(m_navigator, package ? u"dialog-input"_s : u"dialog-password"_s);
            // Taken before the action, because the dialog may be gone once it is answered; from
            // then on only this result is used.
            const PendingResult result = d->result();
            if (action == u"confirm"_s) {
                named<QAbstractButton>(d, u"confirm"_s)->click();
            } else if (action == u"enter"_s) {
                QTest::keyClick(field, Qt::Key_Return);
                // Return must leave the prompt open. The tap outside that follows is there to end
                // it, so this row also finishes with an invalid answer.
                QVERIFY(!result.isDone());
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
            } else if (action == u"outside"_s) {
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
            } else {
                QTest::keyClick(field, Qt::Key_Escape);
            }
            QTRY_VERIFY(result.isDone());
            const QVariant value = result.value();
            if (answer.isValid()) {
                // The type is checked as well, since toString() of an invalid value is empty too
                // and would pass for a confirmed empty password.
                QCOMPARE(value.typeId(), int(QMetaType::QString));
                QCOMPARE(value.toString(), answer.toString());
            } else {
                QVERIFY(!value.isValid());
            }
            // The overlay must be gone before the next showing opens its own.
            QTRY_VERIFY(!m_navigator->topOverlay());
        }
    }

    // With neither an error nor details given, the dialog falls back to a general title and offers
    // only the OK button.
    void errorDialogTitles()
    {
        Overlay *plain = dialogs::openError(m_navigator, std::nullopt, std::nullopt);
        QCOMPARE(named<QLabel>(plain, u"dialogTitle"_s)->text(), u"Ошибка"_s);
        QVERIFY(!named<QAbstractButton>(plain, u"showDetails"_s));
        QVERIFY(named<QAbstractButton>(plain, u"ok"_s));
        named<QAbstractButton>(plain, u"ok"_s)->click();
        QTRY_VERIFY(!m_navigator->topOverlay());
    }

    void fadeFollowsTheEaseInCurve()
    {
        QCOMPARE(fade_page_route::opacityAt(0), 0.0);
        QCOMPARE(fade_page_route::opacityAt(1), 1.0);
        // A straight line would give 0.5 at the midpoint; an ease-in curve starts slowly and is
        // still below it there.
        QVERIFY(fade_page_route::opacityAt(0.5) < 0.5);
        QVERIFY(fade_page_route::opacityAt(0.25) < fade_page_route::opacityAt(0.5));
        QCOMPARE(fade_page_route::kDurationMs, 400);
    }

    void fitLabelShrinksButNeverGrows()
    {
        // Eighty letters in 100 pixels leave 1.25 pixels each, so the text has to shrink. At 5000
        // pixels each has 62.5, far more than needed, and the size still stops at the 14 asked
        // for.
        FitLabel label(QString(80, u'W'), 14, 700, Qt::AlignRight);
        label.resize(100, 20);
        QVERIFY(label.drawnPixelSize() < 14);
        label.resize(5000, 20);
        QCOMPARE(label.drawnPixelSize(), 14.0);
        // The accessible name keeps the full text whatever size is drawn.
        QCOMPARE(label.accessibleName(), QString(80, u'W'));
    }
};

// Makes the QApplication the widgets need and runs the slots. The moc output is included after it
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestCertificatePage)
#include "tst_certificate_page.moc"
