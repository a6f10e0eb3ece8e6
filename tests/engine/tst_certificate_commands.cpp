// The certificate commands against the fake server with the real provider:
// the certificate list, the detached signature of the server's data and the
// certificate table with its choice sheet.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QTemporaryFile>
#include <QScopeGuard>
#include <QToolButton>

#include <ctime>

#include "engine_fixture.h"
#include "quorvit/await_task.h"
#include "quorvit/cms_check.h"
#include "quorvit/gost_test_keys.h"

#include "platform/app_settings.h"
#include "ui/sheet_kit.h"
#include "form_widgets/form_field_widget/row_list_view.h"
#include "app/main_window.h"
#include "form_widgets/form_field_widget/notification_dialog.h"
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"
#include "models/theme_model.h"
#include "quorvit/core/quorvit.h"
#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"
#include "quorvit/providers/signer_process.h"
#include "quorvit/ui/certificates_view.h"
#include "quorvit/ui/page_kit.h"
#include "support/row_taps.h"

namespace {

// Both test keys are made and imported with this password, so the rows that type "неверный" reach
// the provider with a password that cannot open the key. The Cyrillic letters and the space have
// to survive the way from the dialog's text field to the provider.
const QString kPassword = QStringLiteral("Пароль Ключа-2031");

// Starts from top and then sets Token and Params, so these two win over entries of the same name
// in top. Fields that belong beside Params go in through top: a signature's RCDATA gives
// {"Params":{...},"RCDATA":"...","Token":"ClientSignStream"}.
QByteArray reply(const QString &token, const QJsonObject &params, const QJsonObject &top = {})
{
    QJsonObject o = top;
    o["Token"] = token;
    o["Params"] = params;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The engine with the certificate screens in a shown window.
struct CertificateFixture {
    // Members go down in reverse order: the window before the engine, and the engine before the
    // scripted server it talks to. Keep the server first when adding members.
    ScriptedServer remote;
    AppContext app;
    Navigator nav;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    QStringList messages; // texts of the engine's message dialogs

    CertificateFixture()
    {
        nav.resize(410, 720);
        nav.setRoot(new QWidget);
        app.setPageHost(&nav);
        nav.show();
        FormModel &m = form();
        m.session().url = remote.server.baseUrl();
        m.session().licGUID = "11111111-2222-3333-4444-555555555555";
        m.session().http = http;
        installCertificateScreens(&app);
        // The window is the connection's context object, so the connection ends with it. Only the
        // text is kept, which lets a test compare the whole list and so also notice a message too
        // many.
        QObject::connect(&m.session(), &FormSession::messageRequested, &nav,
                         [this](const QString &, const QString &text, QObject *) { messages << text; });
    }
    // Closing the overlays in the destructor's body, before any member is destroyed, lets whatever
    // they do on closing still find the engine and the server.
    ~CertificateFixture() { nav.closeAll(); }
    FormModel &form() { return app.form(); }
    // Returns the running command without waiting for it. Tests that need no input pass the task
    // straight to waitFor; the signature tests keep it, answer the password dialog and wait
    // afterwards. A reply that cannot be decoded is a mistake in the test itself, so qFatal ends
    // the whole program.
    QCoro::Task<Result<>> start(const QByteArray &json)
    {
        auto decoded = decodeReply(json);
        if (!decoded)
            qFatal("reply not decoded");
        return form().tokenEvent(decoded.value(), nav.rootPage());
    }
    // The answers sent for the server's request, as JSON objects.
    QList<QJsonObject> answers() const
    {
        // Commands answer the server through ResumeRequest, so an empty list here means that the
        // server has not been answered yet.
        QList<QJsonObject> out;
        for (const RecordedRequest &r : remote.to("/mobile~project/ResumeRequest"))
            out << jsonOf(r.body);
        return out;
    }
    Overlay *top(const QString &name) const
    {
        // Null stands both for no overlay at all and for another one on top, so the result can be
        // polled while a dialog is still on its way.
        Overlay *o = nav.topOverlay();
        return o && o->objectName() == name ? o : nullptr;
    }
    // The password typed into the dialog the signature asks with, and
    // confirmed; false when no such dialog came.
    bool confirmPassword(const QString &password)
    {
        // The wait keeps the event loop running, which the suspended signature needs to get as far
        // as opening its dialog. Without a dialog it gives up after Qt's default of five seconds.
        if (!QTest::qWaitFor([this] { return top("passwordDialog") != nullptr; }))
            return false;
        Overlay *d = top("passwordDialog");
        d->findChild<QLineEdit *>("passwordField")->setText(password);
        d->findChild<QAbstractButton *>("confirm")->click();
        return true;
    }
};

} // namespace

// Two GOST keys are made once for all tests, and the certificate store is emptied before each one.
// A test then stores the certificates it needs, sends a command as the decoded server reply and
// checks three things: what the server was answered, what the user was told and which overlays are
// left open.
class TestCertificateCommands final : public QObject {
    Q_OBJECT

