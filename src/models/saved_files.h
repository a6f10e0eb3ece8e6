#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "data_parsers/result.h"

class QSaveFile;

// The server's file name as a safe base name of its own ("file" when nothing is left).
QString safeFileName(const QString &serverName);
// "RCDATA" without its line breaks, decoded as standard Base64; nothing when invalid.
std::optional<QByteArray> decodeRcdata(const QString &rcdata);
// Writes bytes as the whole new content of file (not yet open) and commits it;
// on any failure, a short write included, the file is left as it was.
Result<> writeWholeFile(QSaveFile &file, const QByteArray &bytes);
// Writes bytes whole as a new file in folder, never over an existing one
// ("name (1).ext", ...). The written path, or the failure text.
Result<QString> saveNewFile(const QString &folder, const QString &name, const QByteArray &bytes);
