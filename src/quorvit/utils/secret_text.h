#pragma once

#include <QString>

#include <algorithm>

// Overwrites a text's characters in the buffer that holds them. QString::fill
// would detach a shared buffer and zero only the new copy, leaving the original
// (still held by a copy on its way out, e.g. on a worker thread) to be freed
// unwiped. Call it only once every user of the text is done with it. A text
// that owns no buffer (a literal) holds nothing typed and is left as it is.
inline void wipeText(QString &text)
{
    QString::DataPointer &d = text.data_ptr();
    if (!d.d_ptr() || d.size == 0)
        return;
    std::fill_n(d.data(), d.size, char16_t(0));
}
