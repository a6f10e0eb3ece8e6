#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The text of a server reply, or of a failure. A reply's text stays the UTF-8
// bytes it came in, shared with the reply rather than copied, and becomes a
// QString only when something reads it: most replies are never read as text.
class ReplyText final {
public:
    ReplyText() = default;
    ReplyText(const QString &text) : m_text(text) {}
    // UTF-8, as QString(const char *) takes it.
    ReplyText(const char *utf8) : m_utf8(utf8), m_isUtf8(true) {}

    // The bytes are shared, not copied; bytes that do not own their data
    // (QByteArray::fromRawData) are copied, so the text never outlives them.
    static ReplyText fromUtf8(const QByteArray &utf8)
    {
        ReplyText t;
        t.m_utf8 = utf8;
        if (t.m_utf8.capacity() == 0 && !t.m_utf8.isEmpty())
            t.m_utf8.detach();
        t.m_isUtf8 = true;
        return t;
    }

    // A reply kept for a reader who may never look (the developer drawer):
    // shared as fromUtf8() up to bound bytes; a longer one keeps only its
    // first bound bytes (whole characters) and says how long it was, so a big
    // reply's bytes go once it has been read.
    static ReplyText headOf(const QByteArray &utf8, qsizetype bound = kHeadBound)
    {
        if (utf8.size() <= bound)
            return fromUtf8(utf8);
        qsizetype cut = bound;
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
            --cut; // not inside a character
        ReplyText t;
        t.m_utf8 = utf8.first(cut);
        t.m_utf8 += QStringLiteral("\n… (показаны первые %1 байт ответа из %2)").arg(cut).arg(utf8.size()).toUtf8();
        t.m_isUtf8 = true;
        return t;
    }
    static constexpr qsizetype kHeadBound = qsizetype(1) << 20;

    QString toString() const { return m_isUtf8 ? QString::fromUtf8(m_utf8) : m_text; }
    operator QString() const { return toString(); }
    bool isEmpty() const { return m_isUtf8 ? m_utf8.isEmpty() : m_text.isEmpty(); }
    bool contains(QStringView part, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return toString().contains(part, cs);
    }

    friend bool operator==(const ReplyText &a, const ReplyText &b) { return a.toString() == b.toString(); }
    friend bool operator==(const ReplyText &a, const QString &b) { return a.toString() == b; }
    friend bool operator==(const ReplyText &a, QStringView b) { return a.toString() == b; }
    friend QString operator+(const QString &a, const ReplyText &b) { return a + b.toString(); }

private:
    QByteArray m_utf8;
    QString m_text;
    bool m_isUtf8 = false;
};
