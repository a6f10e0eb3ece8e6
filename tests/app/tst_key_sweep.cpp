// Every key on every control: each screen of the demo is reached by keyboard,
// and on each control Tab reaches the sweep presses, one at a time, Return,
// Space, Escape, Alt+Left, Ctrl+V and Shift+Insert with nothing copied, and
// clicks the middle button with nothing selected. After each: the client is
// alive; the keyboard is in the window on a named control (back on the
// control that opened what closed); the server heard nothing but what the
// control's own action sends (Return on a button does what Space does, the
// other keys send nothing unless they led back); nothing is left open over a
// page it does not belong to; a page with a back arrow is left by Escape and
// Alt+Left. Then the screen is reached again for the next press.
//
// Each row runs as a CTest test of its own (tests/CMakeLists.txt reads the
// rows from the table below), so that a crash on one screen hides no other.
#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "app/demo_client.h"
#include "app/my_home_page.h"
#include "json_models/button_model.h"
#include "authorization/home.h"
#include "models/load_model.h"
#include "quorvit/gost_test_keys.h"
#include "quorvit/ui/certificates_view.h"
#include "quorvit/ui/home_widget.h"
#include "section/form_section.h"
#include "section/param_dialog.h"
#include "statement_widget/exit_warning.h"
#include "statement_widget/modal_progress.h"
#include "support/atspi_tree.h"
#include "support/test_env.h"
#include "ui/alert_dialog.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

bool holds(const QWidget *scope, const QWidget *w) { return scope && w && (scope == w || scope->isAncestorOf(w)); }

// The press under way, written out if the program dies of it.
char g_pressing[512] = "";
struct sigaction g_before[2];

void tellPress(int sig, siginfo_t *info, void *context)
{
    static const char head[] = "\nDied while pressing: ";
    [[maybe_unused]] ssize_t written = write(2, head, sizeof head - 1);
    written = write(2, g_pressing, strlen(g_pressing));
    written = write(2, "\n", 1);
    const struct sigaction &before = g_before[sig == SIGSEGV ? 0 : 1];
    if (before.sa_flags & SA_SIGINFO)
        before.sa_sigaction(sig, info, context);
    else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
        before.sa_handler(sig);
    signal(sig, SIG_DFL);
    raise(sig);
}

void notePress(const QString &what)
{
    const QByteArray text = what.toUtf8().left(sizeof g_pressing - 1);
    std::memcpy(g_pressing, text.constData(), size_t(text.size()));
    g_pressing[text.size()] = 0;
}

// A control told apart from the others of its screen when the screen is
// built again (its place in the Tab order may differ before the layout settles).
QString identity(QWidget *w)
{
    return QStringLiteral("%1|%2|%3")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), accessibleNameOf(w));
}

// The stops of the scope by identity, a repeated one with its rank.
QStringList identities(const QList<QWidget *> &stops)
{
    QStringList out;
    QHash<QString, int> seen;
    for (QWidget *w : stops) {
        const QString id = identity(w);
        out << id + u'#' + QString::number(seen[id]++);
    }
    return out;
}

QString describe(QWidget *w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QLatin1String(w->metaObject()->className()), accessibleNameOf(w), w->objectName());
}

// Qt's accessibility bridge holds each key the window gets until the bus's
// registry has seen it (or its 100 ms wait ran out: "keyEventError ...
// NoReply") and then posts it again, so a key may reach its control well
// after QTest::keyClick returned. A press has landed once its release has
// reached the control, or the control went.
class KeyLanded final : public QObject {
public:
    explicit KeyLanded(QWidget *target) : m_target(target)
    {
        if (target)
            target->installEventFilter(this);
    }
    bool landed() const { return m_landed || !m_target; }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyRelease)
            m_landed = true;
        return false;
    }

private:
    QPointer<QWidget> m_target;
    bool m_landed = false;
};

enum class Press { Space, Return, Escape, AltLeft, CtrlV, ShiftInsert, MiddleClick };

QString pressName(Press p)
{
    switch (p) {
    case Press::Space:
        return QStringLiteral("Space");
    case Press::Return:
        return QStringLiteral("Return");
    case Press::Escape:
        return QStringLiteral("Escape");
    case Press::AltLeft:
        return QStringLiteral("Alt+Left");
    case Press::CtrlV:
        return QStringLiteral("Ctrl+V");
    case Press::ShiftInsert:
        return QStringLiteral("Shift+Insert");
    case Press::MiddleClick:
        return QStringLiteral("middle click");
    }
    return {};
}

// Where the client stands: its pages and open overlays, and an open popup.
struct State {
    QList<QPointer<QWidget>> pages;
    QList<QPointer<Overlay>> overlays;
    QPointer<QWidget> popup;
    QString view;         // the names of the first controls of the screen on top
    bool ranMenu = false; // a menu ran and was closed while the press lasted