    QTemporaryFile m_emptyOpenSslConfig;
    QTemporaryDir m_home;
    GostTestKeys m_keys;
    // The UTC day on which the keys are made. Expected validity is counted from it: this day as
    // the start and 365 days later as the end.
    QDate m_madeOn;

    // Imports a key file made in initTestCase() and adds it to the repository that the commands
    // read. That repository is reached through the shared Quorvit instance, not the fixture, so
    // what is stored here outlasts a fixture until init() clears it. Tests that need odd data
    // remove the returned certificate, change the copy and add it again.
    Certificate store(const QString &name)
    {
        const Certificate c = awaitValue(Native::addCertificate(m_keys.path(name + ".pfx"), kPassword));
        auto quorvit = awaitTask(Quorvit::getInstance());
        awaitTask(quorvit->repository->add(c));
        return c;
    }

private slots:
    void initTestCase()
    {
        // When a check in initTestCase() fails, QtTest runs none of the test functions, so they
        // may take the environment and both key files for granted.
        QVERIFY(initProviderEnvironment(m_emptyOpenSslConfig, m_home));
        initTestEnvironment();
        QVERIFY(loadGostEngineForChecks());
        m_madeOn = QDateTime::currentDateTimeUtc().date();
        // No serial is given here, and the tests meet this certificate as 1A2B3C. The second key
        // gets its own serial, 0x0badcafe, which is listed as 0BADCAFE: the leading zero has to
        // stay.
        QVERIFY(m_keys.make("signer256", "gost2012_256", kPassword, "/CN=Тестовый Подписант/O=ООО Ромашка/C=RU"));
        QVERIFY(m_keys.make("signer512", "gost2012_512", kPassword, "/CN=Strong Signer/O=Org", "0x0badcafe"));
    }

    // QtTest calls this before every test function and again before every data row, so no row sees
    // the certificates of the one before. Both the setting and the certificates' folder have to be
    // emptied.
    void init()
    {
        AppSettings::remove("Certificate");
        QDir(OpenSslProvider::certificatesFolder()).removeRecursively();
    }

