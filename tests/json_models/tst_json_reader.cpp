/*
 * Checks the JSON reader through JsonDocument::parse and the JsonValue handles reached from
 * root(). Slots ending in _data supply rows of input and expected outcome, and the slot of the
 * same name parses each row, reads from it and compares. A read of the wrong type gives a fallback
 * and also marks the whole document as failed, so the tests look at the value returned and at ok()
 * after the read. Failures also go to the global logger, whose sink some tests replace to count
 * messages.
 */
#include <QTest>

#include "data_parsers/logger.h"
#include "json_models/item_list_model.h"
#include "json_models/json_reader.h"
#include "support/test_env.h"

class TestJsonReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // Runs after every test function and data row. The sinks set below capture a local list by
    // reference, so the logger must drop them before anything logs into a list that no longer
    // exists.
    void cleanup() { logger().setSink({}); }

    void keysKeepDocumentOrder();
    void wholeNumbersAreToldFromReals();
    void textWithDefault_data();
    void textWithDefault();
    void requiredText_data();
    void requiredText();
    void textOrIntAndScalarText_data();
    void textOrIntAndScalarText();
    void firstFailureIsKept();
    void badInput_data();
    void badInput();
    void badInputMakesRecordsInvalid_data();
    void badInputMakesRecordsInvalid();
    void valuesOutliveTheDocument();
    void rawGivesCompactJson();
};

void TestJsonReader::keysKeepDocumentOrder()
{
    // A reader that sorted its keys would give a, m, z, Я here and fail.
    auto doc = JsonDocument::parse(R"({"z":1,"a":2,"m":{"y":1,"b":2},"Я":3})");
    QVERIFY(doc->ok());
    QStringList keys;
    doc->root().forEachMember([&keys](const QString &k, const JsonValue &) { keys << k; });
    QCOMPARE(keys, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("Я")}));
    QStringList inner;
    doc->root()["m"].forEachMember([&inner](const QString &k, const JsonValue &) { inner << k; });
    QCOMPARE(inner, (QStringList{QStringLiteral("y"), QStringLiteral("b")}));
    QCOMPARE(doc->root().size(), 4);
}

void TestJsonReader::wholeNumbersAreToldFromReals()
{
    // The spelling decides the kind: 5 is whole, while 5.0 and 1e2 are real although their values
    // have no fraction. big is 2^64 - 1, above the signed 64-bit maximum, and must still count as
    // whole.
    auto doc = JsonDocument::parse(R"({"i":5,"r":5.0,"n":-3,"big":18446744073709551615,"e":1e2,"s":"5"})");
    const JsonValue r = doc->root();
    QVERIFY(r["i"].isInt());
    QVERIFY(!r["i"].isReal());
    QVERIFY(r["r"].isReal());
    QVERIFY(!r["r"].isInt());
    QCOMPARE(r["n"].integer(), -3);
    QVERIFY(r["big"].isInt());
    QVERIFY(r["e"].isReal());
    QCOMPARE(r["e"].real(), 100.0);
    // A whole number can be read as a real, but text is not converted to a number: "5" gives 0 in
    // the last check.
    QCOMPARE(r["i"].real(), 5.0);
    QVERIFY(!r["s"].isInt());
    QCOMPARE(r["s"].integer(), 0);
}

void TestJsonReader::textWithDefault_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("text") << QByteArray(R"({"k":"Привет"})") << "Привет" << true;
    QTest::newRow("empty text") << QByteArray(R"({"k":""})") << "" << true;
    QTest::newRow("spaces kept") << QByteArray(R"({"k":" 5 "})") << " 5 " << true;
    // An absent key and a null both give the default without a failure. The four rows after null
    // hold a value of another type, which gives the default too but fails the document.
    QTest::newRow("missing") << QByteArray(R"({"x":"1"})") << "def" << true;
    QTest::newRow("null") << QByteArray(R"({"k":null})") << "def" << true;
    QTest::newRow("number") << QByteArray(R"({"k":5})") << "def" << false;
    QTest::newRow("bool") << QByteArray(R"({"k":true})") << "def" << false;
    QTest::newRow("list") << QByteArray(R"({"k":["a"]})") << "def" << false;
    QTest::newRow("object") << QByteArray(R"({"k":{}})") << "def" << false;
    // Looking up a key in a list counts as a missing key, so an optional read does not fail here.
    QTest::newRow("root is a list") << QByteArray(R"(["k"])") << "def" << true;
    QTest::newRow("escapes") << QByteArray(R"({"k":"a\"b\u0416\n"})") << "a\"bЖ\n" << true;
}

