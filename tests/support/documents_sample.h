#pragma once

// The user's Documents as the file chooser tests find them: a folder and a
// 2,500-byte file in it.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

// The Documents folder; empty when the sample could not be written.
inline QString fillDocuments()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFile pdf(documents + QStringLiteral("/отчёт за квартал.pdf"));
    if (!QDir().mkpath(documents + QStringLiteral("/Акты")) || !pdf.open(QIODevice::WriteOnly) ||
        pdf.write(QByteArray(2500, 'x')) != 2500)
        return {};
    return documents;
}
