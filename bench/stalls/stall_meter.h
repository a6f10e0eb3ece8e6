#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

// The longest time the UI thread's event loop went without turning while a
// measurement ran: a 1 ms precise timer records the largest gap between its
// ticks, and work done directly inside measure() counts as one gap.
class StallMeter final {
public:
    StallMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    }

    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        schedStat(m_ran, m_queued);
        m_tick.start();
    }

    // Work that runs directly on the UI thread, between two ticks.
    void measure(const std::function<void()> &work)
    {
        note();
        work();
        note();
    }

    // Turns the event loop until done() holds or timeoutMs have passed.
    bool spinUntil(const std::function<bool()> &done, int timeoutMs = 30000)
    {
        QElapsedTimer wait;
        wait.start();
        while (!done()) {
            if (wait.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            note();
        }
        return true;
    }

    // Turns the event loop for ms milliseconds.
    void spinFor(int ms)
    {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            note();
        }
    }

    double stop()
    {
        note();
        m_tick.stop();
        return m_longest / 1e6;
    }

    // What the UI thread did in the longest gap, from the kernel's count for
    // the thread: ran, waited for a CPU, or slept (a lock, the disk).
    QString longestGapNote() const
    {
        return QStringLiteral("longest gap: ran %1 ms, waited for a cpu %2 ms, slept %3 ms")
            .arg(m_gapRan / 1e6, 0, 'f', 1)
            .arg(m_gapQueued / 1e6, 0, 'f', 1)
            .arg(std::max<qint64>(0, m_longest - m_gapRan - m_gapQueued) / 1e6, 0, 'f', 1);
    }

private:
    // /proc/thread-self/schedstat: time on a CPU and time runnable, in ns.
    static void schedStat(qint64 &ran, qint64 &queued)
    {
        long long r = 0;
        long long q = 0;
        if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(f, "%lld %lld", &r, &q) != 2)
                r = q = 0;
            std::fclose(f);
        }
        ran = r;
        queued = q;
    }

    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        qint64 ran = 0;
        qint64 queued = 0;
        schedStat(ran, queued);
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_gapRan = ran - m_ran;
            m_gapQueued = queued - m_queued;
        }
        m_last = now;
        m_ran = ran;
        m_queued = queued;
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_ran = 0;
    qint64 m_queued = 0;
    qint64 m_gapRan = 0;
    qint64 m_gapQueued = 0;
};

// Resident memory of this process in MiB, from /proc/self/statm.
inline double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One row of the stall benchmark: run() opens the input, works with it,
// closes it and fills the result.
struct StallResult {
    double longestMs = -1;
    double rssAfterMiB = -1;
    QString failure; // set when the row could not be measured
    QString note;    // more figures of the row, printed on a line of their own
};

struct StallRow {
    const char *name;
    double limitMs;
    std::function<StallResult()> run;
};

std::vector<StallRow> &stallRows();

// Registers a row from any stalls/*.cpp: LK_STALL_ROW(tree_3000_unfold, 100) { ...; return result; }
#define LK_STALL_CAT2(a, b) a##b
#define LK_STALL_CAT(a, b) LK_STALL_CAT2(a, b)
#define LK_STALL_ROW(rowName, limit)                                                                                   \
    static StallResult LK_STALL_CAT(stallRow_, rowName)();                                                             \
    static const bool LK_STALL_CAT(stallRowAdded_, rowName) = [] {                                                     \
        stallRows().push_back({#rowName, double(limit), &LK_STALL_CAT(stallRow_, rowName)});                           \
        return true;                                                                                                   \
    }();                                                                                                               \
    static StallResult LK_STALL_CAT(stallRow_, rowName)()
