/*
 * Tests three sheets, for notifications, proxy settings and a password change, and the parser that
 * reads a notification's command text. A test opens its sheet over the fixture's navigator, works
 * it with mouse and key events, and then checks the widgets, the shared models, the stored
 * settings or the requests logged by the fake server. Loading, saving and requests finish in the
 * event loop, so checks that depend on them poll or wait on a spy, while effects due at once are
 * compared directly. Stored settings outlive a fixture and are therefore cleared before each test.
 */
#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QCoroTask>

#include "models/http_factory/session_proxy.h"
#include "platform/app_settings.h"
#include "form_widgets/form_field_widget/change_password.h"
#include "form_widgets/form_field_widget/notification_dialog.h"
#include "form_widgets/form_field_widget/proxy_dialog.h"
#include "home_fixture.h"
#include "models/theme_model.h"
#include "platform/credential_store.h"
#include "ui/alert_dialog.h"
#include "ui/keyboard_focus.h"
#include "support/test_env.h"

using notification_dialog::NotificationDialog;

class TestHomeSheets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // Qt Test calls this before each test and before each data row, whereas initTestCase runs
    // once. Without it a proxy stored by one test could be loaded by the sheet of the next.
    void init() { QSettings().clear(); }
    void notificationsListed();
    void notificationDeleted();
    void notificationOpened_data();
    void notificationOpened();
    void notificationCommandCut_data();
    void notificationCommandCut();
    void proxyStoredAndApplied();
    void proxySwitchStoresUnsavedTexts();
    void proxyReopenShowsStored();
    void proxyBadPortKeepsClient();
    void passwordButton_data();
    void passwordSheetLooks();
    void passwordButton();
    void passwordSent();
    void passwordEyesAreSeparate();
};

// Tests pick these entries by position. The first two share a day and so a single date line. Entry
// 0 starts a program by ID, entry 1 has a command that cannot be read, and entry 2 starts one by
// name. Reordering them means changing notificationOpened_data and notificationDeleted as well.
static const QByteArray kList = R"({"Items":{"items":[
 {"ID":"n1","Time":"12.03.2024 09:15","Title":"Заявка принята","Command":"params:{ProgId=77,params:15|2}","content":"Откройте заявку"},
 {"ID":"n2","Time":"12.03.2024 11:40","Title":"Счёт","Command":"x","content":"Второе"},
 {"ID":"n3","Time":"13.03.2024 08:00","Title":"Отчёт","Command":"params:{Name=Report,params:a=1}","content":"Третье"}]}})";

// Reads the widgets afresh at each call, so it can be used inside QTRY_COMPARE. An empty result
// means that the panel holds no label of that name at the moment.
static QStringList labels(Overlay *o, const QString &name)
{
    QStringList out;
    for (auto *l : o->panel()->findChildren<QLabel *>(name))
        out << l->text();
    return out;
}

static NotificationDialog *openSheet(HomeFixture &f)
{
    // Registered before the sheet opens, because opening sends the list request. Listing and
    // deleting use the same path and differ in the Command header, so the handler looks there:
    // list gets the entries, another command gets an empty object.
    f.server.on("GET", "/mobile~audit/HandleNotifications", [](const RecordedRequest &r) {
        return FakeReply::json(r.header("Command") == "list" ? kList : QByteArray("{}"));
    });
    return showNotificationDialog(f.nav.get(), f.app.get());
}