    static State of(Navigator *nav)
    {
        State s;
        QWidget *top = nav->topOverlay() ? static_cast<QWidget *>(nav->topOverlay()) : nav->topPage();
        if (top) {
            QStringList names;
            for (QWidget *w : keyboard_focus::tabStops(top).mid(0, 3))
                names << accessibleNameOf(w);
            s.view = names.join(u'|');
        }
        for (QWidget *p : nav->pages())
            s.pages << p;
        for (Overlay *o : nav->overlays())
            if (o && !o->isFinished() && o->kind() != Overlay::Kind::Busy)
                s.overlays << o;
        s.popup = QApplication::activePopupWidget();
        return s;
    }
    bool operator==(const State &o) const { return pages == o.pages && overlays == o.overlays && popup == o.popup; }
    // This state, with more open on top of it.
    bool isBelow(const State &now) const
    {
        if (now.pages.size() < pages.size() || now.overlays.size() < overlays.size())
            return false;
        for (qsizetype i = 0; i < pages.size(); ++i)
            if (!pages.at(i) || now.pages.at(i) != pages.at(i))
                return false;
        for (qsizetype i = 0; i < overlays.size(); ++i)
            if (!overlays.at(i) || now.overlays.at(i) != overlays.at(i))
                return false;
        return true;
    }
    // What shows on top, by kind (for comparing two presses).
    QString shape() const
    {
        QStringList out;
        for (const auto &p : pages)
            out << (p ? QString::fromLatin1(p->metaObject()->className()) : QStringLiteral("-"));
        for (const auto &o : overlays)
            out << (o ? QString::fromLatin1(o->metaObject()->className()) + u'#' + o->objectName()
                      : QStringLiteral("-"));
        if (popup || ranMenu)
            out << QStringLiteral("popup");
        return out.join(u'/');
    }
};

QString requestLine(const RecordedRequest &r)
{
    return QString::fromUtf8(r.method + ' ' + r.target() + ' ' + r.body.left(200));
}

// A request as the action that sent it: a value set from the one the last
// press left (a number stepped on) is the same action.
QString actionLine(const RecordedRequest &r)
{
    QList<QByteArray> items = r.query.split('&');
    items.removeIf([](const QByteArray &item) { return item.startsWith("Value="); });
    return QString::fromUtf8(r.method + ' ' + r.path + '?' + items.join('&') + ' ' + r.body.left(200));
}

struct SweepClient : DemoClient {
    SweepClient() { open(); }

    static QWidget *focused() { return QApplication::focusWidget(); }

    // The control of the screen with that accessible name (or name start).
    // A caption of the same name as its field comes after the field.
    QWidget *control(const QString &name, bool prefix = false) const
    {
        QWidget *caption = nullptr;
        for (QWidget *w : keyboard_focus::tabStops(scope())) {
            const QString n = accessibleNameOf(w);
            if (!(prefix ? n.startsWith(name) : n == name))
                continue;
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
            if (i && i->role() == QAccessible::StaticText) {
                caption = caption ? caption : w;
                continue;
            }
            return w;
        }
        return caption;
    }
    // Gives the control the keyboard and presses Space (or Return) on it.
    bool press(const QString &name, bool prefix = false, Qt::Key key = Qt::Key_Space)
    {
        QWidget *w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = control(name, prefix)) != nullptr; }, 10000)) {
            qWarning().noquote() << "no control" << name << "on" << describe(scope());
            return false;
        }
        w->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([w] { return focused() == w; }, 2000))
            return false;
        pressed = w;
        QTest::keyClick(w, key);
        return true;
    }
    // The control the last step pressed: the opener of what it opened.
    QPointer<QWidget> pressed;
    // Brings the window to the front with the keyboard.
    bool activate()
    {
        return QTest::qWaitFor(
            [this] {
                if (QApplication::activeWindow() == &window)
                    return true;
                window.raise();
                window.activateWindow();
                return false;
            },
            10000);
    }
    // Runs events until the client is quiet: no request came for a while, no
    // wait is shown and no page is still fading in or out.
    void settle()
    {
        qsizetype seen = server.requests().size();
        int quiet = 0;
        for (int i = 0; i < 60 && quiet < 4; ++i) {
            QTest::qWait(40);
            const qsizetype now = server.requests().size();
            quiet = now == seen && !context.load().isBlocked() && !animating() ? quiet + 1 : 0;
            seen = now;
        }
    }
    bool animating() const
    {
        for (const QAbstractAnimation *a : window.findChildren<QAbstractAnimation *>())
            if (a->state() == QAbstractAnimation::Running)
                return true;
        return false;
    }
};

// A screen of the sweep: reached from its parent screen by enter().
struct Screen {
    const char *name;
    const char *parent;
    std::function<bool(SweepClient &)> enter;
    // Told apart also by its first controls (a press may take one away).
    bool byView = false;
};

bool newOverlay(SweepClient &c, const std::function<bool()> &entered)
{
    return QTest::qWaitFor([&] { return c.nav->topOverlay() && entered(); }, 10000);
}

