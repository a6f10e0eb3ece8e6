// The demo client as a blind user hears it: Orca on the test's display and
// bus, real keys, and per step what Orca must and must not say.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include "app/demo_client.h"
#include "app/my_home_page.h"
#include "authorization/vorna_auth.h"
#include "models/authorization_model.h"
#include "authorization/home.h"
#include "form_widgets/file_viewers.h"
#include "form_widgets/svg_icon_button.h"
#include "form_widgets/form_field_widget/increment_dialog.h"
#include "form_widgets/form_field_widget/row_list_view.h"
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "form_widgets/text_dialog.h"
#include "section/form_section.h"
#include "quorvit/ui/dialogs.h"
#include "section/param_dialog.h"
#include "support/atspi_tree.h"
#include "support/orca_speech.h"
#include "support/test_env.h"
#include "ui/alert_dialog.h"
#include "ui/keyboard_focus.h"
#include "ui/themed_calendar.h"

namespace {

QString nameOf(QObject *o) { return accessibleNameOf(o); }

// The demo client, walked by the keyboard and heard through Orca.
struct Client : DemoClient {
    Client() { open(); }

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
    // Back through the pages to the home screen.
    bool home()
    {
        for (int i = 0; i < 5 && !qobject_cast<Home *>(nav->topPage()); ++i) {
            QWidget *page = nav->topPage();
            // A page still loading shows its back arrow a little later.
            if (!OrcaSpeech::loopUntil([&] { return control(QStringLiteral("Назад")) != nullptr; }, 15000))
                return false;
            auto *back = qobject_cast<QAbstractButton *>(control(QStringLiteral("Назад")));
            if (!back)
                return false;
            back->click();
            if (!OrcaSpeech::loopUntil([&] { return nav->topPage() != page; }, 15000))
                return false;
        }
        return OrcaSpeech::loopUntil([&] { return qobject_cast<Home *>(nav->topPage()) != nullptr; }, 15000);
    }
    // From the home screen into the section (the way there is not what the
    // walk listens to: the rows are pressed as a click presses them).
    bool section(const QString &name)
    {
        if (!home() || !OrcaSpeech::loopUntil([&] { return control(name) != nullptr; }, 20000))
            return false;
        QWidget *homePage = nav->topPage();
        auto *row = qobject_cast<QAbstractButton *>(control(name));
        if (!row)
            return false;
        row->click();
        return OrcaSpeech::loopUntil(
            [&] { return qobject_cast<FormSection *>(nav->topPage()) && nav->topPage() != homePage; }, 20000);
    }
    // Requests the server had to the path, in order.
    QList<RecordedRequest> sent(const QByteArray &path) const { return server.requestsTo(path); }
    // Back from the own-server screen to the region list, as a restart in
    // the region mode shows it.
    void regionScreen()
    {
        auto *start = qobject_cast<MyHomePage *>(nav->topPage());
        if (!start || !context.authorization().vornaMode)
            return;
        context.authorization().vornaMode = false;
        start->rebuild();
        QTRY_VERIFY_WITH_TIMEOUT(control(QStringLiteral("Демо-регион")), 10000);
    }
};

// Whether an utterance says what the pattern asks: the pattern as a part,
// case folded, or with a leading "=" the whole utterance but for the full
// stop Orca ends it with (a typed letter or a number is spoken as an
// utterance of its own, and is part of many others).
bool says(const QString &utterance, const QString &pattern)
{
    if (pattern.startsWith(u'=')) {
        QString whole = utterance.trimmed();
        if (whole.endsWith(u'.'))
            whole.chop(1);
        return whole.compare(pattern.mid(1), Qt::CaseInsensitive) == 0;
    }
    return utterance.contains(pattern, Qt::CaseInsensitive);
}

bool heard(const QStringList &said, const QString &pattern)
{
    return std::any_of(said.cbegin(), said.cend(), [&pattern](const QString &s) { return says(s, pattern); });
}

// The calendar whose grid of days has the keyboard.
ThemedCalendar *keyDay()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *calendar = qobject_cast<ThemedCalendar *>(w))
            return calendar;
    return nullptr;
}

} // namespace

class TestOrcaWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void walk_data();
    void walk();

