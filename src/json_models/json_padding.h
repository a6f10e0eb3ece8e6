#pragma once

#include <QByteArray>

// Bytes the JSON reader may read past the end of a document (simdjson's
// padding; checked against it where the reader is built). Bytes with this
// much spare capacity behind them are parsed where they are, not copied.
inline constexpr qsizetype kJsonPadding = 64;

inline bool hasJsonPadding(const QByteArray &bytes)
{
    // Qt 6.4 has no const data_ptr(); reading the room behind the bytes changes nothing.
    return const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd() >= kJsonPadding;
}

// Gives bytes the spare capacity to be parsed in place. Bytes of their own
// (not shared) grow where they are: a big block is remapped, not copied.
inline void reserveJsonPadding(QByteArray &bytes)
{
    if (!hasJsonPadding(bytes))
        bytes.reserve(bytes.size() + kJsonPadding);
}