void TestJsonReader::textWithDefault()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    auto doc = JsonDocument::parse(json);
    // Every row parses, so a failure seen further down comes from the text() call, and ok() has to
    // be compared again after it.
    QVERIFY(doc->ok());
    QCOMPARE(doc->root().text("k", QStringLiteral("def")), value);
    QCOMPARE(doc->ok(), ok);
    QCOMPARE(doc->root().ok(), ok);
    if (!ok)
        QVERIFY(doc->error().startsWith(QStringLiteral("k: ")));
}

void TestJsonReader::requiredText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::newRow("present") << QByteArray(R"({"k":"v"})") << true;
    // Required means present and text, not non-empty: "" passes, while null is treated like a
    // missing key and fails.
    QTest::newRow("empty text is present") << QByteArray(R"({"k":""})") << true;
    QTest::newRow("missing") << QByteArray(R"({})") << false;
    QTest::newRow("null") << QByteArray(R"({"k":null})") << false;
    QTest::newRow("number") << QByteArray(R"({"k":1})") << false;
    QTest::newRow("root not an object") << QByteArray(R"("k")") << false;
}

void TestJsonReader::requiredText()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    auto doc = JsonDocument::parse(json);
    doc->root().requiredText("k");
    QCOMPARE(doc->ok(), ok);
}

void TestJsonReader::textOrIntAndScalarText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("textOrInt"); // "!" = fails
    QTest::addColumn<QString>("scalarText");
    QTest::newRow("text") << QByteArray(R"("12")") << "12"
                          << "12";
    QTest::newRow("int") << QByteArray("12") << "12"
                         << "12";
    QTest::newRow("negative") << QByteArray("-7") << "-7"
                              << "-7";
    // The largest unsigned 64-bit number must keep all its digits, which a conversion through
    // double would lose.
    QTest::newRow("uint64") << QByteArray("18446744073709551615") << "18446744073709551615"
                            << "18446744073709551615";
    QTest::newRow("real") << QByteArray("1.5") << "!"
                          << "1.5";
    // Six significant digits would turn this into 1.23457e+06, so the text must carry more
    // precision than that.
    QTest::newRow("real keeps its digits") << QByteArray("1234567.25") << "!"
                                           << "1234567.25";
    QTest::newRow("bool") << QByteArray("true") << "!"
                          << "true";
    QTest::newRow("null") << QByteArray("null") << "def"
                          << "def";
    QTest::newRow("list") << QByteArray("[1]") << "!"
                          << "!";
}

void TestJsonReader::textOrIntAndScalarText()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, textOrInt);
    QFETCH(QString, scalarText);
    {
        // Splices the raw value in, so 12 becomes {"k":12}. Each accessor gets its own document
        // because a failure stays with the document: in the list row a shared one would already be
        // failed before scalarText() ran.
        auto doc = JsonDocument::parse("{\"k\":" + value + "}");
        const QString got = doc->root().textOrInt("k", QStringLiteral("def"));
        if (textOrInt == u"!")
            QVERIFY(!doc->ok());
        else
            QCOMPARE(got, textOrInt);
    }
    {
        auto doc = JsonDocument::parse("{\"k\":" + value + "}");
        const QString got = doc->root().scalarText("k", QStringLiteral("def"));
        if (scalarText == u"!")
            QVERIFY(!doc->ok());
        else
            QCOMPARE(got, scalarText);
    }
}

void TestJsonReader::firstFailureIsKept()
{
    QStringList logged;
    logger().setSink([&logged](Logger::Level level, const QString &m) {
        if (level == Logger::Level::Error)
            logged << m;
    });
    auto doc = JsonDocument::parse(R"({"a":{"b":1},"c":2})");
    const JsonValue root = doc->root();
    // b holds a number, so this records the first failure with its path a.b. The read of c fails
    // as well, but must neither replace the message nor log a second one.
    root["a"].text("b");
    root.text("c");
    QVERIFY(!doc->ok());
    QCOMPARE(doc->error(), QStringLiteral("a.b: expected text"));
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.at(0).contains(QStringLiteral("a.b: expected text")));
    // A value from the same document sees the failure too.
    QVERIFY(!root["c"].ok());
}

