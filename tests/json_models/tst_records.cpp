/*
 * Builds records from JSON replies with their fromJson functions and compares them with rows that
 * list the expected entries as flat strings. read() parses the bytes, builds the record and
 * reports whether the document was still free of failures afterwards; a row that expects a failure
 * ends there, and otherwise the contents are compared. Item lists, params, trees and record sets
 * are also written with toJson and read back. The tree test runs a second reader over the same
 * bytes and requires the same outcome.
 */
#include <QJsonDocument>
#include <QTest>

#include "json_models/document_title_model.h"
#include "json_models/item_list_model.h"
#include "json_models/json_reader.h"
#include "json_models/params_items.h"
#include "json_models/tree_list_model.h"
#include "support/test_env.h"

namespace {
// Parses and builds a record; ok tells whether the whole reply was readable.
template <typename T>
T read(const QByteArray &json, bool *ok)
{
    // fromJson returns only the record: a wrong type is noted in the document while the record is
    // being built. That is why ok is taken after fromJson, and why callers look at the contents
    // only when ok is true.
    auto doc = JsonDocument::parse(json);
    T record = T::fromJson(doc->root());
    *ok = doc->ok();
    return record;
}

// QJsonObject holds its keys sorted, so the output does not depend on the order in which toJson
// inserted them.
QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// How an element record reads one property: the key, else its lower-case
// alternative when absent or null, else the default; only text is accepted.
struct ElementFixture {
    QString left, fontName, caption;
    static ElementFixture fromJson(const JsonValue &v)
    {
        ElementFixture e;
        // {"Left":null,"left":"8"} gives 8 here, but {"Left":5,"left":"5"} fails: a value of the
        // wrong type does not fall through to the alternative.
        e.left = v.textAlt("Left", "left", QStringLiteral("0"));
        // Without a third argument the fallback is empty text.
        e.fontName = v.textAlt("Font-name", "font-name");
        e.caption = v.text("Caption");
        // The result is not kept, but the call still matters: it makes {"Hint":1} fail the record.
        v.text("Hint"); // read and dropped
        return e;
    }
};
} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void itemList_data();
    void itemList();
    void itemListWritesItsKeysBack();
    void paramsItems_data();
    void paramsItems();
    void treeList_data();
    void treeList();
    void recordSet_data();
    void recordSet();
    void elementRules_data();
    void elementRules();
};

void TestRecords::itemList_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("entries"); // "id:text"

    // The list follows the number in the name and not the place in the reply: item0, item2, item5.
    // A null item1 is skipped like a gap, and item99 lies outside the range that is read.
    QTest::newRow("numeric order, not member order")
        << QByteArray(R"({"Items":{"item2":{"id":"b","text":"два"},"item0":{"id":"a","text":"ноль"},)"
                      R"("item5":{"id":"c","text":"пять"},"item99":{"id":"x","text":"x"},"item1":null}})")
        << true << QStringList{QStringLiteral("a:ноль"), QStringLiteral("b:два"), QStringLiteral("c:пять")};
    // Names run from item0 to item98; item100 is ignored without failing the reply.
    QTest::newRow("item98 is the last name")
        << QByteArray(R"({"Items":{"item98":{"text":"last"},"item100":{"text":"no"}}})") << true
        << QStringList{QStringLiteral("0:last")};
    // A name has to match exactly, so a leading zero or a capital letter makes it an unrelated
    // key. Unrelated keys may hold other types, as the number under x shows.
    QTest::newRow("other names ignored")
        << QByteArray(
               R"({"Items":{"item01":{"text":"zero-padded"},"Item1":{"text":"capital"},"x":5,"item3":{"text":"t"}}})")
        << true << QStringList{QStringLiteral("0:t")};
    // An entry needs its text, while id is optional and becomes "0". An id that is present must
    // still be text, as the row with the number id shows.
    QTest::newRow("id missing gives 0") << QByteArray(R"({"Items":{"item0":{"text":"a"}}})") << true
                                        << QStringList{QStringLiteral("0:a")};
    // A missing or null Items is an empty list here, while an Items of another type is a failure.
    QTest::newRow("no Items") << QByteArray(R"({"Other":1})") << true << QStringList{};
    QTest::newRow("Items null") << QByteArray(R"({"Items":null})") << true << QStringList{};
    QTest::newRow("empty Items") << QByteArray(R"({"Items":{}})") << true << QStringList{};
    QTest::newRow("Items as array fails") << QByteArray(R"({"Items":[{"text":"a"}]})") << false << QStringList{};
    QTest::newRow("entry without text fails")
        << QByteArray(R"({"Items":{"item0":{"id":"1"}}})") << false << QStringList{};
    QTest::newRow("entry with number text fails")
        << QByteArray(R"({"Items":{"item0":{"text":1}}})") << false << QStringList{};
    QTest::newRow("entry with number id fails")
        << QByteArray(R"({"Items":{"item0":{"id":1,"text":"a"}}})") << false << QStringList{};
    QTest::newRow("entry as text fails") << QByteArray(R"({"Items":{"item0":"a"}})") << false << QStringList{};
    // The root is checked too: a list does not pass for an object that merely lacks Items.
    QTest::newRow("reply not an object fails") << QByteArray(R"([])") << false << QStringList{};
}

