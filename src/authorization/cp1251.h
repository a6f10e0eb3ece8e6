#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251 (Cyrillic) bytes to text. The one unassigned byte, 0x98,
// becomes U+FFFD.
QString fromCp1251(const QByteArray &bytes);
