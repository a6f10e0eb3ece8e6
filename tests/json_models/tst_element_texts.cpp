#include <QTest>
#include <QThread>

#include <cstring>
#include <string>

#include "json_models/form_elements/element_reader.h"
#include "json_models/personal_account_model.h"
#include "support/test_env.h"

// Element texts come from a per-thread cache of repeated texts and a
// process-wide store of interned ones; the reply text stays bytes. Whatever
// path a text takes, it must read as QString::fromUtf8 of its bytes.
class TestElementTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void textIsTheUtf8Text_data();
    void textIsTheUtf8Text();
    void nearTextsStayApart_data();
    void nearTextsStayApart();
    void textsOutliveTheirThread();
    void replyTextOutlivesBorrowedBytes();
};

void TestElementTexts::textIsTheUtf8Text_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("one byte") << QByteArray("0");
    QTest::newRow("ascii") << QByteArray("PTSans");
    QTest::newRow("cyrillic") << QByteArray("лево,верх");
    QTest::newRow("mixed past sixteen bytes") << QByteArray("Подпись поля 12 и ещё немного");
    QTest::newRow("three-byte") << QByteArray("цена 5 €, 東京");
    QTest::newRow("four-byte") << QByteArray("ok 😀 ok");
    QTest::newRow("broken sequence") << QByteArray("ab\xD0 cd");
    QTest::newRow("lone continuation") << QByteArray("\x80\x80x");
    QTest::newRow("overlong") << QByteArray("\xC0\xAF");
    QTest::newRow("128 bytes, cached") << QByteArray(64, 'a') + QByteArray("я").repeated(32);
    QTest::newRow("129 bytes, not cached") << QByteArray(65, 'a') + QByteArray("я").repeated(32);
}

void TestElementTexts::textIsTheUtf8Text()
{
    QFETCH(QByteArray, utf8);
    const std::string_view view(utf8.constData(), size_t(utf8.size()));
    const QString expected = QString::fromUtf8(utf8);
    QCOMPARE(element_reader::fromUtf8(view), expected);
    // First sighting, second (cached and interned) and later (from the cache).
    for (int i = 0; i < 4; ++i) {
        const QString t = element_reader::text(view);
        QCOMPARE(t, expected);
        QCOMPARE(t.size(), expected.size());
        // Readers that want a terminated buffer get one.
        QCOMPARE(t.utf16()[t.size()], u'\0');
    }
}

void TestElementTexts::nearTextsStayApart_data()
{
    // Lengths on each side of the hash's and comparison's word sizes.
    QTest::addColumn<int>("length");
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 25, 64, 127, 128})
        QTest::addRow("%d bytes", n) << n;
}

void TestElementTexts::nearTextsStayApart()
{
    // Texts of one length that differ in one byte only, first, middle or
    // last, each read often enough to be cached and interned.
    QFETCH(int, length);
    QList<QByteArray> texts;
    for (int at : {0, length / 2, length - 1}) {
        for (char c : {'a', 'b', 'c'}) {
            QByteArray t(length, 'x');
            t[at] = c;
            if (!texts.contains(t))
                texts << t;
        }
    }
    for (int round = 0; round < 4; ++round) {
        for (const QByteArray &t : texts)
            QCOMPARE(element_reader::text(std::string_view(t.constData(), size_t(t.size()))), QString::fromLatin1(t));
    }
}

void TestElementTexts::textsOutliveTheirThread()
{
    // Replies are decoded on worker threads and read on the UI thread after
    // the worker is gone.
    const QByteArray body =
        R"({"Form":{"Type":"TForm","Width":"410","Height":"720","Left":"0","Top":"0","Font-name":"PTSans",)"
        R"("Font-size":"12","Font-style":"","Font-color":"Черный","Back-color":"Белый","Anchors":"лево,верх",)"
        R"("OnOpen":"","L":{"Type":"TLabel","Text":"Подпись","Font-name":"PTSans"}}})";
    QList<DecodeResult<PersonalAccountModel>> results;
    for (int i = 0; i < 3; ++i) {
        // Each worker reads its texts often enough to cache and intern them.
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
