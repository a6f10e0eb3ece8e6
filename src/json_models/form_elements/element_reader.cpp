/*
 * Converts UTF-8 to a QString in one buffer sized up front, falling back to Qt when the quick
 * conversion returns a negative size.
 */
#include "json_models/form_elements/element_reader.h"

namespace element_reader {

QString fromUtf8(std::string_view utf8)
{
    // Passing data() on keeps a null view a null string.
    if (utf8.empty())
        return QString::fromUtf8(utf8.data(), 0);
    // Never more UTF-16 units than bytes.
    QString out(qsizetype(utf8.size()), Qt::Uninitialized);
    const qsizetype size = utf8ToUtf16Simple(utf8.data(), utf8.size(), reinterpret_cast<char16_t *>(out.data()));
    if (size < 0)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    out.truncate(size);
    return out;
}

} // namespace element_reader
