#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

#include "data_parsers/form_parsers.h"
#include "data_parsers/logger.h"
#include "support/test_env.h"

class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void cleanup() { logger().setSink({}); }

    void urlHttp_data();
    void urlHttp();
    void serverHost_data();
    void serverHost();
    void masking_data();
    void masking();
    void writesMaskedTextAtItsLevel();
    void consoleOnlyInADevelopmentBuild();
    void wrapsAt120();
};

void TestLogger::urlHttp_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("url");
    QTest::newRow("host with port") << "10.0.0.5:8080"
                                    << "http://10.0.0.5:8080";
    QTest::newRow("bare host") << "lk.example.ru"
                               << "https://lk.example.ru";
    QTest::newRow("empty") << ""
                           << "https://";
    QTest::newRow("already with scheme") << "https://lk.example.ru"
                                         << "http://https://lk.example.ru";
    QTest::newRow("host with path") << "lk.example.ru/base"
                                    << "https://lk.example.ru/base";
    QTest::newRow("IPv6 literal has colons") << "[::1]"
                                             << "http://[::1]";
}

void TestLogger::urlHttp()
{
    QFETCH(QString, host);
    QFETCH(QString, url);
    QCOMPARE(::urlHttp(host), url);
}

void TestLogger::serverHost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("host");
    QTest::newRow("name") << "lk.example.ru" << true;
    QTest::newRow("name and port") << "lk.example.ru:8080" << true;
    QTest::newRow("IPv4 and port") << "127.0.0.1:47910" << true;
    QTest::newRow("Cyrillic name") << "кабинет.рф" << true;
    QTest::newRow("one label") << "localhost" << true;
    QTest::newRow("IPv6 in brackets with port") << "[::1]:8080" << true;
    QTest::newRow("IPv6 in brackets") << "[fe80::1]" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two addresses run together") << "127.0.0.1:47910127.0.0.1:47911" << false;
    QTest::newRow("scheme") << "http://lk.example.ru" << false;
    QTest::newRow("path") << "lk.example.ru/base" << false;
    QTest::newRow("blank inside") << "lk example.ru" << false;
    QTest::newRow("user") << "me@lk.example.ru" << false;
    QTest::newRow("port 0") << "lk.example.ru:0" << false;
    QTest::newRow("port above 65535") << "lk.example.ru:65536" << false;
    QTest::newRow("empty port") << "lk.example.ru:" << false;
    QTest::newRow("port with letters") << "lk.example.ru:80a" << false;
    QTest::newRow("empty label") << "lk..ru" << false;
    QTest::newRow("label ends with -") << "lk-.ru" << false;
    QTest::newRow("bare IPv6") << "::1" << false;
    QTest::newRow("brackets around a name") << "[lk.ru]:80" << false;
    QTest::newRow("label of 64") << QString(64, u'a') + QStringLiteral(".ru") << false;
    // An address reaches what it shows, and a name reads as typed.
    QTest::newRow("IPv4 zero") << "0.0.0.0" << true;
    QTest::newRow("IPv4 255") << "255.255.255.255:443" << true;
    QTest::newRow("upper-case Cyrillic name") << "КАБИНЕТ.РФ" << true;
    QTest::newRow("name in ACE form") << "xn--80acbd3bbl.xn--p1ai" << true;
    QTest::newRow("one label starting with a digit") << "1c-server:8080" << true;
    QTest::newRow("digits inside a name") << "10.0.0.example.ru" << true;
    QTest::newRow("octal part") << "063.0.0.1" << false;
    QTest::newRow("leading zero in the last part") << "127.0.0.01" << false;
    QTest::newRow("one integer") << "2130706433" << false;
    QTest::newRow("one integer and port") << "2130706433:80" << false;
    QTest::newRow("hex part") << "0x7f.1" << false;
    QTest::newRow("hex integer") << "0x7F000001" << false;
    QTest::newRow("two parts") << "127.1" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("part above 255") << "256.0.0.1" << false;
    QTest::newRow("full-width digits") << u"１２７.０.０.１"_qs << false;
    QTest::newRow("full-width digit in the last part") << u"127.0.0.１"_qs << false;
    QTest::newRow("Arabic-Indic digits") << u"١٢٧.٠.٠.١"_qs << false;
    QTest::newRow("full-width letters") << u"ｌｋ.example.ru"_qs << false;
    QTest::newRow("ligature") << u"ﬁles.example.ru"_qs << false;
    QTest::newRow("superscript digit") << u"lk².example.ru"_qs << false;
    QTest::newRow("Roman numeral") << u"Ⅻ.example.ru"_qs << false;
    QTest::newRow("ACE label that is not the canonical form") << "xn--80.xn--p1ai" << false;
    QTest::newRow("right-to-left label that starts with a digit") << u"1א.example.ru"_qs << false;
}

