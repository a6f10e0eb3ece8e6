/*
 * Feeds broken or wrongly typed documents to decodeForm and decodeReply and requires both to
 * refuse each one with a message. The rows come from files on disk and from documents built here
 * by cutting, altering or over-nesting a form. initTestCase first proves that the valid form
 * decodes, and the last test does the same for nesting within the limit, so that a refusal can be
 * put down to the damage.
 */
#include <QtTest>

#include <QDir>
#include <QFile>

#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "support/test_env.h"

namespace {
const QByteArray kFormKeys = R"("Width":"410","Height":"720","Left":"0","Top":"0","Font-name":"","Font-size":"12",)"
                             R"("Font-style":"","Font-color":"","Back-color":"","Anchors":"","OnOpen":"")";

// Wraps the entries in a form that has its own keys. A comma is always put before entries, so an
// empty argument would make the JSON invalid.
QByteArray formDoc(const QByteArray &entries) { return "{\"Form\":{" + kFormKeys + "," + entries + "}}"; }

// A form with every kind, nested, that both decoders accept.
QByteArray validDoc()
{
    return formDoc(R"("L":{"Type":"TLabel","Text":"Привет","left":"5"},"B":{"Type":"TButton","I":{"Type":"TImage"}},)"
                   R"("G":{"Type":"TGradientPanel","Radius":"8","E":{"Type":"TSectionEditor","Name":"e"},)"
                   R"("T":{"Type":"TTabbedPages","Height":"100","P":{"Type":"TTabPagePanel","S":{"Type":"TShape"}}}},)"
                   R"("C":{"Type":"TCategoryPanelGroup","K":{"Type":"TCategoryPanel","M":{"Type":"TMemo"}}},)"
                   R"("PM":{"Type":"TPopupMenu","A":{"Type":"TMenuItem","Caption":"Да"}},)"
                   R"("F":{"Type":"TFloatingButton","ProgID":"1"})");
}

QByteArray nested(int depth)
{
    // Puts panels inside each other with one label in the innermost. Depth 2 gives
    // "P0":{"Type":"TGradientPanel","P1":{"Type":"TGradientPanel","L":{"Type":"TLabel"}}}, which
    // formDoc then wraps.
    QByteArray doc;
    for (int i = 0; i < depth; ++i)
        doc += "\"P" + QByteArray::number(i) + "\":{\"Type\":\"TGradientPanel\",";
    doc += "\"L\":{\"Type\":\"TLabel\"}";
    for (int i = 0; i < depth; ++i)
        doc += '}';
    return formDoc(doc);
}
} // namespace

class TestMalformedCorpus final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void corpus_data();
    void corpus();
    void deepButAllowedNesting();

private:
    void check(const QByteArray &doc);
};

void TestMalformedCorpus::initTestCase()
{
    initTestEnvironment();
    // The corpus is only meaningful if the same shape decodes when well formed.
    QVERIFY(decodeForm(validDoc()).ok());
    QVERIFY(decodeReply(validDoc()).ok());
}