    void certificateListAnswersOneLinePerCertificate()
    {
        CertificateFixture f;
        QVERIFY(QCoro::waitFor(f.start(reply("GetCertificateList", {{"RequestID", "r1"}}))).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        // With nothing stored the answer is an empty Result, not a Res with an empty text.
        QCOMPARE(f.answers(), (QList<QJsonObject>{QJsonObject{{"Result", ""}}}));
        // Both hold after the command although there was nothing to list.
        QVERIFY(f.form().certificates().certificateMode);
        QVERIFY(f.form().certificates().crypt);

        const Certificate a = store("signer256");
        const Certificate b = store("signer512");
        QVERIFY(QCoro::waitFor(f.start(reply("GetCertificateList", {{"RequestID", "r2"}}))).ok());
        // The answer to r1 is still recorded, so the wait is for two requests in all; waiting for
        // one would return at once and last() could read the old answer.
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest", 2));
        const QString from = m_madeOn.toString("dd.MM.yyyy");
        // Validity is counted in days, not as a calendar year: a key made on 01.03.2031 would end
        // on 29.02.2032, because a leap day lies in between.
        const QString to = m_madeOn.addDays(365).toString("dd.MM.yyyy");
        // One line has five columns: serial in upper-case hexadecimal, state, alias, first day and
        // last day. Lines are joined by a line feed, with none after the last.
        const QString lines = "1A2B3C;Установлен;" + a.alias + ';' + from + ';' + to + "\n0BADCAFE;Установлен;" +
                              b.alias + ';' + from + ';' + to;
        QCOMPARE(f.answers().last(), (QJsonObject{{"Res", lines}}));
        // The answer names the request it belongs to in a header, not in its body.
        QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").last().header("RequestID"), QByteArray("r2"));
        QVERIFY(f.messages.isEmpty());
    }

    // A certificate whose dates cannot be read is listed with empty dates.
    void unreadableDatesAreLeftEmpty()
    {
        Certificate c = store("signer256");
        auto quorvit = awaitTask(Quorvit::getInstance());
        // The certificate is removed while the copy still equals what was stored, and changed only
        // afterwards. The other tests that store altered certificates keep the same order.
        awaitTask(quorvit->repository->remove(c));
        for (auto &p : c.parameterMap)
            if (p.first == "validFromDate" || p.first == "validToDate")
                p.second = "null";
        awaitTask(quorvit->repository->add(c));
        CertificateFixture f;
        QVERIFY(QCoro::waitFor(f.start(reply("GetCertificateList", {{"RequestID", "r1"}}))).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        // Both separators stay when the dates are empty, so the line still splits into five
        // columns, the last two of them empty.
        QCOMPARE(f.answers().last(), (QJsonObject{{"Res", "1A2B3C;Установлен;" + c.alias + ";;"}}));
    }

    // The stored dates are UTC: a time that a local clock change skips or
    // repeats still gives its UTC day.
    void storedDatesAreReadAsUtc_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("day");
        // In Berlin clocks go from 02:00 to 03:00 at 01:00 UTC on this day, so this is the last
        // millisecond of winter time.
        QTest::newRow("before spring forward") << "2031-03-30 00:59:59.999Z"
                                               << "30.03.2031";
        // Read as Berlin time, 02:30 does not exist on this day. Read as UTC it is an ordinary
        // moment, 04:30 local summer time.
        QTest::newRow("in the skipped local hour") << "2031-03-30 02:30:00.000Z"
                                                   << "30.03.2031";
        // 23:30 UTC is already 00:30 on 30 March in Berlin, so a conversion to local time would
        // show as the wrong day.
        QTest::newRow("late evening, local next day") << "2031-03-29 23:30:00.000Z"
                                                      << "29.03.2031";
        // On this day the local hour from 02:00 to 03:00 comes twice, so 02:30 read as local time
        // would be ambiguous.
        QTest::newRow("in the repeated local hour") << "2031-10-26 02:30:00.000Z"
                                                    << "26.10.2031";
        QTest::newRow("after fall back, local next day") << "2031-10-26 23:30:00.000Z"
                                                         << "26.10.2031";
        // Here a slip into local time would change the year too: in Berlin it is 00:30 on 1
        // January 2031.
        QTest::newRow("end of the year") << "2030-12-31 23:30:00.000Z"
                                         << "31.12.2030";
        // A day that the calendar lacks gives an empty column; it is not carried over into March.
        QTest::newRow("no such day") << "2031-02-30 10:00:00.000Z"
                                     << "";
        // Without the Z the text does not say that it is UTC, so it counts as unreadable and is
        // not taken for local time.
        QTest::newRow("no zone mark") << "2031-03-30 02:30:00.000"
                                      << "";
    }

    void storedDatesAreReadAsUtc()
    {
        QFETCH(QString, stored);
        QFETCH(QString, day);
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // Changing the variable alone is not enough: tzset() makes the C library read it again.
        // The zone belongs to the whole process, so it has to be put back for the tests that
        // follow.
        tzset();
        // A guard is needed because a failed QVERIFY or QCOMPARE returns from the function at
        // once. A null oldZone means that TZ was not set at all, which differs from set to an
        // empty text, so it is then removed again.
        const auto restore = qScopeGuard([&oldZone] {
            if (oldZone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", oldZone);
            tzset();
        });
        Certificate c = store("signer256");
        auto quorvit = awaitTask(Quorvit::getInstance());
        awaitTask(quorvit->repository->remove(c));
        for (auto &p : c.parameterMap)
            if (p.first == "validFromDate" || p.first == "validToDate")
                p.second = stored;
        awaitTask(quorvit->repository->add(c));
        CertificateFixture f;
        QVERIFY(QCoro::waitFor(f.start(reply("GetCertificateList", {{"RequestID", "r1"}}))).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        // Both dates were given the same stored text, so the same day, or the same empty text, is
        // expected in both columns.
        QCOMPARE(f.answers().last(), (QJsonObject{{"Res", "1A2B3C;Установлен;" + c.alias + ';' + day + ';' + day}}));
    }

    // Each certificate stays on its own line with five columns, whatever its alias holds.
    void aliasKeepsItsLineAndColumn_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("listed");
        QTest::newRow("plain") << "ООО Ромашка"
                               << "ООО Ромашка";
        // Semicolons separate the columns, so each one inside an alias becomes a space. Left
        // alone, this alias would spread over three columns and push the dates out of place.
        QTest::newRow("semicolon") << "Иванов;Установлен;x"
                                   << "Иванов Установлен x";
        // Left as it is, this alias would start a second line that reads like a certificate with
        // the serial FFFF.
        QTest::newRow("line feed") << "Иванов\nFFFF;Установлен;Чужой"
                                   << "Иванов FFFF Установлен Чужой";
        QTest::newRow("carriage return") << "Иванов\rПетров"
                                         << "Иванов Петров";
        // Each character is replaced on its own, so the pair becomes two spaces, not one.
        QTest::newRow("both") << "a\r\nb"
                              << "a  b";
    }

    void aliasKeepsItsLineAndColumn()
    {
        QFETCH(QString, alias);
        QFETCH(QString, listed);
        Certificate c = store("signer256");
        auto quorvit = awaitTask(Quorvit::getInstance());
        awaitTask(quorvit->repository->remove(c));
        c.alias = alias;
        awaitTask(quorvit->repository->add(c));
        // A second certificate after the altered one shows that the line following the odd alias
        // still starts where it should.
        store("signer512");
        CertificateFixture f;
        QVERIFY(QCoro::waitFor(f.start(reply("GetCertificateList", {{"RequestID", "r1"}}))).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        // The text is taken apart the way a reader of the list would do it, lines first and then
        // columns, so a separator left in the alias shows up as a wrong count.
        const QStringList lines = f.answers().last().value("Res").toString().split('\n');
        QCOMPARE(lines.size(), 2);
        const QStringList first = lines.first().split(';');
        QCOMPARE(first.size(), 5);
        QCOMPARE(first.at(0), QString("1A2B3C"));
        QCOMPARE(first.at(2), listed);
        QVERIFY(lines.last().startsWith("0BADCAFE;Установлен;"));
        QCOMPARE(lines.last().split(';').size(), 5);
    }

    void signStreamAnswersDetachedCms_data()
    {
        QTest::addColumn<QString>("serial");
        // An empty prompt means that the command must end without asking for a password: the
        // serial is looked up before the user is bothered.
        QTest::addColumn<QString>("prompt"); // "confirm", "dismiss" or none
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: signed
        QTest::newRow("matching serial") << "0BADCAFE"
                                         << "confirm" << kPassword << "";
        // The same digits as in the row above fail in lower case, because the serial is compared
        // exactly with its upper-case form.
        QTest::newRow("lower-case serial is no match") << "0badcafe"
                                                       << ""
                                                       << ""
                                                       << "Серийный номер сертификата не совпадает!";
        QTest::newRow("wrong serial") << "FFFF"
                                      << ""
                                      << ""
                                      << "Серийный номер сертификата не совпадает!";
        QTest::newRow("prompt dismissed") << "1A2B3C"
                                          << "dismiss"
                                          << ""
                                          << "Пароль не задан";
        QTest::newRow("wrong password") << "1A2B3C"
                                        << "confirm"
                                        << "неверный"
                                        << "Неверный пароль контейнера\nНе удалось получить Digest";
    }

    void signStreamAnswersDetachedCms()
    {
        QFETCH(QString, serial);
        QFETCH(QString, prompt);
        QFETCH(QString, password);
        QFETCH(QString, message);
        store("signer256");
        store("signer512");
        CertificateFixture f;
        const QByteArray data = "Документ для подписи";
        // The task is kept, not waited for, because it cannot finish before the password dialog is
        // answered further down. The document travels as Base64 of its UTF-8 bytes.
        QCoro::Task<Result<>> task = f.start(reply("ClientSignStream", {{"RequestID", "s1"}, {"Serial", serial}},
                                                   {{"RCDATA", QString::fromLatin1(data.toBase64())}}));
        if (!prompt.isEmpty()) {
            QTRY_VERIFY(f.top("passwordDialog"));
            Overlay *d = f.top("passwordDialog");
            if (prompt == "confirm") {
                d->findChild<QLineEdit *>("passwordField")->setText(password);
                d->findChild<QAbstractButton *>("confirm")->click();
            } else {
                // The point near the corner lies outside the dialog's panel, and a tap there
                // dismisses it. The choice sheet further down must not react to the same tap.
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
            }
        }
        // The command succeeds in every row: a refusal that was told to the user and answered to
        // the server is a regular end, not an error.
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        // The busy flag must be released on both ways out, signed or refused.
        QTRY_VERIFY(!f.app.load().isBlocked());
        const QList<QJsonObject> answers = f.answers();
        QCOMPARE(answers.size(), 1);
        if (!message.isEmpty()) {
            QCOMPARE(f.messages, QStringList{message});
            // The server gets the same empty Result for an unknown serial, a dismissed prompt and
            // a wrong password; only the user's message tells them apart.
            QCOMPARE(answers.first(), (QJsonObject{{"Result", ""}}));
            return;
        }
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(answers.first().keys(), QStringList{"RCDATA"});
        const QByteArray der = QByteArray::fromBase64(answers.first().value("RCDATA").toString().toLatin1());
        QVERIFY(!der.isEmpty());
        QVERIFY(cmsVerifyDer(der, data));
        // The signature is detached, so the document is handed to the check separately. One added
        // character must make it fail, which proves that the signature covers this content.
        QVERIFY(!cmsVerifyDer(der, data + "!"));
    }

    // A stored certificate that no signature can be built of (its serial is
    // no hexadecimal number): the user reads the plain failure, the server
    // hears the cancel answer.
    void unreadableCertificateFailsTheSignature()
    {
        Certificate c = store("signer256");
        auto quorvit = awaitTask(Quorvit::getInstance());
        awaitTask(quorvit->repository->remove(c));
        // The stored serial is "zz" and the command asks for "ZZ", so the upper-case comparison
        // still finds the certificate. The command therefore gets past the lookup and the password
        // and fails only when the signature is built.
        c.serialNumber = "zz";
        awaitTask(quorvit->repository->add(c));
        CertificateFixture f;
        QCoro::Task<Result<>> task =
            f.start(reply("ClientSignStream", {{"RequestID", "s3"}, {"Serial", "ZZ"}},
                          {{"RCDATA", QString::fromLatin1(QByteArray("Документ").toBase64())}}));
        QVERIFY(f.confirmPassword(kPassword));
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        QCOMPARE(f.messages, QStringList{"Возникла ошибка при выполнении ЭП"});
        QCOMPARE(f.answers(), (QList<QJsonObject>{QJsonObject{{"Result", ""}}}));
    }

    // The document as servers write it: Base64 in lines, each break written
    // "\n", slashes written "\/"; the signature is over the document's bytes.
    void signStreamReadsTheReplyAsItCame()
    {
        store("signer256");
        CertificateFixture f;
        QByteArray data;
        // Since 37 is odd, any 256 neighbouring bytes hold every value once, zero and line breaks
        // included. The sequence starts 11, 48, 85.
        for (int i = 0; i < 3000; ++i)
            data += char((i * 37 + 11) & 0xFF);
        const QByteArray flat = data.toBase64();
        QByteArray rcdata;
        // 3000 bytes give 4000 Base64 characters, so 52 full lines of 76 and a last one of 48.
        // Slashes are escaped after the cut, so no escape pair is split between two lines. The
        // break appended is a backslash and the letter n, as JSON writes it, not a real line feed.
        for (qsizetype i = 0; i < flat.size(); i += 76)
            rcdata += flat.mid(i, 76).replace("/", "\\/") + "\\n";
        // Makes sure that the data really produced a slash; otherwise the test would pass without
        // trying the escape.
        QVERIFY(rcdata.contains("\\/"));
        // The reply is put together by hand because QJsonDocument does not escape slashes, so
        // reply() could not produce this form.
        const QByteArray json = R"({"Token":"ClientSignStream","Params":{"RequestID":"s2","Serial":"1A2B3C"},)"
                                "\"RCDATA\":\"" +
                                rcdata + "\"}";
        QCoro::Task<Result<>> task = f.start(json);
        QVERIFY(f.confirmPassword(kPassword));
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        const QByteArray der = QByteArray::fromBase64(f.answers().first().value("RCDATA").toString().toLatin1());
        QVERIFY(cmsVerifyDer(der, data));
    }

    // A signature asked for from the notification sheet, in the client's
    // window: the sheet closes after the answer; a refusal leaves it under
    // its message, whose "ОК" closes both.
    void signatureFromTheNotificationSheet_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("prompt"); // "confirm", "dismiss" or none
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: signed
        QTest::newRow("signed") << "1A2B3C"
                                << "confirm" << kPassword << "";
        QTest::newRow("no such serial") << "FFFF"
                                        << ""
                                        << ""
                                        << "Серийный номер сертификата не совпадает!";
        QTest::newRow("prompt dismissed") << "1A2B3C"
                                          << "dismiss"
                                          << ""
                                          << "Пароль не задан";
        QTest::newRow("provider refusal") << "1A2B3C"
                                          << "confirm"
                                          << "неверный"
                                          << "Неверный пароль контейнера\nНе удалось получить Digest";
    }

    void signatureFromTheNotificationSheet()
    {
        QFETCH(QString, serial);
        QFETCH(QString, prompt);
        QFETCH(QString, password);
        QFETCH(QString, message);
        store("signer256");
        ScriptedServer remote;
        AppContext app;
        // This test uses the client's own window in place of the fixture, because it reads the
        // refusal from the message dialog on screen and not from the signal.
        MainWindow window(&app);
        Navigator *nav = window.navigator();
        nav->setRoot(new QWidget);
        window.show();
        FormModel &m = app.form();
        m.session().url = remote.server.baseUrl();
        m.session().licGUID = "11111111-2222-3333-4444-555555555555";
        m.session().http = std::make_shared<QNetworkAccessManager>();
        installCertificateScreens(&app);
        // The QPointer turns null when the sheet is deleted, which is how the test sees that it
        // has closed.
        QPointer<Overlay> sheet = showNotificationDialog(nav, &app);
        QVERIFY(sheet);
        const QByteArray data = "Документ для подписи";
        auto decoded = decodeReply(reply("ClientSignStream", {{"RequestID", "s1"}, {"Serial", serial}},
                                         {{"RCDATA", QString::fromLatin1(data.toBase64())}}));
        QVERIFY(decoded);
        // The command comes from the sheet, where the other tests pass the root page.
        QCoro::Task<Result<>> task = m.tokenEvent(decoded.value(), sheet);
        if (!prompt.isEmpty()) {
            QTRY_VERIFY(nav->topOverlay() && nav->topOverlay()->objectName() == "passwordDialog");
            Overlay *d = nav->topOverlay();
            if (prompt == "confirm") {
                d->findChild<QLineEdit *>("passwordField")->setText(password);
                d->findChild<QAbstractButton *>("confirm")->click();
            } else {
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
            }
        }
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QVERIFY(remote.waitFor("/mobile~project/ResumeRequest"));
        const QList<RecordedRequest> answers = remote.to("/mobile~project/ResumeRequest");
        QCOMPARE(answers.size(), 1);
        if (message.isEmpty()) {
            QVERIFY(jsonOf(answers.first().body).contains("RCDATA"));
            // The sheet may go a little after the answer has arrived, so its end is awaited, not
            // checked once.
            QTRY_VERIFY(!sheet);
            QVERIFY(!nav->topOverlay());
            return;
        }
        QCOMPARE(jsonOf(answers.first().body), (QJsonObject{{"Result", ""}}));
        QTRY_VERIFY(nav->topOverlay() && nav->topOverlay()->objectName() == "showError");
        Overlay *error = nav->topOverlay();
        QCOMPARE(error->findChild<QLabel *>("dialogText")->text(), message);
        // The sheet must still be there under the message, or the click on "ОК" further down would
        // prove nothing about closing both.
        QVERIFY(sheet);
        QPushButton *ok = nullptr;
        for (QPushButton *b : error->findChildren<QPushButton *>())
            if (b->text() == "ОК")
                ok = b;
        QVERIFY(ok);
        ok->click();
        QTRY_VERIFY(!sheet);
        QTRY_VERIFY(!nav->topOverlay());
    }

    // The sheet offers the local certificates that the server's table names and
    // answers with the server's own record index.
    void choiceSheetAnswersTheMatchedRecord()
    {
        store("signer256");
        CertificateFixture f;
        // Set by hand here, since no certificate list command ran before in this fixture.
        f.form().certificates().certificateMode = true;
        // The count in this first reply decides how many records the second request asks for: "2"
        // here becomes "count":2 there.
        f.remote.queue("/mobile~programs/HandleTable", R"({"command":"getFields","RecordCount":"2"})");
        // Record 0 names a serial that is not stored locally, record 1 the stored one. One card is
        // therefore expected, and its place in the sheet, 0, differs from its place in the
        // server's table, 1.
        f.remote.queue("/mobile~programs/HandleTable",
                       R"({"command":"getRecords","RecordCount":"2","RecordSet":{"Attributes":["Серийный номер"],)"
                       R"("Records":[{"Data":["FFFF01;Установлен;Чужой"]},{"Data":["1A2B3C;Установлен;Свой"]}]}})");
        // The command ends once the table is loaded and the sheet is up. The server's request
        // stays open until the user chooses, as the empty answer list before the tap shows.
        QVERIFY(
            QCoro::waitFor(f.start(reply("ShowDataSet", {{"RequestID", "c1"}, {"Path", "certs/1"}, {"DlgType", "1"}})))
                .ok());
        QVERIFY(f.form().certificates().certificatesLoaded);

        const QList<RecordedRequest> tables = f.remote.to("/mobile~programs/HandleTable");
        QCOMPARE(tables.size(), 2);
        QCOMPARE(tables[0].body, QByteArray(R"({"command":"getFields"})"));
        QCOMPARE(tables[1].body, QByteArray(R"({"command":"getRecords","first":"0","count":2})"));
        for (const RecordedRequest &r : tables + f.remote.to("/mobile~programs/GetTableLayout")) {
            QCOMPARE(r.header("Path"), QByteArray("certs/1"));
            QCOMPARE(r.header("SectionID"), QByteArray("100"));
        }
        QCOMPARE(f.remote.to("/mobile~programs/GetTableLayout").size(), 1);
        QCOMPARE(f.remote.to("/mobile~programs/GetTableLayout").first().header("ObjType"), QByteArray("0"));

        Overlay *sheet = f.top("NotificationDialog");
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel *>("sheetTitle")->text(), QString("Действующие ключи"));
        RowListView *cards = sheet->findChild<RowListView *>("signSheetList");
        QVERIFY(cards);
        QTRY_COMPARE(cards->rowCount(), 1);
        QVERIFY(!sheet->findChild<LoadingWidget *>("signSheetLoading"));
        // The card shows the serial in lower case although the server's table wrote 1A2B3C, so the
        // two are matched regardless of this difference.
        QCOMPARE(rowAccessible(cards, 0)->text(QAccessible::Name), QString("№1a2b3c"));
        // Pictures are saved only when LK_SHOTS names a folder, one per theme with the theme's
        // number in the file name. The short wait lets the window repaint in the new theme before
        // it is grabbed.
        const QByteArray shots = qgetenv("LK_SHOTS");
        if (!shots.isEmpty()) {
            for (ThemeType theme : {ThemeType::standart, ThemeType::light, ThemeType::dark}) {
                f.app.theme().changeTheme(theme);
                QTest::qWait(50);
                f.nav.grab().save(QString::fromLocal8Bit(shots) + "/sheet-choice-" + QString::number(int(theme)) +
                                  ".png");
            }
        }
        QVERIFY(f.remote.to("/mobile~project/ResumeRequest").isEmpty());
        QVERIFY(tapRow(cards, 0));
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        // RecordIndex is the position in the server's table counted from zero, not the row tapped,
        // which was row 0.
        QCOMPARE(f.answers().first(), (QJsonObject{{"Result", "1"}, {"RecordIndex", "1"}}));
        QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").first().header("RequestID"), QByteArray("c1"));
        QTRY_VERIFY(!f.nav.topOverlay());
    }

    void choiceSheetClosedWithoutChoiceAnswersCancel_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("back arrow") << false;
        QTest::newRow("deleted") << true;
    }

