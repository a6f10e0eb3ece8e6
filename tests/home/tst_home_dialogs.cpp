/*
 * Drives the dialogs of the home screen by mouse and keyboard and checks what they leave behind:
 * the developer password prompt, the theme switch, the sign-out warning, the token dialogs and the
 * device sheet. Each test builds its own HomeFixture, acts on the dialog, then looks at models,
 * stored settings, the page count or the requests the server recorded. The password prompt answers
 * through a coroutine, so its task is started first, the dialog is operated, and only then is the
 * task awaited. The warning may be deleted once closed, so tests that wait for its end hold it by
 * QPointer.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QCoroTask>

#include "platform/app_settings.h"
#include "authorization/home.h"
#include "form_widgets/form_field_widget/device_dialog.h"
#include "form_widgets/form_field_widget/push_token.h"
#include "home_fixture.h"
#include "models/theme_model.h"
#include "ui/alert_dialog.h"
#include "statement_widget/exit_warning.h"
#include "statement_widget/segment_theme.h"
#include "statement_widget/show_admin.h"
#include "support/test_env.h"

class TestHomeDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void developerPassword_data();
    void developerPassword();
    void developerEyeKeepsText();
    void drawerStoresDeveloperAnswer_data();
    void drawerStoresDeveloperAnswer();
    void themeSwitchStoredAndRestored();
    void warningCountsDownToLogout();
    void warningStayConfirmsSession();
    void warningLeaveSignsOutOnce();
    void warningClosedBesideStopsCountDown();
    void tokenDialogs_data();
    void tokenDialogs();
    void deviceSheet();
};

static const QString kPassword = QString::fromLatin1(AppSettings::kDefaultDeveloperPassword);

namespace {

// The sign-out warning over a page above the first route.
StfAlertDialog *openWarning(HomeFixture &f)
{
    // The extra page makes the page count 2, so signing out shows as a fall to 1 and staying as an
    // unchanged 2.
    f.nav->push(new QWidget);
    return resumeMessage(f.nav.get(), f.app.get());
}

} // namespace

void TestHomeDialogs::developerPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("right") << kPassword << u"ok"_qs << true;
    QTest::newRow("wrong") << u"secret"_qs << u"ok"_qs << false;
    QTest::newRow("empty") << QString() << u"ok"_qs << false;
    // The input is compared untrimmed: one trailing space makes it wrong.
    QTest::newRow("spaces count") << kPassword + u' ' << u"ok"_qs << false;
    // This row needs a default password with at least one lower-case letter; otherwise toUpper
    // would give the right password again.
    QTest::newRow("case counts") << kPassword.toUpper() << u"ok"_qs << false;
    // The right text alone is not an answer: leaving by a click outside or by Escape counts as a
    // refusal.
    QTest::newRow("right, closed beside") << kPassword << u"outside"_qs << false;
    QTest::newRow("right, Escape") << kPassword << u"escape"_qs << false;
}

void TestHomeDialogs::developerPassword()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(bool, answer);
    HomeFixture f;
    // A QCoro task runs at once up to its first suspension, so the dialog is already on top when
    // the call returns. Awaiting it here would block, as nobody would answer.
    auto task = showAdmin(f.nav.get(), f.app.get());
    auto *d = qobject_cast<AlertDialog *>(f.top());
    QVERIFY(d);
    QCOMPARE(d->titleLabel()->text(), u"Введите пароль разработчика"_qs);
    auto *edit = d->panel()->findChild<QLineEdit *>(u"adminPassword"_qs);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit, typed);
    if (how == u"ok")
        QTest::mouseClick(d->button(u"Ок"_qs), Qt::LeftButton);
    else if (how == u"escape")
        QTest::keyClick(d, Qt::Key_Escape);
    else
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    // The task is awaited only after the dialog has been answered or closed.
    QCOMPARE(QCoro::waitFor(std::move(task)), answer);
    // The typed text never reaches the log.
    for (const QString &line : f.log)
        QVERIFY(typed.isEmpty() || !line.contains(typed));
}

void TestHomeDialogs::developerEyeKeepsText()
{
    HomeFixture f;
    auto task = showAdmin(f.nav.get(), f.app.get());
    Overlay *d = f.top();
    auto *edit = d->panel()->findChild<QLineEdit *>(u"adminPassword"_qs);
    auto *eye = d->panel()->findChild<QToolButton *>(u"adminEye"_qs);
    QTest::keyClicks(edit, u"abc"_qs);
    // The eye's name tells what the next press will do, so it reads "show" while the text is
    // hidden and "hide" once it is visible.
    QCOMPARE(eye->accessibleName(), u"Показать пароль"_qs);
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit->text(), u"abc"_qs);
    QCOMPARE(eye->accessibleName(), u"Скрыть пароль"_qs);
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Closing with an empty result answers the prompt with false and lets the waiting task end.
    d->done({});
    QCOMPARE(QCoro::waitFor(std::move(task)), false);
}

void TestHomeDialogs::drawerStoresDeveloperAnswer_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("after");
    QTest::newRow("right password switches on") << false << kPassword << u"ok"_qs << true;
    // A failed or abandoned prompt does not keep the old state: developer mode that was on goes
    // off.
    QTest::newRow("wrong password switches off") << true << u"nope"_qs << u"ok"_qs << false;
    QTest::newRow("empty password switches off") << true << QString() << u"ok"_qs << false;
    QTest::newRow("closed beside switches off") << true << kPassword << u"beside"_qs << false;
    QTest::newRow("Return in the field switches on") << false << kPassword << u"return"_qs << true;
    QTest::newRow("Return in the field switches off") << true << u"nope"_qs << u"return"_qs << false;
}

void TestHomeDialogs::drawerStoresDeveloperAnswer()
{
    QFETCH(bool, before);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(bool, after);
    HomeFixture f;
    // Written before the drawer opens and before the spy exists, so the spy counts just the change
    // that the answer makes.
    f.app->form().switches().adminMode = before;
    auto *home = new Home(f.app.get());
    f.nav->push(home);
    Overlay *drawer = home->openDrawer();
    QSignalSpy formChanged(&f.app->form().switches(), &FormSwitches::changed);
    QTest::mouseClick(drawer->panel()->findChild<QToolButton *>(u"drawerAdmin"_qs), Qt::LeftButton);
    Overlay *d = f.top();
    QCOMPARE(d->objectName(), u"showAdmin"_qs);
    auto *edit = d->panel()->findChild<QLineEdit *>(u"adminPassword"_qs);
    QTest::keyClicks(edit, typed);
    if (how == u"beside") {
        // In a window 410 wide this point is near the top right corner, beside the dialog's panel.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(405, 5));
    } else if (how == u"return") {
        // Return has to be handled by the field itself, so the key waits until the field has the
        // focus.
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        QTest::mouseClick(qobject_cast<AlertDialog *>(d)->button(u"Ок"_qs), Qt::LeftButton);
    }
    // The answer is stored after the dialog closes, possibly a little later, so the test waits for
    // exactly one change before it reads the mode.
    QTRY_COMPARE(formChanged.size(), 1);
    QCOMPARE(f.app->form().switches().adminMode, after);
    // The Return the field answered reaches nothing else: no second prompt
    // opened by the drawer's button that has the focus again.
    QCOMPARE(f.top(), drawer);
    // The drawer follows: the developer items come and go.
    QTRY_COMPARE(drawer->panel()->findChild<QPushButton *>(u"drawerPushToken"_qs) != nullptr, after);
}

void TestHomeDialogs::themeSwitchStoredAndRestored()
{
    HomeFixture f;
    SegmentTheme segment(f.app.get());
    QCOMPARE(segment.segments().size(), 3);
    QCOMPARE(segment.segments().at(0)->text(), u"Стандартная"_qs);
    QCOMPARE(segment.segments().at(1)->text(), u"Светлая"_qs);
    QCOMPARE(segment.segments().at(2)->text(), u"Темная"_qs);
    // A fresh start selects the standard theme, the first segment.
    QCOMPARE(segment.selected(), 0);
    QSignalSpy changed(&f.app->theme(), &ThemeModel::changed);
    QTest::mouseClick(segment.segments().at(2), Qt::LeftButton);
    // The number of signals is left open; the theme and the stored value below are what count.
    QVERIFY(changed.size() >= 1);
    QCOMPARE(f.app->theme().themeType(), ThemeType::dark);
    // The setting is stored as the segment's index in text form: dark is segment 2 and gives "2",
    // light is segment 1 and gives "1".
    QCOMPARE(AppSettings::value(u"vorna_theme"_qs), u"2"_qs);
    QCOMPARE(segment.selected(), 2);
    QTest::mouseClick(segment.segments().at(1), Qt::LeftButton);
    QCOMPARE(AppSettings::value(u"vorna_theme"_qs), u"1"_qs);

    // The next start reads the stored theme, and its drawer shows it.
    AppContext next;
    next.theme().loadTheme();
    // The stored value may arrive after loadTheme returns, so the type is waited for. The second
    // segment control is built afterwards and must take its selection from the model, as nothing
    // is clicked.
    QTRY_COMPARE(next.theme().themeType(), ThemeType::light);
    SegmentTheme again(&next);
    QCOMPARE(again.selected(), 1);
    QCOMPARE(again.segments().at(1)->isChecked(), true);
}

void TestHomeDialogs::warningCountsDownToLogout()
{
    HomeFixture f;
    f.server.on("GET", "/mobile~project/leave", FakeReply::json("{}"));
    StfAlertDialog *d = openWarning(f);
    QVERIFY(d);
    QCOMPARE(d->titleLabel()->text(), u"Внимание"_qs);
    QCOMPARE(d->textLabel()->text(),
             u"Через 30 секунд произойдет автоматический выход из системы. Продолжить работу?"_qs);
    QCOMPARE(d->buttons().at(0)->text(), u"Остаться"_qs);
    QCOMPARE(d->buttons().at(1)->text(), u"Выйти"_qs);
    // The real interval is checked before the test shortens it: 30 ticks of 1000 ms match the 30
    // seconds promised in the text.
    QCOMPARE(d->timer()->interval(), 1000);
    // Created after the warning's page was pushed, so that push is not counted.
    QSignalSpy pages(f.nav.get(), &Navigator::pagesChanged);
    // What each tick left on the screen, and whether the session was still there.
    QStringList shown;
    QList<int> pageCounts;
    // A screen reader reads the dialog's description: it follows the text.
    QStringList described;
    // Slots run in the order they were connected, and the dialog's own handler came first. The
    // lambda therefore sees the text after the tick: the first entry is 29, not 30. Using d as the
    // context ends the connection with the dialog.
    connect(d->timer(), &QTimer::timeout, d, [&] {
        shown << d->textLabel()->text();
        described << d->accessibleDescription();
        pageCounts << f.nav->pageCount();
    });
    // The dialog may be deleted during the wait, so both a null pointer and a finished dialog
    // count as its end.
    QPointer<StfAlertDialog> guard(d);
    // At 2 ms a tick, the whole count-down takes well under a second in principle.
    d->setTickInterval(2);
    QTRY_VERIFY(guard.isNull() || guard->isFinished());
    // The 30th tick signs out, showing 0 seconds left.
    QCOMPARE(shown.size(), 30);
    QCOMPARE(shown.first(), StfAlertDialog::message(29));
    QCOMPARE(shown.last(), StfAlertDialog::message(0));
    // The 30th tick also signs out, so the description is compared for the first 29 ticks only.
    QCOMPARE(described.mid(0, 29), shown.mid(0, 29));
    // Index 28 is the 29th tick, with one second left: both pages are still there. Index 29 is the
    // 30th, and only the first route remains.
    QCOMPARE(pageCounts.at(28), 2);
    QCOMPARE(pageCounts.at(29), 1);
    QCOMPARE(pages.size(), 1);
    // Running out of time must not confirm the session on the way.
    QVERIFY(f.server.requestsTo("/mobile~project/info").isEmpty());
}

void TestHomeDialogs::warningStayConfirmsSession()
{
    HomeFixture f;
    f.server.on("GET", "/mobile~project/info", FakeReply::json(R"({"Result":"1"})"));
    StfAlertDialog *d = openWarning(f);
    QPointer<StfAlertDialog> guard(d);
    QTest::mouseClick(d->button(u"Остаться"_qs), Qt::LeftButton);
    QTRY_VERIFY(guard.isNull() || guard->isFinished());
    // Staying sends one request and nothing else, which is why the whole list is counted and not
    // just this path.
    QCOMPARE(f.server.requests().size(), 1);
    const RecordedRequest r = f.server.requests().at(0);
    QCOMPARE(r.method, QByteArray("GET"));
    // The target is compared as raw text, including the "&" straight after the "?", so rebuilding
    // the query in another form would fail here.
    QCOMPARE(r.target(), "/mobile~project/info?&LicGUID=" + kGuid.toUtf8() + "&info=3");
    QCOMPARE(f.nav->pageCount(), 2);
    QVERIFY(!f.log.filter(u"info: "_qs).isEmpty());
}

void TestHomeDialogs::warningLeaveSignsOutOnce()
{
    HomeFixture f;
    StfAlertDialog *d = openWarning(f);
    QPointer<StfAlertDialog> guard(d);
    // The timer may go together with the dialog, so it is watched by its own QPointer, and being
    // deleted counts as being stopped.
    QPointer<QTimer> timer(d->timer());
    QSignalSpy pages(f.nav.get(), &Navigator::pagesChanged);
    QTest::mouseClick(d->button(u"Выйти"_qs), Qt::LeftButton);
    QTRY_VERIFY(guard.isNull() || guard->isFinished());
    // Back to the first route at once; the count-down never signs out again.
    QCOMPARE(f.nav->pageCount(), 1);
    QVERIFY(timer.isNull() || !timer->isActive());
    // Once the dialog and its count-down are gone nothing of them can sign out again.
    QTRY_VERIFY(guard.isNull() && timer.isNull());
    // Counted only after the dialog and its timer are gone, so a second sign-out from a late tick
    // would show up here.
    QCOMPARE(pages.size(), 1);
    QVERIFY(f.server.requestsTo("/mobile~project/info").isEmpty());
}

void TestHomeDialogs::warningClosedBesideStopsCountDown()
{
    HomeFixture f;
    StfAlertDialog *d = openWarning(f);
    QPointer<StfAlertDialog> guard(d);
    QTimer *timer = d->timer();
    // The point lies outside the panel; closing this way is neither staying nor leaving.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(d->isFinished());
    // The plain timer pointer is read straight after the click, before the wait below lets the
    // dialog be deleted.
    QVERIFY(!timer->isActive());
    QTRY_VERIFY(guard.isNull());
    // Neither answer was carried out: the page is still there and no request went out.
    QCOMPARE(f.nav->pageCount(), 2);
    QVERIFY(f.server.requests().isEmpty());
}

void TestHomeDialogs::tokenDialogs_data()
{
    // The flag picks both the model field that receives the token and the function that shows it.
    QTest::addColumn<bool>("push");
    QTest::addColumn<QString>("token");
    QTest::newRow("push token") << true << u"1"_qs;
    QTest::newRow("message token") << false << u"i"_qs;
    // A missing token still opens the dialog, with an empty text.
    QTest::newRow("empty push token") << true << QString();
}

void TestHomeDialogs::tokenDialogs()
{
    QFETCH(bool, push);
    QFETCH(QString, token);
    HomeFixture f;
    if (push)
        f.app->authorization().pushToken = token;
    else
        f.app->authorization().messageToken = token;
    auto *d = qobject_cast<AlertDialog *>(push ? showPushToken(f.nav.get(), f.app.get())
                                               : showMessageToken(f.nav.get(), f.app.get()));
    QVERIFY(d);
    QCOMPARE(d->titleLabel()->text(), u"Token"_qs);
    auto *text = d->panel()->findChild<QLabel *>(u"dialogText"_qs);
    QCOMPARE(text->text(), token);
    // The user has to be able to select the token in order to copy it.
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(d, Qt::Key_Escape);
    // Unlike the password prompt, this dialog ignores a click outside and Escape; its button
    // closes it.
    QVERIFY(!d->isFinished());
    QTest::mouseClick(d->button(u"Ок"_qs), Qt::LeftButton);
    QVERIFY(d->isFinished());
}

void TestHomeDialogs::deviceSheet()
{
    HomeFixture f;
    // One entry for each kind of value the sheet has to print: text, a number, empty text, bytes
    // and a date with time.
    const DeviceInfoEntries info{{u"computerName"_qs, u"DESK-1"_qs},
                                 {u"numberOfCores"_qs, 8},
                                 {u"csdVersion"_qs, QString()},
                                 {u"digitalProductId"_qs, QByteArray("\x01\x02\xff", 3)},
                                 {u"installDate"_qs, QDateTime(QDate(2023, 5, 4), QTime(10, 20, 30))}};
    Overlay *sheet = deviceDialog(f.nav.get(), f.app.get(), info);
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), Overlay::Kind::BottomSheet);
    QCOMPARE(sheet->findChild<QLabel *>(u"sheetTitle"_qs)->text(), u"Характеристики"_qs);
    QStringList keys, values;
    for (auto *l : sheet->findChildren<QLabel *>(u"deviceKey"_qs))
        keys << l->text();
    for (auto *l : sheet->findChildren<QLabel *>(u"deviceValue"_qs))
        values << l->text();
    // The entries keep the order they were given in, and an empty value still gets its row.
    QCOMPARE(keys, (QStringList{u"computerName :"_qs, u"numberOfCores :"_qs, u"csdVersion :"_qs,
                                u"digitalProductId :"_qs, u"installDate :"_qs}));
    // Bytes print as unsigned decimals, so the last one reads 255 and not -1, and the time always
    // carries milliseconds, here ".000".
    QCOMPARE(values, (QStringList{u"DESK-1"_qs, u"8"_qs, QString(), u"[1, 2, 255]"_qs, u"2023-05-04 10:20:30.000"_qs}));
    // The sheet takes nine tenths of the window: 720 * 0.9 gives 648. The height is waited for, as
    // it may not be final at once.
    QTRY_COMPARE(sheet->panel()->height(), int(720 * 0.9));
    // A panel 648 high leaves 72 pixels free at the top, so y = 10 falls outside it and closes the
    // sheet.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 10));
    QVERIFY(sheet->isFinished());
}

QTEST_MAIN(TestHomeDialogs)
#include "tst_home_dialogs.moc"
