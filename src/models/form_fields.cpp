// The field values and the requests of the field editors: object values and date ranges.

#include "models/form_fields.h"

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"
#include "json_models/params_items.h"

namespace {

// Compared with the "CLSID" text exactly, braces and letter case included; getDialogParams() asks
// for a period only on a match.
const QString kDateRangeClass = QStringLiteral("{3D16C8B0-9C78-474C-9D3D-10112A3F96A6}");
// What a request whose fields are gone returns; nobody is left to read it.
const QString kGone = QStringLiteral("model gone");

// The parsed body, or why it could not be read.
Result<std::shared_ptr<JsonDocument>> parsed(std::shared_ptr<JsonDocument> doc)
{
    // doc itself must not be null here; only its parse state is tested.
    if (!doc->ok())
        return Failure{QStringLiteral("Ответ сервера не разобран: ") + doc->error()};
    return doc;
}

// Two text members of a reply: absent when either is missing or null; a
// member of another kind is a broken reply.
struct TextPair {
    // Absent is the default, so an empty TextPair{} already means "no pair" with both strings
    // empty.
    enum { Absent, Present, Broken } state = Absent;
    QString first;
    QString second;
};

TextPair textPair(const JsonValue &root, std::string_view a, std::string_view b)
{
    const JsonValue first = root[a];
    const JsonValue second = root[b];
    // Absence is tested before kind: a number in one member with the other missing gives Absent,
    // while a number beside a present text gives Broken.
    if (first.isAbsent() || second.isAbsent())
        return {};
    if (!first.isString() || !second.isString())
        return {TextPair::Broken, {}, {}};
    return {TextPair::Present, first.string(), second.string()};
}

// A reply whose members are of the wrong kind: logged and kept as the last reply.
Failure brokenReply(FormSession &session, const QString &what)
{
    const QString error = QStringLiteral("Неверный ответ ") + what;
    logger().e(error);
    // fieldRequest() has already kept the head of this reply as the last one, since its JSON was
    // readable; the error text replaces it.
    session.setLastReply(error);
    return Failure{error};
}

} // namespace

FormFields::FormFields(FormSession &session, QObject *parent) : QObject(parent), m_session(session) {}

FormFields::~FormFields() = default;

void FormFields::notify()
{
    // While an Update lives the change is only marked, so thousands of them end in one changed()
    // sent by endUpdate().
    if (m_updates > 0)
        m_pending = true;
    else
        emit changed();
}

void FormFields::endUpdate()
{
    // Updates may nest: with two alive the first to end takes the count from 2 to 1 and stays
    // silent, and the mark waits for the second. An Update under which nothing changed sends no
    // signal.
    if (--m_updates > 0 || !m_pending)
        return;
    // Cleared before the signal, so a listener that opens an Update of its own and changes nothing
    // does not notify again on a leftover mark.
    m_pending = false;
    emit changed();
}

void FormFields::setEditorValue(const QString &name, const QString &value)
{
    editorValues.insert(name, value);
    notify();
}

void FormFields::removeEditorValue(const QString &name)
{
    // Only the value goes; the field's tag stays in editorTags.
    editorValues.remove(name);
    notify();
}

void FormFields::setEditorTag(const QString &name, const QString &tag)
{
    editorTags.insert(name, tag);
    notify();
}

void FormFields::setCheckBoxValue(const QString &name, const QString &value)
{
    checkBoxValues.insert(name, value);
    notify();
}

void FormFields::setRadioValue(const QString &name, const QString &value)
{
    radioValues.insert(name, value);
    notify();
}

void FormFields::setPickList(const QStringList &entries)
{
    pickList = entries;
    notify();
}

void FormFields::setPanelValue(const QString &name, const QString &value, const QString &tag)
{
    // A value counts as present by its key, so a field already emptied to "" keeps that "" and the
    // panel's value is dropped. The tag below is replaced in either case.
    if (!editorValues.contains(name))
        editorValues.insert(name, value);
    editorTags.insert(name, tag);
    notify();
}

void FormFields::setValues(FieldValues values)
{
    // All four maps are replaced, so names missing from values disappear. The pick list,
    // objectValues and formName are not part of FieldValues and stay as they are.
    checkBoxValues = std::move(values.checkBoxValues);
    radioValues = std::move(values.radioValues);
    editorValues = std::move(values.editorValues);
    editorTags = std::move(values.editorTags);
    notify();
}

void FormFields::showKept(const FieldValues &kept)
{
    // Editors are replaced but check boxes and radio buttons are merged: with A="1", B="0" shown
    // and B="1" kept, the result is A="1", B="1".
    editorValues = kept.editorValues;
    editorTags = kept.editorTags;
    for (auto v = kept.checkBoxValues.cbegin(); v != kept.checkBoxValues.cend(); ++v)
        checkBoxValues.insert(v.key(), v.value());
    for (auto v = kept.radioValues.cbegin(); v != kept.radioValues.cend(); ++v)
        radioValues.insert(v.key(), v.value());
    notify();
}

void FormFields::clearEditorValues()
{
    // The tags stay; clearEditors() drops both maps.
    editorValues.clear();
    notify();
}

void FormFields::clearEditors()
{
    editorValues.clear();
    editorTags.clear();
    notify();
}

