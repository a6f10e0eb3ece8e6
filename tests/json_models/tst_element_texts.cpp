#include <QTest>
#include <QThread>

#include <cstring>
#include <string>
#include <vector>

#include "json_models/form_elements/element_reader.h"
#include "json_models/personal_account_model.h"
#include "json_models/text_block.h"
#include "support/test_env.h"

// Element texts share a few UTF-16 blocks per document; the reply text stays
// bytes. Whatever path a text takes, it must read as QString::fromUtf8 of its
// bytes, stay terminated, and keep its block alive exactly as long as needed.
class TestElementTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void textIsTheUtf8Text_data();
    void textIsTheUtf8Text();
    void blockCountsItsTexts();
    void utf8BlockCountsItsTexts();
    void formTextsSetByTheClient();
    void changedTextLeavesOthersAlone();
    void lastTextMayGrowInPlace();
    void manyTextsSpanBlocks();
    void repeatedTextsKeepTheirBytes();
    void decodedTextsHoldTheirBlock();
    void textsOutliveTheirThread();
    void textsDroppedOnOtherThreads();
    void replyTextOutlivesBorrowedBytes();
};

namespace {
std::string_view viewOf(const QByteArray &b) { return {b.constData(), size_t(b.size())}; }
int refsOf(const QString &s)
{
    const QArrayData *d = const_cast<QString &>(s).data_ptr().d_ptr();
    return d ? d->ref_.loadRelaxed() : -1;
}
int refsOf(const FormText &t)
{
    const QArrayData *d = const_cast<QByteArray &>(t.utf8Bytes()).data_ptr().d_ptr();
    return d ? d->ref_.loadRelaxed() : -1;
}
} // namespace

void TestElementTexts::textIsTheUtf8Text_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("one byte") << QByteArray("0");
    QTest::newRow("ascii") << QByteArray("PTSans");
    QTest::newRow("cyrillic") << QByteArray("лево,верх");
    QTest::newRow("mixed past sixteen bytes") << QByteArray("Подпись поля 12 и ещё немного");
    QTest::newRow("three-byte") << QByteArray("цена 5 €, 東京");
    QTest::newRow("four-byte") << QByteArray("ok 😀 ok");
    QTest::newRow("broken sequence") << QByteArray("ab\xD0 cd");
    QTest::newRow("lone continuation") << QByteArray("\x80\x80x");
    QTest::newRow("overlong") << QByteArray("\xC0\xAF");
    QTest::newRow("truncated at the end") << QByteArray("abc\xE2\x82");
    QTest::newRow("ascii run then cyrillic") << QByteArray(40, 'a') + QByteArray("я").repeated(32);
    QTest::newRow("own allocation") << QByteArray(3000, 'b') + QByteArray("ж");
    QTest::newRow("cyrillic run, then a broken pair") << QByteArray("я").repeated(10) + "\xD0x";
    QTest::newRow("overlong pairs past sixteen bytes") << QByteArray("\xC1\xBF").repeated(9);
    // Sixteen bytes of them read as eight pairs at once, with nothing after
    // them to send the text the long way.
    QTest::newRow("overlong pairs, sixteen bytes") << QByteArray("\xC0\x80\xC1\xBF").repeated(4);
    QTest::newRow("cyrillic, then sixteen bytes of overlong pairs")
        << QByteArray("я").repeated(8) + QByteArray("\xC1\xBF").repeated(8);
}