void TestRecords::itemList()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QStringList, entries);
    bool readable = false;
    const ItemListModel m = read<ItemListModel>(json, &readable);
    QCOMPARE(readable, ok);
    // Only the failure counts for such rows; what the record holds after one is left open.
    if (!ok)
        return;
    QStringList got;
    for (const ItemNumber &i : m.Items)
        got << i.id + u':' + i.text;
    QCOMPARE(got, entries);
}

void TestRecords::itemListWritesItsKeysBack()
{
    bool ok = false;
    // Entries are renumbered on writing: item1 and item3 become item0 and item1, so the gap is
    // lost but the order stays. The missing id is written out as "0".
    const ItemListModel m =
        read<ItemListModel>(R"({"Items":{"item3":{"id":"7","text":"b"},"item1":{"text":"a"}}})", &ok);
    QVERIFY(ok);
    QCOMPARE(compact(m.toJson()),
             QByteArray(R"({"Items":{"item0":{"id":"0","text":"a"},"item1":{"id":"7","text":"b"}}})"));
    // What toJson writes reads back the same.
    const ItemListModel again = read<ItemListModel>(compact(m.toJson()), &ok);
    QVERIFY(ok);
    QCOMPARE(again.Items, m.Items);
}

void TestRecords::paramsItems_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("entries");
    // Items is a list here. An entry may be bare text, which gets the id "0", or an object with
    // text and an optional id, and both forms may stand in one list.
    QTest::newRow("text then object") << QByteArray(R"({"Items":["просто текст",{"id":"5","text":"пять"}]})") << true
                                      << QStringList{QStringLiteral("0:просто текст"), QStringLiteral("5:пять")};
    QTest::newRow("id missing gives 0") << QByteArray(R"({"Items":[{"text":"a"}]})") << true
                                        << QStringList{QStringLiteral("0:a")};
    QTest::newRow("empty list") << QByteArray(R"({"Items":[]})") << true << QStringList{};
    // Unlike the item list, this record needs its Items: missing and null both fail, while []
    // gives an empty result.
    QTest::newRow("Items missing fails") << QByteArray(R"({})") << false << QStringList{};
    QTest::newRow("Items null fails") << QByteArray(R"({"Items":null})") << false << QStringList{};
    QTest::newRow("Items as object fails")
        << QByteArray(R"({"Items":{"item0":{"text":"a"}}})") << false << QStringList{};
    QTest::newRow("number entry fails") << QByteArray(R"({"Items":["a",5]})") << false << QStringList{};
    // A null entry is a failure here, whereas the item list skips a null member.
    QTest::newRow("null entry fails") << QByteArray(R"({"Items":[null]})") << false << QStringList{};
    QTest::newRow("object without text fails") << QByteArray(R"({"Items":[{"id":"1"}]})") << false << QStringList{};
}

