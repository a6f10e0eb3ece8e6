/*
 * Feeds JSON replies to decodeReply and checks the resulting ButtonModel field by field, or checks
 * that an error comes back instead. Most cases are tables: a slot ending in _data fills named
 * columns, and QtTest then runs the slot of the same name once for each row. RCDATA gets its own
 * tables because it can be held as a slice of the reply bytes, so both its text and the way it is
 * held are checked. Slices with broken escapes are built directly, since decodeReply refuses such
 * replies. The last case decodes through a coroutine and checks where it resumes.
 */
#include <QtTest>

#include <QCoroTask>
#include <QThread>

#include "json_models/button_model.h"
#include "quorvit/await_task.h"
#include "support/test_env.h"

namespace {
// A complete form object with no comma after it, so it can be spliced in as the value of any key.
// Sizes are sent as text. The "L" entry is what gives the form its single label, and forms() finds
// "F1" in it by text to rename the form.
const QByteArray kForm = R"({"Width":"410","Height":"720","Left":"0","Top":"0","Font-name":"","Font-size":"12",)"
                         R"("Font-style":"","Font-color":"","Back-color":"","Anchors":"","OnOpen":"","Name":"F1",)"
                         R"("L":{"Type":"TLabel","Text":"Привет"}})";

// Awaits the background decoding and notes the thread it resumes on.
QCoro::Task<Result<ButtonModel>> awaitAndNoteThread(QByteArray bytes, QThread **resumedOn)
{
    // The bytes are a by-value parameter, so the coroutine owns them while it is suspended. The
    // thread must be read after the await: before it, this would only show who started the task.
    auto r = co_await decodeReplyInBackground(std::move(bytes));
    *resumedOn = QThread::currentThread();
    co_return r;
}

// Lists the fields in one fixed order, which the expected list in params() must follow place by
// place. A field added here needs its value added there too.
QStringList paramsFields(const Params &p)
{
    return {p.text,    p.message, p.dlgType, p.buttons,  p.requestID, p.caption, p.docCfgID, p.docID,
            p.options, p.path,    p.title,   p.sections, p.count,     p.index,   p.fileName, p.serial};
}
} // namespace

// QtTest finds the cases as private slots through the meta-object, so a case declared elsewhere in
// the class would not run.
class TestButtonModel final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void emptyReply();
    void textFields_data();
    void textFields();
    void params();
    void forms();
    void rcdataStaysInTheReply_data();
    void rcdataStaysInTheReply();
    void badEscapeEndsTheText_data();
    void badEscapeEndsTheText();
    void rejected_data();
    void rejected();
    void backgroundDecodeReturnsOnCallerThread();
};

void TestButtonModel::emptyReply()
{
    // An object without keys is a valid reply, whereas a body of no bytes is an error (see the
    // "empty body" row).
    const auto r = decodeReply("{}");
    QVERIFY2(r.ok(), qPrintable(r.error()));
    const ButtonModel &b = r.value();
    QCOMPARE(b.jsbody, u"{}"_qs);
    // QString compares null and empty as equal, so these checks do not tell the two apart.
    for (const QString *s : {&b.module, &b.token, &b.breake, &b.result, &b.closeAfterEvent})
        QCOMPARE(*s, QString());
    QCOMPARE(b.rcdata.toString(), QString());
    for (const QString &s : paramsFields(b.params))
        QCOMPARE(s, QString());
    // The two defaults differ: a missing form is named "null_form", but the form inside the
    // default jsonData has an empty name.
    QCOMPARE(b.form.name, u"null_form"_qs);
    QVERIFY(b.form.label.isEmpty());
    QCOMPARE(b.form.width, QString());
    QVERIFY(!b.form.floatingButton);
    QCOMPARE(b.jsonData.name, u"null_form"_qs);
    QCOMPARE(b.jsonData.jsbody, QString());
    QCOMPARE(b.jsonData.path, QString());
    QVERIFY(b.jsonData.buttons.isEmpty());
    QCOMPARE(b.jsonData.form.name, QString());
}

