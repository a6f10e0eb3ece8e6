// The demo client as a blind user hears it: Orca on the test's display and
// bus, real keys, and per step what Orca must and must not say.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/my_app.h"
#include "authorization/home.h"
#include "demo_registry.h"
#include "form_widgets/file_screens.h"
#include "form_widgets/form_field_widget/increment_dialog.h"
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"
#include "form_widgets/form_widget_factory.h"
#include "models/app_context.h"
#include "models/form_model.h"
#include "platform/credential_store.h"
#include "section/form_section.h"
#include "section/section_screens.h"
#include "support/atspi_tree.h"
#include "support/fake_server.h"
#include "support/orca_speech.h"
#include "support/test_env.h"
#include "ui/alert_dialog.h"
#include "ui/navigator.h"

namespace {

QString nameOf(QObject *o)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(o);
    return i ? i->text(QAccessible::Name) : QString();
}

// The demo client: the demo server's routes on a fake server and the
// application window with the start screen.
struct Client {
    FakeServer server;
    AppContext context;
    MainWindow window{&context};
    MyApp app{&context, &window};
    Navigator *nav = window.navigator();

    Client()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        server.start();
        DemoRoutes::installAll(server);
        qputenv("LK_REGION_LIST_URL", (server.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
        installFormScreens(&context);
        installSectionScreens(&context);
        installCertificateScreens(&context);
        installFileScreens(&context);
        app.build();
        window.show();
        window.activateWindow();
    }
    ~Client()
    {
        nav->closeAll();
        nav->setRoot(new QWidget);
        // The pages closed go before the next client starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget *scope() const
    {
        if (Overlay *o = nav->topOverlay())
            return o;
        return nav->topPage();
    }
    // The control of the screen on top whose accessible name matches.
    QWidget *control(const std::function<bool(const QString &)> &match) const
    {
        QWidget *in = scope();
        if (!in)
            return nullptr;
        for (QWidget *w : in->findChildren<QWidget *>()) {
            if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
            if (i && i->role() != QAccessible::StaticText && match(nameOf(w)))
                return w;
        }
        return nullptr;
    }
    QWidget *control(const QString &name) const
    {
        return control([&name](const QString &n) { return n == name; });
    }
    // Back through the pages to the home screen, then into the section.
    bool section(const QString &name)
    {
        for (int i = 0; i < 5 && !qobject_cast<Home *>(nav->topPage()); ++i) {
            QWidget *page = nav->topPage();
            // A page still loading shows its back arrow a little later.
            if (!QTest::qWaitFor([&] { return control(QStringLiteral("Назад")) != nullptr; }, 15000))
                return false;
            auto *back = qobject_cast<QAbstractButton *>(control(QStringLiteral("Назад")));
            if (!back)
                return false;
            back->click();
            if (!QTest::qWaitFor([&] { return nav->topPage() != page; }, 15000))
                return false;
        }
        if (!QTest::qWaitFor([&] { return qobject_cast<Home *>(nav->topPage()) && control(name); }, 20000))
            return false;
        QWidget *homePage = nav->topPage();
        auto *row = qobject_cast<QAbstractButton *>(control(name));
        if (!row)
            return false;
        row->click();
        return QTest::qWaitFor(
            [&] { return qobject_cast<FormSection *>(nav->topPage()) && nav->topPage() != homePage; }, 20000);
    }
};

// Says whether an utterance was heard, case folded.
bool heard(const QStringList &said, const QString &part)
{
    return std::any_of(said.cbegin(), said.cend(),
                       [&part](const QString &s) { return s.contains(part, Qt::CaseInsensitive); });
}

} // namespace

class TestOrcaWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void walk_data();
    void walk();

private:
    // Moves the keyboard to the widget as Tab does (Orca hears the same
    // focus change); the step's own keys are then typed for real.
    bool focusOn(QWidget *target);
    // Waits until every text is heard, then until Orca falls quiet.
    void expect(const QStringList &must, const QStringList &mustNot);

    std::unique_ptr<Client> m_client;
    std::unique_ptr<OrcaSpeech> m_orca;
};