bool pageChangeTo(SweepClient &c, QWidget *from, const QString &control, bool prefix = false)
{
    return QTest::qWaitFor(
        [&] { return c.nav->topPage() != from && !c.nav->topOverlay() && c.control(control, prefix); }, 10000);
}

bool openSection(SweepClient &c, const QString &row, const QString &control)
{
    QWidget *from = c.nav->topPage();
    return c.press(row) && QTest::qWaitFor(
                               [&] {
                                   return qobject_cast<FormSection *>(c.nav->topPage()) && c.nav->topPage() != from &&
                                          c.control(control);
                               },
                               10000);
}

bool openSheet(SweepClient &c, const QString &control, Qt::Key key = Qt::Key_Space)
{
    Overlay *before = c.nav->topOverlay();
    return c.press(control, false, key) &&
           newOverlay(c, [&] { return c.nav->topOverlay() != before && holds(c.scope(), SweepClient::focused()); });
}

// A card on the certificate page: a GOST key of the test's own, imported
// as the user imports one (the file chosen, its password typed).
bool addCertificateCard(SweepClient &c)
{
    static GostTestKeys keys;
    static const QString password = QStringLiteral("Пароль Ключа-2031");
    static const bool made = keys.make(QStringLiteral("sweep"), QStringLiteral("gost2012_256"), password,
                                       QStringLiteral("/CN=Тестовый Подписант/O=ООО Ромашка/C=RU"));
    if (!made)
        return false;
    // A card imported on an earlier road is still there once the list has loaded.
    const auto page = [&c] { return qobject_cast<HomeWidget *>(c.nav->topPage()); };
    if (!QTest::qWaitFor(
            [&] {
                CertificatesView *view = page() ? page()->certificatesView() : nullptr;
                return view && !view->list()->isLoading() && view->list()->scrollArea();
            },
            20000))
        return false;
    if (page()->findChild<CertificateWidget *>())
        return true;
    const QString pfx = keys.path(QStringLiteral("sweep.pfx"));
    HomeWidget::setFilePicker([pfx](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return pfx; });
    if (!c.press(QStringLiteral("Добавить"), true) ||
        !newOverlay(c, [&] { return c.nav->topOverlay()->objectName() == u"quorvitInputDialog"; }))
        return false;
    Overlay *dialog = c.nav->topOverlay();
    auto *field = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("passwordField")) : nullptr;
    auto *confirm = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("confirm")) : nullptr;
    if (!field || !confirm)
        return false;
    field->setText(password);
    confirm->click();
    return QTest::qWaitFor(
        [&] {
            auto *page = qobject_cast<HomeWidget *>(c.nav->topPage());
            return page && !c.nav->topOverlay() && page->findChild<CertificateWidget *>() &&
                   holds(page->findChild<CertificateWidget *>(), SweepClient::focused());
        },
        20000);
}