void TestLogger::serverHost()
{
    QFETCH(QString, text);
    QFETCH(bool, host);
    QCOMPARE(isServerHost(text), host);
    if (host) {
        const QUrl url(::urlHttp(text), QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(url.errorString()));
        QVERIFY(!url.host().isEmpty());
    }
}

void TestLogger::masking_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<QStringList>("secrets"); // must not survive

    QTest::newRow("GUID in a query")
        << "GET https://h/mobile~project/ping?LicGUID=6f1c2a9e-1d2b-11ef-9a7c-0242ac120002&x=1"
        << "GET https://h/mobile~project/ping?LicGUID=***&x=1" << QStringList{QStringLiteral("6f1c2a9e")};
    QTest::newRow("GUID as a header line") << "LicGUID: 6F1C2A9E-1D2B-11EF-9A7C-0242AC120002"
                                           << "LicGUID: ***" << QStringList{QStringLiteral("6F1C2A9E")};
    QTest::newRow("GUID that is no UUID")
        << "headers {LicGUID: abc123token, VeskWebSrv: node2}"
        << "headers {LicGUID: ***, VeskWebSrv: node2}" << QStringList{QStringLiteral("abc123token")};
    QTest::newRow("GUID key in JSON") << R"({"licGUID":"s3cr3t","Result":"1"})"
                                      << R"({"licGUID":"***","Result":"1"})" << QStringList{QStringLiteral("s3cr3t")};
    QTest::newRow("any UUID in a text") << "token 0f0e0d0c-0b0a-0908-0706-050403020100 issued"
                                        << "token ********-****-****-****-************ issued"
                                        << QStringList{QStringLiteral("0f0e0d0c")};
    QTest::newRow("password in a query") << "/enter?login=ivan&password=qwerty&x=2"
                                         << "/enter?login=***&password=***&x=2"
                                         << QStringList{QStringLiteral("qwerty"), QStringLiteral("ivan")};
    QTest::newRow("password in JSON with blanks")
        << R"({"login":"ivan","password":"my secret pass"})"
        << R"({"login":"***","password":"***"})" << QStringList{QStringLiteral("secret"), QStringLiteral("my")};
    QTest::newRow("password with an escaped quote") << R"({"Password": "a\"b c"})"
                                                    << R"({"Password": "***"})" << QStringList{QStringLiteral("b c")};
    QTest::newRow("password in escaped JSON")
        << R"({"jsonData":"{\"passw\":\"x y\",\"k\":1}"})"
        << R"({"jsonData":"{\"passw\":\"***\",\"k\":1}"})" << QStringList{QStringLiteral("x y")};
    QTest::newRow("pwd header") << "Pwd: hunter2"
                                << "Pwd: ***" << QStringList{QStringLiteral("hunter2")};
    QTest::newRow("proxy credentials") << "Proxy-Authorization: Basic dXNlcjpwYXNz"
                                       << "Proxy-Authorization: ***" << QStringList{QStringLiteral("dXNlcjpwYXNz")};
    QTest::newRow("Guid that is no UUID in the ESIA reply")
        << R"({"Guid":"a1b2c3d4e5","veskWebSrv":"node2"})"
        << R"({"Guid":"***","veskWebSrv":"node2"})" << QStringList{QStringLiteral("a1b2c3d4e5")};
    QTest::newRow("Cyrillic password key") << R"({"Пароль":"тайна 1","Имя":"Склад"})"
                                           << R"({"Пароль":"***","Имя":"Склад"})" << QStringList{u"тайна"_qs};
    QTest::newRow("Cyrillic password key inside a word") << "НовыйПАРОЛЬ=qwe2&Код=5"
                                                         << "НовыйПАРОЛЬ=***&Код=5" << QStringList{u"qwe2"_qs};
    QTest::newRow("password in a URL's user information")
        << "GET http://ivan:s3cr%40t@proxy.local:3128/path?x=1"
        << "GET http://ivan:***@proxy.local:3128/path?x=1" << QStringList{QStringLiteral("s3cr")};
    QTest::newRow("ESIA organisation address")
        << "https://h/esia?what=esia_org&client_type=mobile&ksp=7&snils=123-456-789%2001"
           "&lastName=%D0%98%D0%B2&middleName=%D0%9F%D0%B5&firstName=%D0%A1%D0%B8"
        << "https://h/esia?what=esia_org&client_type=mobile&ksp=7&snils=***&lastName=***&middleName=***&firstName=***"
        << QStringList{QStringLiteral("123-456"), QStringLiteral("%D0")};
    QTest::newRow("ESIA end page JSON") << R"({"snils":"123-456-789 01","lastName":"Ivanov","orgs":[]})"
                                        << R"({"snils":"***","lastName":"***","orgs":[]})"
                                        << QStringList{QStringLiteral("789"), QStringLiteral("Ivanov")};
    QTest::newRow("registration") << "registration: login: ivan.p, email: i.p@mail.ru, inn: 7701234567"
                                  << "registration: login: ***, email: ***, inn: ***"
                                  << QStringList{QStringLiteral("ivan.p"), QStringLiteral("mail.ru"),
                                                 QStringLiteral("7701234567")};
    QTest::newRow("registration body") << R"({"login":"ivan","e-mail":"i@x.ru","inn":"77","UserName":"iv"})"
                                       << R"({"login":"***","e-mail":"***","inn":"***","UserName":"***"})"
                                       << QStringList{QStringLiteral("ivan"), QStringLiteral("x.ru"),
                                                      QStringLiteral("77")};
    QTest::newRow("token in a query") << "GET /a?token=abc123&x=1"
                                      << "GET /a?token=***&x=1" << QStringList{QStringLiteral("abc123")};
    QTest::newRow("access token in JSON")
        << R"({"access_token":"eyJhbGci.x.y","expires_in":300})"
        << R"({"access_token":"***","expires_in":300})" << QStringList{QStringLiteral("eyJ")};
    QTest::newRow("token header") << "X-Auth-Token: 9f8e7d"
                                  << "X-Auth-Token: ***" << QStringList{QStringLiteral("9f8e7d")};
    QTest::newRow("the reply's command stays")
        << R"({"Token":"MessageBox","Params":{"Text":"Готово"}})"
        << R"({"Token":"MessageBox","Params":{"Text":"Готово"}})" << QStringList{};
    QTest::newRow("client secret") << "client_secret=s3cr3tV&grant_type=x"
                                   << "client_secret=***&grant_type=x" << QStringList{QStringLiteral("s3cr3tV")};
    QTest::newRow("secret in JSON with a blank") << R"({"Secret": "a b"})"
                                                 << R"({"Secret": "***"})" << QStringList{QStringLiteral("a b")};
    QTest::newRow("cookie header") << "Cookie: JSESSIONID=abc123; lang=ru"
                                   << "Cookie: ***" << QStringList{QStringLiteral("abc123"), QStringLiteral("lang")};
    QTest::newRow("set-cookie header") << "Set-Cookie: sid=xyz789; Path=/; HttpOnly"
                                       << "Set-Cookie: ***" << QStringList{QStringLiteral("xyz789")};
    QTest::newRow("cookie in JSON") << R"({"cookie":"sid=xyz; a=b","x":1})"
                                    << R"({"cookie":"***","x":1})" << QStringList{QStringLiteral("xyz")};
    QTest::newRow("pin, not ping") << R"({"pin":"1234","ping":"ok"})"
                                   << R"({"pin":"***","ping":"ok"})" << QStringList{QStringLiteral("1234")};
    QTest::newRow("PIN code, not spin") << "PIN_CODE=0000&spin=2"
                                        << "PIN_CODE=***&spin=2" << QStringList{QStringLiteral("0000")};
    QTest::newRow("pin in a query, not pinned") << "/nfc?pin=4321&pinned=1"
                                                << "/nfc?pin=***&pinned=1" << QStringList{QStringLiteral("4321")};
    QTest::newRow("escaped JSON with an escaped quote")
        << R"({"jsonData":"{\"password\":\"a\\\"b c\",\"k\":1}"})"
        << R"({"jsonData":"{\"password\":\"***\",\"k\":1}"})" << QStringList{QStringLiteral("b c")};
    QTest::newRow("escaped JSON with login and token") << R"({"jsonData":"{\"login\":\"ivan\",\"token\":\"t0k3n\"}"})"
                                                       << R"({"jsonData":"{\"login\":\"***\",\"token\":\"***\"}"})"
                                                       << QStringList{QStringLiteral("ivan"), QStringLiteral("t0k3n")};
    QTest::newRow("JSON escaped twice") << R"({"a":"{\"b\":\"{\\\"password\\\":\\\"x y\\\"}\"}"})"
                                        << R"({"a":"{\"b\":\"{\\\"password\\\":\\\"***\\\"}\"}"})"
                                        << QStringList{QStringLiteral("x y")};
    QTest::newRow("escaped cookie") << R"({"headers":"{\"Cookie\":\"sid=1; b=2\"}"})"
                                    << R"({"headers":"{\"Cookie\":\"***\"}"})" << QStringList{QStringLiteral("sid")};
    QTest::newRow("escaped pin number") << R"({"jsonData":"{\"pin\":1234}"})"
                                        << R"({"jsonData":"{\"pin\":***}"})" << QStringList{QStringLiteral("1234")};
    QTest::newRow("lone high surrogate before the secrets")
        << u"x\xD800 {\"password\":\"qwe1\",\"LicGUID\":\"g00d\"}"_qs
        << u"x\uFFFD {\"password\":\"***\",\"LicGUID\":\"***\"}"_qs
        << QStringList{QStringLiteral("qwe1"), QStringLiteral("g00d")};
    QTest::newRow("lone low surrogate after a UUID")
        << u"GET /ping?LicGUID=6f1c2a9e-1d2b-11ef-9a7c-0242ac120002 \xDC00"_qs << u"GET /ping?LicGUID=*** \uFFFD"_qs
        << QStringList{QStringLiteral("6f1c2a9e")};
    QTest::newRow("a pair stays, a lone surrogate at the end goes")
        << u"\U0001F600 pwd=s3 \xD83D"_qs << u"\U0001F600 pwd=*** \uFFFD"_qs << QStringList{QStringLiteral("s3")};
    QTest::newRow("ПИН as a header") << u"ПИН: 4321"_qs << u"ПИН: ***"_qs << QStringList{QStringLiteral("4321")};
    QTest::newRow("пин in JSON, not пингвин")
        << u"{\"пин\":\"0000\",\"пингвин\":\"1\"}"_qs << u"{\"пин\":\"***\",\"пингвин\":\"1\"}"_qs
        << QStringList{QStringLiteral("0000")};
    QTest::newRow("ПИН-код in a query") << u"/nfc?ПИН-код=7777&x=1"_qs << u"/nfc?ПИН-код=***&x=1"_qs
                                        << QStringList{QStringLiteral("7777")};
    QTest::newRow("authorization in JSON")
        << R"({"Authorization":"Basic dXNlcjpwYXNz","x":1})"
        << R"({"Authorization":"***","x":1})" << QStringList{QStringLiteral("dXNlcjpwYXNz"), QStringLiteral("Basic")};
    QTest::newRow("proxy authorization in escaped JSON")
        << R"({"headers":"{\"Proxy-Authorization\":\"Basic dXNl\",\"k\":1}"})"
        << R"({"headers":"{\"Proxy-Authorization\":\"***\",\"k\":1}"})" << QStringList{QStringLiteral("dXNl")};
    QTest::newRow("authorization in a query") << "/a?authorization=Bearer%20t0k3n&x=1"
                                              << "/a?authorization=***&x=1" << QStringList{QStringLiteral("t0k3n")};
    QTest::newRow("authorization as k=v with its scheme")
        << "headers: Authorization=Basic dXNlcjpwYXNz, Accept=*/*"
        << "headers: Authorization=***, Accept=*/*" << QStringList{QStringLiteral("dXNlcjpwYXNz")};
    QTest::newRow("proxy authorization as k=v")
        << "Proxy-Authorization=Negotiate YIIbase64; next=1"
        << "Proxy-Authorization=***; next=1" << QStringList{QStringLiteral("YIIbase64")};
    QTest::newRow("key words inside other words stay") << "Winner=1&Dinn: 2&logins=3&mailbox=4"
                                                       << "Winner=1&Dinn: 2&logins=3&mailbox=4" << QStringList{};
    QTest::newRow("nothing to mask") << "GET /mobile~forms/ElementEvent?Name=Btn1 SectionID: 12"
                                     << "GET /mobile~forms/ElementEvent?Name=Btn1 SectionID: 12" << QStringList{};
    QTest::newRow("Russian text stays") << "Сервер не отвечает!"
                                        << "Сервер не отвечает!" << QStringList{};
}

