/*
 * Takes the base folders from Qt's standard paths and derives the received-files folder as a
 * subfolder of Documents, without creating it on disk.
 */
#include "platform/known_folders.h"

#include <QStandardPaths>

QString KnownFolders::receivedFiles() const
{
    const QString folder = documents();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Личный кабинет");
}

QString DesktopKnownFolders::downloads() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString DesktopKnownFolders::documents() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
