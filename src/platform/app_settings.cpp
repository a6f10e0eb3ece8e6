#include "platform/app_settings.h"

#include <QSettings>

QString AppSettings::setting(const char *env, const char *key, const char *def)
{
    const QByteArray fromEnv = qgetenv(env);
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv);
    QSettings s;
    return s.value(QString::fromLatin1(key), QString::fromUtf8(def)).toString();
}

QString AppSettings::regionListUrl() { return setting("LK_REGION_LIST_URL", kRegionListUrlKey, kDefaultRegionListUrl); }
QString AppSettings::storeUrl() { return setting("LK_STORE_URL", kStoreUrlKey, kDefaultStoreUrl); }
QString AppSettings::developerPassword()
{
    return setting("LK_DEVELOPER_PASSWORD", kDeveloperPasswordKey, kDefaultDeveloperPassword);
}

QString AppSettings::value(const QString &key, const QString &def)
{
    QSettings s;
    return s.value(key, def).toString();
}

void AppSettings::setValue(const QString &key, const QString &value)
{
    QSettings s;
    s.setValue(key, value);
}

bool AppSettings::contains(const QString &key)
{
    QSettings s;
    return s.contains(key);
}

void AppSettings::remove(const QString &key)
{
    QSettings s;
    s.remove(key);
}

void AppSettings::sync()
{
    QSettings s;
    s.sync();
}