void TestElementTexts::textIsTheUtf8Text()
{
    QFETCH(QByteArray, utf8);
    const QString expected = QString::fromUtf8(utf8);
    QCOMPARE(element_reader::fromUtf8(viewOf(utf8)), expected);
    QCOMPARE(element_reader::text(nullptr, viewOf(utf8)), expected);

    TextBlock block;
    block.reset(size_t(utf8.size()) + 2);
    // Between two neighbours in the block, so that a wrong length or a
    // missing terminator shows.
    const QString before = block.take("xy");
    const QString t = block.take(viewOf(utf8));
    const QString after = block.take("z");
    block.seal();
    QCOMPARE(t, expected);
    QCOMPARE(t.size(), expected.size());
    QVERIFY(!t.isNull());
    QCOMPARE(t.utf16()[t.size()], u'\0');
    QCOMPARE(before, QStringLiteral("xy"));
    QCOMPARE(after, QStringLiteral("z"));

    // The same between neighbours of a UTF-8 block, converted when read.
    Utf8TextBlock bytes;
    bytes.reset(size_t(utf8.size()) + 2);
    const FormText before8 = bytes.take("xy");
    const FormText t8 = bytes.take(viewOf(utf8));
    const FormText after8 = bytes.take("z");
    bytes.seal();
    QCOMPARE(t8.utf8(), QByteArrayView(utf8));
    QCOMPARE(t8.utf8Bytes().constData()[utf8.size()], '\0');
    QVERIFY(!t8.isNull());
    const QString read = t8.toString();
    QCOMPARE(read, expected);
    QVERIFY(!read.isNull());
    QCOMPARE(read.utf16()[read.size()], u'\0');
    QCOMPARE(before8.toString(), QStringLiteral("xy"));
    QCOMPARE(after8.toString(), QStringLiteral("z"));
    // A text the client sets reads back the same.
    QCOMPARE(FormText(expected).toString(), expected);
}

void TestElementTexts::blockCountsItsTexts()
{
    TextBlock block;
    block.reset(1000);
    QString a = block.take("a");
    const QString copyOfA = a; // copied while the block is open
    QString b = block.take("b");
    {
        const QString dropped = block.take("c"); // gone before the block is sealed
    }
    const QString c = block.take("d");
    block.seal();
    // a, its copy, b and c; nothing held for the block itself.
    QCOMPARE(refsOf(c), 4);
    b = QString();
    QCOMPARE(refsOf(c), 3);
    a = QString();
    QCOMPARE(refsOf(copyOfA), 2);
    QCOMPARE(copyOfA, QStringLiteral("a"));
    QCOMPARE(c, QStringLiteral("d"));
}

void TestElementTexts::utf8BlockCountsItsTexts()
{
    Utf8TextBlock block;
    block.reset(1000);
    FormText a = block.take("a");
    const FormText copyOfA = a; // copied while the block is open
    FormText b = block.take("b");
    {
        const FormText dropped = block.take("c"); // gone before the block is sealed
    }
    const FormText c = block.take("d");
    block.seal();
    // a, its copy, b and c; nothing held for the block itself.
    QCOMPARE(refsOf(c), 4);
    b = FormText();
    QCOMPARE(refsOf(c), 3);
    a = FormText();
    QCOMPARE(refsOf(copyOfA), 2);
    QCOMPARE(copyOfA, QStringLiteral("a"));
    QCOMPARE(c, QStringLiteral("d"));
}

void TestElementTexts::formTextsSetByTheClient()
{
    // Null and "" stay apart, read back as they were set.
    QVERIFY(FormText().isNull());
    QVERIFY(FormText().toString().isNull());
    QVERIFY(FormText(QString()).isNull());
    const FormText empty{QStringLiteral("")};
    QVERIFY(!empty.isNull());
    QVERIFY(empty.isEmpty());
    QVERIFY(!empty.toString().isNull());
    QVERIFY(empty == FormText());

    // A decoded text and one the client set compare by their text.
    Utf8TextBlock block;
    block.reset(100);
    const FormText decoded = block.take("лево,верх");
    block.seal();
    const FormText set{QStringLiteral("лево,верх")};
    QVERIFY(decoded == set);
    QVERIFY(decoded == QStringLiteral("лево,верх"));
    QVERIFY(QStringLiteral("лево,верх") == decoded);
    QVERIFY(decoded == u"лево,верх");
    QVERIFY(decoded != QStringLiteral("лево"));
    QCOMPARE(qHash(decoded), qHash(set));
    QCOMPARE(decoded.size(), 9);
    QVERIFY(decoded.startsWith(u"лево"));
    QCOMPARE(FormText(QStringLiteral("12")).toInt(), 12);
}

void TestElementTexts::changedTextLeavesOthersAlone()
{
    TextBlock block;
    block.reset(1000);
    QString first = block.take("first");
    // Changed while the block is open: it must not grow into the room the
    // next text takes.
    first.append(QStringLiteral("-changed"));
    const QString second = block.take("second");
    QString third = block.take("third");
    block.seal();
    // Changed while others share the block.
    third.append(QStringLiteral("!"));
    third[0] = u'T';
    QCOMPARE(first, QStringLiteral("first-changed"));
    QCOMPARE(second, QStringLiteral("second"));
    QCOMPARE(third, QStringLiteral("Third!"));
    QCOMPARE(second.utf16()[second.size()], u'\0');
    QCOMPARE(third.utf16()[third.size()], u'\0');
}

