/*
 * Converts between the stored UTF-8 and QString, keeping null and "" apart both ways.
 */
#include "json_models/form_text.h"

#include <QHashFunctions>

#include <cstring>

#include "json_models/text_block.h"

QString FormText::toString() const
{
    if (m_utf8.isNull())
        return QString();
    const qsizetype n = m_utf8.size();
    if (n == 0)
        return QString(QStringLiteral(""));
    // Never more UTF-16 units than bytes.
    QString out(n, Qt::Uninitialized);
    const qsizetype size =
        utf8ToUtf16Simple(m_utf8.constData(), std::size_t(n), reinterpret_cast<char16_t *>(out.data()));
    // A negative size means the quick conversion gave up, so Qt's full decoder takes over.
    if (size < 0)
        return QString::fromUtf8(m_utf8);
    out.truncate(size);
    return out;
}

QByteArray FormText::utf8Of(QStringView text)
{
    // Must come before the isEmpty test, since a null view is empty too.
    if (text.isNull())
        return QByteArray();
    if (text.isEmpty())
        return QByteArray("");
    return text.toUtf8();
}

size_t qHash(const FormText &text, size_t seed) { return qHash(text.toString(), seed); }

// The copy is allocated with new[], so the caller frees it with delete[].
char *toString(const FormText &text) { return qstrdup(text.toString().toUtf8().constData()); }
