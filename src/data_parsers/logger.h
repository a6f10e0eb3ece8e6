#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

// The application's shared leveled logger: request addresses and reply texts
// at info level, failures at error level. Session GUIDs and passwords are
// masked before anything is written. A development build writes to the
// console; a release build writes nothing there, only to a sink set in its place.
class Logger final {
public:
    enum class Level { Info, Error };
    using Sink = std::function<void(Level, const QString &)>;

#ifdef LK_RELEASE_BUILD
    static constexpr bool kConsole = false;
#else
    static constexpr bool kConsole = true;
#endif

    // False when nothing would be written (a release build without a sink):
    // callers skip building messages of a whole reply then.
    static bool writes();

    void i(const QString &message) { write(Level::Info, message); }
    void e(const QString &message) { write(Level::Error, message); }
    void write(Level level, const QString &message);

    // Replaces the console with another sink (tests), in every build; an
    // empty sink restores the console.
    void setSink(Sink sink)
    {
        const std::lock_guard lock(m_mutex);
        m_hasSink.store(bool(sink), std::memory_order_relaxed);
        m_sink = std::move(sink);
    }

    // Masks GUIDs (any UUID-shaped text, "LicGUID" values) and password values.
    static QString mask(const QString &text);
    // Breaks a text into lines of at most width characters.
    static QStringList wrap(const QString &text, int width = 120);

private:
    std::mutex m_mutex; // the reply decoder writes from a worker thread
    Sink m_sink;
    std::atomic_bool m_hasSink = false;
};

Logger &logger();