void TestElementTexts::lastTextMayGrowInPlace()
{
    TextBlock block;
    block.reset(4000);
    QString kept = block.take("kept");
    std::vector<QString> others;
    for (int i = 0; i < 20; ++i)
        others.push_back(block.take(viewOf(QByteArray::number(i) + "-other")));
    block.seal();
    others.clear();
    // The block's only text now; growing over the room the others had is fine.
    QVERIFY(kept.isDetached());
    const QString tail = QString(300, u'щ');
    kept.append(tail);
    QCOMPARE(kept, QStringLiteral("kept") + tail);
    QCOMPARE(kept.utf16()[kept.size()], u'\0');
    kept.squeeze();
    QCOMPARE(kept, QStringLiteral("kept") + tail);
}

void TestElementTexts::manyTextsSpanBlocks()
{
    // Far more than one block holds, the budget too small on purpose.
    TextBlock block;
    block.reset(100);
    std::vector<QString> texts;
    std::vector<QByteArray> bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes.push_back("текст " + QByteArray::number(i) + QByteArray(i % 37, 'x'));
        texts.push_back(block.take(viewOf(bytes.back())));
    }
    block.seal();
    for (size_t i = 0; i < texts.size(); i += 1) {
        QCOMPARE(texts[i], QString::fromUtf8(bytes[i]));
        QCOMPARE(texts[i].utf16()[texts[i].size()], u'\0');
    }
}

void TestElementTexts::repeatedTextsKeepTheirBytes()
{
    // Short texts met again share the first one's units: texts of one size
    // that differ in one byte, wherever it is, must each stay their own.
    TextBlock block;
    block.reset(100000);
    std::vector<std::pair<QString, QByteArray>> taken;
    for (int size = 1; size <= 40; ++size) {
        const QByteArray base = QByteArray("Подпись поля и ещё немного").left(size);
        for (int at = 0; at < size; ++at) {
            QByteArray other = base;
            other[at] = char(other[at] ^ 1);
            for (const QByteArray &t : {base, other, base})
                taken.emplace_back(block.take(viewOf(t)), t);
        }
    }
    block.seal();
    for (const auto &[text, utf8] : taken)
        QCOMPARE(text, QString::fromUtf8(utf8));
}

void TestElementTexts::decodedTextsHoldTheirBlock()
{
    const QByteArray body =
        R"({"Form":{"Type":"TForm","Width":"410","Height":"720","Left":"0","Top":"0","Font-name":"PTSans",)"
        R"("Font-size":"12","Font-style":"","Font-color":"Черный","Back-color":"Белый","Anchors":"лево,верх",)"
        R"("OnOpen":"","L":{"Type":"TLabel","Text":"Подпись","Font-name":"PTSans"}}})";
    FormText kept;
    {
        auto r = decodeForm(body);
        QVERIFY(r.ok());
        kept = r->form.label[0].text;
        // A second decode on this thread reuses the document state; the first
        // form's texts stay as they were.
        auto again = decodeForm(body);
        QVERIFY(again.ok());
        QCOMPARE(r->form.label[0].text, QStringLiteral("Подпись"));
        QCOMPARE(r->form.fontColor, QStringLiteral("Черный"));
        QVERIFY(!r->form.fontStyle.isNull());
        QVERIFY(r->form.fontStyle.isEmpty());
        QVERIFY(r->form.fontStyle.toString().isEmpty());
        QVERIFY(!r->form.fontStyle.toString().isNull());
        // The texts share one block: the form's other texts hold it too.
        QVERIFY(refsOf(kept) > 2);
        QCOMPARE(refsOf(r->form.label[0].fontName), refsOf(kept));
    }
    // Every other text of the form is gone: the block counts this one only,
    // and the reply's bytes are not held by it.
    QCOMPARE(refsOf(kept), 1);
    QVERIFY(body.isDetached());
    const QByteArray &bytes = kept.utf8Bytes();
    QVERIFY(bytes.constData() < body.constData() || bytes.constData() >= body.constData() + body.size());
    // The block is sized by the document's texts, not by a multiple of it.
    QVERIFY(bytes.capacity() <= body.size());
    QCOMPARE(bytes.constData()[bytes.size()], '\0');
    QCOMPARE(kept, QStringLiteral("Подпись"));
    QString changed = kept;
    changed.append(QStringLiteral(" поля"));
    QCOMPARE(changed, QStringLiteral("Подпись поля"));
    QCOMPARE(kept, QStringLiteral("Подпись"));
}

