#include "platform/known_folders.h"

#include <QStandardPaths>

QString DesktopKnownFolders::downloads() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString DesktopKnownFolders::documents() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