// The screens; each row's name is also its CTest test's name.
const QList<Screen> &screens()
{
    static const QList<Screen> table{
        {"start", "",
         [](SweepClient &c) {
             return QTest::qWaitFor([&] { return c.control(QStringLiteral("Демо-регион")); }, 10000);
         }},
        {"start drawer", "start", [](SweepClient &c) { return openSheet(c, QStringLiteral("Меню настроек")); }},
        {"developer password", "start drawer",
         [](SweepClient &c) { return openSheet(c, QStringLiteral("Режим разработчика")); }},
        {"sign-in", "start",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("Демо-регион")) &&
                    QTest::qWaitFor([&] { return c.control(QStringLiteral("Логин")) && c.scope() != nullptr; },
                                    10000) &&
                    (c.nav->topPage() != from || c.control(QStringLiteral("Логин")));
         }},
        {"region list", "sign-in",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("Поменять регион"), true) &&
                    pageChangeTo(c, from, QStringLiteral("Настройки прокси"));
         }},
        {"proxy sheet", "region list", [](SweepClient &c) { return openSheet(c, QStringLiteral("Настройки прокси")); }},
        {"own server", "start",
         [](SweepClient &c) {
             return c.press(QStringLiteral("Демо-Ворна")) &&
                    QTest::qWaitFor(
                        [&] { return c.control(QStringLiteral("Конфигурация")) && c.control(QStringLiteral("Войти")); },
                        10000);
         }},
        {"server list", "own server",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("Введите параметры для подключения к серверу")) &&
                    pageChangeTo(c, from, QStringLiteral("Добавить новый сервер"));
         }},
        {"registration", "sign-in",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("Нет учётной записи?"), true) &&
                    pageChangeTo(c, from, QStringLiteral("Назад"));
         }},
        {"home", "sign-in",
         [](SweepClient &c) {
             QWidget *login = c.control(QStringLiteral("Логин"));
             QWidget *password = c.control(QStringLiteral("Пароль"));
             if (!login || !password)
                 return false;
             qobject_cast<QLineEdit *>(login)->setText(QStringLiteral("demo"));
             qobject_cast<QLineEdit *>(password)->setText(QStringLiteral("demo"));
             password->setFocus(Qt::TabFocusReason);
             QTest::keyClick(password, Qt::Key_Return);
             return QTest::qWaitFor(
                 [&] { return qobject_cast<Home *>(c.nav->topPage()) && c.control(QStringLiteral("Мои заявления")); },
                 10000);
         }},
        {"home drawer", "home", [](SweepClient &c) { return openSheet(c, QStringLiteral("Меню")); }},
        {"notifications", "home",
         [](SweepClient &c) {
             return QTest::qWaitFor([&] { return c.control(QStringLiteral("Уведомления: "), true); }, 10000) &&
                    c.press(QStringLiteral("Уведомления: "), true) &&
                    newOverlay(c, [&] { return holds(c.scope(), SweepClient::focused()); });
         }},
        {"password change", "home drawer",
         [](SweepClient &c) { return openSheet(c, QStringLiteral("Сменить пароль")); }},
        {"certificates", "home drawer",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("Мои сертификаты")) &&
                    pageChangeTo(c, from, QStringLiteral("Добавить"), true);
         }},
        {"certificate card", "certificates", addCertificateCard, true},
        {"section", "home",
         [](SweepClient &c) {
             return openSection(c, QStringLiteral("Мои заявления"), QStringLiteral("Подать заявление"));
         }},
        {"section drawer", "section", [](SweepClient &c) { return openSheet(c, QStringLiteral("Меню")); }},
        {"message box", "section", [](SweepClient &c) { return openSheet(c, QStringLiteral("Подать заявление")); }},
        {"parameters", "section",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("История")) &&
                    QTest::qWaitFor(
                        [&] {
                            return qobject_cast<ParamDialog *>(c.nav->topPage()) && c.nav->topPage() != from &&
                                   c.control(QStringLiteral("Выбрать"));
                        },
                        10000);
         }},
        {"parameter calendar", "parameters",
         [](SweepClient &c) { return openSheet(c, QStringLiteral("Выбрать дату: Дата с")); }},
        {"parameter list", "parameters",
         [](SweepClient &c) { return openSheet(c, QStringLiteral("Список значений: Район")); }},
        {"parameter step", "parameters",
         [](SweepClient &c) { return openSheet(c, QStringLiteral("Изменить на единицу: Копий")); }},
        {"tree picker", "parameters", [](SweepClient &c) { return openSheet(c, QStringLiteral("Выбрать")); }},
        {"questionnaire", "home",
         [](SweepClient &c) { return openSection(c, QStringLiteral("Анкета"), QStringLiteral("Дата рождения")); }},
        {"date sheet", "questionnaire", [](SweepClient &c) { return openSheet(c, QStringLiteral("Дата рождения")); }},
        {"city picker", "questionnaire", [](SweepClient &c) { return openSheet(c, QStringLiteral("Город")); }},
        {"category picker", "questionnaire", [](SweepClient &c) { return openSheet(c, QStringLiteral("Категория")); }},
        {"period sheet", "questionnaire", [](SweepClient &c) { return openSheet(c, QStringLiteral("Период")); }},
        {"text sheet", "questionnaire", [](SweepClient &c) { return openSheet(c, QStringLiteral("Комментарий")); }},
        {"elements", "home",
         [](SweepClient &c) { return openSection(c, QStringLiteral("Элементы"), QStringLiteral("Заметка")); }},
        {"memo sheet", "elements",
         [](SweepClient &c) { return openSheet(c, QStringLiteral("Заметка"), Qt::Key_Return); }},
        {"charges", "home",
         [](SweepClient &c) { return openSection(c, QStringLiteral("Начисления"), QStringLiteral("Оплатить")); }},
        {"files", "home",
         [](SweepClient &c) {
             return openSection(c, QStringLiteral("Файлы"), QStringLiteral("Схема участка (картинка)"));
         }},
        {"image page", "files",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("Схема участка (картинка)")) &&
                    pageChangeTo(c, from, QStringLiteral("Назад"));
         }},
        {"PDF page", "files",
         [](SweepClient &c) {
             QWidget *from = c.nav->topPage();
             return c.press(QStringLiteral("Акт сверки (PDF)")) && pageChangeTo(c, from, QStringLiteral("Назад"));
         }},
        {"progress dialog", "section",
         [](SweepClient &c) {
             // As "ShowProgressDialog" opens it; the demo's own steps close it within seconds.
             ButtonModel reply;
             reply.params.title = QStringLiteral("Отправка заявления");
             modalProgress(&c.context, reply);
             return newOverlay(c, [&] { return c.nav->topOverlay()->objectName() == u"modalProgress"; });
         }},
        {"sign-out warning", "home",
         [](SweepClient &c) {
             resumeMessage(c.nav, &c.context);
             return newOverlay(c, [&] { return qobject_cast<StfAlertDialog *>(c.nav->topOverlay()); });
         }},
    };
    return table;
}

