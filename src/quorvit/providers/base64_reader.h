#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <type_traits>

#include "json_models/raw_json_text.h"

// The signing package's streaming Base64 reader: a reply's large text is
// decoded block by block, never copied whole.
namespace base64_reader {

// A character of any width as a code unit (a char above 127 stays above 127).
template <class Char>
char16_t unit(Char c)
{
    return char16_t(static_cast<std::make_unsigned_t<Char>>(c));
}

// Decodes whole groups of four alphabet characters from p on into `block`
// (handed to `sink` whenever it holds blockSize bytes or more); returns where
// the first group that is not four alphabet characters begins.
template <class Char, class Sink>
const Char *decodeWholeGroups(const Char *p, const Char *end, unsigned char *block, size_t &filled, size_t blockSize,
                              Sink &sink)
{
    // A character's six bits at their place for each position in the group;
    // bit 24 marks a character outside the alphabet.
    static constexpr auto placed = [] {
        std::array<std::array<quint32, 128>, 4> t{};
        for (auto &position : t)
            position.fill(quint32(1) << 24);
        const auto set = [&t](char16_t c, quint32 v) {
            for (size_t k = 0; k < 4; ++k)
                t[k][c] = v << (18 - 6 * k);
        };
        for (quint32 i = 0; i < 26; ++i) {
            set(char16_t(u'A' + i), i);
            set(char16_t(u'a' + i), 26 + i);
        }
        for (quint32 i = 0; i < 10; ++i)
            set(char16_t(u'0' + i), 52 + i);
        set(u'+', 62);
        set(u'/', 63);
        return t;
    }();
    for (; end - p >= 4; p += 4) {
        const char16_t c0 = unit(p[0]), c1 = unit(p[1]), c2 = unit(p[2]), c3 = unit(p[3]);
        if ((c0 | c1 | c2 | c3) >= 128)
            break;
        const quint32 group = placed[0][c0] | placed[1][c1] | placed[2][c2] | placed[3][c3];
        if (group >> 24)
            break;
        block[filled] = static_cast<unsigned char>(group >> 16);
        block[filled + 1] = static_cast<unsigned char>(group >> 8);
        block[filled + 2] = static_cast<unsigned char>(group);
        filled += 3;
        if (filled >= blockSize) {
            sink(block, filled);
            filled = 0;
        }
    }
    return p;
}

// Strict Base64 of the standard alphabet with line breaks skipped, read in
// one pass from pieces of text in order: the decoded bytes go to `sink` in
// blocks, so a large document is never copied whole. "=" may only pad the
// end to a multiple of four characters. feed() and finish() are false on
// anything else.
template <class Sink>
class Base64Reader final {
public:
    explicit Base64Reader(Sink &sink) : m_sink(sink) {}

    template <class Char>
    bool feed(const Char *p, const Char *const end)
    {
        static constexpr auto table = [] {
            std::array<signed char, 128> t{};
            t.fill(-1);
            for (int i = 0; i < 26; ++i) {
                t[size_t('A' + i)] = char(i);
                t[size_t('a' + i)] = char(26 + i);
            }
            for (int i = 0; i < 10; ++i)
                t[size_t('0' + i)] = char(52 + i);
            t[size_t('+')] = 62;
            t[size_t('/')] = 63;
            t[size_t('\n')] = -2;
            t[size_t('\r')] = -2;
            t[size_t('=')] = -3;
            return t;
        }();
        for (; p != end; ++p) {
            if (m_pads > 0) {
                // Padding: one or two "=" and then only line breaks.
                const char16_t ch = unit(*p);
                if (ch == u'=')
                    ++m_pads;
                else if (ch != u'\n' && ch != u'\r')
                    return false;
                continue;
            }
            if (m_quad == 0) {
                const Char *const from = p;
                p = decodeWholeGroups(p, end, m_block, m_filled, kBlock, m_sink);
                m_count += p - from;
                if (p == end)
                    break;
            }
            const char16_t ch = unit(*p);
            const int v = ch < 128 ? table[ch] : -1;
            if (v >= 0) {
                m_bits = (m_bits << 6) | quint32(v);
                ++m_count;
                if (++m_quad == 4) {
                    m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 16);
                    m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 8);
                    m_block[m_filled++] = static_cast<unsigned char>(m_bits);
                    m_bits = 0;
                    m_quad = 0;
                    if (m_filled >= kBlock) {
                        m_sink(m_block, m_filled);
                        m_filled = 0;
                    }
                }
                continue;
            }
            if (v == -2)
                continue;
            if (v != -3)
                return false;
            m_pads = 1;
        }
        return true;
    }

    bool finish()
    {
        if (m_pads > 0 && (m_pads > 2 || (m_count + m_pads) % 4 != 0 || m_quad + m_pads != 4))
            return false;
        // What a short last group holds (the padded or unpadded end); one
        // lone character is no Base64 at all.
        if (m_quad == 1)
            return false;
        if (m_quad == 3) {
            m_bits <<= 6;
            m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 16);
            m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 8);
        } else if (m_quad == 2) {
            m_bits <<= 12;
            m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 16);
        }
        if (m_filled)
            m_sink(m_block, m_filled);
        m_filled = 0;
        return true;
    }

private:
    static constexpr size_t kBlock = 48 * 1024;
    Sink &m_sink;
    unsigned char m_block[kBlock + 3];
    size_t m_filled = 0;
    quint32 m_bits = 0;
    int m_quad = 0;        // characters of the current group of four
    qsizetype m_count = 0; // Base64 characters seen
    int m_pads = 0;        // "=" seen
};

// The whole text through a reader.
template <class Sink>
bool decodeBase64Blocks(const QString &text, Sink &&sink)
{
    Base64Reader<std::remove_reference_t<Sink>> reader(sink);
    const char16_t *p = QStringView(text).utf16();
    return reader.feed(p, p + text.size()) && reader.finish();
}

// A reply's text, piece by piece, through a reader.
template <class Sink>
bool decodeBase64Blocks(const RawJsonText &text, Sink &&sink)
{
    Base64Reader<std::remove_reference_t<Sink>> reader(sink);
    bool ok = true;
    text.forEachPiece([&](QByteArrayView piece) { ok = ok && reader.feed(piece.data(), piece.data() + piece.size()); });
    return ok && reader.finish();
}

} // namespace base64_reader
