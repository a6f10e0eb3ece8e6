#include "json_models/json_reader.h"

#include <QLocale>

#include <simdjson.h>

#include "data_parsers/logger.h"

namespace {
QString fromView(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}
QString joinPath(const QString &path, std::string_view key)
{
    return path.isEmpty() ? fromView(key) : path + u'.' + fromView(key);
}
} // namespace

std::shared_ptr<JsonDocument> JsonDocument::parse(const QByteArray &bytes)
{
    std::shared_ptr<JsonDocument> doc(new JsonDocument);
    auto result = doc->m_state->parser.parse(bytes.constData(), size_t(bytes.size()), true);
    if (result.error() != simdjson::SUCCESS) {
        doc->m_state->reason = QStringLiteral("JSON: ") + QString::fromUtf8(simdjson::error_message(result.error()));
        logger().e(doc->m_state->reason);
        return doc;
    }
    doc->m_root = result.value_unsafe();
    return doc;
}

JsonValue JsonDocument::root() const
{
    if (!ok()) {
        // A missing value that still reports the document's failure.
        JsonValue v;
        v.m_state = m_state;
        return v;
    }
    return JsonValue(m_root, m_state, QString());
}

bool JsonValue::isNull() const { return m_present && m_el.is_null(); }
bool JsonValue::isObject() const { return m_present && m_el.is_object(); }
bool JsonValue::isArray() const { return m_present && m_el.is_array(); }
bool JsonValue::isString() const { return m_present && m_el.is_string(); }
bool JsonValue::isInt() const { return m_present && (m_el.is_int64() || m_el.is_uint64()); }
bool JsonValue::isReal() const
{
    return m_present && m_el.type() == simdjson::dom::element_type::DOUBLE;
}
bool JsonValue::isBool() const { return m_present && m_el.is_bool(); }

QString JsonValue::path() const
{
    if (m_lazyKey) {
        m_path = joinPath(m_path, m_key);
        m_lazyKey = false;
    }
    return m_path;
}

JsonValue JsonValue::missing(std::string_view key) const
{
    JsonValue v;
    v.m_state = m_state;
    v.m_path = joinPath(path(), key);
    return v;
}

JsonValue JsonValue::operator[](std::string_view key) const
{
    if (!isObject())
        return missing(key);
    simdjson::dom::object obj = m_el.get_object().value_unsafe();
    auto r = obj.at_key(key);
    if (r.error() != simdjson::SUCCESS)
        return missing(key);
    return JsonValue(r.value_unsafe(), m_state, joinPath(path(), key));
}

std::string_view JsonValue::stringView() const
{
    if (!isString())
        return {};
    return m_el.get_string().value_unsafe();
}

std::string_view JsonValue::stringViewAt(std::string_view key) const
{
    if (!isObject())
        return {};
    auto r = m_el.get_object().value_unsafe().at_key(key);
    if (r.error() != simdjson::SUCCESS)
        return {};
    auto s = r.value_unsafe().get_string();
    return s.error() == simdjson::SUCCESS ? s.value_unsafe() : std::string_view();
}

QString JsonValue::string() const
{
    if (!isString())
        return {};
    return fromView(m_el.get_string().value_unsafe());
}

qint64 JsonValue::integer() const
{
    if (!m_present)
        return 0;
    if (m_el.is_int64())
        return m_el.get_int64().value_unsafe();
    if (m_el.is_uint64())
        return qint64(m_el.get_uint64().value_unsafe());
    return 0;
}

double JsonValue::real() const
{
    if (!m_present)
        return 0;
    auto r = m_el.get_double();
    return r.error() == simdjson::SUCCESS ? r.value_unsafe() : 0.0;
}

bool JsonValue::boolean() const { return isBool() && m_el.get_bool().value_unsafe(); }

void JsonValue::forEachMember(const std::function<void(const QString &, const JsonValue &)> &fn) const
{
    if (!isObject())
        return;
    const QString prefix = path();
    // The object is held by value: the result it comes from is a temporary.
    const simdjson::dom::object object = m_el.get_object().value_unsafe();
    for (auto field : object) {
        fn(fromView(field.key), JsonValue(field.value, m_state, prefix, field.key));
    }
}

void JsonValue::forEachElement(const std::function<void(const JsonValue &)> &fn) const
{
    if (!isArray())
        return;
    int i = 0;
    const QString prefix = path();
    const simdjson::dom::array array = m_el.get_array().value_unsafe();
    for (auto el : array) {
        fn(JsonValue(el, m_state, prefix + u'[' + QString::number(i++) + u']'));
    }
}

qsizetype JsonValue::size() const
{
    if (isArray())
        return qsizetype(m_el.get_array().value_unsafe().size());
    if (isObject())
        return qsizetype(m_el.get_object().value_unsafe().size());
    return 0;
}

void JsonValue::fail(const QString &reason) const
{
    if (m_state && m_state->reason.isEmpty()) {
        const QString where = path();
        m_state->reason = where.isEmpty() ? reason : where + QStringLiteral(": ") + reason;
        logger().e(QStringLiteral("JSON: ") + m_state->reason);
    }
}

QString JsonValue::text(std::string_view key, const QString &def) const
{
    const JsonValue v = (*this)[key];
    if (v.isAbsent())
        return def;
    if (v.isString())
        return v.string();
    v.fail(QStringLiteral("expected text"));
    return def;
}

QString JsonValue::textAlt(std::string_view key, std::string_view alt, const QString &def) const
{
    const JsonValue v = (*this)[key];
    if (!v.isAbsent())
        return text(key, def);
    return text(alt, def);
}

QString JsonValue::requiredText(std::string_view key) const
{
    const JsonValue v = (*this)[key];
    if (v.isString())
        return v.string();
    v.fail(v.isMissing() ? QStringLiteral("required text is missing") : QStringLiteral("expected text"));
    return {};
}

QString JsonValue::textOrInt(std::string_view key, const QString &def) const
{
    const JsonValue v = (*this)[key];
    if (v.isAbsent())
        return def;
    if (v.isString())
        return v.string();
    if (v.isInt()) {
        if (v.m_el.is_int64())
            return QString::number(v.m_el.get_int64().value_unsafe());
        return QString::number(v.m_el.get_uint64().value_unsafe());
    }
    v.fail(v.isReal() ? QStringLiteral("expected a whole number, got a real") : QStringLiteral("expected text or a whole number"));
    return def;
}

QString JsonValue::scalarText(std::string_view key, const QString &def) const
{
    const JsonValue v = (*this)[key];
    if (v.isAbsent())
        return def;
    if (v.isString())
        return v.string();
    if (v.isInt())
        return textOrInt(key, def);
    if (v.isReal())
        return QString::number(v.real(), 'g', QLocale::FloatingPointShortest);
    if (v.isBool())
        return v.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    v.fail(QStringLiteral("expected a scalar"));
    return def;
}

QByteArray JsonValue::raw() const
{
    if (!m_present)
        return {};
    const std::string s = simdjson::minify(m_el);
    return QByteArray(s.data(), qsizetype(s.size()));
}
