#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The application's shared leveled logger: request addresses and reply texts
// at info level, failures at error level. Session GUIDs and passwords are
// masked before anything is written; a release build writes nothing.
class Logger final {
public:
    enum class Level { Info, Error };
    using Sink = std::function<void(Level, const QString &)>;

    // False in a release build, which writes nothing: callers skip building
    // messages of a whole reply then.
    static constexpr bool writes()
    {
#ifdef LK_RELEASE_BUILD
        return false;
#else
        return true;
#endif
    }

    void i(const QString &message) { write(Level::Info, message); }
    void e(const QString &message) { write(Level::Error, message); }
    void write(Level level, const QString &message);

    // Replaces the console with another sink (tests); an empty sink restores it.
    void setSink(Sink sink)
    {
        const std::lock_guard lock(m_mutex);
        m_sink = std::move(sink);
    }

    // Masks GUIDs (any UUID-shaped text, "LicGUID" values) and password values.
    static QString mask(const QString &text);
    // Breaks a text into lines of at most width characters.
    static QStringList wrap(const QString &text, int width = 120);

private:
    std::mutex m_mutex; // the reply decoder writes from a worker thread
    Sink m_sink;
};

Logger &logger();