private:
    // Moves the keyboard onto the widget by a real Tab from the stop before
    // it, with what Orca says on the way there forgotten (the mark is set
    // before the Tab): what is heard next is the arrival.
    bool focusOn(QWidget *target);
    // Holds the focus on the widget until it has stayed a second (a screen
    // still settling may move it on).
    bool holdFocus(QWidget *target);
    // Waits for Orca to fall quiet, then forgets what it said so far.
    void quiet();
    // Waits until every text of the step's "must" is heard, then until Orca
    // falls quiet, and checks the step's "must" and "must not". The step
    // goes on after a failure here: its keys still leave the screen where
    // the next steps start.
    void expectHeard();
    // After a failed step: nothing open over the pages, and the home
    // screen on top when the next step starts there.
    void recover(const QString &after);

    std::unique_ptr<Client> m_client;
    std::unique_ptr<OrcaSpeech> m_orca;
    QStringList m_must, m_mustNot;
    bool m_checked = false;
    bool m_heardFailed = false;
    bool m_done = false;
    // Steps that failed or were skipped: the steps that go on from them are
    // skipped, the others start from a screen recovered.
    QStringList m_broken;
    bool m_recover = false;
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

void TestOrcaWalk::cleanup()
{
    if (QTest::currentTestFunction() != QByteArrayLiteral("walk"))
        return;
    // What Orca said in the step, for the record of the run.
    qInfo().noquote() << QTest::currentDataTag() << "heard:" << m_orca->transcript();
    // A step that did all it does, and only was not heard as it should be,
    // leaves the walk where the next steps go on from.
    if (QTest::currentTestFailed() && !(m_done && m_heardFailed)) {
        m_broken << QString::fromLatin1(QTest::currentDataTag());
        m_recover = true;
    }
}

void TestOrcaWalk::recover(const QString &after)
{
    Client &c = *m_client;
    c.backTo(after == u"home");
    if (after.isEmpty())
        c.regionScreen();
}

bool TestOrcaWalk::holdFocus(QWidget *target)
{
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (QApplication::focusWidget() != target)
            target->setFocus(Qt::TabFocusReason);
        QElapsedTimer held;
        held.start();
        (void)OrcaSpeech::loopUntil([&] { return QApplication::focusWidget() != target || held.elapsed() > 1000; },
                                    3000);
        if (QApplication::focusWidget() == target)
            return true;
    }
    return false;
}

void TestOrcaWalk::quiet()
{
    m_orca->settle(1500, 15000);
    m_orca->mark();
}

bool TestOrcaWalk::focusOn(QWidget *target)
{
    if (!target)
        return false;
    QWidget *scope = m_client->scope();
    const QList<QWidget *> stops = keyboard_focus::tabStops(scope);
    const qsizetype at = stops.indexOf(target);
    if (at >= 0 && stops.size() > 1) {
        QWidget *before = stops.at((at + stops.size() - 1) % stops.size());
        if (holdFocus(before)) {
            quiet();
            if (m_orca->keys({QStringLiteral("Tab")}) &&
                OrcaSpeech::loopUntil([target] { return QApplication::focusWidget() == target; }, 5000))
                return true;
        }
    }
    // No stop before it (or the screen moved on): the focus is put there as
    // Tab puts it, coming from elsewhere.
    if (QApplication::focusWidget() == target) {
        target->nextInFocusChain()->setFocus(Qt::TabFocusReason);
        if (!OrcaSpeech::loopUntil([target] { return QApplication::focusWidget() != target; }, 5000))
            return false;
    }
    quiet();
    return holdFocus(target);
}

void TestOrcaWalk::expectHeard()
{
    m_checked = true;
    // "{focused}": the name of the control the focus is on now.
    for (QString &text : m_must) {
        if (text == u"{focused}")
            text = QApplication::focusWidget() ? nameOf(QApplication::focusWidget()) : QStringLiteral("(no focus)");
        if (text == u"{day}")
            text = keyDay() ? ThemedCalendar::dayInWords(keyDay()->selectedDate()) : QStringLiteral("(no calendar)");
    }
    // Orca runs behind on a loaded machine: the bound is generous.
    for (const QString &text : std::as_const(m_must))
        if (!m_orca->waitFor([&text](const QString &s) { return says(s, text); }, 45000))
            break;
    m_orca->settle(2000, 15000);
    const QStringList said = m_orca->spokenSinceMark();
    QStringList problems;
    qsizetype before = 0;
    for (const QString &text : std::as_const(m_must)) {
        const auto match = [&text](const QString &s) { return says(s, text); };
        const auto times = std::count_if(said.cbegin(), said.cend(), match);
        const qsizetype first = std::find_if(said.cbegin(), said.cend(), match) - said.cbegin();
        if (times == 0)
            problems << QStringLiteral("not heard: «%1»").arg(text);
        else if (text.startsWith(u'=') && times > 1)
            problems << QStringLiteral("heard %1 times: «%2»").arg(times).arg(text);
        else if (first < before)
            problems << QStringLiteral("heard before what comes ahead of it: «%1»").arg(text);
        before = std::max(before, times > 0 ? first : before);
    }
    for (const QString &text : std::as_const(m_mustNot))
        if (heard(said, text))
            problems << QStringLiteral("heard: «%1»").arg(text);
    m_heardFailed = !problems.isEmpty();
    QVERIFY2(problems.isEmpty(),
             qPrintable(problems.join(QStringLiteral("; ")) + QStringLiteral("; Orca said ") + m_orca->transcript()));
}