void TestButtonModel::textFields_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected"); // module, token, break, rcdata, result, closeAfterEvent
    QTest::newRow("message box") << QByteArray(R"({"Module":"m","Token":"MessageBox","Break":"0"})")
                                 << QStringList{u"m"_qs, u"MessageBox"_qs, u"0"_qs, {}, {}, {}};
    QTest::newRow("token null") << QByteArray(R"({"Token":null,"Result":"1"})")
                                << QStringList{{}, {}, {}, {}, u"1"_qs, {}};
    QTest::newRow("file with data") << QByteArray(
                                           R"({"Token":"ShellExecute","RCDATA":"JVBERi0=","CloseAfterEvent":"1"})")
                                    << QStringList{{}, u"ShellExecute"_qs, {}, u"JVBERi0="_qs, {}, u"1"_qs};
    // The spaces around the token survive, and an unknown key is passed over even when its value
    // is an array.
    QTest::newRow("kept as sent") << QByteArray(R"({"Token":" Token:exit ","Unknown":[1,2]})")
                                  << QStringList{{}, u" Token:exit "_qs, {}, {}, {}, {}};
}

void TestButtonModel::textFields()
{
    // QFETCH looks a column up by name and type at run time, so both must match the addColumn
    // call.
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);
    const auto r = decodeReply(reply);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QStringList{r->module, r->token, r->breake, r->rcdata, r->result, r->closeAfterEvent}), expected);
    QCOMPARE(r->jsbody, QString::fromUtf8(reply));
}

void TestButtonModel::params()
{
    // "Optinos" must keep this spelling: its "o" is expected in options, ninth in the list.
    // "Command" has no place in the expected list.
    auto r = decodeReply(R"({"Token":"ShowProgress","Params":{"Text":"t","Message":"m","DlgType":"d","Buttons":"b",)"
                         R"("RequestID":"r","Caption":"c","DocCfgID":"dc","DocID":"di","Optinos":"o","Path":"p",)"
                         R"("Title":"ti","Sections":"s","Count":"10","Index":"2","FileName":"f.pdf","Command":"x",)"
                         R"("Serial":"01"}})");
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(paramsFields(r->params),
             (QStringList{u"t"_qs, u"m"_qs, u"d"_qs, u"b"_qs, u"r"_qs, u"c"_qs, u"dc"_qs, u"di"_qs, u"o"_qs, u"p"_qs,
                          u"ti"_qs, u"s"_qs, u"10"_qs, u"2"_qs, u"f.pdf"_qs, u"01"_qs}));

    // "Options" is not read; null and missing both give empty arguments.
    r = decodeReply(R"({"Params":{"Options":"x","Message":null}})");
    QVERIFY(r.ok());
    QCOMPARE(r->params.options, QString());
    QCOMPARE(r->params.message, QString());
    r = decodeReply(R"({"Params":null})");
    QVERIFY(r.ok());
    for (const QString &s : paramsFields(r->params))
        QCOMPARE(s, QString());
}

void TestButtonModel::forms()
{
    // A new form; the modal description is then the default one with a form named "".
    auto r = decodeReply("{\"Form\":" + kForm + "}");
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->form.name, u"F1"_qs);
    QCOMPARE(r->form.label.size(), 1);
    QCOMPARE(r->form.label[0].text, u"Привет"_qs);
    QCOMPARE(r->jsonData.name, u"null_form"_qs);
    QCOMPARE(r->jsonData.form.name, QString());

    // A form named "null_form" is still read as a form.
    r = decodeReply(QByteArray("{\"Form\":" + kForm + "}").replace("\"F1\"", "\"null_form\""));
    QVERIFY(r.ok());
    QCOMPARE(r->form.name, u"null_form"_qs);
    // The name alone proves nothing here, since the default form has it too; the label shows that
    // the form was read.
    QCOMPARE(r->form.label.size(), 1);

    // A modal form's description with its captions.
    r = decodeReply(R"({"Token":"ExecuteModalDialog","Form":null,"jsonData":{"Path":"m1","Name":"Dlg",)"
                    R"("Кнопка$Выбрать":"Взять","Form":)" +
                    kForm + "}}");
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->form.name, u"null_form"_qs);
    QCOMPARE(r->jsonData.name, u"Dlg"_qs);
    QCOMPARE(r->jsonData.path, u"m1"_qs);
    QCOMPARE(r->jsonData.jsbody, QString());
    // One caption was sent, yet ten come back: the sent one replaces entry 0 and entry 1 keeps its
    // default.
    QCOMPARE(r->jsonData.buttons.size(), 10);
    QCOMPARE(r->jsonData.buttons[0], u"Взять"_qs);
    QCOMPARE(r->jsonData.buttons[1], u"Отмена"_qs);
    QCOMPARE(r->jsonData.form.label.size(), 1);

    r = decodeReply(R"({"jsonData":null})");
    QVERIFY(r.ok());
    QCOMPARE(r->jsonData.name, u"null_form"_qs);
}