void TestHomeSheets::notificationsListed()
{
    HomeFixture f;
    NotificationDialog *sheet = openSheet(f);
    QCOMPARE(sheet->objectName(), u"NotificationDialog"_qs);
    QCOMPARE(sheet->kind(), Overlay::Kind::BottomSheet);
    QVERIFY(labels(sheet, u"notificationTitle"_qs).isEmpty()); // header alone until the list is in
    QTRY_COMPARE(f.app->form().notifications().notifications.size(), 3);
    const RecordedRequest r = f.server.requests().at(0);
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, QByteArray("/mobile~audit/HandleNotifications"));
    QCOMPARE(r.header("Command"), QByteArray("list"));
    // The ID header goes with the delete command; a list request must leave it out.
    QVERIFY(!r.hasHeader("ID"));
    QCOMPARE(r.header("LicGUID"), kGuid.toUtf8());
    QTRY_COMPARE(labels(sheet, u"notificationTitle"_qs).size(), 3);
    // The second is of the same day: no date line of its own.
    QCOMPARE(labels(sheet, u"notificationDate"_qs), (QStringList{u"12.03.2024"_qs, u"13.03.2024"_qs}));
    // Each Time text ends up in two kinds of label: the date once per day, the time of day for
    // each entry. Three entries over two days give two dates and three times.
    QCOMPARE(labels(sheet, u"notificationTime"_qs), (QStringList{u"09:15"_qs, u"11:40"_qs, u"08:00"_qs}));
    QCOMPARE(labels(sheet, u"notificationContent"_qs),
             (QStringList{u"Откройте заявку"_qs, u"Второе"_qs, u"Третье"_qs}));
    for (auto *t : sheet->panel()->findChildren<QLabel *>(u"notificationTitle"_qs))
        QVERIFY(!t->accessibleName().isEmpty());
    // A tap beside it does not close it; the back arrow does.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 5));
    QVERIFY(!sheet->isFinished());
    QTest::mouseClick(sheet->findChild<QToolButton *>(u"sheetBack"_qs), Qt::LeftButton);
    QVERIFY(sheet->isFinished());
}

void TestHomeSheets::notificationDeleted()
{
    HomeFixture f;
    NotificationDialog *sheet = openSheet(f);
    QTRY_COMPARE(labels(sheet, u"notificationTitle"_qs).size(), 3);
    // Drops the list request, so that the delete request is the first in the log.
    f.server.clearRequests();
    auto deletes = sheet->panel()->findChildren<QToolButton *>(u"notificationDelete"_qs);
    QCOMPARE(deletes.size(), 3);
    // Each delete button names its notification.
    QCOMPARE(deletes.at(0)->accessibleName(), u"Удалить: "_qs + labels(sheet, u"notificationTitle"_qs).at(0));
    QTest::mouseClick(deletes.at(1), Qt::LeftButton);
    // The server answers the delete with an empty object and no new list. The sheet therefore
    // takes the entry out of the model itself, and the single logged request confirms that it did
    // not load the list again.
    QTRY_COMPARE(f.app->form().notifications().notifications.size(), 2);
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.requests().at(0).header("Command"), QByteArray("delete"));
    QCOMPARE(f.server.requests().at(0).header("ID"), QByteArray("n2"));
    QTRY_COMPARE(labels(sheet, u"notificationTitle"_qs).size(), 2);
    QVERIFY(!sheet->isFinished());
}

void TestHomeSheets::notificationOpened_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<QByteArray>>("headers"); // name, value, ...: the program start; none: a message
    // The index is a position in kList. Its command params:{ProgId=77,params:15|2} turns into the
    // headers ProgId 77 and params 15|2, and Notification carries the ID of the entry, here n1.
    QTest::newRow("by program ID") << 0 << QList<QByteArray>{"ProgId", "77", "params", "15|2", "Notification", "n1"};
    QTest::newRow("by name") << 2 << QList<QByteArray>{"Name", "Report", "params", "a=1", "Notification", "n3"};
    QTest::newRow("unreadable") << 1 << QList<QByteArray>{};
}

