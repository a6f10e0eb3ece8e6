/*
 * Tests registration from the raw reply bytes up to the whole page. The first two tests call the
 * Windows-1251 decoder and the reply-to-message function directly, with no page or server. The
 * others show a CreateAccount page in a SigninFixture, let it load organisations from the fake
 * server, and drive it through accessible names as a user would. They then compare the page's
 * state with the requests the server recorded. The organisation list must have arrived before a
 * test can choose from it, so those tests wait for it first.
 */
#include <QCheckBox>
#include <QSettings>
#include <QTest>

#include "authorization/cp1251.h"
#include "authorization/create_account.h"
#include "signin_fixture.h"
#include "support/test_env.h"

// The registration page against the fake server.
class TestCreateAccount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void cp1251();
    void replyMessage_data();
    void replyMessage();
    void emptyPageMarksEveryField();
    void registrationWire();
    void organisationListFromTheKeyboard();
};

void TestCreateAccount::cp1251()
{
    // "Логин уже занят", "Ёё№" as Windows-1251 encodes them.
    QCOMPARE(fromCp1251(QByteArray("\xcb\xee\xe3\xe8\xed \xf3\xe6\xe5 \xe7\xe0\xed\xff\xf2")),
             QStringLiteral("Логин уже занят"));
    // Three characters outside the main alphabet range: 0xA8 is Ё, 0xB8 is ё and 0xB9 is №.
    QCOMPARE(fromCp1251(QByteArray("\xa8\xb8\xb9")), QStringLiteral("Ёё№"));
    // 0x98 has no character in Windows-1251, so it decodes to the replacement character U+FFFD and
    // the text before it is kept.
    QCOMPARE(fromCp1251(QByteArray("a\x98")), QStringLiteral("a\uFFFD"));
    // Every byte above ASCII, 0x80 to 0xFF in order.
    QByteArray high;
    // The counter is an int because an 8-bit one could never exceed 0xFF, and the loop would not
    // end.
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(char(b));
    // Eight characters a row, so row n (from 0) starts at byte 0x80 + 8n. The U+FFFD opening row 3
    // is thus byte 0x98. From row 8, byte 0xC0, the letters run without gaps: 0xC0 is U+0410 and
    // 0xFF is U+044F.
    QCOMPARE(fromCp1251(high), QString::fromUtf16(u"\u0402\u0403\u201A\u0453\u201E\u2026\u2020\u2021"
                                                  u"\u20AC\u2030\u0409\u2039\u040A\u040C\u040B\u040F"
                                                  u"\u0452\u2018\u2019\u201C\u201D\u2022\u2013\u2014"
                                                  u"\uFFFD\u2122\u0459\u203A\u045A\u045C\u045B\u045F"
                                                  u"\u00A0\u040E\u045E\u0408\u00A4\u0490\u00A6\u00A7"
                                                  u"\u0401\u00A9\u0404\u00AB\u00AC\u00AD\u00AE\u0407"
                                                  u"\u00B0\u00B1\u0406\u0456\u0491\u00B5\u00B6\u00B7"
                                                  u"\u0451\u2116\u0454\u00BB\u0458\u0405\u0455\u0457"
                                                  u"\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417"
                                                  u"\u0418\u0419\u041A\u041B\u041C\u041D\u041E\u041F"
                                                  u"\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427"
                                                  u"\u0428\u0429\u042A\u042B\u042C\u042D\u042E\u042F"
                                                  u"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437"
                                                  u"\u0438\u0439\u043A\u043B\u043C\u043D\u043E\u043F"
                                                  u"\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447"
                                                  u"\u0448\u0449\u044A\u044B\u044C\u044D\u044E\u044F"));
    // 0x7F is the last byte of the ASCII half and passes through unchanged.
    QCOMPARE(fromCp1251(QByteArray("plain ASCII\x7f")), QStringLiteral("plain ASCII\x7f"));
}

