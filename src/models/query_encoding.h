#pragma once

#include <QByteArray>
#include <QString>

// Percent-encodes a query value as a URI component (UTF-8; A-Z a-z 0-9 - _ . ! ~ * ' ( ) kept).
QByteArray encodeComponent(const QString &value);
