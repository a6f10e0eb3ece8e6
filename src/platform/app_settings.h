#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QSettings;

// The key-value preference store (QSettings) and the client's settings.
// Settings come from the environment first, then the store, then the
// built-in default.
class AppSettings final {
public:
    static QString regionListUrl();
    static QString storeUrl();
    static QString developerPassword();

    // Preference store access; one place for every stored key.
    static QString value(const QString &key, const QString &def = {});
    static void setValue(const QString &key, const QString &value);
    // The same, written on the settings thread: QSettings writes through
    // QSaveFile, whose fsync waits for the disk (a second and more on a busy
    // one), so a choice made on the UI thread is kept this way. value() and
    // contains() give it at once; setValue(), remove() and sync() wait for it.
    static void setValueInBackground(const QString &key, const QString &value);
    static bool contains(const QString &key);
    static void remove(const QString &key);
    static void sync();

    // Whether the store can be written (a folder in the settings file's
    // place, or a file the user may not write, cannot).
    static bool writable();
    // The settings file's path, as shown to the user.
    static QString fileName();
    // Called once, on the first write the store refuses from now on: the
    // choices made will not be kept.
    static void setUnwritableNotice(std::function<void()> notice);
    // A write was refused: the notice runs if it has not yet.
    static void noteUnwritable();

    static constexpr const char *kRegionListUrlKey = "settings/regionListUrl";
    static constexpr const char *kStoreUrlKey = "settings/storeUrl";
    static constexpr const char *kDeveloperPasswordKey = "settings/developerPassword";
    static constexpr const char *kThemeKey = "vorna_theme";
    static constexpr const char *kSnowThemeKey = "vorna_snow_theme";

    static constexpr const char *kDefaultRegionListUrl = "https://lk.invalid/mobile/regions.json";
    static constexpr const char *kDefaultStoreUrl = "https://lk.invalid/download";
    static constexpr const char *kDefaultDeveloperPassword = "vorna2020";

private:
    static void written(QSettings &s);
    static QString setting(const char *env, const char *key, const char *def);
};
