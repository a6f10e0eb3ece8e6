#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string_view>

#include <simdjson.h>

#include "data_parsers/result.h"

// Records of big list replies keep their texts as UTF-8 slices of the reply
// bytes (one buffer shared by every record of the reply) and become QString
// only where a view shows them. The list is read with simdjson's On-Demand
// parser, so no document tree is built beside the records.

// Where a text stands in its records' buffer.
struct TextSlice {
    quint32 at = 0;
    quint32 size = 0;
    // A text given by the reader, not found in the buffer (a missing value's default).
    static constexpr quint32 kNoText = 0xffffffffu;
    bool isDefault() const { return at == kNoText; }
};

inline QByteArrayView sliceOf(const QByteArray &bytes, TextSlice s, QByteArrayView def = {})
{
    return s.isDefault() ? def : QByteArrayView(bytes.constData() + s.at, qsizetype(s.size));
}

// Appends text to an own buffer of records built in code (not read from a reply).
TextSlice appendSlice(QByteArray &bytes, QStringView text);

// Reads texts out of padded reply bytes with On-Demand: a text with no escape
// is a slice of the bytes; an escaped one is unescaped into a side buffer,
// which finish() puts behind the bytes. Slices handed out before finish() go
// through settle() to point at the final buffer.
class SliceReader final {
public:
    // bytes get the parser's padding here, before any slice is taken.
    explicit SliceReader(QByteArray &bytes);

    // The document of the bytes; the error of the first step (stage 1) otherwise.
    simdjson::simdjson_result<simdjson::ondemand::document> iterate();

    // The text of a string value; false (and the error) when v is no valid string.
    bool text(simdjson::ondemand::value &v, TextSlice &out, simdjson::error_code &error);
    // The key of a field, unescaped.
    static bool key(simdjson::ondemand::field &f, std::string_view &out, simdjson::error_code &error);
    // Reads past a value whose content is not kept, checking it is valid JSON.
    static simdjson::error_code skip(simdjson::ondemand::value v);
    // SUCCESS when nothing but space follows the root value.
    static simdjson::error_code atEnd(simdjson::ondemand::document &doc);

    // Puts the side buffer behind the bytes; the bytes are final after it.
    void finish();
    void settle(TextSlice &s) const
    {
        if (!s.isDefault() && (s.at & kSide))
            s.at = m_sideBase + (s.at & ~kSide);
    }

    // A slice's text while reading (before finish(), too).
    QByteArrayView view(TextSlice s, QByteArrayView def = {}) const
    {
        if (s.isDefault() || !(s.at & kSide))
            return sliceOf(m_bytes, s, def);
        return QByteArrayView(m_side.constData() + (s.at & ~kSide), qsizetype(s.size));
    }

    static QString errorText(simdjson::error_code error);

private:
    static constexpr quint32 kSide = 0x80000000u;
    QByteArray &m_bytes;
    QByteArray m_side;
    quint32 m_sideBase = 0;
    simdjson::ondemand::parser m_parser;
};
