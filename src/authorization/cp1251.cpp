#include "authorization/cp1251.h"

#include <QStringDecoder>

QString fromCp1251(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    QString text = decoder.decode(bytes);
    // The converter passes the unassigned byte 0x98 through as U+0098.
    text.replace(QChar(0x98), QChar::ReplacementCharacter);
    return text;
}