// Closes the windows a control opened besides the main window (a file chooser).
void closeWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMenu *>(w) || w->inherits("MainWindow"))
            continue;
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }
}

const Screen *screenNamed(const QString &name)
{
    for (const Screen &s : screens())
        if (QLatin1String(s.name) == name)
            return &s;
    return nullptr;
}

} // namespace

class TestKeySweep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sweep_data();
    void sweep();
    // A popup menu open when its page goes (its back arrow pressed as a
    // screen reader presses it, with the menu still open) goes with it.
    void popupGoesWithItsPage();
    // Return in a field that acts on it (returnPressed) does that alone: the
    // page's default or focused button is not pressed as well.
    void returnStaysInItsField_data();
    void returnStaysInItsField();

private:
    // Reaches the screen from wherever the client stands; false when a step failed.
    bool reach(const QString &name, QString *why);
    bool reachStep(const QString &name, QString *why);
    // One press on the control at that place of the screen's Tab stops.
    void pressOn(const QString &screen, const QString &control, Press press, QStringList &problems);

    std::unique_ptr<SweepClient> m_client;
    // The state each screen on the road showed when it was reached, with
    // the control that opened it.
    QHash<QString, State> m_reached;
    QHash<QString, QPointer<QWidget>> m_opener;
    // The road being reached started from a fresh client.
    bool m_fresh = false;
    // What Space on a button did, for Return to match: the requests and the shape.
    QHash<QString, std::pair<QStringList, QString>> m_spaceDid;
    QProcess m_wm;
    QTemporaryDir m_wmHome;
};

void TestKeySweep::initTestCase()
{
    initTestEnvironment();
    // A window manager on the test's X server, as on a desktop.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_wmHome.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_wmHome.filePath(QStringLiteral("config")));
        m_wm.setProcessEnvironment(env);
        m_wm.setStandardOutputFile(QProcess::nullDevice());
        m_wm.setStandardErrorFile(QProcess::nullDevice());
        m_wm.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(m_wm.waitForStarted(5000), "openbox did not start");
    }
    // After Qt Test's own handler is in place: the press under way is told first.
    struct sigaction tell = {};
    tell.sa_sigaction = tellPress;
    tell.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &tell, &g_before[0]);
    sigaction(SIGABRT, &tell, &g_before[1]);
}

void TestKeySweep::cleanupTestCase()
{
    if (m_client) {
        // What is still open is answered first, so no await is left behind.
        SweepClient &c = *m_client;
        closeWindows();
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        while (!State::of(c.nav).overlays.isEmpty() && State::of(c.nav).overlays.last())
            State::of(c.nav).overlays.last()->done();
        while (c.nav->pageCount() > 1)
            c.nav->pop();
        c.settle();
    }
    m_client.reset();
    if (m_wm.state() != QProcess::NotRunning) {
        m_wm.terminate();
        if (!m_wm.waitForFinished(3000))
            m_wm.kill();
        m_wm.waitForFinished();
    }
}

void TestKeySweep::sweep_data()
{
    QTest::addColumn<QString>("screen");
    for (const Screen &s : screens())
        QTest::newRow(s.name) << QString::fromLatin1(s.name);
}

bool TestKeySweep::reach(const QString &name, QString *why)
{
    m_fresh = false;
    if (reachStep(name, why))
        return true;
    if (m_fresh)
        return false;
    // The demo's server may have moved on (a form of steps): once more from a fresh start.
    m_client.reset();
    m_reached.clear();
    return reachStep(name, why);
}

bool TestKeySweep::reachStep(const QString &name, QString *why)
{
    const Screen *screen = screenNamed(name);
    if (!screen) {
        *why = QStringLiteral("no screen ") + name;
        return false;
    }
    // Still there, perhaps with more open over it: that is closed.
    if (m_client && m_reached.contains(name)) {
        SweepClient &c = *m_client;
        const State was = m_reached.value(name);
        closeWindows();
        State now = State::of(c.nav);
        if (was.isBelow(now)) {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            while (State::of(c.nav).overlays.size() > was.overlays.size())
                State::of(c.nav).overlays.last()->done();
            while (c.nav->pageCount() > was.pages.size())
                c.nav->pop();
            c.settle();
            if (State::of(c.nav) == was && (!screen->byView || State::of(c.nav).view == was.view))
                return true;
        }
    }
    m_reached.remove(name);
    if (QLatin1String(screen->parent).size() == 0) {
        // The root: a client started afresh.
        closeWindows();
        m_client.reset();
        m_reached.clear();
        m_opener.clear();
        // What the last client stored (the region signed in to) goes too.
        QSettings().clear();
        QSettings().sync();
        m_client = std::make_unique<SweepClient>();
        m_fresh = true;
        if (!m_client->activate()) {
            *why = QStringLiteral("the window did not come up");
            return false;
        }
    } else if (!reachStep(QString::fromLatin1(screen->parent), why)) {
        return false;
    }
    SweepClient &c = *m_client;
    c.pressed = nullptr;
    QPointer<QWidget> opener = SweepClient::focused();
    if (!c.activate() || !screen->enter(c)) {
        *why = QStringLiteral("%1 not reached from %2; on %3, focus on %4")
                   .arg(name, QLatin1String(screen->parent), describe(c.scope()), describe(SweepClient::focused()));
        return false;
    }
    if (c.pressed)
        opener = c.pressed;
    c.settle();
    m_reached.insert(name, State::of(c.nav));
    m_opener.insert(name, opener);
    return true;
}

