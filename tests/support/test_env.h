#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Points the preference store and the known folders at a fresh temporary
// folder, so tests never touch the user's own settings.
inline void initTestEnvironment()
{
    static QTemporaryDir dir;
    QCoreApplication::setOrganizationName(QStringLiteral("lk-test"));
    QCoreApplication::setApplicationName(QStringLiteral("lk-test"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}
