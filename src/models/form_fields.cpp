// The field values and the requests of the field editors: object values and date ranges.

#include "models/form_fields.h"

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/json_reader.h"
#include "json_models/params_items.h"

namespace {

const QString kDateRangeClass = QStringLiteral("{3D16C8B0-9C78-474C-9D3D-10112A3F96A6}");

// The parsed body, or why it could not be read.
Result<std::shared_ptr<JsonDocument>> parsed(const QByteArray &body)
{
    auto doc = JsonDocument::parse(body);
    if (!doc->ok())
        return Failure{QStringLiteral("Ответ сервера не разобран: ") + doc->error()};
    return doc;
}

// Two text members of a reply: absent when either is missing or null; a
// member of another kind is a broken reply.
struct TextPair {
    enum { Absent, Present, Broken } state = Absent;
    QString first;
    QString second;
};

TextPair textPair(const JsonValue &root, std::string_view a, std::string_view b)
{
    const JsonValue first = root[a];
    const JsonValue second = root[b];
    if (first.isAbsent() || second.isAbsent())
        return {};
    if (!first.isString() || !second.isString())
        return {TextPair::Broken, {}, {}};
    return {TextPair::Present, first.string(), second.string()};
}

// A reply whose members are of the wrong kind: logged and kept as the last reply.
void brokenReply(FormSession &session, const QString &what)
{
    const QString error = QStringLiteral("Неверный ответ ") + what;
    logger().e(error);
    session.setLastReply(error);
}

} // namespace

FormFields::FormFields(FormSession &session, QObject *parent) : QObject(parent), m_session(session) {}

FormFields::~FormFields() = default;

void FormFields::notify()
{
    if (m_updates > 0)
        m_pending = true;
    else
        emit changed();
}

void FormFields::endUpdate()
{
    if (--m_updates > 0 || !m_pending)
        return;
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
    if (!editorValues.contains(name))
        editorValues.insert(name, value);
    editorTags.insert(name, tag);
    notify();
}

void FormFields::setValues(FieldValues values)
{
    checkBoxValues = std::move(values.checkBoxValues);
    radioValues = std::move(values.radioValues);
    editorValues = std::move(values.editorValues);
    editorTags = std::move(values.editorTags);
    notify();
}

void FormFields::showKept(const FieldValues &kept)
{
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
    editorValues.clear();
    notify();
}

void FormFields::clearEditors()
{
    editorValues.clear();
    editorTags.clear();
    notify();
}

void FormFields::addScrollController(const QString &name)
{
    scrollControllers.insert(name, std::make_shared<ScrollController>());
}

QCoro::Task<std::shared_ptr<JsonDocument>> FormFields::fieldRequest(QByteArray pathAndQuery, Headers headers,
                                                                    QString what)
{
    QPointer<FormFields> self(this);
    const FormSession::Reply reply = co_await m_session.send("GET", pathAndQuery, std::move(headers));
    if (!self)
        co_return std::shared_ptr<JsonDocument>();
    QString error = reply.error();
    if (reply.ok()) {
        Result<std::shared_ptr<JsonDocument>> document = parsed(reply->body);
        if (document) {
            m_session.setLastReply(QString::fromUtf8(reply->body));
            co_return std::move(document).value();
        }
        error = document.error();
    }
    logger().e(what + QStringLiteral(": ") + error);
    m_session.setLastReply(error);
    co_return std::shared_ptr<JsonDocument>();
}

QCoro::Task<bool> FormFields::getObjectValue(QString objType)
{
    QPointer<FormFields> self(this);
    objectValues.clear();
    // Literals stay out of the awaited expressions (a GCC 12 coroutine fault).
    const Headers headers =
        m_session.requestHeaders({httpHeader("ObjType", objType), httpHeader("ObjRef", QStringLiteral("undefined"))});
    const QString what = QStringLiteral("GetObjectValues");
    const auto doc = co_await fieldRequest(QByteArray("/mobile~clsbook/GetObjectValues?"), headers, what);
    if (!self)
        co_return false;
    bool read = false;
    if (doc) {
        const ParamsItems values = ParamsItems::fromJson(doc->root());
        read = doc->ok();
        if (read) {
            objectValues = values.Items;
        } else {
            logger().e(QStringLiteral("GetObjectValues: ") + doc->error());
            m_session.setLastReply(doc->error());
        }
    }
    notify();
    co_return read;
}

QCoro::Task<std::optional<QStringList>> FormFields::getDialogParams(QString objType, QString tag)
{
    QPointer<FormFields> self(this);
    const Headers headers =
        m_session.requestHeaders({httpHeader("ObjType", objType), httpHeader("ObjRef", QStringLiteral("0"))});
    const QString what = QStringLiteral("GetDialogParams");
    const auto doc = co_await fieldRequest(QByteArray("/mobile~ablutils/GetDialogParams"), headers, what);
    if (!self || !doc)
        co_return std::nullopt;
    const JsonValue clsid = doc->root()["CLSID"];
    if (!clsid.isString() || clsid.string() != kDateRangeClass)
        co_return QStringList();

    const Headers rangeHeaders = m_session.requestHeaders({httpHeader("value", tag)});
    const QString rangeWhat = QStringLiteral("GetDateRange");
    const auto range = co_await fieldRequest(QByteArray("/mobile~ABLUtils/GetDateRange"), rangeHeaders, rangeWhat);
    if (!self || !range)
        co_return std::nullopt;
    const TextPair period = textPair(range->root(), "StartDate", "EndDate");
    if (period.state == TextPair::Broken) {
        brokenReply(m_session, rangeWhat);
        co_return std::nullopt;
    }
    if (period.state == TextPair::Absent)
        co_return QStringList();
    co_return QStringList{period.first, period.second};
}

QCoro::Task<std::optional<QString>> FormFields::setDateRange(QString start, QString end)
{
    QPointer<FormFields> self(this);
    const Headers headers = m_session.requestHeaders({httpHeader("StartDate", start), httpHeader("EndDate", end)});
    const QString what = QStringLiteral("SetDateRange");
    const auto doc = co_await fieldRequest(QByteArray("/mobile~ABLUtils/SetDateRange"), headers, what);
    if (!self || !doc)
        co_return std::nullopt;
    const TextPair tag = textPair(doc->root(), "Value", "Text");
    if (tag.state == TextPair::Broken) {
        brokenReply(m_session, what);
        co_return std::nullopt;
    }
    if (tag.state == TextPair::Absent)
        co_return QString();
    logger().i(tag.first + u' ' + tag.second);
    co_return tag.first;
}
