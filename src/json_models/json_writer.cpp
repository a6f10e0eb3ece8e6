/*
 * Builds compact JSON text by appending bytes in call order. Keys and texts pass through
 * jsonString() for escaping, while ready-made JSON is pasted in unchanged.
 */
#include "json_models/json_writer.h"

QByteArray jsonString(QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        // Bytes of multi-byte UTF-8 characters are negative where char is signed and would pass
        // the test for control characters below.
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

QByteArray jsonArrayText(const QList<QByteArray> &values)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += values.at(i);
    }
    return out + ']';
}

void OrderedJsonObject::addKey(QStringView key)
{
    // Empty text means first member, hence no comma. Repeated keys are not noticed.
    if (!m_members.isEmpty())
        m_members += ',';
    m_members += jsonString(key);
    m_members += ':';
}

OrderedJsonObject &OrderedJsonObject::add(QStringView key, const QString &text)
{
    addKey(key);
    m_members += jsonString(text);
    return *this;
}

OrderedJsonObject &OrderedJsonObject::addJson(QStringView key, const QByteArray &json)
{
    addKey(key);
    // The text must be one complete JSON value; nothing checks it, and an empty one would leave
    // the key without a value.
    m_members += json;
    return *this;
}

OrderedJsonObject &OrderedJsonObject::add(QStringView key, bool value)
{
    addKey(key);
    m_members += value ? "true" : "false";
    return *this;
}
