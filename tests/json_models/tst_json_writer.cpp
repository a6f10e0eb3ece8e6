/*
 * Checks, byte for byte, the text that jsonString, OrderedJsonObject and jsonArrayText produce,
 * and feeds written objects back through JsonDocument to confirm that keys and values survive. The
 * escaping rows pair a text with its exact literal; the order test builds one object and reuses
 * its bytes inside an array and another object.
 */
#include <QTest>

#include "json_models/json_reader.h"
#include "json_models/json_writer.h"
#include "support/test_env.h"

// The ordered JSON writer: member order as added, and escaping that any JSON
// reader takes back to the same text.
class TestJsonWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void escaping_data();
    void escaping();
    void membersKeepTheirOrder();
};

void TestJsonWriter::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("literal");
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
    QTest::newRow("quote and backslash") << QStringLiteral(R"(a"b\c)") << QByteArray(R"("a\"b\\c")");
    QTest::newRow("short escapes") << QStringLiteral("\b\f\n\r\t") << QByteArray(R"("\b\f\n\r\t")");
    QTest::newRow("other control characters")
        << (QString(QChar(0x01)) + QChar(0x1f) + QChar(0)) << QByteArray(R"("\u0001\u001f\u0000")");
    QTest::newRow("slash and DEL stay") << QStringLiteral("a/b\x7f") << QByteArray("\"a/b\x7f\"");
    QTest::newRow("Cyrillic stays UTF-8") << QStringLiteral("Пётр И") << QStringLiteral("\"Пётр И\"").toUtf8();
    // One character stored as two UTF-16 units; it must come out as one four-byte UTF-8 sequence,
    // not as two escaped surrogates.
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600") << QStringLiteral("\"\U0001F600\"").toUtf8();
}

void TestJsonWriter::escaping()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, literal);
    QCOMPARE(jsonString(text), literal);
    // As a key and as a value, read back unchanged.
    const QByteArray object = OrderedJsonObject().add(text, text).bytes();
    auto doc = JsonDocument::parse(object);
    QVERIFY2(doc->ok(), qPrintable(doc->error()));
    int members = 0;
    doc->root().forEachMember([&](const QString &key, const JsonValue &v) {
        ++members;
        QCOMPARE(key, text);
        QCOMPARE(v.string(), text);
    });
    // The checks inside the callback run only if a member is visited, so the count makes sure
    // there was exactly one, also for the empty key.
    QCOMPARE(members, 1);
}

void TestJsonWriter::membersKeepTheirOrder()
{
    OrderedJsonObject o;
    QCOMPARE(o.bytes(), QByteArray("{}"));
    // A null QString is written as "", not as null.
    o.add(u"z", QStringLiteral("1")).add(u"a", true).add(u"m", false).add(u"b", QString());
    QCOMPARE(o.bytes(), QByteArray(R"({"z":"1","a":true,"m":false,"b":""})"));
    QVERIFY(o == OrderedJsonObject(o));
    QVERIFY(!(o == OrderedJsonObject().add(u"a", true).add(u"z", QStringLiteral("1"))));
    QCOMPARE(jsonArrayText({}), QByteArray("[]"));
    QCOMPARE(jsonArrayText({o.bytes(), QByteArray("{}")}), QByteArray(R"([{"z":"1","a":true,"m":false,"b":""},{}])"));
    // A nested object written before stays as written, in its place.
    QCOMPARE(OrderedJsonObject().add(u"k", QStringLiteral("v")).addJson(u"inner", o.bytes()).add(u"x", true).bytes(),
             QByteArray(R"({"k":"v","inner":{"z":"1","a":true,"m":false,"b":""},"x":true})"));
}

QTEST_MAIN(TestJsonWriter)
#include "tst_json_writer.moc"