void TestMalformedCorpus::corpus_data()
{
    QTest::addColumn<QByteArray>("doc");

    const QDir dir(QStringLiteral(LK_TEST_DATA_DIR "/malformed"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // A wrong or empty directory gives an empty list, which would pass unnoticed without this
    // minimum.
    QVERIFY(files.size() >= 30);
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(u"file "_qs + name)) << f.readAll();
    }

    // Every proper prefix of a good document is truncated.
    const QByteArray good = validDoc();
    // Lengths 0, 13, 26 and so on keep the number of rows down. The longest prefix gets its own
    // row because the step may pass over it.
    for (qsizetype n = 0; n < good.size(); n += 13)
        QTest::newRow(qPrintable(u"prefix "_qs + QString::number(n))) << good.left(n);
    QTest::newRow("prefix without last brace") << good.chopped(1);

    // Each read key of a label, a gradient panel and the form with a value of every wrong kind.
    const QList<QByteArray> wrong{"1", "true", "false", "[]", "{}", "1.5", "-0.0", "1e2"};
    for (const char *key : {"Left", "Text", "Font-size", "Visible", "Tag", "left"}) {
        for (const QByteArray &v : wrong)
            QTest::newRow((QByteArray("label ") + key + " " + v).constData())
                << formDoc(QByteArray("\"L\":{\"Type\":\"TLabel\",\"") + key + "\":" + v + "}");
    }
    for (const char *key : {"Radius", "Parent", "Yscroll", "Name"}) {
        for (const QByteArray &v : wrong)
            QTest::newRow((QByteArray("panel ") + key + " " + v).constData())
                << formDoc(QByteArray("\"G\":{\"Type\":\"TGradientPanel\",\"") + key + "\":" + v + "}");
    }
    for (const char *key : {"Width", "OnOpen", "Anchors"}) {
        // null joins the wrong values for the form keys. The replacement turns "Width":"410" into
        // "Width":1,"_":"410", so the old text moves to a spare key and the document stays
        // well-formed JSON.
        for (const QByteArray &v : wrong + QList<QByteArray>{"null"})
            QTest::newRow((QByteArray("form ") + key + " " + v).constData())
                << QByteArray(formDoc("\"X\":\"\""))
                       .replace(QByteArray("\"") + key + "\":\"", QByteArray("\"") + key + "\":" + v + ",\"_\":\"");
    }

    // Nesting beyond what the parser takes.
    QTest::newRow("deep arrays") << QByteArray(200000, '[');
    QTest::newRow("deep arrays closed") << QByteArray(5000, '[') + QByteArray(5000, ']');
    QTest::newRow("deep panels beyond the parser") << nested(3000);
    // 150 levels decode in the last test and 1000 must not, so this row relies on the limit
    // staying between the two.
    QTest::newRow("deep panels beyond the element limit") << nested(1000);
    // 1000 items and the menu itself need 1001 closing braces. The empty N member is there because
    // each opened item ends with a comma.
    QTest::newRow("deep menu items") << formDoc("\"M\":{\"Type\":\"TPopupMenu\"," +
                                                QByteArray("\"I\":{\"Type\":\"TMenuItem\",").repeated(1000) +
                                                "\"N\":\"\"" + QByteArray(1001, '}'));
    // Each of the 3000 braces becomes {"a":, which gives objects nested under one key of the label
    // with a 1 in the middle.
    QTest::newRow("deep objects in a label")
        << formDoc("\"L\":{\"Type\":\"TLabel\",\"X\":" + QByteArray(3000, '{').replace("{", "{\"a\":") + "1" +
                   QByteArray(3000, '}') + "}");

    // 10 MB strings.
    const QByteArray big(10 * 1024 * 1024, 'A');
    // formDoc still appends its closing braces, but they fall inside the open string.
    QTest::newRow("10 MB unterminated string") << formDoc("\"L\":{\"Type\":\"TLabel\",\"Text\":\"" + big);
    QTest::newRow("10 MB string then a real")
        << formDoc("\"L\":{\"Type\":\"TLabel\",\"Text\":\"" + big + "\"},\"R\":0.5");
    // 0xFF cannot occur in UTF-8, and here it comes only after 10 MB of good text.
    QTest::newRow("10 MB string ending in a bad byte")
        << formDoc("\"L\":{\"Type\":\"TLabel\",\"Text\":\"" + big + "\xff\"}");
    QTest::newRow("10 MB key unterminated") << formDoc("\"" + big);
    QTest::newRow("10 MB of invalid UTF-8") << "{\"Form\":\"" + QByteArray(10 * 1024 * 1024, '\x80') + "\"}";
}

void TestMalformedCorpus::corpus()
{
    QFETCH(QByteArray, doc);
    check(doc);
}

void TestMalformedCorpus::check(const QByteArray &doc)
{
    // QVERIFY returns only from this function, so a caller goes on after a failure here.
    const auto form = decodeForm(doc);
    QVERIFY2(!form.ok(), "the form decoder accepted a malformed document");
    QVERIFY(!form.error().isEmpty());
    const auto reply = decodeReply(doc);
    QVERIFY2(!reply.ok(), "the reply decoder accepted a malformed document");
    QVERIFY(!reply.error().isEmpty());
}

void TestMalformedCorpus::deepButAllowedNesting()
{
    // As deep as the element limit allows, every level is built.
    const auto r = decodeForm(nested(150));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    // Points into r, which has to outlive the walk. Counting starts at 1 for the outermost panel,
    // and the loop ends at the panel that holds no other.
    const FGradientPanel *p = &r->form.gradientPanel.first();
    int depth = 1;
    while (!p->gradientPanel.isEmpty()) {
        p = &p->gradientPanel.first();
        ++depth;
    }
    QCOMPARE(depth, 150);
    QCOMPARE(p->label.size(), 1);
}

QTEST_MAIN(TestMalformedCorpus)
#include "tst_malformed_corpus.moc"