void TestKeySweep::sweep()
{
    QFETCH(QString, screen);
    QString why;
    QVERIFY2(reach(screen, &why), qPrintable(why));
    SweepClient &c = *m_client;
    const QStringList controls = identities(keyboard_focus::tabStops(c.scope()));
    QVERIFY2(!controls.isEmpty(), qPrintable(screen + QStringLiteral(": nothing to press")));
    QStringList problems;
    const QList<Press> presses{Press::Space, Press::Return,      Press::Escape,     Press::AltLeft,
                               Press::CtrlV, Press::ShiftInsert, Press::MiddleClick};
    for (const QString &control : controls) {
        for (Press p : presses) {
            pressOn(screen, control, p, problems);
            QVERIFY2(reach(screen, &why), qPrintable(problems.join(u'\n') + u'\n' + why));
        }
    }
    for (const QString &p : std::as_const(problems))
        qInfo().noquote() << p;
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("%1 problems, the first: %2").arg(problems.size()).arg(problems.value(0))));
}

void TestKeySweep::pressOn(const QString &screen, const QString &control, Press press, QStringList &problems)
{
    SweepClient &c = *m_client;
    const QList<QWidget *> stops = keyboard_focus::tabStops(c.scope());
    const qsizetype index = identities(stops).indexOf(control);
    // Not there this time (of an exclusive group Tab reaches the chosen button).
    if (index < 0)
        return;
    QPointer<QWidget> target = stops.at(index);
    const QString what = QStringLiteral("%1: %2 on %3").arg(screen, pressName(press), describe(target));
    notePress(what);
    target->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([&] { return target && SweepClient::focused() == target; }, 1000) && target) {
        c.activate();
        target->setFocus(Qt::TabFocusReason);
    }
    if (!QTest::qWaitFor([&] { return target && SweepClient::focused() == target; }, 2000)) {
        problems << what + QStringLiteral(": takes no focus");
        return;
    }
    const State before = State::of(c.nav);
    const QString topName = before.overlays.isEmpty() ? QString() : before.overlays.last()->objectName();
    const QMetaObject *topKind = before.overlays.isEmpty() ? nullptr : before.overlays.last()->metaObject();
    const bool onPage = !c.nav->topOverlay();
    QAbstractButton *backArrow = onPage ? keyboard_focus::backButton(c.nav->topPage()) : nullptr;
    QWidget *namedBack = nullptr;
    if (onPage)
        for (QWidget *w : stops)
            if (accessibleNameOf(w) == u"Назад" && qobject_cast<QAbstractButton *>(w))
                namedBack = w;
    const qsizetype sent = c.server.requests().size();
    const auto *button = qobject_cast<QAbstractButton *>(target.data());

    // Nothing to paste from.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->clear(QClipboard::Selection);

    // A menu run in a loop of its own (a calendar's month button) holds the
    // press until it closes: it is closed, and told as the press's outcome.
    bool inPress = true;
    bool ranMenu = false;
    QTimer closer;
    closer.setInterval(300);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget *popup = QApplication::activePopupWidget(); popup && inPress) {
            ranMenu = true;
            popup->close();
        }
    });
    closer.start();
    KeyLanded landing(target);
    switch (press) {
    case Press::Space:
        QTest::keyClick(target, Qt::Key_Space);
        break;
    case Press::Return:
        QTest::keyClick(target, Qt::Key_Return);
        break;
    case Press::Escape:
        QTest::keyClick(target, Qt::Key_Escape);
        break;
    case Press::AltLeft:
        QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
        break;
    case Press::CtrlV:
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        break;
    case Press::ShiftInsert:
        QTest::keyClick(target, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case Press::MiddleClick: {
        QWidget *at = target;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(target.data()))
            at = area->viewport();
        QTest::mouseClick(at, Qt::MiddleButton, Qt::NoModifier, at->rect().center());
        break;
    }
    }
    // What the key does is judged once it is there (a menu it runs is
    // still closed by the timer above).
    if (press != Press::MiddleClick && !QTest::qWaitFor([&] { return landing.landed(); }, 10000))
        problems << what + QStringLiteral(": the key never reached the control");
    inPress = false;
    closer.stop();
    c.settle();

    if (qEnvironmentVariableIsSet("LK_SWEEP_TRACE"))
        qInfo().noquote() << what << "->" << State::of(c.nav).shape() << "focus" << describe(SweepClient::focused())
                          << "sent" << c.server.requests().size() - sent;
    // Alive, and the window still has the keyboard.
    if (!c.window.isVisible())
        problems << what + QStringLiteral(": the window went");
    State after = State::of(c.nav);
    after.ranMenu = ranMenu;
    QStringList requests;
    QStringList actions;
    for (qsizetype i = sent; i < c.server.requests().size(); ++i) {
        const RecordedRequest &r = c.server.requests().at(i);
        // The session's keep-alive comes on its own clock, whatever is pressed.
        if (r.path != "/mobile~project/ping") {
            requests << requestLine(r);
            actions << actionLine(r);
        }
    }

    // Nothing open over a page it does not belong to.
    for (const auto &o : after.overlays) {
        if (o && o->owner() && o->owner() != c.nav->topPage() && !after.overlays.isEmpty() &&
            o == after.overlays.last())
            problems << what + QStringLiteral(": %1 left open over %2").arg(describe(o), describe(c.nav->topPage()));
    }
    if (after.popup) {
        QWidget *parent = after.popup->parentWidget();
        if (!parent || !parent->isVisible() || !holds(c.scope(), parent))
            problems << what + QStringLiteral(": a popup left open over %1").arg(describe(c.scope()));
    }

    // The keyboard: in the window, on a named control (a popup keeps its own).
    // The keyboard lands somewhere named, perhaps once a screen has come.
    const bool landed = QTest::qWaitFor(
        [&c] {
            QWidget *now = SweepClient::focused();
            return QApplication::activePopupWidget() || (now && holds(&c.window, now) && holds(c.scope(), now) &&
                                                         !accessibleNameOf(now).trimmed().isEmpty());
        },
        3000);
    Q_UNUSED(landed); // told below, with what it is on
    QWidget *f = SweepClient::focused();
    const bool ownWindow = f && qobject_cast<QDialog *>(f->window()) &&
                           (press == Press::Space || press == Press::Return);
    if (!after.popup && !ownWindow) {
        if (!f || !holds(&c.window, f))
            problems << what + QStringLiteral(": focus outside the window: ") + describe(f);
        else if (accessibleNameOf(f).trimmed().isEmpty())
            problems << what + QStringLiteral(": focus on a control with no name: ") + describe(f);
        else if (!holds(c.scope(), f))
            problems << what + QStringLiteral(": focus outside the screen on top (%1): %2")
                                   .arg(describe(c.scope()), describe(f));
        // What closed hands the keyboard back to its opener.
        const QPointer<QWidget> opener = m_opener.value(screen);
        if (!before.overlays.isEmpty() && !after.overlays.contains(before.overlays.last()) && opener &&
            opener->isVisible() && holds(c.scope(), opener) && f != opener)
            problems << what + QStringLiteral(": closed, and focus is on %1, not on its opener %2")
                                   .arg(describe(f), describe(opener));
    }

    // A screen that closed and at once came again.
    if (!before.overlays.isEmpty() && !after.overlays.contains(before.overlays.last()) && !after.overlays.isEmpty() &&
        after.overlays.size() >= before.overlays.size() && after.overlays.last() &&
        after.overlays.last()->objectName() == topName && after.overlays.last()->metaObject() == topKind)
        problems << what + QStringLiteral(": %1 closed and opened again").arg(describe(after.overlays.last()));

    // The requests: a press leads where the control's own action leads.
    const bool ledBack = after.pages.size() < before.pages.size() || after.overlays.size() < before.overlays.size();
    const QString key = screen + u'#' + control;
    switch (press) {
    case Press::Space:
        // Its own action, whatever it sends.
        if (button)
            m_spaceDid.insert(key, {actions.mid(0, 1), after.shape()});
        break;
    case Press::Return:
        if (button && m_spaceDid.contains(key)) {
            const auto &[spaceRequests, spaceShape] = m_spaceDid.value(key);
            if (actions.mid(0, 1) != spaceRequests || after.shape() != spaceShape)
                problems << what + QStringLiteral(": did not do what Space does (sent [%1], shows %2; Space sent [%3], "
                                                  "showed %4)")
                                       .arg(actions.join(QStringLiteral("; ")), after.shape(),
                                            spaceRequests.join(QStringLiteral("; ")), spaceShape);
        }
        break;
    case Press::Escape:
    case Press::AltLeft:
        if (!ledBack && !requests.isEmpty())
            problems << what + QStringLiteral(": sent ") + requests.join(QStringLiteral("; "));
        // A page with a back arrow is left by the back keys.
        if (onPage && (backArrow || namedBack) && !qobject_cast<QLineEdit *>(target.data()) &&
            after.pages.contains(before.pages.last()) && after.pages.last() == before.pages.last())
            problems << what + QStringLiteral(": the page with a back arrow stayed");
        break;
    case Press::CtrlV:
    case Press::ShiftInsert:
    case Press::MiddleClick:
        if (!requests.isEmpty())
            problems << what + QStringLiteral(": sent ") + requests.join(QStringLiteral("; "));
        if (!(after == before))
            problems << what +
                            QStringLiteral(": opened or closed something: %1 -> %2").arg(before.shape(), after.shape());
        break;
    }
}