QCoro::Task<Result<std::shared_ptr<JsonDocument>>> FormFields::fieldRequest(QByteArray pathAndQuery, Headers headers,
                                                                            QString what)
{
    // The fields may be destroyed while the coroutine is suspended, so self is tested after each
    // co_await before any member is touched.
    QPointer<FormFields> self(this);
    const QByteArray method = "GET";
    const FormSession::Reply reply = co_await m_session.send(method, pathAndQuery, std::move(headers));
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // Taken before the outcome is known: a failed request keeps this text, and a body that cannot
    // be parsed replaces it below.
    QString error = reply.drawerText();
    if (reply.ok()) {
        const QByteArray bytes = reply->body;
        // Parsing suspends a second time, so the earlier test of self no longer holds.
        std::shared_ptr<JsonDocument> read = co_await parseJsonInBackground(bytes);
        if (!self)
            co_return Failure{FailureKind::Gone, kGone};
        Result<std::shared_ptr<JsonDocument>> document = parsed(std::move(read));
        if (document) {
            m_session.setLastReply(ReplyText::headOf(reply->body));
            co_return document;
        }
        error = document.error();
    }
    // Failed requests and unreadable bodies both end here. The log line names the request; the
    // last reply and the returned Failure carry the bare error.
    logger().e(what + QStringLiteral(": ") + error);
    m_session.setLastReply(error);
    co_return Failure{error};
}

QCoro::Task<Result<>> FormFields::getObjectValue(QString objType)
{
    QPointer<FormFields> self(this);
    // Emptied without a signal; listeners are told at the end, and after a failure they find an
    // empty list.
    objectValues.clear();
    // Literals stay out of the awaited expressions (a GCC 12 coroutine fault).
    const Headers headers =
        m_session.requestHeaders({httpHeader("ObjType", objType), httpHeader("ObjRef", QStringLiteral("undefined"))});
    const QByteArray path = QByteArrayLiteral("/mobile~clsbook/GetObjectValues?");
    const QString what = QStringLiteral("GetObjectValues");
    const Result<std::shared_ptr<JsonDocument>> doc = co_await fieldRequest(path, headers, what);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // Failures are collected here instead of returned at once, so that notify() is reached on
    // success and failure alike.
    Result<> read = Result<>::success();
    if (!doc) {
        read = doc.failureOf();
    } else {
        const std::shared_ptr<JsonDocument> &document = *doc;
        const ParamsItems values = ParamsItems::fromJson(document->root());
        // The document was readable when fieldRequest() returned it; asking again after fromJson()
        // catches an error met while reading the items.
        if (document->ok()) {
            objectValues = values.Items;
        } else {
            logger().e(QStringLiteral("GetObjectValues: ") + document->error());
            m_session.setLastReply(document->error());
            read = Failure{document->error()};
        }
    }
    notify();
    co_return read;
}

QCoro::Task<Result<QStringList>> FormFields::getDialogParams(QString objType, QString tag)
{
    QPointer<FormFields> self(this);
    const Headers headers =
        m_session.requestHeaders({httpHeader("ObjType", objType), httpHeader("ObjRef", QStringLiteral("0"))});
    const QByteArray path = QByteArrayLiteral("/mobile~ablutils/GetDialogParams");
    const QString what = QStringLiteral("GetDialogParams");
    const Result<std::shared_ptr<JsonDocument>> doc = co_await fieldRequest(path, headers, what);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // Already logged and kept as the last reply by fieldRequest(), so it is only passed on.
    if (!doc)
        co_return doc.failureOf();
    // A missing CLSID, one that is not text, or another class ends with an empty list and no
    // second request.
    const JsonValue clsid = (*doc)->root()["CLSID"];
    if (!clsid.isString() || clsid.string() != kDateRangeClass)
        co_return QStringList();

    const Headers rangeHeaders = m_session.requestHeaders({httpHeader("value", tag)});
    const QByteArray rangePath = QByteArrayLiteral("/mobile~ABLUtils/GetDateRange");
    const QString rangeWhat = QStringLiteral("GetDateRange");
    const Result<std::shared_ptr<JsonDocument>> range = co_await fieldRequest(rangePath, rangeHeaders, rangeWhat);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    if (!range)
        co_return range.failureOf();
    // Both ends are needed: a reply with "StartDate" alone counts as no period and gives an empty
    // list, so callers get either no entries or exactly two.
    const TextPair period = textPair((*range)->root(), "StartDate", "EndDate");
    if (period.state == TextPair::Broken)
        co_return brokenReply(m_session, rangeWhat);
    if (period.state == TextPair::Absent)
        co_return QStringList();
    co_return QStringList{period.first, period.second};
}

QCoro::Task<Result<QString>> FormFields::setDateRange(QString start, QString end)
{
    QPointer<FormFields> self(this);
    const Headers headers = m_session.requestHeaders({httpHeader("StartDate", start), httpHeader("EndDate", end)});
    const QByteArray path = QByteArrayLiteral("/mobile~ABLUtils/SetDateRange");
    const QString what = QStringLiteral("SetDateRange");
    const Result<std::shared_ptr<JsonDocument>> doc = co_await fieldRequest(path, headers, what);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    if (!doc)
        co_return doc.failureOf();
    // Only "Value" is returned and "Text" is just logged, yet both must be present: a "Value"
    // without "Text" gives "".
    const TextPair tag = textPair((*doc)->root(), "Value", "Text");
    if (tag.state == TextPair::Broken)
        co_return brokenReply(m_session, what);
    if (tag.state == TextPair::Absent)
        co_return QString();
    logger().i(tag.first + u' ' + tag.second);
    co_return tag.first;
}