// "RCDATA" at the top is kept as it stands in the reply bytes and read out
// as the same text the reader gives; anything it cannot take as it stands
// is left to the reader.
void TestButtonModel::rcdataStaysInTheReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("rcdata");
    // True when the text is expected to stay a slice of the reply, false when the reader supplies
    // it.
    QTest::addColumn<bool>("slice");
    QTest::newRow("plain") << QByteArray(R"({"Token":"ShellExecute","RCDATA":"QUJD","Result":"r"})") << u"QUJD"_qs
                           << true;
    QTest::newRow("escaped line breaks") << QByteArray(R"({"RCDATA":"QU\nJD\r\n"})") << u"QU\nJD\r\n"_qs << true;
    // Six characters come out: a, /, b, A, a backslash and a quote.
    QTest::newRow("escaped slash, letter and quote")
        << QByteArray(R"({"RCDATA":"a\/b\u0041\\\""})") << u"a/bA\\\""_qs << true;
    QTest::newRow("escaped pair") << QByteArray(R"({"RCDATA":"\ud83d\ude00"})") << u"\U0001F600"_qs << true;
    QTest::newRow("empty") << QByteArray(R"({"RCDATA":""})") << QString() << true;
    // The RCDATA inside Params must not be taken for the top one, nor the brace and quote inside a
    // string for structure. Spaces around the colon are allowed.
    QTest::newRow("after nested values") << QByteArray(R"({"Params":{"RCDATA":"x"},"Form":null,"L":["}\"{",[1]],)"
                                                       R"("RCDATA" : "y"})")
                                         << u"y"_qs << true;
    QTest::newRow("the first of two") << QByteArray(R"({"RCDATA":"first","RCDATA":"second"})") << u"first"_qs << true;
    QTest::newRow("not ASCII") << QByteArray(R"({"RCDATA":"Жж"})") << u"Жж"_qs << false;
    QTest::newRow("key with an escape") << QByteArray(R"({"RC\u0044ATA":"x"})") << u"x"_qs << false;
    QTest::newRow("null") << QByteArray(R"({"RCDATA":null})") << QString() << false;
}

void TestButtonModel::rcdataStaysInTheReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, rcdata);
    QFETCH(bool, slice);
    const auto r = decodeReply(reply);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->rcdata.toString(), rcdata);
    // Both ways of holding the text give the same string, so only this check tells them apart.
    QCOMPARE(r->rcdata.isSlice(), slice);
    QCOMPARE(r->rcdata.isEmpty(), rcdata.isEmpty());
    // The pieces may be cut anywhere; only their sum must equal the UTF-8 text.
    QByteArray pieces;
    r->rcdata.forEachPiece([&pieces](QByteArrayView piece) { pieces += piece; });
    QCOMPARE(pieces, rcdata.toUtf8());
    // The rest of the reply as the reader gives it, the whole reply kept.
    QCOMPARE(r->jsbody, QString::fromUtf8(reply));
    // Only the "plain" row gets here; it has one field before RCDATA and one after it.
    if (reply.contains("ShellExecute")) {
        QCOMPARE(r->token, u"ShellExecute"_qs);
        QCOMPARE(r->result, u"r"_qs);
    }
}