// Each row reaches its screen from where the row it goes on from ("after")
// left it, does its keys, and lists what Orca must say then, in that order,
// and what it must not ("=x": the whole utterance is x, and a "must" of that
// kind is said once, not over and over). A row whose "after" failed is
// skipped; after any failure the next row starts with nothing open over the
// pages (and on the home screen when it goes on from "home").
void TestOrcaWalk::walk_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("must");
    QTest::addColumn<QStringList>("mustNot");
    const auto row = [](const char *step, const char *after, const QStringList &must, const QStringList &mustNot) {
        QTest::newRow(step) << QString::fromLatin1(step) << QString::fromLatin1(after) << must << mustNot;
    };
    const auto texts = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *t : list)
            out << QString::fromUtf8(t);
        return out;
    };
    // The own server's first field by Tab, empty and with a value: its
    // name and value (its caret moved before Qt told the focus).
    row("own server screen", "", texts({"Конфигурация"}), texts({}));
    row("own server field", "own server screen", texts({"Конфигурация"}), texts({}));
    row("own server field with value", "own server field", texts({"Конфигурация", "demo"}), texts({}));
    row("region list", "", texts({"Демо-регион"}), texts({}));
    // The drawer of the start screen: its version heard as the keyboard
    // enters it.
    row("drawer version", "region list", texts({"Меню настроек", "Версия"}), texts({}));
    // The empty fields by their names; the typed password by no character.
    row("login field", "region list", texts({"Логин"}), texts({"read only"}));
    row("password field", "login field", texts({"Пароль"}), texts({"read only"}));
    row("typed password", "password field", texts({}), texts({"zx9q", "=z", "=x", "=9", "=q"}));
    // A plain line edit with a value: the whole value, its last letter too
    // (Qt 6.4's own line edit gives Orca an empty attribute run).
    row("login field with value", "typed password", texts({"Логин", "demo"}), texts({}));
    // The password's eye pressed: its new name (Qt 6.4's bridge sends a new
    // name without its text).
    row("eye pressed", "typed password", texts({"Скрыть пароль"}), texts({}));
    row("home", "typed password", texts({"Элементы"}), texts({}));
    // A form check box: its state on arrival, the new one at Space.
    row("check box", "home", texts({"Согласен", "checked"}), texts({"not checked"}));
    row("check box flipped", "check box", texts({"not checked"}), texts({"=checked"}));
    // A form text field read as one a person types into: its caption, and
    // empty while empty (its placeholder only as a hint).
    row("empty field", "home", texts({"Комментарий"}), texts({"read only"}));
    // + and − in the step dialog say the new number.
    row("step dialog plus", "empty field", texts({"=1"}), texts({}));
    row("step dialog minus", "step dialog plus", texts({"=0"}), texts({}));
    // A text field with a value: the caption and the whole value.
    row("field with value", "empty field", texts({"Комментарий", "user@example.org"}), texts({"read only"}));
    // Back from a page by Escape and by Alt+Left: the home screen's
    // focused control speaks.
    row("back by Escape", "empty field", texts({"{focused}"}), texts({}));
    row("back by Alt+Left", "back by Escape", texts({"{focused}"}), texts({}));
    // A message box: its title, its text, then the focused button; a
    // text of two words too.
    row("message box", "home", texts({"Подтверждение", "Подать новое заявление?", "Да push button"}), texts({}));
    row("short message box", "home", texts({"Информация", "Отчёт сформирован", "Ок push button"}), texts({}));
    // The group tree: a row by its own text, folded; unfolding it (a row
    // unfolded stays so).
    row("group tree", "home", texts({"Администрация", "collapsed"}), texts({"Раскрыть"}));
    row("group tree expanded", "group tree", texts({"expanded"}), texts({"Раскрыть"}));
    // The progress dialog: its title, then the current stage as it changes.
    row("progress dialog", "home", texts({"Отправка заявления", "Проверка данных", "=Регистрация", "=Отправка"}),
        texts({}));
    // The parameter page: a value row read whole; its step dialog's
    // «Увеличить» says the new number.
    row("parameter value row", "home", texts({"Номер заявления", "12"}), texts({}));
    row("parameter step plus", "parameter value row", texts({"=3"}), texts({}));
    // A switch row is one stop, its switch: Tab from the row above reaches
    // the switch, and Tab from the switch the next row, whose value its step
    // changes: editable, not read only.
    row("parameter switch row", "parameter step plus", texts({"Только принятые"}), texts({"read only"}));
    row("parameter step row", "parameter switch row", texts({"Копий", "3"}), texts({"read only", "Только принятые"}));
    // The calendar: each arrow says the day it reaches, its weekday and
    // month ("{day}": the day the keyboard is on, in words).
    row("calendar Right", "empty field", texts({"{day}"}), texts({}));
    row("calendar Left", "calendar Right", texts({"{day}"}), texts({}));
    row("calendar Down", "calendar Left", texts({"{day}"}), texts({}));
    row("calendar Up", "calendar Down", texts({"{day}"}), texts({}));
    // The PDF page: the view names its page and reads the page's text;
    // the zoom says its new level.
    row("pdf page", "home", texts({"страница 1 из 2", "Akt sverki N 17, page 1"}), texts({}));
    row("pdf zoom", "pdf page", texts({"=Масштаб: в 2 раза крупнее"}), texts({}));
    // The real file dialog opened and closed again, three times: each time
    // the control the keyboard comes back to is heard.
    row("file dialog 1", "home", texts({"{focused}"}), texts({}));
    row("file dialog 2", "file dialog 1", texts({"{focused}"}), texts({}));
    row("file dialog 3", "file dialog 2", texts({"{focused}"}), texts({}));
    // The password prompts: the title heard once, with the field.
    row("certificate password prompt", "home", texts({"распаковки сертификата", "Пароль"}), texts({}));
}