void TestOrcaWalk::initTestCase()
{
    initTestEnvironment();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_client = std::make_unique<Client>();
    QVERIFY(QTest::qWaitForWindowActive(&m_client->window));
    m_orca = std::make_unique<OrcaSpeech>();
    QVERIFY2(m_orca->start(), qPrintable(m_orca->error()));
    m_orca->settle(1500, 20000);
}

void TestOrcaWalk::cleanupTestCase()
{
    m_orca.reset();
    m_client.reset();
}

bool TestOrcaWalk::focusOn(QWidget *target)
{
    if (!target)
        return false;
    // Coming from elsewhere, as Tab comes.
    if (QApplication::focusWidget() == target) {
        target->nextInFocusChain()->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([target] { return QApplication::focusWidget() != target; }))
            return false;
    }
    // Orca has its say on the way there before the step's own change.
    m_orca->settle(1500, 15000);
    m_orca->mark();
    // A screen still settling (a page just shown) may move the focus on:
    // the focus is put back until it has stayed a second.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (QApplication::focusWidget() != target)
            target->setFocus(Qt::TabFocusReason);
        QElapsedTimer held;
        held.start();
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != target || held.elapsed() > 1000; }, 3000);
        if (QApplication::focusWidget() == target)
            return true;
    }
    return false;
}

void TestOrcaWalk::expect(const QStringList &must, const QStringList &mustNot)
{
    // Orca runs behind on a loaded machine: the bound is generous.
    for (const QString &text : must)
        if (!m_orca->waitForText(text, 45000))
            break;
    m_orca->settle(2000, 15000);
    const QStringList said = m_orca->spokenSinceMark();
    for (const QString &text : must)
        QVERIFY2(heard(said, text),
                 qPrintable(QStringLiteral("not heard: «%1»; Orca said %2").arg(text, m_orca->transcript())));
    for (const QString &text : mustNot)
        QVERIFY2(!heard(said, text),
                 qPrintable(QStringLiteral("heard: «%1»; Orca said %2").arg(text, m_orca->transcript())));
}

void TestOrcaWalk::walk_data()
{
    QTest::addColumn<QString>("step");
    for (const char *s : {"sign-in", "home", "empty field", "step dialog"})
        QTest::newRow(s) << QString::fromLatin1(s);
}

void TestOrcaWalk::walk()
{
    QFETCH(QString, step);
    Client &c = *m_client;
    OrcaSpeech &orca = *m_orca;

    if (step == u"sign-in") {
        // Typed in as a person types (what Orca says here is not yet steady
        // enough to check: see the report on the sign-in fields).
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Демо-регион")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Демо-регион"))));
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Логин")), 10000);
        for (const QString &name : {QStringLiteral("Логин"), QStringLiteral("Пароль")}) {
            QVERIFY(focusOn(c.control(name)));
            QVERIFY(orca.type(QStringLiteral("demo")));
            QTRY_COMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), QStringLiteral("demo"));
        }
    } else if (step == u"home") {
        orca.mark();
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(c.nav->topPage()), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Элементы")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Элементы"))));
        expect({QStringLiteral("Элементы")}, {});
    } else if (step == u"empty field") {
        // Read as an editable text (not "read only"), with what it shows.
        QVERIFY(c.section(QStringLiteral("Анкета")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Комментарий")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Комментарий"))));
        expect({QStringLiteral("Комментарий"), QStringLiteral("Введите текст")}, {QStringLiteral("read only")});
    } else if (step == u"step dialog") {
        // + and − say the new number.
        QWidget *field = c.control(QStringLiteral("Детей"));
        QVERIFY(focusOn(field));
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<IncrementDialogForm *>(c.nav->topOverlay()), 10000);
        auto *dialog = qobject_cast<IncrementDialogForm *>(c.nav->topOverlay());
        QWidget *plus = dialog->findChild<QWidget *>(QStringLiteral("stepPlus"));
        QVERIFY(focusOn(plus));
        QTRY_COMPARE(QApplication::focusWidget(), plus);
        orca.settle(1500, 15000);
        orca.mark();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->shownValue(), QStringLiteral("1"), 10000);
        expect({QStringLiteral("1")}, {});
        dialog->escape();
        QTRY_VERIFY(!c.nav->topOverlay());
    }
}

LK_ATSPI_TEST_MAIN(TestOrcaWalk)
#include "tst_orca_walk.moc"