void TestRecords::paramsItems()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QStringList, entries);
    bool readable = false;
    const ParamsItems m = read<ParamsItems>(json, &readable);
    QCOMPARE(readable, ok);
    if (!ok)
        return;
    QStringList got;
    for (const Item &i : m.Items)
        got << i.id + u':' + i.text;
    QCOMPARE(got, entries);
    // Reads the written text back into the same flag that the next line checks, so the comparison
    // has to come first.
    QCOMPARE(read<ParamsItems>(compact(m.toJson()), &readable).Items, m.Items);
    QVERIFY(readable);
}

void TestRecords::treeList_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("rows"); // "ID|Text|leaf"
    // Why a record did not read (both readers say it alike); "" for bytes
    // that are no JSON, which each reader words its own way.
    QTest::addColumn<QString>("reason");
    // leaf is kept as the text that was sent, so "2" comes through and is not reduced to a yes or
    // no.
    QTest::newRow("rows in order")
        << QByteArray(
               R"({"Tree":{"items":[{"ID":"10","Text":"Группа","leaf":"0"},{"ID":"11","Text":"Лист","leaf":"1"},{"ID":"12","Text":"Глубже","leaf":"2"}]}})")
        << true
        << QStringList{QStringLiteral("10|Группа|0"), QStringLiteral("11|Лист|1"), QStringLiteral("12|Глубже|2")}
        << QString();
    // Row members are optional: an empty object gives an empty ID and Text and a leaf of "0".
    QTest::newRow("defaults") << QByteArray(R"({"Tree":{"items":[{}]}})") << true << QStringList{QStringLiteral("||0")}
                              << QString();
    QTest::newRow("null texts keep the defaults")
        << QByteArray(R"({"Tree":{"items":[{"ID":null,"Text":null,"leaf":null}]}})") << true
        << QStringList{QStringLiteral("||0")} << QString();
    // Without a Tree the record holds one row of defaults, whereas a Tree with an empty items list
    // gives no rows. Code that counts rows has to expect both.
    QTest::newRow("no Tree: one empty row")
        << QByteArray(R"({})") << true << QStringList{QStringLiteral("||0")} << QString();
    QTest::newRow("Tree null: one empty row")
        << QByteArray(R"({"Tree":null})") << true << QStringList{QStringLiteral("||0")} << QString();
    QTest::newRow("empty items") << QByteArray(R"({"Tree":{"items":[]}})") << true << QStringList{} << QString();
    QTest::newRow("escaped texts among plain ones")
        << QByteArray(R"({"Tree":{"items":[{"ID":"1","Text":"Отдел \"Север\"\n2-й"},{"ID":"2","Text":"просто"},)"
                      R"({"ID":"\u0416\ud83d\ude00","Text":"\\","leaf":"\u0031"},{"ID":"4","Text":"Юг"}]}})")
        << true
        << QStringList{QStringLiteral("1|Отдел \"Север\"\n2-й|0"), QStringLiteral("2|просто|0"),
                       QStringLiteral("Ж😀|\\|1"), QStringLiteral("4|Юг|0")}
        << QString();
    QTest::newRow("spaces between tokens")
        << QByteArray(" {\n \"Tree\" : { \"items\" : [ { \"ID\" : \"7\" ,\t\"Text\" : \"Семь\" } ] } }\n ") << true
        << QStringList{QStringLiteral("7|Семь|0")} << QString();
    // Members that the record does not use are passed over before and after the ones it does, even
    // when they hold nested lists or escapes.
    QTest::newRow("other members and keys in any order")
        << QByteArray(
               R"({"before":{"a":[1,2.5,true,null,"x\u0041"]},"Tree":{"count":2,"items":[{"leaf":"1","extra":{"b":[]},"Text":"Т","ID":"9"}]},"after":-1e3})")
        << true << QStringList{QStringLiteral("9|Т|1")} << QString();
    // This holds at both levels: the row keeps "first" as its ID, and the later Tree with no items
    // does not replace the earlier one.
    QTest::newRow("a repeated key: the first counts")
        << QByteArray(R"({"Tree":{"items":[{"ID":"first","ID":"second","Text":"т"}]},"Tree":{"items":[]}})") << true
        << QStringList{QStringLiteral("first|т|0")} << QString();
    QTest::newRow("an escaped key") << QByteArray(R"({"Tree":{"items":[{"ID":"5","Te\u0078t":"Пять"}]}})") << true
                                    << QStringList{QStringLiteral("5|Пять|0")} << QString();
    QTest::newRow("Tree not an object fails")
        << QByteArray(R"({"Tree":[]})") << false << QStringList{} << QStringLiteral("Tree: expected an object");
    // Once Tree is an object its items list is required, although Tree itself may be absent or
    // null.
    QTest::newRow("items missing fails") << QByteArray(R"({"Tree":{}})") << false << QStringList{}
                                         << QStringLiteral("Tree.items: required list is missing");
    QTest::newRow("items not a list fails") << QByteArray(R"({"Tree":{"items":{}}})") << false << QStringList{}
                                            << QStringLiteral("Tree.items: expected a list");
    // Indexes in the path count from 0, so the second row is items[1]. The good row before it does
    // not save the reply.
    QTest::newRow("row not an object fails") << QByteArray(R"({"Tree":{"items":[{},"a"]}})") << false << QStringList{}
                                             << QStringLiteral("Tree.items[1]: expected an object");
    QTest::newRow("number leaf fails") << QByteArray(R"({"Tree":{"items":[{"leaf":1}]}})") << false << QStringList{}
                                       << QStringLiteral("Tree.items[0].leaf: expected text");
    QTest::newRow("object ID fails") << QByteArray(R"({"Tree":{"items":[{"ID":"1"},{"ID":{}}]}})") << false
                                     << QStringList{} << QStringLiteral("Tree.items[1].ID: expected text");
    QTest::newRow("a list at the top fails")
        << QByteArray(R"([{"Tree":{"items":[]}}])") << false << QStringList{} << QStringLiteral("expected an object");
    // From here down the bytes are not valid JSON. Damage inside a member that is not kept still
    // fails the whole reply, so a reader may not skip such a member unchecked.
    QTest::newRow("bad JSON in a member not kept fails")
        << QByteArray(R"({"x":[1,,2],"Tree":{"items":[]}})") << false << QStringList{} << QString();
    // JSON forbids a leading zero, so 01 is not a number.
    QTest::newRow("a bad number in a row fails")
        << QByteArray(R"({"Tree":{"items":[{"ID":"1","n":01}]}})") << false << QStringList{} << QString();
    QTest::newRow("a bad word in a row fails")
        << QByteArray(R"({"Tree":{"items":[{"ID":"1","n":nul}]}})") << false << QStringList{} << QString();
    QTest::newRow("a bad escape fails") << QByteArray(R"({"Tree":{"items":[{"ID":"1","Text":"a\qb"}]}})") << false
                                        << QStringList{} << QString();
    QTest::newRow("a bad escape in a member not kept fails")
        << QByteArray(R"({"Tree":{"items":[]},"x":"\x"})") << false << QStringList{} << QString();
    QTest::newRow("content after the document fails")
        << QByteArray(R"({"Tree":{"items":[]}} {})") << false << QStringList{} << QString();
    // The row itself is complete, but the list and the objects around it are never closed.
    QTest::newRow("a cut document fails")
        << QByteArray(R"({"Tree":{"items":[{"ID":"1"})") << false << QStringList{} << QString();
    QTest::newRow("bytes that are no UTF-8 fail")
        << QByteArray("{\"Tree\":{\"items\":[{\"ID\":\"\xff\"}]}}") << false << QStringList{} << QString();
    QTest::newRow("nothing fails") << QByteArray("  ") << false << QStringList{} << QString();
}

