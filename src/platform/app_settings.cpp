#include "platform/app_settings.h"

#include <QDir>
#include <QSettings>

#include "data_parsers/logger.h"

#include <mutex>

namespace {

struct UnwritableNotice {
    std::mutex mutex;
    std::function<void()> notice;
    bool told = false;
};

UnwritableNotice &unwritable()
{
    static UnwritableNotice state;
    return state;
}

} // namespace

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
    written(s);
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
    written(s);
}

void AppSettings::sync()
{
    QSettings s;
    written(s);
}

// QSettings reports a refused write only through status() after sync()
// (a format error is about reading the file, not writing it).
void AppSettings::written(QSettings &s)
{
    s.sync();
    if (s.status() != QSettings::AccessError)
        return;
    logger().e(QStringLiteral("settings not written: ") + s.fileName());
    noteUnwritable();
}

bool AppSettings::writable()
{
    QSettings s;
    return s.isWritable();
}

QString AppSettings::fileName()
{
    QSettings s;
    return QDir::toNativeSeparators(s.fileName());
}

void AppSettings::setUnwritableNotice(std::function<void()> notice)
{
    UnwritableNotice &u = unwritable();
    const std::lock_guard lock(u.mutex);
    u.notice = std::move(notice);
    u.told = false;
}

void AppSettings::noteUnwritable()
{
    UnwritableNotice &u = unwritable();
    std::function<void()> notice;
    {
        const std::lock_guard lock(u.mutex);
        if (u.told || !u.notice)
            return;
        u.told = true;
        notice = u.notice;
    }
    notice();
}