// Each row is a raw reply body and the text the user should see for it. Together they fix which
// key supplies the message and which fallback is used when that key is absent.
void TestCreateAccount::replyMessage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("info") << QByteArray(R"({"Result":"","info":"Готово"})") << QStringLiteral("Готово");
    QTest::newRow("items error") << QByteArray(R"({"items":[{"error":"Занят"}]})") << QStringLiteral("Занят");
    // An items entry without an error text still counts as a failure, with a general message.
    QTest::newRow("items without error") << QByteArray(R"({"items":[{}]})")
                                         << QStringLiteral("Произошла ошибка при создании аккаунта!");
    // A non-empty Result takes its text from message; in the info row above, Result is empty and
    // info is used.
    QTest::newRow("result message") << QByteArray(R"({"Result":"1","message":"Есть"})") << QStringLiteral("Есть");
    QTest::newRow("result without message") << QByteArray(R"({"Result":"1"})") << QStringLiteral("Ошибка регистрации");
    QTest::newRow("no items, status") << QByteArray(R"({"status":"сбой"})") << QStringLiteral("сбой");
    // With no known key the parsed object is appended to the message in compact form.
    QTest::newRow("no items") << QByteArray(R"({"a":1})")
                              << QStringLiteral("Произошла ошибка при регистрации!!! {\"a\":1}");
    // A body that does not parse is treated as an empty object, so the message ends in {} and not
    // in the received text.
    QTest::newRow("not JSON") << QByteArray("<html>") << QStringLiteral("Произошла ошибка при регистрации!!! {}");
    // The body holds raw Windows-1251 bytes, which are not valid UTF-8, so the row passes only if
    // decoding comes before parsing. It is an ordinary literal because a raw one would not process
    // the \x escapes.
    QTest::newRow("Windows-1251")
        << QByteArray("{\"Result\":\"\",\"info\":\"\xcb\xee\xe3\xe8\xed \xf3\xe6\xe5 \xe7\xe0\xed\xff\xf2\"}")
        << QStringLiteral("Логин уже занят");
}

void TestCreateAccount::replyMessage()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QCOMPARE(CreateAccount::createReplyMessage(body), message);
}

void TestCreateAccount::emptyPageMarksEveryField()
{
    SigninFixture f;
    f.server.on("GET", "/mobile~registration/values", FakeReply::json("[]"));
    auto *page = new CreateAccount(&f.context, f.server.baseUrl());
    f.nav->setRoot(page);
    tap(findButton(page, QStringLiteral("Зарегистрироваться")));
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Правильно заполните все поля!")));
    // Slot 4 is not checked here; the other five must all show the red, two-pixel border.
    for (int slot : {0, 1, 2, 3, 5}) {
        QCOMPARE(page->fieldBorderColors()[slot], QColor(0xF44336));
        QCOMPARE(page->fieldBorderWidths()[slot], 2.0);
    }
    // The dialog is already up at this point, so the refusal happened without a registration
    // request.
    QVERIFY(f.server.requestsTo("/mobile~registration/create").isEmpty());
}

