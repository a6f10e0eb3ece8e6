/*
 * Reads and writes string preferences through short-lived QSettings objects, either at once or
 * through a queue emptied by one background thread. Queued values also sit in a pending map, which
 * value() and contains() look at before the store. Direct writes and removals first wait for the
 * queue to drain, so that the order of calls is kept. A refused write from either path is logged
 * and leads to noteUnwritable(), which runs the registered notice once.
 */
#include "platform/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSettings>
#include <QThreadPool>

#include "data_parsers/logger.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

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

// Values of setValueInBackground() until the settings thread has set them:
// the queue in the order given, the latest value of each key for readers.
struct Deferred {
    // Guards queue, pending and running. It is not held during disk work, so queueing or reading a
    // value does not wait for a write.
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::pair<QString, QString>> queue;
    QHash<QString, QString> pending;
    bool running = false;
    QThreadPool thread;
    Deferred() { thread.setMaxThreadCount(1); }
};

Deferred &deferred()
{
    static Deferred state;
    return state;
}

// Takes the whole queue in one swap and repeats until it finds the queue empty. Clearing running
// under the same lock as that check means a value added later starts a new task rather than being
// left behind.
void writeDeferred()
{
    Deferred &d = deferred();
    for (;;) {
        std::vector<std::pair<QString, QString>> batch;
        {
            const std::lock_guard lock(d.mutex);
            batch.swap(d.queue);
            if (batch.empty()) {
                d.running = false;
                d.idle.notify_all();
                return;
            }
        }
        QSettings s;
        for (const auto &[key, value] : batch)
            s.setValue(key, value);
        s.sync();
        const bool refused = s.status() == QSettings::AccessError;
        {
            // Set in the store now: readers find them there.
            const std::lock_guard lock(d.mutex);
            for (const auto &[key, value] : batch) {
                // An entry is dropped only if it still holds the value just written. If "a" was
                // being written while "b" was queued for the same key, "b" stays here for readers
                // until its own batch is done.
                const auto it = d.pending.constFind(key);
                if (it != d.pending.cend() && *it == value)
                    d.pending.erase(it);
            }
        }
        if (refused) {
            logger().e(QStringLiteral("settings not written: ") + s.fileName());
            // Queued to the application object's thread, so the notice does not run on the
            // settings thread. Without an application object the refusal is only logged.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { AppSettings::noteUnwritable(); }, Qt::QueuedConnection);
        }
    }
}

// Writes and removals that wait for the disk keep their order after the
// deferred ones.
void waitForDeferred()
{
    // running stays true from the first queued value until the queue is found empty, so its end
    // means all of them were handed to the store. This blocks the caller, and called from
    // writeDeferred() it would never return.
    Deferred &d = deferred();
    std::unique_lock lock(d.mutex);
    d.idle.wait(lock, [&d] { return !d.running; });
}

} // namespace

QString AppSettings::setting(const char *env, const char *key, const char *def)
{
    // An empty environment variable counts as unset and falls through to the store.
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
    {
        Deferred &d = deferred();
        const std::lock_guard lock(d.mutex);
        const auto it = d.pending.constFind(key);
        if (it != d.pending.cend())
            return *it;
    }
    QSettings s;
    return s.value(key, def).toString();
}

void AppSettings::setValue(const QString &key, const QString &value)
{
    // Without the wait, a queued "dark" could be written after a direct "light" for the same key
    // and win.
    waitForDeferred();
    QSettings s;
    s.setValue(key, value);
    written(s);
}

void AppSettings::setValueInBackground(const QString &key, const QString &value)
{
    Deferred &d = deferred();
    const std::lock_guard lock(d.mutex);
    d.queue.emplace_back(key, value);
    d.pending.insert(key, value);
    // Only the first value of a burst starts a task; the running one picks up the rest.
    if (!d.running) {
        d.running = true;
        d.thread.start(writeDeferred);
    }
}

bool AppSettings::contains(const QString &key)
{
    {
        Deferred &d = deferred();
        const std::lock_guard lock(d.mutex);
        if (d.pending.contains(key))
            return true;
    }
    QSettings s;
    return s.contains(key);
}

void AppSettings::remove(const QString &key)
{
    // A value still queued for this key would otherwise bring it back after the removal.
    waitForDeferred();
    QSettings s;
    s.remove(key);
    written(s);
}

void AppSettings::sync()
{
    waitForDeferred();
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
    // A new notice is armed again, even if an earlier one has already run.
    u.told = false;
}

void AppSettings::noteUnwritable()
{
    UnwritableNotice &u = unwritable();
    // The notice is copied and called after the lock is released, because it may itself call
    // setUnwritableNotice(), which takes the same non-recursive mutex. told is set first, so a
    // refusal during the call does not run it twice.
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