void TestHomeSheets::notificationOpened()
{
    QFETCH(int, index);
    QFETCH(QList<QByteArray>, headers);
    HomeFixture f;
    NotificationDialog *sheet = openSheet(f);
    QTRY_COMPARE(labels(sheet, u"notificationContent"_qs).size(), 3);
    f.server.clearRequests();
    QTest::mouseClick(sheet->panel()->findChildren<QLabel *>(u"notificationContent"_qs).at(index), Qt::LeftButton);
    if (headers.isEmpty()) {
        // The message has to be there right after the click, with no wait. The cast gives null if
        // the top overlay is of another kind.
        auto *d = qobject_cast<AlertDialog *>(f.top());
        QVERIFY(d);
        QCOMPARE(d->objectName(), u"showMessage"_qs);
    } else {
        // The program starts on the server with the notification's target.
        QTRY_COMPARE(f.server.requestsTo("/mobile~programs/execABLProgram").size(), 1);
        const RecordedRequest start = f.server.requestsTo("/mobile~programs/execABLProgram").at(0);
        // Takes the list in pairs, at i = 0, 2 and 4 for six items. The bound i + 1 keeps the
        // value of the last pair inside the list.
        for (qsizetype i = 0; i + 1 < headers.size(); i += 2)
            QCOMPARE(start.header(headers.at(i)), headers.at(i + 1));
        QCOMPARE(f.top(), sheet);
    }
    QVERIFY(!sheet->isFinished());
}

void TestHomeSheets::notificationCommandCut_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("named");
    // For a command by ID these are program, document and type; for a named one, name and
    // parameters. Rows with ok false leave the list empty, because the test returns before it
    // compares named or parts.
    QTest::addColumn<QStringList>("parts");
    // Text before params:{ is skipped. What follows ProgId= up to the comma gives 77, and 15|2 is
    // cut at the bar into 15 and 2.
    QTest::newRow("program") << u"open params:{ProgId=77,params:15|2}"_qs << true << false
                             << QStringList{u"77"_qs, u"15"_qs, u"2"_qs};
    // The parameters of a named command are kept whole: x=1;y=2 stays one string.
    QTest::newRow("named") << u"params:{Name=Отчёт,params:x=1;y=2}"_qs << true << true
                           << QStringList{u"Отчёт"_qs, u"x=1;y=2"_qs};
    QTest::newRow("Name inside a value") << u"params:{ProgId=5,params:Name=3|4}"_qs << false << true << QStringList{};
    // Without the mark, seven characters are dropped from the front, the six X and the brace, and
    // reading goes on at ProgId=9.
    QTest::newRow("no params:{ cut from the seventh")
        << u"XXXXXX{ProgId=9,params:1|2}"_qs << true << false << QStringList{u"9"_qs, u"1"_qs, u"2"_qs};
    QTest::newRow("marks out of order") << u"params:{ProgId=9}params:1|2,params"_qs << false << false << QStringList{};
    // A command by ID needs the bar to separate document from type, so 12 alone is refused.
    QTest::newRow("no bar") << u"params:{ProgId=9,params:12}"_qs << false << false << QStringList{};
    QTest::newRow("empty") << QString() << false << false << QStringList{};
}

void TestHomeSheets::notificationCommandCut()
{
    QFETCH(QString, command);
    QFETCH(bool, ok);
    QFETCH(bool, named);
    QFETCH(QStringList, parts);
    const auto t = notification_dialog::parseCommand(command);
    QCOMPARE(t.has_value(), ok);
    if (!ok)
        return;
    // Reading through t is valid here: the comparison above has matched has_value with ok, and a
    // false ok has already returned.
    QCOMPARE(t->named, named);
    if (named)
        QCOMPARE((QStringList{t->name, t->params}), parts);
    else
        QCOMPARE((QStringList{t->progId, t->docId, t->typeId}), parts);
}

static proxy_dialog::ButtonsContainerWidget *openProxy(HomeFixture &f)
{
    auto *sheet = openProxyDialog(f.nav.get(), f.app.get(), f.server.baseUrl());
    // The isLoaded test matters: if the sheet had loaded at once, the spy would wait two seconds
    // for a signal already gone. The result of wait is dropped, so a caller can check sheet and
    // isLoaded itself.
    if (sheet && !sheet->isLoaded())
        QSignalSpy(sheet, &proxy_dialog::ButtonsContainerWidget::loaded).wait(2000);
    return sheet;
}