void TestElementTexts::textsOutliveTheirThread()
{
    // Replies are decoded on worker threads and read on the UI thread after
    // the worker is gone.
    const QByteArray body =
        R"({"Form":{"Type":"TForm","Width":"410","Height":"720","Left":"0","Top":"0","Font-name":"PTSans",)"
        R"("Font-size":"12","Font-style":"","Font-color":"Черный","Back-color":"Белый","Anchors":"лево,верх",)"
        R"("OnOpen":"","L":{"Type":"TLabel","Text":"Подпись","Font-name":"PTSans"}}})";
    QList<Result<PersonalAccountModel>> results;
    for (int i = 0; i < 3; ++i) {
        QThread *worker = QThread::create([&] {
            for (int k = 0; k < 4; ++k)
                results << decodeForm(body);
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
    }
    for (const auto &r : results) {
        QVERIFY(r.ok());
        QCOMPARE(r->form.label.size(), 1);
        QCOMPARE(r->form.label[0].text, QStringLiteral("Подпись"));
        QCOMPARE(r->form.label[0].fontName, QStringLiteral("PTSans"));
        QCOMPARE(r->form.label[0].labelName, QStringLiteral("L"));
    }
}

void TestElementTexts::textsDroppedOnOtherThreads()
{
    // One form's records copied to two threads that read and drop them at the
    // same time; the block's count must come out exact.
    QByteArray entries;
    for (int i = 0; i < 2000; ++i)
        entries += R"(,"L)" + QByteArray::number(i) + R"(":{"Type":"TLabel","Text":"Подпись )" + QByteArray::number(i) +
                   R"(","Left":")" + QByteArray::number(i) + R"("})";
    const QByteArray body =
        R"({"Form":{"Type":"TForm","Width":"410","Height":"720","Left":"0","Top":"0","Font-name":"PTSans",)"
        R"("Font-size":"12","Font-style":"","Font-color":"Черный","Back-color":"Белый","Anchors":"лево,верх",)"
        R"("OnOpen":"")" +
        entries + "}}";
    QList<FLabel> labels;
    QThread *decoder = QThread::create([&] {
        auto r = decodeForm(body);
        if (r.ok())
            labels = r->form.label;
    });
    decoder->start();
    QVERIFY(decoder->wait(10000));
    delete decoder;
    QCOMPARE(labels.size(), 2000);
    const FormText kept = labels[1234].text;

    std::atomic<int> wrong{0};
    auto reader = [&wrong](QList<FLabel> mine) {
        return QThread::create([&wrong, mine = std::move(mine)]() mutable {
            for (int i = 0; i < mine.size(); ++i) {
                if (mine[i].text != QStringLiteral("Подпись %1").arg(i) || mine[i].left != QString::number(i))
                    ++wrong;
            }
            mine.clear();
        });
    };
    QThread *a = reader(labels);
    QThread *b = reader(labels);
    labels.clear();
    a->start();
    b->start();
    QVERIFY(a->wait(10000));
    QVERIFY(b->wait(10000));
    delete a;
    delete b;
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(kept, QStringLiteral("Подпись 1234"));
    // Only `kept` is left in its block (texts of a long form span several).
    QCOMPARE(refsOf(kept), 1);
}

void TestElementTexts::replyTextOutlivesBorrowedBytes()
{
    // A reply over borrowed memory: the decoded form's reply text must not
    // point into it.
    char buffer[] = R"({"Path":"p","Name":"Имя"})";
    const QString expected = QString::fromUtf8(buffer);
    auto r = decodeForm(QByteArray::fromRawData(buffer, qsizetype(std::strlen(buffer))));
    QVERIFY(r.ok());
    std::memset(buffer, 'x', std::strlen(buffer));
    QCOMPARE(r->jsbody, expected);
    QCOMPARE(r->name, QStringLiteral("Имя"));
}

QTEST_GUILESS_MAIN(TestElementTexts)
#include "tst_element_texts.moc"