// The document reader and the reader of whole replies (rows kept as slices
// of the reply) agree on every reply.
void TestRecords::treeList()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QStringList, rows);
    QFETCH(QString, reason);
    // Goes through the accessors of each row, so the two readers are compared by the texts a
    // caller would get.
    const auto rowsOf = [](const QList<TreeItems> &items) {
        QStringList got;
        for (const TreeItems &r : items)
            got << r.iD() + u'|' + r.text() + u'|' + r.leaf();
        return got;
    };
    auto doc = JsonDocument::parse(json);
    const TreeListModel m = TreeListModel::fromJson(doc->root());
    QCOMPARE(doc->ok(), ok);
    // A copy of the bytes: the reader may grow them, the table's stay as they are.
    const Result<TreeListModel> whole = TreeListModel::read(QByteArray(json.constData(), json.size()));
    QCOMPARE(whole.ok(), ok);
    if (!ok) {
        // With a reason given, both readers must report that very message, path included. Without
        // one, only the start of the second reader's message is checked.
        if (!reason.isEmpty()) {
            QCOMPARE(doc->error(), reason);
            QCOMPARE(whole.error(), reason);
        } else {
            QVERIFY2(whole.error().startsWith(u"JSON: "), qPrintable(whole.error()));
        }
        return;
    }
    QCOMPARE(rowsOf(m.tree.treeItems), rows);
    QCOMPARE(rowsOf(whole->tree.treeItems), rows);
    // Compares the rows directly as well, so a row from one reader must equal the same row from
    // the other.
    QCOMPARE(whole->tree.treeItems, m.tree.treeItems);
    bool readable = false;
    // The way back through toJson starts from the document reader's record and is read by that
    // reader again.
    QCOMPARE(read<TreeListModel>(compact(m.toJson()), &readable).tree.treeItems, m.tree.treeItems);
    QVERIFY(readable);
}