void TestCreateAccount::registrationWire()
{
    SigninFixture f;
    // One path serves both lists and the query tells them apart: exactly "type=inn" gets the
    // organisations, anything else the people.
    f.server.on("GET", "/mobile~registration/values", [](const RecordedRequest &r) {
        if (r.query == "type=inn")
            return FakeReply::json(R"([{"inn":"7700","name":"Школа №1"},{"inn":"7800","name":"Больница"}])");
        return FakeReply::json(R"([{"snils":"123","name":"Иванов"}])");
    });
    // The info text is "Готово" in Windows-1251, so the last check of this test also covers
    // decoding on the way from the server to the dialog.
    f.server.on("POST", "/mobile~registration/create",
                FakeReply::bytes("{\"Result\":\"\",\"info\":\"\xc3\xee\xf2\xee\xe2\xee\"}", "application/json"));
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    auto *page = new CreateAccount(&f.context, f.server.baseUrl());
    f.nav->setRoot(page);
    QTRY_COMPARE(page->allOrganisations().size(), 2);
    typeInto(findField(page, QStringLiteral("Логин")), QStringLiteral("new"));
    typeInto(findField(page, QStringLiteral("Почта")), QStringLiteral("a@b.c"));
    typeInto(findField(page, QStringLiteral("Пароль")), QStringLiteral("pw"));
    QTest::mouseClick(findField(page, QStringLiteral("Организация")), Qt::LeftButton);
    QTest::keyClicks(findField(page, QStringLiteral("Организация")), QStringLiteral("x"));
    // The mixed case is deliberate: "шКОЛ" has to match "Школа №1" regardless of case and leave
    // out "Больница", hence one shown organisation.
    page->runFilterInn(QStringLiteral("шКОЛ"));
    QCOMPARE(page->shownOrganisations().size(), 1);
    QTRY_VERIFY(findButton(page, QStringLiteral("Школа №1")));
    tap(findButton(page, QStringLiteral("Школа №1")));
    QCOMPARE(page->inn(), QStringLiteral("7700"));
    // The first request loaded the organisations with the page; choosing one sends the second,
    // which carries the chosen inn, 7700.
    QTRY_COMPARE(f.server.requestsTo("/mobile~registration/values").size(), 2);
    QCOMPARE(f.server.requestsTo("/mobile~registration/values").last().target(),
             QByteArray("/mobile~registration/values?type=snils&inn=7700"));
    // The checkbox is found by object name and then looked up again by its accessible name, which
    // spares the test its caption and also requires it to be visible.
    tap(findButton(page, accessibleName(page->findChild<QCheckBox *>(QStringLiteral("consent")))));
    tap(findButton(page, QStringLiteral("Зарегистрироваться")));
    QTRY_COMPARE(f.server.requestsTo("/mobile~registration/create").size(), 1);
    const RecordedRequest create = f.server.requestsTo("/mobile~registration/create").first();
    // Compared byte for byte, so key order and the absence of spaces matter. Nobody is picked from
    // the people list in this test, and snils then carries the text "e-mail".
    QCOMPARE(create.body,
             QByteArray(R"({"login":"new","email":"a@b.c","inn":"7700","snils":"e-mail","password":"pw"})"));
    // Matching the start only leaves room for a charset after the type. The body is JSON, yet it
    // is sent as plain text.
    QVERIFY(create.header("Content-Type").startsWith("text/plain"));
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Готово")));
}

// Alt+Down on the organisation field opens the list as a tap does; the
// field, which keeps the focus, says what opened; a choice closes it.
void TestCreateAccount::organisationListFromTheKeyboard()
{
    SigninFixture f;
    f.server.on("GET", "/mobile~registration/values", [](const RecordedRequest &r) {
        if (r.query == "type=inn")
            return FakeReply::json(R"([{"inn":"7700","name":"Школа №1"},{"inn":"7800","name":"Больница"}])");
        return FakeReply::json(R"([{"snils":"123","name":"Иванов"}])");
    });
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    auto *page = new CreateAccount(&f.context, f.server.baseUrl());
    f.nav->setRoot(page);
    QTRY_COMPARE(page->allOrganisations().size(), 2);
    QLineEdit *org = findField(page, QStringLiteral("Организация"));
    // The null check comes first, since the rest of the test uses org directly.
    QVERIFY(org && !page->organisationListOpen());
    QTest::keyClick(org, Qt::Key_Down, Qt::AltModifier);
    // Checked without waiting: the list must be open as soon as the key press has been handled.
    // Its buttons may take longer, so they are waited for.
    QVERIFY(page->organisationListOpen());
    QTRY_VERIFY(findButton(page, QStringLiteral("Больница")));
    // The description gives the number of organisations and the first name, here 2 and "Школа №1",
    // because the focus never moves into the list.
    QCOMPARE(org->accessibleDescription(), QStringLiteral("Открыт список организаций: 2, первая: Школа №1"));
    tap(findButton(page, QStringLiteral("Больница")));
    QVERIFY(!page->organisationListOpen());
    QCOMPARE(page->inn(), QStringLiteral("7800"));
    // Once the list is closed its description must go too, or a screen reader would still announce
    // an open list.
    QVERIFY(org->accessibleDescription().isEmpty());
}

QTEST_MAIN(TestCreateAccount)
#include "tst_create_account.moc"