// Parses the stored text anew at each call. Text that is not a JSON object gives an empty object,
// whose fields read as empty strings and false, so a blank result does not prove that something
// was stored.
static QJsonObject storedProxy()
{
    return QJsonDocument::fromJson(AppSettings::value(u"proxyData"_qs).toUtf8()).object();
}

// Takes a proxy from an empty sheet to a working client in two steps. Save stores the fields and
// rebuilds the client with the proxy still off; the switch then turns it on and the client is
// expected to use it.
void TestHomeSheets::proxyStoredAndApplied()
{
    HomeFixture f;
    auto *sheet = openProxy(f);
    QVERIFY(sheet && sheet->isLoaded());
    QCOMPARE(sheet->stateLine()->text(), u"Прокси не подключен"_qs);
    QCOMPARE(sheet->switchButton()->text(), u"Включить"_qs);
    // Read as named by its state line; the address line said by the switch beside it.
    const auto readName = [sheet] { return QAccessible::queryAccessibleInterface(sheet)->text(QAccessible::Name); };
    QCOMPARE(readName(), u"Прокси не подключен"_qs);
    QVERIFY(!sheet->isEdit());
    QVERIFY(!sheet->hostController()->isVisible());
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"proxyEdit"_qs), Qt::LeftButton);
    // The pressed button has gone: the keyboard goes on at the first field.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->hostController()));
    // The sheet's own rules reach its fields.
    QCOMPARE(sheet->hostController()->font().pixelSize(), 16);
    QVERIFY(sheet->isEdit());
    QVERIFY(sheet->hostController()->isVisible());
    QCOMPARE(sheet->hostController()->placeholderText(), u"Хост"_qs);
    QCOMPARE(sheet->passwordController()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(sheet->hostController(), u"proxy.local"_qs);
    QTest::keyClicks(sheet->portController(), u"3128"_qs);
    QTest::keyClicks(sheet->loginController(), u"ivan"_qs);
    QTest::keyClicks(sheet->passwordController(), u"pa55"_qs);
    const HttpClient before = f.app->authorization().http;
    QSignalSpy saved(sheet, &proxy_dialog::ButtonsContainerWidget::saved);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"proxySave"_qs), Qt::LeftButton);
    // The saved signal marks the end of the attempt, so the settings and the client are not read
    // before it.
    QTRY_VERIFY(saved.size() >= 1);
    QVERIFY(!sheet->isEdit());
    QCOMPARE(storedProxy().value(u"host"_qs).toString(), u"proxy.local"_qs);
    QCOMPARE(storedProxy().value(u"port"_qs).toString(), u"3128"_qs);
    QCOMPARE(storedProxy().value(u"login"_qs).toString(), u"ivan"_qs);
    QCOMPARE(storedProxy().value(u"isOn"_qs).toBool(), false);
    // The password must stay out of the settings text, and the key list below has no entry for it.
    // The sheet reads it from CredentialStore, as proxyReopenShowsStored shows. QJsonObject
    // returns its keys sorted, hence isOn before login.
    QVERIFY(!AppSettings::value(u"proxyData"_qs).contains(u"pa55"_qs));
    QCOMPARE(storedProxy().keys(), (QStringList{u"host"_qs, u"isOn"_qs, u"login"_qs, u"port"_qs}));
    // The client was rebuilt (still direct while the proxy is off) and shared.
    QVERIFY(f.app->authorization().http != before);
    // The authorization and the form session each hold the client. A rebuild has to reach both, or
    // one of them would go on with the former proxy settings.
    QCOMPARE(f.app->form().session().http, f.app->authorization().http);
    QCOMPARE(httpProxy(*f.app->authorization().http).type(), QNetworkProxy::NoProxy);

    // Without this the signal from the first save would satisfy the wait below at once, before the
    // switch had done its work.
    saved.clear();
    QTest::mouseClick(sheet->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(saved.size() >= 1);
    QCOMPARE(sheet->stateLine()->text(), u"Прокси proxy.local:3128 подключен"_qs);
    QCOMPARE(sheet->switchButton()->text(), u"Выключить"_qs);
    QCOMPARE(readName(), u"Прокси proxy.local:3128 подключен"_qs);
    QCOMPARE(sheet->switchButton()->accessibleDescription(), u"Адрес прокси proxy.local:3128"_qs);
    QCOMPARE(storedProxy().value(u"isOn"_qs).toBool(), true);
    // Asks the client itself rather than the settings, so this also covers the password, which is
    // not stored there, and the port, which was typed as text and is a number here.
    const QNetworkProxy proxy = httpProxy(*f.app->authorization().http);
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), u"proxy.local"_qs);
    QCOMPARE(proxy.port(), quint16(3128));
    QCOMPARE(proxy.user(), u"ivan"_qs);
    QCOMPARE(proxy.password(), u"pa55"_qs);
    QCOMPARE(f.app->form().session().http, f.app->authorization().http);
}