void TestRecords::recordSet_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("cells"); // records separated by "/", cells "id:text"
    // Bare text gets the id "0", and a null cell is dropped without leaving an empty one, so these
    // three cells give two entries.
    QTest::newRow("text, null and object cells")
        << QByteArray(
               R"({"Attributes":["A","B"],"Records":[{"Title":"t","Data":["серийный",null,{"id":"2","text":"Иванов"}]}]})")
        << true << QStringList{QStringLiteral("0:серийный"), QStringLiteral("2:Иванов")};
    // An object cell without members gives two empty texts, shown as ":". The id "0" belongs to
    // bare text and is not the default of an object cell.
    QTest::newRow("cell defaults are empty")
        << QByteArray(R"({"Attributes":[],"Records":[{"Data":[{}]}]})") << true << QStringList{QStringLiteral(":")};
    // Title is left out of both records and nothing fails, while Attributes, Records and Data are
    // required, as the rows below show.
    QTest::newRow("two records") << QByteArray(R"({"Attributes":[],"Records":[{"Data":["a"]},{"Data":["b"]}]})") << true
                                 << QStringList{QStringLiteral("0:a"), QStringLiteral("/"), QStringLiteral("0:b")};
    QTest::newRow("Attributes missing fails") << QByteArray(R"({"Records":[]})") << false << QStringList{};
    QTest::newRow("Attribute not text fails")
        << QByteArray(R"({"Attributes":[1],"Records":[]})") << false << QStringList{};
    QTest::newRow("Records missing fails") << QByteArray(R"({"Attributes":[]})") << false << QStringList{};
    QTest::newRow("Data missing fails") << QByteArray(R"({"Attributes":[],"Records":[{"Title":"t"}]})") << false
                                        << QStringList{};
    QTest::newRow("number cell fails") << QByteArray(R"({"Attributes":[],"Records":[{"Data":[5]}]})") << false
                                       << QStringList{};
    QTest::newRow("record not an object fails")
        << QByteArray(R"({"Attributes":[],"Records":["x"]})") << false << QStringList{};
}