    void choiceSheetClosedWithoutChoiceAnswersCancel()
    {
        QFETCH(bool, deleted);
        CertificateFixture f;
        f.form().certificates().certificateMode = true;
        f.remote.queue("/mobile~programs/HandleTable", R"({"command":"getFields","RecordCount":"0"})");
        f.remote.queue("/mobile~programs/HandleTable",
                       R"({"command":"getRecords","RecordCount":"0","RecordSet":{"Attributes":[],"Records":[]}})");
        QVERIFY(QCoro::waitFor(f.start(reply("ShowDataSet", {{"RequestID", "c2"}, {"Path", "certs/1"}}))).ok());
        Overlay *sheet = f.top("NotificationDialog");
        QVERIFY(sheet);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(3, 3)); // a tap outside does not close it
        QVERIFY(f.top("NotificationDialog"));
        // Deleting the sheet stands for its window going away under it. That too must send the
        // cancel answer, or the server would go on waiting for a choice.
        if (deleted)
            delete sheet;
        else
            sheet->findChild<SheetHeader *>()->backButton()->click();
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        QCOMPARE(f.answers(), (QList<QJsonObject>{QJsonObject{{"Result", ""}}}));
    }

    // The cards stay as they are across notifications: one that changes
    // nothing rebuilds nothing, a new certificate adds its card alone.
    void choiceSheetKeepsItsCards()
    {
        CertificateFixture f;
        f.form().certificates().certificatesLoaded = false;
        // The sheet is opened directly, without a table from the server, so the test alone decides
        // what the certificate lists hold and when changed() is sent.
        auto *sheet = showSignBottomSheet(&f.app, f.nav.rootPage(), "c5");
        QVERIFY(sheet);
        QVERIFY(sheet->findChild<LoadingWidget *>("signSheetLoading"));
        RowListView *cards = sheet->cards();
        QCOMPARE(cards->rowCount(), 0);
        QList<Certificate> list;
        for (const char *serial : {"0a", "0b", "0c"}) {
            Certificate c;
            c.serialNumber = serial;
            c.alias = QString("Владелец ") + serial;
            c.subjectDN = QString("CN=Сертификат ") + serial;
            list << c;
        }
        f.form().certificates().certificates = list;
        // Each entry belongs to the certificate at the same position: the third certificate stands
        // for the server's record 6. The lists and the loaded flag are all set before changed() is
        // emitted, so the sheet does not see them half filled.
        f.form().certificates().certificateRecords = {4, 5, 6};
        f.form().certificates().certificatesLoaded = true;
        emit f.form().certificates().changed();
        QVERIFY(!sheet->findChild<LoadingWidget *>("signSheetLoading"));
        QCOMPARE(cards->rowCount(), 3);
        QTRY_VERIFY(cards->rowRect(2).height() > 0);
        // A row that is kept also keeps its accessible object, so comparing these pointers later
        // shows whether a card was rebuilt, even if it looks the same.
        QList<QAccessibleInterface *> before;
        for (int i = 0; i < 3; ++i)
            before << rowAccessible(cards, i);
        // The first signal comes with unchanged data, the second with one certificate more. After
        // both, the three old rows must be the same objects and the list must not have been reset.
        emit f.form().certificates().changed();
        f.form().certificates().certificates.append(list.first());
        emit f.form().certificates().changed();
        QCOMPARE(cards->rowCount(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rowAccessible(cards, i), before.at(i));
        QCOMPARE(cards->resetCount(), 0);

        QAccessibleInterface *third = rowAccessible(cards, 2);
        QCOMPARE(third->role(), QAccessible::ListItem);
        QCOMPARE(third->text(QAccessible::Name), QString("№0c"));
        QCOMPARE(third->child(0)->role(), QAccessible::Button);
        QCOMPARE(third->child(0)->text(QAccessible::Name), QString("Просмотреть идентифицирующие сведения"));
        // The details open over the sheet and change nothing.
        QVERIFY(tapRow(cards, 2, true));
        Overlay *details = f.top("certificateDetailsDialog");
        QVERIFY(details);
        QCOMPARE(details->findChild<QLabel *>("subjectDN")->text(), QString("CN=Сертификат 0c"));
        details->done();
        // Once the details are closed the sheet is on top again, still open, and the server has
        // heard nothing.
        QTRY_COMPARE(f.nav.topOverlay(), static_cast<Overlay *>(sheet));
        QVERIFY(f.remote.to("/mobile~project/ResumeRequest").isEmpty());
        // A tap on the card answers the record that matched it.
        QVERIFY(tapRow(cards, 2));
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        QCOMPARE(f.answers().first(), (QJsonObject{{"Result", "1"}, {"RecordIndex", "6"}}));
        QTRY_VERIFY(!f.nav.topOverlay());
    }

    // A signer that cannot start is told to the user and the command ends
    // unanswered (no empty list): the only answer is that of the next list,
    // asked once the signer is back.
    void certificateListWithoutSignerIsNotAnswered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("cause");
        // The folder is put in for %1 by the test, because the temporary directory's name is not
        // known when the rows are written.
        QTest::newRow("missing") << "absent-signer" << false << "Программа absent-signer не найдена в папке %1";
        QTest::newRow("not executable") << "plain-signer" << true
                                        << "Программа %1/plain-signer не помечена как исполняемая: нет права на запуск";
    }