// A slice is read only up to an escape it cannot undo, never past its end
// (the slice stops short of the document's end, so reading on would show).
void TestButtonModel::badEscapeEndsTheText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::newRow("cut-off \\u") << QByteArray(R"(ab\u12)") << u"ab"_qs;
    QTest::newRow("\\u without hex digits") << QByteArray(R"(ab\u12x4cd)") << u"ab"_qs;
    QTest::newRow("backslash at the end") << QByteArray(R"(ab\)") << u"ab"_qs;
    QTest::newRow("unknown escape") << QByteArray(R"(ab\qcd)") << u"ab"_qs;
    // The line feed and the A are kept, \x ends the text, and the 41 after it is dropped.
    QTest::newRow("good escapes before a bad one") << QByteArray(R"(\n\u0041\x41)") << u"\nA"_qs;
    // One more digit, the 0 that follows, would complete the pair. The high half left alone
    // becomes U+FFFD.
    QTest::newRow("cut-off low half of a pair") << QByteArray(R"(a\ud83d\ude0)") << u"a\uFFFD"_qs;
}

void TestButtonModel::badEscapeEndsTheText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    // What follows the slice would be read as its escape's digits.
    const QByteArray document = content + QByteArray("0041\"\\u0042");
    const RawJsonText slice = RawJsonText::slice(document, 0, content.size());
    QCOMPARE(slice.toString(), text);
    QByteArray pieces;
    slice.forEachPiece([&pieces](QByteArrayView piece) { pieces += piece; });
    QCOMPARE(pieces, text.toUtf8());
}

void TestButtonModel::rejected_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("token number") << QByteArray(R"({"Token":5})");
    QTest::newRow("result bool") << QByteArray(R"({"Result":true})");
    QTest::newRow("rcdata array") << QByteArray(R"({"RCDATA":["a"]})");
    // Not a raw literal, so a real line feed byte lands inside the JSON string, which JSON
    // forbids.
    QTest::newRow("rcdata with a raw line break") << QByteArray("{\"RCDATA\":\"a\nb\"}");
    QTest::newRow("rcdata with a broken escape") << QByteArray(R"({"RCDATA":"a\qb"})");
    // RCDATA itself is good here; an error after it must still fail the whole reply.
    QTest::newRow("rcdata, then broken JSON") << QByteArray(R"({"RCDATA":"QUJD","Token":})");
    QTest::newRow("rcdata, then more text") << QByteArray(R"({"RCDATA":"QUJD"} x)");
    // Command must be text even though no test reads it back.
    QTest::newRow("command number") << QByteArray(R"({"Params":{"Command":1}})");
    QTest::newRow("params text") << QByteArray(R"({"Params":"x"})");
    QTest::newRow("params field real") << QByteArray(R"({"Params":{"Count":1.5}})");
    QTest::newRow("form array") << QByteArray(R"({"Form":[]})");
    QTest::newRow("form missing OnOpen") << QByteArray(R"({"Form":{"Width":"1"}})");
    QTest::newRow("jsonData text") << QByteArray(R"({"jsonData":"x"})");
    QTest::newRow("jsonData form invalid") << QByteArray(R"({"jsonData":{"Form":{"Scale":1.5}}})");
    QTest::newRow("top array") << QByteArray("[]");
    QTest::newRow("top text") << QByteArray("\"x\"");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>");
    // C3 opens a two-byte sequence, but 28 is not a continuation byte.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"Token\":\"\xC3\x28\"}");
}

void TestButtonModel::rejected()
{
    QFETCH(QByteArray, reply);
    const auto r = decodeReply(reply);
    QVERIFY(!r.ok());
    QVERIFY(!r.error().isEmpty());
}

void TestButtonModel::backgroundDecodeReturnsOnCallerThread()
{
    QThread *const caller = QThread::currentThread();
    // Despite its name, this receives the thread the coroutine resumed on. It starts null, so a
    // note never made fails the comparison.
    QThread *worker = nullptr;
    const auto r =
        awaitTask(awaitAndNoteThread(QByteArray(R"({"Token":"MessageBox","Params":{"Message":"Готово"}})"), &worker));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->params.message, u"Готово"_qs);
    QCOMPARE(worker, caller);

    // A decoding error must also come back through the background route as a failed result.
    const auto bad = awaitTask(decodeReplyInBackground(QByteArray("{\"Token\":")));
    QVERIFY(!bad.ok());
}

QTEST_MAIN(TestButtonModel)
#include "tst_button_model.moc"