void TestKeySweep::popupGoesWithItsPage()
{
    QString why;
    QVERIFY2(reach(QStringLiteral("section"), &why), qPrintable(why));
    SweepClient &c = *m_client;
    QWidget *section = c.nav->topPage();
    QAbstractButton *back = keyboard_focus::backButton(section);
    QVERIFY(back);
    QVERIFY(c.press(QStringLiteral("...")));
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    back->click();
    QTRY_VERIFY(qobject_cast<Home *>(c.nav->topPage()));
    QTRY_VERIFY2(!menu || !menu->isVisible(), "the menu stays over the home screen");
    QVERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(holds(c.nav->topPage(), SweepClient::focused()));
}

void TestKeySweep::returnStaysInItsField_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QStringList>("typed"); // field, text (as keys: Latin letters), field, text...
    QTest::addColumn<QString>("shown");     // a control there after Return
    QTest::addColumn<QString>("message");   // the message Return opens, if any

    // Return in the new server's address saves it; the button that takes the
    // place of the form is not pressed (the new server picked, the form opened again).
    QTest::newRow("new server") << u"server list"_s << u"Добавить новый сервер"_s
                                << QStringList{u"Название сервера"_s, u"Test"_s, u"Адрес сервера, без 'http'"_s,
                                               u"192.0.2.7"_s}
                                << u"Test\n"_s << QString();
    // A wrong address is told, and the message stays until it is answered.
    QTest::newRow("new server, wrong address")
        << u"server list"_s << u"Добавить новый сервер"_s
        << QStringList{u"Название сервера"_s, u"Test"_s, u"Адрес сервера, без 'http'"_s, u"http://192.0.2.7"_s}
        << u"Сохранить сервер"_s << u"showError"_s;
    // Return in the organisation closes its list; registration does not start.
    QTest::newRow("registration's organisation")
        << u"registration"_s << QString() << QStringList{u"Организация"_s, u"7701"_s} << u"Организация"_s << QString();
}