    void certificateListWithoutSignerIsNotAnswered()
    {
        QFETCH(QString, name);
        QFETCH(bool, present);
        QFETCH(QString, cause);
        const Certificate a = store("signer256");
        QTemporaryDir dir;
        const QString program = dir.filePath(name);
        if (present) {
            QFile plain(program);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            // The file is a proper script start and is readable, so the missing right to execute
            // is the one thing that stops it.
            plain.write("#!/bin/sh\n");
            plain.close();
            QVERIFY(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        SignerProcess::setProgram(program);
        // The program is set for the whole process, so the guard puts the default back even when a
        // check fails halfway; otherwise later tests would have no signer.
        const auto restore = qScopeGuard([] { SignerProcess::setProgram({}); });
        CertificateFixture f;
        // Unlike a refused signature, this command itself ends with an error.
        QVERIFY(!QCoro::waitFor(f.start(reply("GetCertificateList", {{"RequestID", "r1"}}))).ok());
        QCOMPARE(f.messages, QStringList{"Не удалось запустить программу подписи\n" + cause.arg(dir.path())});

        SignerProcess::setProgram({});
        QVERIFY(QCoro::waitFor(f.start(reply("GetCertificateList", {{"RequestID", "r2"}}))).ok());
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        const QString from = m_madeOn.toString("dd.MM.yyyy");
        const QString to = m_madeOn.addDays(365).toString("dd.MM.yyyy");
        // Comparing the whole list shows that r1 was not answered even late: an answer to it would
        // stand here as a second entry.
        QCOMPARE(f.answers(),
                 (QList<QJsonObject>{QJsonObject{{"Res", "1A2B3C;Установлен;" + a.alias + ';' + from + ';' + to}}}));
        QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").first().header("RequestID"), QByteArray("r2"));
        QCOMPARE(f.messages.size(), 1);
    }

    // A table whose records did not load is not shown as complete.
    void failedTableIsNotMarkedLoaded_data()
    {
        QTest::addColumn<QByteArray>("records");
        // The rows differ in the second reply alone. The field reply before it is sound, so the
        // failure must come from reading the records.
        QTest::newRow("count not a number")
            << QByteArray(R"({"command":"getRecords","RecordCount":"x","RecordSet":{"Attributes":[],"Records":[]}})");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("no record set") << QByteArray(R"({"command":"getRecords","RecordCount":"1"})");
        QTest::newRow("record without data") << QByteArray(
            R"({"command":"getRecords","RecordCount":"1","RecordSet":{"Attributes":[],"Records":[{"Data":[]}]}})");
    }

    void failedTableIsNotMarkedLoaded()
    {
        QFETCH(QByteArray, records);
        CertificateFixture f;
        f.form().certificates().certificateMode = true;
        f.remote.queue("/mobile~programs/HandleTable", R"({"command":"getFields","RecordCount":"1"})");
        f.remote.queue("/mobile~programs/HandleTable", records);
        const Result<> result =
            QCoro::waitFor(f.start(reply("ShowDataSet", {{"RequestID", "c3"}, {"Path", "certs/1"}})));
        // The failure is returned to the caller as well as told to the user.
        QVERIFY(!result.ok());
        QVERIFY(!f.form().certificates().certificatesLoaded);
        QCOMPARE(f.messages, QStringList{"Не удалось загрузить таблицу сертификатов"});
        // The sheet is taken as the first overlay and not through top(), so that it is found even
        // when something lies over it.
        Overlay *sheet = f.nav.overlays().isEmpty() ? nullptr : f.nav.overlays().first();
        QVERIFY(sheet && sheet->objectName() == "NotificationDialog");
        // The sheet stays in its loading state, so the user does not take an empty list for the
        // complete one, and no answer has gone to the server.
        QVERIFY(sheet->findChild<LoadingWidget *>("signSheetLoading"));
        QVERIFY(f.remote.to("/mobile~project/ResumeRequest").isEmpty());
    }
};

// Makes the main function that runs the private slots. The moc output is included after it because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCertificateCommands)
#include "tst_certificate_commands.moc"
