/*
 * Reads JSON texts as offsets into one buffer instead of copies. The constructor pads the bytes,
 * iterate() starts the parser, and text(), key() and skip() then consume values in document order,
 * since On-Demand parsing moves forward. Texts that had escapes collect in a side buffer until
 * finish() joins it to the bytes, after which settle() makes their marked offsets final.
 */
#include "json_models/text_slices.h"

#include <utility>

#include "json_models/json_padding.h"

using simdjson::error_code;
using simdjson::SUCCESS;
namespace od = simdjson::ondemand;

TextSlice appendSlice(QByteArray &bytes, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    // The offset is taken before the append: "7" and then "Abc" give {0, 1} and {1, 3}. An empty
    // text gives a zero-size slice, not the kNoText mark.
    const TextSlice s{quint32(bytes.size()), quint32(utf8.size())};
    bytes += utf8;
    return s;
}

SliceReader::SliceReader(QByteArray &bytes) : m_bytes(bytes) { reserveJsonPadding(m_bytes); }

// The size counts twice because an unescaped text is never longer than its escaped form, so the
// side buffer can at most double the bytes. The first size refused is 2^30.
simdjson::simdjson_result<od::document> SliceReader::iterate()
{
    // Slices address the bytes and the side buffer behind them in 31 bits.
    if (quint64(m_bytes.size()) * 2 >= kSide)
        return simdjson::CAPACITY;
    return m_parser.iterate(m_bytes.constData(), size_t(m_bytes.size()), size_t(m_bytes.capacity()));
}

bool SliceReader::text(od::value &v, TextSlice &out, error_code &error)
{
    // The token starts at its opening quote and runs to the next token.
    std::string_view token = v.raw_json_token();
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
        token.substr(1, token.size() - 2).find('\\') == std::string_view::npos) {
        // No escape: the text is the bytes between the quotes (stage 1 has
        // checked them as UTF-8 without control characters).
        std::string_view plain;
        // Called to consume the value so that the parser moves on; the slice comes from the token.
        // With the opening quote of "Ab" at offset 10 it is {11, 2}.
        if ((error = v.get_raw_json_string().error()) != SUCCESS)
            return false;
        plain = token.substr(1, token.size() - 2);
        out = TextSlice{quint32(plain.data() - m_bytes.constData()), quint32(plain.size())};
        return true;
    }
    std::string_view unescaped;
    if ((error = v.get_string().get(unescaped)) != SUCCESS)
        return false;
    // The top bit marks an offset into the side buffer. After a first text of 3 bytes the second
    // gets 0x80000003, which settles to 103 behind a 100-byte reply.
    out = TextSlice{kSide | quint32(m_side.size()), quint32(unescaped.size())};
    m_side.append(unescaped.data(), qsizetype(unescaped.size()));
    return true;
}

bool SliceReader::key(od::field &f, std::string_view &out, error_code &error)
{
    // A key without escapes is read where it is; the closing quote ends it.
    const char *raw = f.key().raw();
    // The loop needs no bound because stage 1 refuses an unclosed string. An escaped quote can't
    // end the key early, as its backslash is met first.
    for (const char *p = raw;; ++p) {
        if (*p == '"') {
            out = std::string_view(raw, size_t(p - raw));
            return true;
        }
        if (*p == '\\')
            break;
    }
    return (error = f.unescaped_key().get(out)) == SUCCESS;
}

// Recurses into objects and arrays because On-Demand checks a value only when it is read.
error_code SliceReader::skip(od::value v)
{
    od::json_type type;
    if (error_code e = v.type().get(type))
        return e;
    switch (type) {
    case od::json_type::object: {
        od::object obj;
        if (error_code e = v.get_object().get(obj))
            return e;
        for (auto member : obj) {
            od::field f;
            if (error_code e = std::move(member).get(f))
                return e;
            std::string_view k;
            error_code e = SUCCESS;
            if (!key(f, k, e))
                return e;
            if (error_code inner = skip(f.value()))
                return inner;
        }
        return SUCCESS;
    }
    case od::json_type::array: {
        od::array arr;
        if (error_code e = v.get_array().get(arr))
            return e;
        for (auto element : arr) {
            od::value el;
            if (error_code e = std::move(element).get(el))
                return e;
            if (error_code inner = skip(el))
                return inner;
        }
        return SUCCESS;
    }
    case od::json_type::string: {
        std::string_view token = v.raw_json_token();
        // Only an escape needs checking beyond stage 1.
        if (token.find('\\') == std::string_view::npos)
            return v.get_raw_json_string().error();
        return v.get_string().error();
    }
    case od::json_type::number:
        return v.get_number().error();
    case od::json_type::boolean:
        return v.get_bool().error();
    case od::json_type::null: {
        // The type is judged by the first letter, so a token like nul gets here too; is_null()
        // tells it apart.
        bool isNull = false;
        if (error_code e = v.is_null().get(isNull))
            return e;
        return isNull ? SUCCESS : simdjson::N_ATOM_ERROR;
    }
    }
    return simdjson::INCORRECT_TYPE;
}

error_code SliceReader::atEnd(od::document &doc)
{
    const char *where = nullptr;
    return doc.current_location().get(where) == simdjson::OUT_OF_BOUNDS ? SUCCESS : simdjson::TRAILING_CONTENT;
}

void SliceReader::finish()
{
    // Taken before the append, while the size is still where the first side byte will stand.
    m_sideBase = quint32(m_bytes.size());
    if (!m_side.isEmpty())
        m_bytes.append(m_side);
    m_side = QByteArray();
}

QString SliceReader::errorText(error_code error)
{
    return QStringLiteral("JSON: ") + QString::fromUtf8(simdjson::error_message(error));
}