void TestKeySweep::returnStaysInItsField()
{
    QFETCH(QString, screen);
    QFETCH(QString, opener);
    QFETCH(QStringList, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    QString why;
    QVERIFY2(reach(screen, &why), qPrintable(why));
    SweepClient &c = *m_client;
    if (!opener.isEmpty()) {
        QVERIFY(c.press(opener));
        QTRY_VERIFY(c.control(typed.first()));
    }
    QWidget *field = nullptr;
    for (qsizetype i = 0; i + 1 < typed.size(); i += 2) {
        field = c.control(typed.at(i));
        QVERIFY2(qobject_cast<QLineEdit *>(field), qPrintable(typed.at(i)));
        field->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(SweepClient::focused(), field);
        QTest::keyClicks(field, typed.at(i + 1));
        QTRY_COMPARE(qobject_cast<QLineEdit *>(field)->text(), typed.at(i + 1));
    }
    c.settle();
    QWidget *page = c.nav->topPage();
    const State before = State::of(c.nav);
    const qsizetype sent = c.server.requests().size();
    {
        KeyLanded landing(field);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(landing.landed());
    }
    c.settle();
    QCOMPARE(c.nav->topPage(), page);
    if (!message.isEmpty()) {
        QVERIFY2(c.nav->topOverlay() && c.nav->topOverlay()->objectName() == message,
                 qPrintable(State::of(c.nav).shape()));
        Overlay *told = c.nav->topOverlay();
        told->done();
        QTRY_VERIFY(!c.nav->topOverlay());
        c.settle();
    }
    QVERIFY2(State::of(c.nav) == before, qPrintable(State::of(c.nav).shape()));
    QStringList requests;
    for (qsizetype i = sent; i < c.server.requests().size(); ++i)
        if (c.server.requests().at(i).path != "/mobile~project/ping")
            requests << requestLine(c.server.requests().at(i));
    QVERIFY2(requests.isEmpty(), qPrintable(requests.join(u'\n')));
    QTRY_VERIFY(c.control(shown, true));
    QTRY_VERIFY2(holds(page, SweepClient::focused()) && !accessibleNameOf(SweepClient::focused()).isEmpty(),
                 qPrintable(describe(SweepClient::focused())));
}

int main(int argc, char **argv)
{
    // The certificate card's key is kept in a home of this program's own, and
    // the GOST engine is loaded by the provider itself (before OpenSSL's first use).
    QTemporaryFile emptyOpenSslConfig;
    QTemporaryDir home;
    if (!initProviderEnvironment(emptyOpenSslConfig, home))
        std::fprintf(stderr, "no home of the sweep's own\n");
    // The client's own X server (Xvfb), with keys as the desktop sends them.
    QString error;
    if (!atspi::startDisplay(&error))
        std::fprintf(stderr, "no X server (%s): the sweep runs offscreen\n", qPrintable(error));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestKeySweep tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_key_sweep.moc"
