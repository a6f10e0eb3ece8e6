// Requests of the field editors: object values, classifier lists, date ranges
// and the address field's event.

#include "models/form_fields.h"

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/item_list_model.h"
#include "json_models/json_reader.h"
#include "json_models/params_items.h"
#include "models/form_modals.h"
#include "models/query_encoding.h"
#include "models/session_identity.h"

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
void brokenReply(ReplyText &lastReply, const QString &what)
{
    const QString error = QStringLiteral("Неверный ответ ") + what;
    logger().e(error);
    lastReply = error;
}

} // namespace

FormFields::FormFields(FormSession &session, const SessionIdentity &identity, const FormModals &modals, QObject *parent)
    : QObject(parent), m_session(session), m_identity(identity), m_modals(modals)
{}

FormFields::~FormFields() = default;

void FormFields::setEditorValue(const QString &name, const QString &value)
{
    editorValues.insert(name, value);
    emit changed();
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
            m_session.lastReply = QString::fromUtf8(reply->body);
            co_return std::move(document).value();
        }
        error = document.error();
    }
    logger().e(what + QStringLiteral(": ") + error);
    m_session.lastReply = error;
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
            m_session.lastReply = doc->error();
        }
    }
    emit changed();
    co_return read;
}

QCoro::Task<std::optional<ItemListModel>> FormFields::loadElementList(QString name)
{
    QPointer<FormFields> self(this);
    // The GUID travels in the address here, not as a header.
    const QByteArray query = "/mobile~forms/ElementEvent?LicGUID=" + encodeComponent(m_identity.licGUID) +
                             "&Name=" + encodeComponent(name) + "&Path=" + encodeComponent(m_modals.path) +
                             "&et=list&List=1";
    m_session.blocked();
    const Headers headers = m_session.requestHeaders({}, false);
    const QString what = QStringLiteral("element list");
    const auto doc = co_await fieldRequest(query, headers, what);
    if (!self)
        co_return std::nullopt;
    m_session.unblocked();
    if (!doc)
        co_return std::nullopt;
    ItemListModel list = ItemListModel::fromJson(doc->root());
    if (!doc->ok()) {
        logger().e(QStringLiteral("element list: ") + doc->error());
        m_session.lastReply = doc->error();
        co_return std::nullopt;
    }
    co_return list;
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
        brokenReply(m_session.lastReply, rangeWhat);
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
        brokenReply(m_session.lastReply, what);
        co_return std::nullopt;
    }
    if (tag.state == TextPair::Absent)
        co_return QString();
    logger().i(tag.first + u' ' + tag.second);
    co_return tag.first;
}

QCoro::Task<> FormFields::elementEventAddress(QString name, QString tag, QWidget *context)
{
    QPointer<FormFields> self(this);
    // "Path" goes even when it is empty; no "SectionID", "Size" or "Checked".
    const Headers headers = m_session.requestHeaders(
        {httpHeader("Tag", tag), httpHeader("Path", m_modals.path), httpHeader("ZHT", QStringLiteral("1"))});
    m_session.blocked();
    const QByteArray query = "/mobile~forms/ElementEvent?Name=" + encodeComponent(name);
    const Result<> result = co_await m_session.sendCommand(QByteArray("GET"), query, headers, {}, context, false);
    if (!self)
        co_return;
    if (!result.ok()) {
        logger().e(QStringLiteral("ElementEvent: ") + result.error());
        m_session.lastReply = result.error();
    }
    m_session.unblocked();
}