void TestJsonReader::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank") << QByteArray("  \n");
    QTest::newRow("truncated object") << QByteArray(R"({"Items":{"item0":{"id":"1","text":"a")");
    QTest::newRow("truncated text") << QByteArray(R"({"k":"abc)");
    QTest::newRow("trailing comma") << QByteArray(R"({"k":"v",})");
    QTest::newRow("two documents") << QByteArray(R"({} {})");
    QTest::newRow("bare word") << QByteArray("Items");
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. The next row spells '/' in
    // two bytes where UTF-8 demands one.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"k\":\"\xC3\x28\"}");
    QTest::newRow("overlong UTF-8") << QByteArray("{\"k\":\"\xC0\xAF\"}");
    QTest::newRow("lone surrogate escape") << QByteArray(R"({"k":"\uD800"})");
    // Brackets are balanced here and in the next row, so depth is the only ground for refusal.
    QTest::newRow("deep nesting") << QByteArray(100000, '[') + QByteArray(100000, ']');
    QTest::newRow("deep objects") << QByteArray("{\"a\":").repeated(5000) + "1" + QByteArray(5000, '}');
    // The length is given because the constructor would otherwise stop at the NUL; the 11 bytes
    // run up to the closing brace.
    QTest::newRow("NUL inside") << QByteArray("{\"k\":\"a\0b\"}", 11);
}

void TestJsonReader::badInput()
{
    QFETCH(QByteArray, bytes);
    QStringList logged;
    logger().setSink([&logged](Logger::Level, const QString &m) { logged << m; });
    auto doc = JsonDocument::parse(bytes);
    QVERIFY(!doc->ok());
    QVERIFY(!doc->error().isEmpty());
    QCOMPARE(logged.size(), 1);
    // Reading on does nothing harmful and stays invalid.
    const JsonValue root = doc->root();
    QVERIFY(root.isMissing());
    QVERIFY(!root.ok());
    // Defaults and chained lookups keep working on a missing root, so code that builds records can
    // run without asking ok() first.
    QCOMPARE(root.text("k", QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(root["a"]["b"].size(), 0);
    QVERIFY(root.raw().isEmpty());
}

void TestJsonReader::badInputMakesRecordsInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // item0 is complete in these bytes, yet nothing from it may reach the record.
    QTest::newRow("truncated") << QByteArray(R"({"Items":{"item0":{"text":"a"})");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"Items\":{\"item0\":{\"text\":\"\xFF\"}}}");
    QTest::newRow("empty") << QByteArray("");
}

void TestJsonReader::badInputMakesRecordsInvalid()
{
    QFETCH(QByteArray, bytes);
    auto doc = JsonDocument::parse(bytes);
    const ItemListModel list = ItemListModel::fromJson(doc->root());
    QVERIFY(list.Items.isEmpty());
    QVERIFY(!doc->root().ok());
}

void TestJsonReader::valuesOutliveTheDocument()
{
    JsonValue v;
    {
        auto doc = JsonDocument::parse(R"({"a":{"b":"текст"}})");
        // doc goes out of scope at the brace below, so v has to keep alive the data it reads from.
        v = doc->root()["a"];
    }
    QCOMPARE(v.text("b"), QStringLiteral("текст"));
    QVERIFY(v.ok());
}

void TestJsonReader::rawGivesCompactJson()
{
    auto doc = JsonDocument::parse("{ \"form\" : { \"b\" : [1, 2.5, \"x\"] , \"a\":null } }");
    QCOMPARE(doc->root()["form"].raw(), QByteArray(R"({"b":[1,2.5,"x"],"a":null})"));
    QVERIFY(doc->root()["none"].raw().isEmpty());
}

// Supplies main(). The moc include after it is needed because a Q_OBJECT class is defined in a
// .cpp file; without it the meta-object code would be missing at link time.
QTEST_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