void TestHomeSheets::proxySwitchStoresUnsavedTexts()
{
    HomeFixture f;
    auto *sheet = openProxy(f);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"proxyEdit"_qs), Qt::LeftButton);
    QTest::keyClicks(sheet->hostController(), u"10.0.0.1"_qs);
    QTest::keyClicks(sheet->portController(), u"8080"_qs);
    QSignalSpy saved(sheet, &proxy_dialog::ButtonsContainerWidget::saved);
    // The switch stores the typed host and port and turns the proxy on in one step, without a
    // press on Save.
    QTest::mouseClick(sheet->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(saved.size() >= 1);
    QCOMPARE(storedProxy().value(u"host"_qs).toString(), u"10.0.0.1"_qs);
    QCOMPARE(storedProxy().value(u"isOn"_qs).toBool(), true);
    QCOMPARE(httpProxy(*f.app->authorization().http).port(), quint16(8080));
    // The switch leaves the edit form open.
    QVERIFY(sheet->isEdit());
}

void TestHomeSheets::proxyReopenShowsStored()
{
    HomeFixture f;
    AppSettings::setValue(u"proxyData"_qs, uR"({"host":"h.example","port":"","login":"l","isOn":true})"_qs);
    // The write is asynchronous. waitFor runs the event loop until it is done, so the password is
    // in place before the sheet reads it under the same key as the settings.
    QCoro::waitFor(CredentialStore::instance().write(u"proxyData"_qs, u"pw"_qs));
    auto *sheet = openProxy(f);
    QVERIFY(sheet->isLoaded());
    QVERIFY(!sheet->isEdit());
    QCOMPARE(sheet->hostController()->text(), u"h.example"_qs);
    QCOMPARE(sheet->portController()->text(), QString());
    QCOMPARE(sheet->loginController()->text(), u"l"_qs);
    QCOMPARE(sheet->passwordController()->text(), u"pw"_qs);
    // The line is built as host, colon, port, so an empty port leaves the bare colon after
    // h.example.
    QCOMPARE(sheet->stateLine()->text(), u"Прокси h.example: подключен"_qs);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 5));
    QVERIFY(sheet->isFinished());
}

