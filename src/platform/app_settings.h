#pragma once

#include <QString>
#include <QVariant>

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
    static bool contains(const QString &key);
    static void remove(const QString &key);
    static void sync();

    static constexpr const char *kRegionListUrlKey = "settings/regionListUrl";
    static constexpr const char *kStoreUrlKey = "settings/storeUrl";
    static constexpr const char *kDeveloperPasswordKey = "settings/developerPassword";
    static constexpr const char *kThemeKey = "vorna_theme";
    static constexpr const char *kSnowThemeKey = "vorna_snow_theme";

    static constexpr const char *kDefaultRegionListUrl = "https://lk.invalid/mobile/regions.json";
    static constexpr const char *kDefaultStoreUrl = "https://lk.invalid/download";
    static constexpr const char *kDefaultDeveloperPassword = "vorna2020";

private:
    static QString setting(const char *env, const char *key, const char *def);
};