void TestOrcaWalk::walk()
{
    QFETCH(QString, step);
    QFETCH(QString, after);
    QFETCH(QStringList, must);
    QFETCH(QStringList, mustNot);
    m_must = must;
    m_mustNot = mustNot;
    m_checked = false;
    m_heardFailed = false;
    m_done = false;
    m_orca->mark();
    if (!after.isEmpty() && m_broken.contains(after)) {
        m_broken << step;
        QSKIP(qPrintable(QStringLiteral("goes on from \"%1\", which did not pass").arg(after)));
    }
    if (m_recover) {
        m_recover = false;
        recover(after);
    }
    Client &c = *m_client;
    OrcaSpeech &orca = *m_orca;
    const auto focused = [] { return QApplication::focusWidget(); };

    if (step == u"own server screen") {
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Демо-Ворна")), 10000);
        QVERIFY(holdFocus(c.control(QStringLiteral("Демо-Ворна"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        // The screen starts at its first empty field.
        QTRY_VERIFY_WITH_TIMEOUT(focused() && nameOf(focused()) == u"Конфигурация", 10000);
        expectHeard();
    } else if (step == u"own server field") {
        QVERIFY(focusOn(c.control(QStringLiteral("Конфигурация"))));
        expectHeard();
    } else if (step == u"own server field with value") {
        auto *config = qobject_cast<QLineEdit *>(c.control(QStringLiteral("Конфигурация")));
        QVERIFY(config);
        QVERIFY(holdFocus(config));
        QVERIFY(orca.type(QStringLiteral("demo")));
        QTRY_COMPARE(config->text(), QStringLiteral("demo"));
        QVERIFY(focusOn(config));
        expectHeard();
        c.regionScreen();
    } else if (step == u"region list") {
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Демо-регион")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Демо-регион"))));
        expectHeard();
    } else if (step == u"login field") {
        QVERIFY(focused() && nameOf(focused()) == u"Демо-регион");
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Логин")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Логин"))));
        expectHeard();
    } else if (step == u"password field") {
        QVERIFY(orca.type(QStringLiteral("demo")));
        QTRY_COMPARE(qobject_cast<QLineEdit *>(focused())->text(), QStringLiteral("demo"));
        QVERIFY(focusOn(c.control(QStringLiteral("Пароль"))));
        expectHeard();
    } else if (step == u"typed password") {
        auto *password = qobject_cast<QLineEdit *>(focused());
        QVERIFY(password && password->echoMode() == QLineEdit::Password);
        quiet();
        QVERIFY(orca.type(QStringLiteral("zx9q")));
        QTRY_COMPARE(password->text(), QStringLiteral("zx9q"));
        expectHeard();
    } else if (step == u"login field with value") {
        QWidget *password = focused();
        auto *login = qobject_cast<QLineEdit *>(c.control(QStringLiteral("Логин")));
        QVERIFY(login && login->text() == u"demo");
        QVERIFY(focusOn(login));
        expectHeard();
        // The next step signs in from the password field.
        QVERIFY(holdFocus(password));
    } else if (step == u"eye pressed") {
        auto *password = qobject_cast<QLineEdit *>(c.control(QStringLiteral("Пароль")));
        QVERIFY(password && password->echoMode() == QLineEdit::Password);
        QWidget *eye = c.control(QStringLiteral("Показать пароль"));
        QVERIFY(eye);
        QVERIFY(focusOn(eye));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE(password->echoMode(), QLineEdit::Normal);
        expectHeard();
        // Hidden again, and back in the field the next step signs in from.
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(holdFocus(password));
    } else if (step == u"home") {
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(c.nav->topPage()), 15000);
        QCOMPARE(c.sent("/mobile~account").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Элементы")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Элементы"))));
        expectHeard();
    } else if (step == u"check box") {
        QVERIFY(c.section(QStringLiteral("Элементы")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Согласен")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Согласен"))));
        expectHeard();
    } else if (step == u"check box flipped") {
        QWidget *box = focused();
        QVERIFY(box && nameOf(box) == u"Согласен");
        const qsizetype events = c.sent("/mobile~forms/ElementEvent").size();
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE(c.sent("/mobile~forms/ElementEvent").size(), events + 1);
        const RecordedRequest change = c.sent("/mobile~forms/ElementEvent").last();
        QCOMPARE(change.query, QByteArray("Name=chkAgree"));
        QCOMPARE(change.header("Checked"), QByteArray("0"));
        QVERIFY(!QAccessible::queryAccessibleInterface(box)->state().checked);
        expectHeard();
    } else if (step == u"empty field") {
        QVERIFY(c.section(QStringLiteral("Анкета")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Комментарий")), 10000);
        QWidget *field = c.control(QStringLiteral("Комментарий"));
        // Empty to the reader, its placeholder a hint of what to type.
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(field);
        QVERIFY(i && i->textInterface());
        QCOMPARE(i->textInterface()->characterCount(), 0);
        QCOMPARE(i->text(QAccessible::Value), QString());
        QVERIFY2(i->text(QAccessible::Description).contains(QStringLiteral("Введите текст")),
                 qPrintable(i->text(QAccessible::Description)));
        QVERIFY(i->state().editable && !i->state().readOnly);
        QVERIFY(focusOn(field));
        expectHeard();
    } else if (step == u"step dialog plus") {
        QWidget *field = c.control(QStringLiteral("Детей"));
        QVERIFY(focusOn(field));
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<IncrementDialogForm *>(c.nav->topOverlay()), 10000);
        auto *dialog = qobject_cast<IncrementDialogForm *>(c.nav->topOverlay());
        QWidget *plus = dialog->findChild<QWidget *>(QStringLiteral("stepPlus"));
        QVERIFY(focusOn(plus));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->shownValue(), QStringLiteral("1"), 10000);
        expectHeard();
    } else if (step == u"step dialog minus") {
        auto *dialog = qobject_cast<IncrementDialogForm *>(c.nav->topOverlay());
        QVERIFY(dialog);
        QVERIFY(focusOn(dialog->findChild<QWidget *>(QStringLiteral("stepMinus"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->shownValue(), QStringLiteral("0"), 10000);
        expectHeard();
        QVERIFY(orca.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!c.nav->topOverlay());
    } else if (step == u"field with value") {
        // Typed in its sheet and handed back with "Выбрать".
        QWidget *field = c.control(QStringLiteral("Комментарий"));
        QVERIFY(focusOn(field));
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TextDialog *>(c.nav->topOverlay()), 10000);
        auto *sheet = qobject_cast<TextDialog *>(c.nav->topOverlay());
        QTRY_COMPARE(focused(), static_cast<QWidget *>(sheet->field()));
        QVERIFY(orca.type(QStringLiteral("user@example.org")));
        QTRY_COMPARE(sheet->field()->toPlainText(), QStringLiteral("user@example.org"));
        const qsizetype events = c.sent("/mobile~forms/ElementEvent").size();
        QVERIFY(focusOn(sheet->chooseButton()));
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(!c.nav->topOverlay(), 10000);
        QTRY_COMPARE(c.sent("/mobile~forms/ElementEvent").size(), events + 1);
        const QUrlQuery sent(QString::fromUtf8(c.sent("/mobile~forms/ElementEvent").last().query));
        QCOMPARE(sent.queryItemValue(QStringLiteral("Name")), QStringLiteral("fldComment"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("Text"), QUrl::FullyDecoded), QStringLiteral("user@example.org"));
        // The field, built anew with its value.
        QTRY_VERIFY_WITH_TIMEOUT((field = c.control(QStringLiteral("Комментарий"))) &&
                                     QAccessible::queryAccessibleInterface(field)->text(QAccessible::Value) ==
                                         u"user@example.org",
                                 10000);
        QVERIFY(focusOn(field));
        expectHeard();
    } else if (step == u"back by Escape" || step == u"back by Alt+Left") {
        if (step == u"back by Alt+Left")
            QVERIFY(c.section(QStringLiteral("Анкета")));
        QWidget *page = c.nav->topPage();
        QVERIFY(qobject_cast<FormSection *>(page));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Дата рождения")), 10000);
        QVERIFY(holdFocus(c.control(QStringLiteral("Дата рождения"))));
        quiet();
        QVERIFY(orca.keys({step == u"back by Escape" ? QStringLiteral("Escape") : QStringLiteral("alt+Left")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(c.nav->topPage()), 10000);
        QTRY_VERIFY(focused() && c.nav->topPage()->isAncestorOf(focused()));
        expectHeard();
    } else if (step == u"message box") {
        QVERIFY(c.section(QStringLiteral("Мои заявления")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Подать заявление")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Подать заявление"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AlertDialog *>(c.nav->topOverlay()), 10000);
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        QTRY_COMPARE(focused(), static_cast<QWidget *>(box->button(QStringLiteral("Да"))));
        expectHeard();
        // Answered "Нет" from the keyboard.
        const qsizetype resumes = c.sent("/mobile~project/ResumeRequest").size();
        QVERIFY(focusOn(box->button(QStringLiteral("Нет"))));
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_COMPARE(c.sent("/mobile~project/ResumeRequest").size(), resumes + 1);
        QCOMPARE(c.sent("/mobile~project/ResumeRequest").last().body, QByteArray(R"({"Result":"7"})"));
    } else if (step == u"short message box") {
        // The payment answers with a message of two words.
        const FakeServer::Handler events = c.server.handlerFor("GET", "/mobile~forms/ElementEvent");
        c.server.on("GET", "/mobile~forms/ElementEvent", [events](const RecordedRequest &r) {
            if (r.query != "Name=btnPay")
                return events(r);
            return FakeReply::json(R"({"Token":"MessageBox","Params":{"Message":"Отчёт сформирован","DlgType":"2",)"
                                   R"("Buttons":"1","RequestID":"short-1"}})");
        });
        QVERIFY(c.section(QStringLiteral("Начисления")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Оплатить")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Оплатить"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AlertDialog *>(c.nav->topOverlay()), 10000);
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        QTRY_COMPARE(focused(), static_cast<QWidget *>(box->button(QStringLiteral("Ок"))));
        expectHeard();
        c.server.on("GET", "/mobile~forms/ElementEvent", events);
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_COMPARE(c.sent("/mobile~project/ResumeRequest").last().header("RequestID"), QByteArray("short-1"));
    } else if (step == u"group tree") {
        // The parameter dialog's "Выбрать" has the server ask for a department.
        QVERIFY(c.section(QStringLiteral("Мои заявления")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("История")), 10000);
        qobject_cast<QAbstractButton *>(c.control(QStringLiteral("История")))->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ParamDialog *>(c.nav->topPage()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Выбрать")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Выбрать"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TreeDialog *>(c.nav->topOverlay()), 10000);
        auto *tree = qobject_cast<TreeDialog *>(c.nav->topOverlay());
        QTRY_VERIFY(tree->rows()->rowCount() > 1);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(tree->rows()));
        expectHeard();
    } else if (step == u"group tree expanded") {
        auto *tree = qobject_cast<TreeDialog *>(c.nav->topOverlay());
        QVERIFY(tree);
        QCOMPARE(focused(), static_cast<QWidget *>(tree->rows()));
        const int rows = tree->rows()->rowCount();
        quiet();
        QVERIFY(orca.keys({QStringLiteral("Right")}));
        QTRY_VERIFY_WITH_TIMEOUT(tree->rows()->rowCount() > rows, 10000);
        expectHeard();
        QVERIFY(orca.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!c.nav->topOverlay());
    } else if (step == u"progress dialog") {
        // "Подать заявление", "Да", "Открыть анкету", then "Отправить" in
        // the questionnaire starts the process.
        QVERIFY(c.section(QStringLiteral("Мои заявления")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Подать заявление")), 10000);
        QVERIFY(holdFocus(c.control(QStringLiteral("Подать заявление"))));
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AlertDialog *>(c.nav->topOverlay()), 10000);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(
                                    qobject_cast<AlertDialog *>(c.nav->topOverlay())->button(QStringLiteral("Да"))));
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(!c.nav->topOverlay() && c.control(QStringLiteral("Открыть анкету")), 10000);
        QWidget *section = c.nav->topPage();
        QVERIFY(holdFocus(c.control(QStringLiteral("Открыть анкету"))));
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topPage() != section && c.control(QStringLiteral("Отправить")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Отправить"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->screenKeys().dialogOpen(), 10000);
        expectHeard();
        // The process ends with its message, answered from the keyboard.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AlertDialog *>(c.nav->topOverlay()) &&
                                     qobject_cast<AlertDialog *>(c.nav->topOverlay())->button(QStringLiteral("Ок")),
                                 20000);
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        QTRY_COMPARE(focused(), static_cast<QWidget *>(box->button(QStringLiteral("Ок"))));
        QVERIFY(orca.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(!c.nav->topOverlay(), 10000);
    } else if (step == u"parameter value row") {
        QVERIFY(c.section(QStringLiteral("Мои заявления")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("История")), 10000);
        qobject_cast<QAbstractButton *>(c.control(QStringLiteral("История")))->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ParamDialog *>(c.nav->topPage()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Номер заявления")), 10000);
        QVERIFY(focusOn(c.control(QStringLiteral("Номер заявления"))));
        expectHeard();
    } else if (step == u"parameter step plus") {
        QVERIFY(qobject_cast<ParamDialog *>(c.nav->topPage()));
        QVERIFY(focusOn(c.control(QStringLiteral("Изменить на единицу: Копий"))));
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topOverlay() && c.nav->topOverlay()->objectName() == u"incrementDialog", 10000);
        QWidget *dialog = c.nav->topOverlay();
        auto *number = dialog->findChild<QLabel *>(QStringLiteral("incrementValue"));
        QVERIFY(number && number->text() == u"2");
        QVERIFY(focusOn(dialog->findChild<QWidget *>(QStringLiteral("incrementPlus"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE_WITH_TIMEOUT(number->text(), QStringLiteral("3"), 10000);
        expectHeard();
        QVERIFY(orca.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!c.nav->topOverlay());
    } else if (step == u"drawer version") {
        QWidget *region = c.control(QStringLiteral("Демо-регион"));
        QVERIFY(region);
        QVERIFY(focusOn(c.control(QStringLiteral("Меню настроек"))));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topOverlay(), 10000);
        QTRY_VERIFY(focused() && c.nav->topOverlay()->isAncestorOf(focused()));
        expectHeard();
        QVERIFY(orca.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!c.nav->topOverlay());
        // The next step starts on the region list.
        QVERIFY(holdFocus(region));
    } else if (step == u"parameter switch row" || step == u"parameter step row") {
        QVERIFY(qobject_cast<ParamDialog *>(c.nav->topPage()));
        QWidget *toggle = c.control(QStringLiteral("Только принятые"));
        QVERIFY(toggle);
        QWidget *from = step == u"parameter switch row" ? c.control(QStringLiteral("Номер заявления")) : toggle;
        QVERIFY(from);
        QVERIFY(holdFocus(from));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("Tab")}));
        QTRY_VERIFY(focused() != from);
        if (step == u"parameter switch row")
            QCOMPARE(focused(), toggle);
        else
            QCOMPARE(nameOf(focused()), QStringLiteral("Копий"));
        expectHeard();
    } else if (step.startsWith(u"calendar ")) {
        if (step == u"calendar Right") {
            QVERIFY(c.section(QStringLiteral("Анкета")));
            QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Дата рождения")), 10000);
            QVERIFY(focusOn(c.control(QStringLiteral("Дата рождения"))));
            QVERIFY(orca.keys({QStringLiteral("Return")}));
            QTRY_VERIFY_WITH_TIMEOUT(c.nav->topOverlay() && c.nav->topOverlay()->findChild<ThemedCalendar *>(), 10000);
            auto *days = c.nav->topOverlay()->findChild<ThemedCalendar *>()->findChild<QAbstractItemView *>(
                QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(days);
            QVERIFY(holdFocus(days));
        }
        ThemedCalendar *calendar = keyDay();
        QVERIFY(calendar);
        const QString key = step.mid(9);
        const QDate before = calendar->selectedDate();
        const int by = key == u"Right" ? 1 : key == u"Left" ? -1 : key == u"Down" ? 7 : -7;
        quiet();
        QVERIFY(orca.keys({key}));
        QTRY_COMPARE(calendar->selectedDate(), before.addDays(by));
        expectHeard();
        if (step == u"calendar Up") {
            QVERIFY(orca.keys({QStringLiteral("Escape")}));
            QTRY_VERIFY(!c.nav->topOverlay());
        }
    } else if (step == u"pdf page") {
        QVERIFY(c.section(QStringLiteral("Файлы")));
        QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Акт сверки (PDF)")), 10000);
        QVERIFY(holdFocus(c.control(QStringLiteral("Акт сверки (PDF)"))));
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PdfViewerWidget *>(c.nav->topPage()), 15000);
        auto *viewer = qobject_cast<PdfViewerWidget *>(c.nav->topPage());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->isLoading() && viewer->findChild<QWidget *>(QStringLiteral("viewerPdf")),
                                 15000);
        QVERIFY(focusOn(viewer->findChild<QWidget *>(QStringLiteral("viewerPdf"))));
        expectHeard();
    } else if (step == u"pdf zoom") {
        auto *viewer = qobject_cast<PdfViewerWidget *>(c.nav->topPage());
        QVERIFY(viewer);
        QVERIFY(focusOn(viewer->zoomButton()));
        quiet();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_COMPARE(viewer->zoomLevel(), 2);
        expectHeard();
    } else if (step.startsWith(u"file dialog ")) {
        if (step == u"file dialog 1") {
            QVERIFY(c.section(QStringLiteral("Файлы")));
            QTRY_VERIFY_WITH_TIMEOUT(c.control(QStringLiteral("Отправить файлы")), 10000);
            QVERIFY(holdFocus(c.control(QStringLiteral("Отправить файлы"))));
        }
        QVERIFY(focused() && nameOf(focused()) == u"Отправить файлы");
        const qsizetype resumes = c.sent("/mobile~project/ResumeRequest").size();
        QVERIFY(orca.keys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()), 15000);
        QVERIFY(QTest::qWaitForWindowActive(QApplication::activeModalWidget()));
        m_orca->settle(1500, 15000);
        quiet();
        QVERIFY(orca.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(c.sent("/mobile~project/ResumeRequest").size(), resumes + 1, 10000);
        // Back in the window, on the button that opened the dialog (the page
        // may have been built anew meanwhile).
        QTRY_VERIFY2_WITH_TIMEOUT(c.window.isActiveWindow() && focused() && nameOf(focused()) == u"Отправить файлы",
                                  qPrintable(QStringLiteral("active %1, focus on %2")
                                                 .arg(c.window.isActiveWindow())
                                                 .arg(focused() ? nameOf(focused()) : QStringLiteral("nothing"))),
                                  10000);
        expectHeard();
    } else if (step == u"certificate password prompt") {
        QVERIFY(QTest::qWaitForWindowActive(&c.window));
        quiet();
        Overlay *prompt = openInputDialog(c.nav, QStringLiteral("Введите пароль для\n распаковки сертификата"));
        QVERIFY(prompt);
        const PendingResult result = prompt->result();
        QTRY_VERIFY(focused() && focused()->objectName() == u"passwordField");
        expectHeard();
        const QStringList said = m_orca->spokenSinceMark();
        const auto titles = std::count_if(said.cbegin(), said.cend(), [](const QString &s) {
            return s.contains(QStringLiteral("распаковки сертификата"));
        });
        QVERIFY(orca.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(result.isDone());
        QTRY_VERIFY(!c.nav->topOverlay());
        QVERIFY2(titles == 1, qPrintable(QStringLiteral("the title heard %1 times").arg(titles)));
    } else {
        QFAIL("no such step");
    }
    QVERIFY2(m_checked, "the step checked nothing Orca said");
    m_done = true;
}

LK_ATSPI_TEST_MAIN(TestOrcaWalk)
#include "tst_orca_walk.moc"