void TestHomeSheets::proxyBadPortKeepsClient()
{
    HomeFixture f;
    auto *sheet = openProxy(f);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"proxyEdit"_qs), Qt::LeftButton);
    QTest::keyClicks(sheet->portController(), u"80a"_qs);
    const HttpClient before = f.app->authorization().http;
    QSignalSpy saved(sheet, &proxy_dialog::ButtonsContainerWidget::saved);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"proxySave"_qs), Qt::LeftButton);
    // The signal also comes after a refused save. It says that the attempt is over, not that
    // something was stored, so the checks below must look at the settings and the client.
    QTRY_VERIFY(saved.size() >= 1);
    QVERIFY(sheet->isEdit());
    QVERIFY(!AppSettings::contains(u"proxyData"_qs));
    QCOMPARE(f.app->authorization().http, before);
    // The setting in memory stays as it was; the field keeps the typed text to be corrected.
    QCOMPARE(f.app->authorization().proxyData.port, QString());
    QCOMPARE(sheet->portController()->text(), u"80a"_qs);
    // A switch with the bad port typed is refused the same way and stays off.
    QTest::mouseClick(sheet->switchButton(), Qt::LeftButton);
    // The spy was not cleared, so 2 stands for the refused save plus the refused switch.
    QTRY_VERIFY(saved.size() >= 2);
    QVERIFY(!f.app->authorization().proxyData.isOn);
    QCOMPARE(sheet->switchButton()->text(), u"Включить"_qs);
    QVERIFY(!AppSettings::contains(u"proxyData"_qs));
}

void TestHomeSheets::passwordButton_data()
{
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both empty") << QString() << QString() << false;
    QTest::newRow("same") << u"n3w"_qs << u"n3w"_qs << true;
    QTest::newRow("different") << u"n3w"_qs << u"n3W"_qs << false;
    QTest::newRow("confirmation only") << QString() << u"x"_qs << false;
    QTest::newRow("new only") << u"x"_qs << QString() << false;
}

void TestHomeSheets::passwordButton()
{
    QFETCH(QString, fresh);
    QFETCH(QString, confirm);
    QFETCH(bool, enabled);
    HomeFixture f;
    ChangePasswordWidget *sheet = openChangePassword(f.nav.get(), f.app.get());
    // 1 when usable as the sheet takes it and as a screen reader reads it,
    // 0 when unavailable to both, -1 when the two disagree.
    const auto usable = [sheet] {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(sheet->changeButton());
        // A screen reader can use the button only if it is not marked disabled and also offers at
        // least one action. The result is then held against the sheet's own disabled().
        const bool read = i && !i->state().disabled && !i->actionInterface()->actionNames().isEmpty();
        return read == !sheet->disabled() ? int(read) : -1;
    };
    // While unavailable it is still a Tab stop.
    QTRY_VERIFY(sheet->isVisible());
    QVERIFY(keyboard_focus::tabStops(sheet).contains(sheet->changeButton()));
    QCOMPARE(usable(), 0);
    QCOMPARE(sheet->findChild<QLabel *>(u"sheetTitle"_qs)->text(), u"Смена пароля"_qs);
    QCOMPARE(sheet->currentController()->placeholderText(), u"Текущий Пароль"_qs);
    QCOMPARE(sheet->newController()->placeholderText(), u"Новый Пароль"_qs);
    QCOMPARE(sheet->confirmController()->placeholderText(), u"Подтвержение"_qs);
    QTest::keyClicks(sheet->newController(), fresh);
    QTest::keyClicks(sheet->confirmController(), confirm);
    QCOMPARE(usable(), int(enabled));
    // Changing either one afterwards disables it until they match again.
    QTest::keyClicks(sheet->newController(), u"!"_qs);
    // The extra character breaks a match, and in none of the rows does it create one.
    QCOMPARE(usable(), 0);
    QTest::keyClicks(sheet->confirmController(), u"!"_qs);
    // Both texts now end in the same character, so they match exactly if they matched at the
    // start. With both empty at first, each is now a single ! and the button becomes usable, which
    // is why this compares confirm with fresh and not with enabled.
    QCOMPARE(usable(), int(confirm == fresh));
    // The current password plays no part.
    QTest::keyClicks(sheet->currentController(), u"old"_qs);
    QCOMPARE(usable(), int(confirm == fresh));
    QTest::mouseClick(sheet->changeButton(), Qt::LeftButton);
    // The click reaches the button in both cases. When the texts differ it must be ignored, and no
    // request may be logged.
    if (confirm == fresh)
        QVERIFY(f.server.waitForRequests(1));
    else
        QCOMPARE(f.server.requests().size(), 0);
}