void TestLogger::masking()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QFETCH(QStringList, secrets);
    const QString out = Logger::mask(text);
    QCOMPARE(out, masked);
    for (const QString &s : secrets)
        QVERIFY2(!out.contains(s), qPrintable(s));
}

// The sink receives the entries in every build.
void TestLogger::writesMaskedTextAtItsLevel()
{
    QList<QPair<Logger::Level, QString>> got;
    logger().setSink([&got](Logger::Level l, const QString &m) { got.append({l, m}); });
    logger().i(QStringLiteral("GET /ping?LicGUID=abc&x=1"));
    logger().e(QStringLiteral("failed: password=123"));
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].first, Logger::Level::Info);
    QCOMPARE(got[0].second, QStringLiteral("GET /ping?LicGUID=***&x=1"));
    QCOMPARE(got[1].first, Logger::Level::Error);
    QCOMPARE(got[1].second, QStringLiteral("failed: password=***"));
}

// What reaches the standard error stream without a sink: the masked entries in
// a development build, nothing in a release build.
void TestLogger::consoleOnlyInADevelopmentBuild()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    QVERIFY(dup2(file.handle(), STDERR_FILENO) >= 0);
    logger().i(QStringLiteral("GET /ping?LicGUID=abc&x=1"));
    logger().e(QStringLiteral("failed"));
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile written(file.fileName());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(written.readAll());
    QCOMPARE(Logger::writes(), Logger::kConsole);
    if (Logger::kConsole) {
        QVERIFY2(text.contains(QStringLiteral("INFO  GET /ping?LicGUID=***&x=1")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ERROR failed")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("abc")));
    } else {
        QCOMPARE(text, QString());
    }
    logger().setSink([](Logger::Level, const QString &) {});
    QVERIFY(Logger::writes());
}

void TestLogger::wrapsAt120()
{
    const QString longLine(300, u'ж');
    const QStringList lines = Logger::wrap(longLine + u'\n' + QStringLiteral("short"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].size(), 120);
    QCOMPARE(lines[2].size(), 60);
    QCOMPARE(lines[3], QStringLiteral("short"));
    QCOMPARE(lines.join(QString()).size(), 305);
}

QTEST_MAIN(TestLogger)
#include "tst_logger.moc"
