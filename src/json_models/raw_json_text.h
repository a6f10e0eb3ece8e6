#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QString>

#include <cstring>
#include <optional>
#include <string_view>

// A JSON string value kept as it stands between its quotes in the reply
// bytes, which are shared, not copied; its escapes are undone only when it
// is read. A large "RCDATA" so costs neither a second copy nor a UTF-16 one
// until a text is asked for.
class RawJsonText final {
public:
    RawJsonText() = default;
    // A text that is no slice of a reply.
    RawJsonText(const QString &text) : m_text(text) {}

    // The content between the quotes at [begin, end) of a JSON document; the
    // caller has checked it (printable ASCII, whole escapes).
    static RawJsonText slice(const QByteArray &document, qsizetype begin, qsizetype end);

    bool isSlice() const { return m_isSlice; }
    bool isEmpty() const { return m_isSlice ? m_end == m_begin : m_text.isEmpty(); }
    QString toString() const;
    operator QString() const { return toString(); }

    // The unescaped UTF-8 in pieces, in order, to fn(QByteArrayView); no
    // copy of the whole. A text that is no slice comes as one piece; a bad
    // escape ends the text.
    template <class F>
    void forEachPiece(F &&fn) const
    {
        if (!m_isSlice) {
            const QByteArray utf8 = m_text.toUtf8();
            fn(QByteArrayView(utf8));
            return;
        }
        const char *p = m_bytes.constData() + m_begin;
        const char *const end = m_bytes.constData() + m_end;
        while (p != end) {
            const char *stop = static_cast<const char *>(memchr(p, '\\', size_t(end - p)));
            if (!stop)
                stop = end;
            if (stop != p)
                fn(QByteArrayView(p, stop - p));
            if (stop == end)
                break;
            char out[4];
            const qsizetype n = unescape(stop, end, out);
            if (n < 0)
                break;
            fn(QByteArrayView(out, n));
            p = stop;
        }
    }

    // Where the top-level string member key's content lies in a JSON object:
    // [begin, end) between its quotes, for the first such member whose value
    // is a string of printable ASCII with well-formed escapes; nothing
    // otherwise (the caller then reads the document as usual).
    static std::optional<std::pair<qsizetype, qsizetype>> findTopLevelText(QByteArrayView document,
                                                                           std::string_view key);

private:
    // The escape at p (a backslash) as UTF-8 into out; p moves past it. -1
    // for a bad or cut-off escape: the text ends before it.
    static qsizetype unescape(const char *&p, const char *end, char *out);

    QByteArray m_bytes;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    QString m_text;
    bool m_isSlice = false;
};

Q_DECLARE_METATYPE(RawJsonText)