void TestHomeSheets::passwordSheetLooks()
{
    HomeFixture f;
    f.app->theme().changeTheme(ThemeType::dark);
    ChangePasswordWidget *sheet = openChangePassword(f.nav.get(), f.app.get());
    QTRY_VERIFY(sheet->isVisible());
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage img = f.nav->grab().toImage();
    // The file is for looking at; no check below reads it.
    img.save(QStringLiteral(LK_TEST_ARTIFACTS_DIR "/password_sheet.png"));
    // Fields of 300 by 50 in the fill colour, the button of 200 by 50.
    QWidget *frame = sheet->currentController()->parentWidget();
    QCOMPARE(frame->size(), QSize(300, 50));
    QCOMPARE(sheet->changeButton()->size(), QSize(200, 50));
    // A point 60 pixels from the right edge and 3 below the top, so (240, 3) in a frame of 300 by
    // 50. mapTo turns it into navigator coordinates, which equal pixels of the image at a device
    // pixel ratio of 1.
    const QPoint inside = frame->mapTo(f.nav.get(), QPoint(frame->width() - 60, 3));
    QCOMPARE(img.pixelColor(inside).rgb(), f.app->theme().fillColor().rgb());
}

void TestHomeSheets::passwordSent()
{
    HomeFixture f;
    f.server.on("POST", "/mobile~project/ChangePassword", FakeReply::json(R"({"Result":"1"})"));
    ChangePasswordWidget *sheet = openChangePassword(f.nav.get(), f.app.get());
    // setText does not emit textEdited, so the button has to react to changes made by code too;
    // otherwise the click below would send nothing.
    sheet->newController()->setText(u"Нов1"_qs);
    sheet->confirmController()->setText(u"Нов1"_qs);
    QTest::mouseClick(sheet->changeButton(), Qt::LeftButton);
    QVERIFY(f.server.waitForRequests(1));
    const RecordedRequest r = f.server.requests().at(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target(), QByteArray("/mobile~project/ChangePassword"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    QCOMPARE(body.value(u"Value"_qs).toString(), u"Нов1"_qs);
    QCOMPARE(body.value(u"Password"_qs).toString(), QString()); // the current one, empty
    QCOMPARE(body.value(u"Check"_qs).toString(), u"1"_qs);
    // Checked as soon as the request is logged, when the reply may not have been handled yet:
    // sending alone must neither close the sheet nor clear its fields.
    QVERIFY(!sheet->isFinished());
    QCOMPARE(sheet->newController()->text(), u"Нов1"_qs);
}

void TestHomeSheets::passwordEyesAreSeparate()
{
    HomeFixture f;
    ChangePasswordWidget *sheet = openChangePassword(f.nav.get(), f.app.get());
    // The buttons come in the order of the fields, current, new and confirmation, so index 1
    // belongs to the new password.
    auto eyes = sheet->findChildren<QToolButton *>(u"passwordEye"_qs);
    QCOMPARE(eyes.size(), 3);
    QTest::mouseClick(eyes.at(1), Qt::LeftButton);
    QCOMPARE(sheet->currentController()->echoMode(), QLineEdit::Password);
    QCOMPARE(sheet->newController()->echoMode(), QLineEdit::Normal);
    QCOMPARE(sheet->confirmController()->echoMode(), QLineEdit::Password);
    // The name says what the next press will do, so it changes for the opened field and stays the
    // same for the first one.
    QCOMPARE(eyes.at(1)->accessibleName(), u"Скрыть пароль"_qs);
    QCOMPARE(eyes.at(0)->accessibleName(), u"Показать пароль"_qs);
}

// Defines main, so this test is built as a program of its own. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestHomeSheets)
#include "tst_home_sheets.moc"