void TestRecords::recordSet()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QStringList, cells);
    bool readable = false;
    const RecordSet m = read<RecordSet>(json, &readable);
    QCOMPARE(readable, ok);
    if (!ok)
        return;
    QStringList got;
    for (const Records &r : m.records) {
        // Puts "/" between records, so cells a and b of two records give 0:a, /, 0:b. Nothing has
        // been collected at the first record, so no separator leads.
        if (!got.isEmpty())
            got << QStringLiteral("/");
        for (const Data &d : r.data)
            got << d.id + u':' + d.text;
    }
    QCOMPARE(got, cells);
    // The way back compares the attributes in full and the records by their count.
    const RecordSet again = read<RecordSet>(compact(m.toJson()), &readable);
    QVERIFY(readable);
    QCOMPARE(again.attributes, m.attributes);
    QCOMPARE(again.records.size(), m.records.size());
}

void TestRecords::elementRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("fontName");

    // Text is neither trimmed nor turned into a number: " 05 " keeps its spaces and its zero.
    QTest::newRow("text kept as sent") << QByteArray(R"({"Left":" 05 ","Font-name":"Arial"})") << true << " 05 "
                                       << "Arial";
    QTest::newRow("key missing: lower-case alternative")
        << QByteArray(R"({"left":"7","font-name":"Tahoma"})") << true << "7"
        << "Tahoma";
    QTest::newRow("key null: lower-case alternative") << QByteArray(R"({"Left":null,"left":"8"})") << true << "8"
                                                      << "";
    QTest::newRow("both null: default") << QByteArray(R"({"Left":null,"left":null})") << true << "0"
                                        << "";
    QTest::newRow("both missing: default") << QByteArray(R"({})") << true << "0"
                                           << "";
    QTest::newRow("key wins over alternative") << QByteArray(R"({"Left":"1","left":"2"})") << true << "1"
                                               << "";
    // Rows that fail leave both expected texts empty, since elementRules() returns before it
    // compares them.
    QTest::newRow("number value fails") << QByteArray(R"({"Left":5})") << false << ""
                                        << "";
    QTest::newRow("number alternative fails") << QByteArray(R"({"left":5})") << false << ""
                                              << "";
    QTest::newRow("number key fails even with text alternative")
        << QByteArray(R"({"Left":5,"left":"5"})") << false << ""
        << "";
    QTest::newRow("bool fails") << QByteArray(R"({"Font-name":false})") << false << ""
                                << "";
    // Caption has no column of its own; it appears here for the type check alone, which refuses a
    // list and an object.
    QTest::newRow("list fails") << QByteArray(R"({"Caption":["a"]})") << false << ""
                                << "";
    QTest::newRow("object fails") << QByteArray(R"({"Caption":{"a":"b"}})") << false << ""
                                  << "";
    QTest::newRow("read-and-dropped key must be text too") << QByteArray(R"({"Hint":1})") << false << ""
                                                           << "";
    // Whatever, Number and Flag are never asked for, so their types are not checked.
    QTest::newRow("unread keys may hold anything")
        << QByteArray(R"({"Left":"3","Whatever":[1,{"x":null}],"Number":5,"Flag":true})") << true << "3"
        << "";
    // LEFT is a different key that is never read, so its number does not fail the record.
    QTest::newRow("case matters in keys") << QByteArray(R"({"LEFT":5,"Left":"4"})") << true << "4"
                                          << "";
}

void TestRecords::elementRules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, left);
    QFETCH(QString, fontName);
    bool readable = false;
    const ElementFixture e = read<ElementFixture>(json, &readable);
    QCOMPARE(readable, ok);
    if (!ok)
        return;
    QCOMPARE(e.left, left);
    QCOMPARE(e.fontName, fontName);
}

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
