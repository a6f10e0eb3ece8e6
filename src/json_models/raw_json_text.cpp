/*
 * Finds one top-level string of a JSON object without parsing the document into a tree, and undoes
 * its escapes when the text is read. findTopLevelText() steps from member to member with the
 * helpers below and returns offsets; slice() keeps such offsets together with the bytes;
 * toString() collects the pieces from forEachPiece(), which calls unescape() at each backslash.
 * The scan only looks for where values end and does not validate the JSON. Where it cannot be sure
 * it returns nothing.
 */
#include "json_models/raw_json_text.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // No digit gives a negative value, so -1 cannot be mistaken for one.
    return -1;
}

// Four hex digits at p, or -1.
int hex4(const char *p, const char *end)
{
    // Tested first, so that a cut-off escape is not read past the end.
    if (end - p < 4)
        return -1;
    // For "20ac" v goes 2, 32, 522, 8364, which is U+20AC. The largest result is 0xFFFF.
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexValue(p[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// May return end, so callers compare with end before they read the character.
const char *skipSpace(const char *p, const char *end)
{
    while (p != end && isSpace(*p))
        ++p;
    return p;
}

// The end of the string whose opening quote is at p (just past its closing
// quote), or nullptr. plain: whether it is printable ASCII with well-formed
// escapes only.
const char *stringEnd(const char *p, const char *end, bool *plain)
{
    // Kept apart from the result: a bad escape or a non-ASCII byte clears it, yet the search for
    // the closing quote goes on, because a skipped value needs only its end.
    bool ok = true;
    for (++p; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        if (c == '\\') {
            if (++p == end)
                return nullptr;
            if (*p == 'u') {
                if (hex4(p + 1, end) < 0)
                    ok = false;
            } else if (std::string_view("\"\\/bfnrt").find(*p) == std::string_view::npos) {
                ok = false;
            }
            continue;
        }
        // c is unsigned, so the bytes of a UTF-8 sequence count as above 0x7e and not as negative.
        if (c < 0x20 || c > 0x7e)
            ok = false;
    }
    if (p == end)
        return nullptr;
    if (plain)
        *plain = ok;
    return p + 1;
}

// Past the value at p (any kind), or nullptr when it cannot be told.
const char *valueEnd(const char *p, const char *end)
{
    if (p == end)
        return nullptr;
    if (*p == '"')
        return stringEnd(p, end, nullptr);
    if (*p == '{' || *p == '[') {
        // Both kinds of bracket share one count. In {"a":[1,2]} it goes 1, 2, 1, 0, and the value
        // ends just after the last brace.
        int depth = 0;
        for (; p != end; ++p) {
            // Strings are skipped whole, so that brackets inside them are not counted.
            if (*p == '"') {
                p = stringEnd(p, end, nullptr);
                if (!p)
                    return nullptr;
                // stringEnd() has already stepped past the quote; without this step back the
                // loop's ++p would jump over a character, perhaps a closing bracket.
                --p;
            } else if (*p == '{' || *p == '[') {
                ++depth;
            } else if (*p == '}' || *p == ']') {
                if (--depth == 0)
                    return p + 1;
            }
        }
        return nullptr;
    }
    // A number, true, false or null. A ']' need not stop it, since only members of the top-level
    // object are passed here.
    while (p != end && *p != ',' && *p != '}' && !isSpace(*p))
        ++p;
    return p;
}

} // namespace

RawJsonText RawJsonText::slice(const QByteArray &document, qsizetype begin, qsizetype end)
{
    RawJsonText t;
    t.m_bytes = document;
    // Bytes that do not own their data are copied, so the slice never outlives them.
    if (t.m_bytes.capacity() == 0 && !t.m_bytes.isEmpty())
        t.m_bytes.detach();
    // Offsets rather than pointers, so they still hold after detach() has moved the bytes.
    t.m_begin = begin;
    t.m_end = end;
    t.m_isSlice = true;
    return t;
}

QString RawJsonText::toString() const
{
    if (!m_isSlice)
        return m_text;
    QByteArray utf8;
    utf8.reserve(m_end - m_begin);
    forEachPiece([&utf8](QByteArrayView piece) { utf8 += piece; });
    return QString::fromUtf8(utf8);
}

qsizetype RawJsonText::unescape(const char *&p, const char *end, char *out)
{
    ++p; // the backslash
    if (p == end)
        return -1;
    const char c = *p++;
    switch (c) {
    case 'b':
        out[0] = '\b';
        return 1;
    case 'f':
        out[0] = '\f';
        return 1;
    case 'n':
        out[0] = '\n';
        return 1;
    case 'r':
        out[0] = '\r';
        return 1;
    case 't':
        out[0] = '\t';
        return 1;
    case 'u':
        break;
    case '"':
    case '\\':
    case '/':
        out[0] = c;
        return 1;
    default:
        return -1;
    }
    const int high = hex4(p, end);
    if (high < 0)
        return -1;
    char32_t u = char32_t(high);
    p += 4;
    if (u >= 0xD800 && u <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        const int low = hex4(p + 2, end);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + char32_t(low - 0xDC00);
            p += 6;
        }
    }
    if (u >= 0xD800 && u <= 0xDFFF)
        u = 0xFFFD; // a lone surrogate, as the reader makes it
    // From here the code point is written as UTF-8 in one to four bytes, so out needs room for
    // four. U+0416 gives D0 96, U+1F600 gives F0 9F 98 80.
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (u >> 18));
    out[1] = char(0x80 | ((u >> 12) & 0x3F));
    out[2] = char(0x80 | ((u >> 6) & 0x3F));
    out[3] = char(0x80 | (u & 0x3F));
    return 4;
}

std::optional<std::pair<qsizetype, qsizetype>> RawJsonText::findTopLevelText(QByteArrayView document,
                                                                             std::string_view key)
{
    const char *const start = document.data();
    const char *const end = start + document.size();
    const char *p = skipSpace(start, end);
    if (p == end || *p != '{')
        return std::nullopt;
    p = skipSpace(p + 1, end);
    // Each round starts at the opening quote of a key. An empty object or a comma with no key
    // after it ends the loop.
    while (p != end && *p == '"') {
        const char *keyEnd = stringEnd(p, end, nullptr);
        if (!keyEnd)
            return std::nullopt;
        // keyEnd is past the closing quote, so both quotes are taken off the length: "ab" spans
        // four bytes and leaves two.
        const std::string_view name(p + 1, size_t(keyEnd - p - 2));
        // A key written with escapes is left to the reader.
        if (name.find('\\') != std::string_view::npos)
            return std::nullopt;
        p = skipSpace(keyEnd, end);
        if (p == end || *p != ':')
            return std::nullopt;
        p = skipSpace(p + 1, end);
        if (name == key) {
            bool plain = false;
            const char *valueStop = p != end && *p == '"' ? stringEnd(p, end, &plain) : nullptr;
            // The first member of that name decides, as the reader takes the first.
            if (!valueStop || !plain)
                return std::nullopt;
            // In {"k":"ab"} the value's quotes are at 5 and 8, so the result is 6 and 8. What
            // follows the value is not looked at.
            return std::pair<qsizetype, qsizetype>(p + 1 - start, valueStop - 1 - start);
        }
        p = valueEnd(p, end);
        if (!p)
            return std::nullopt;
        p = skipSpace(p, end);
        // After the last member a '}' stands here, which means that the key was not found.
        if (p == end || *p != ',')
            return std::nullopt;
        p = skipSpace(p + 1, end);
    }
    return std::nullopt;
}
