// The idle steps the home screen runs after its first load: the longest
// stall while they pay the first form's fonts, glyphs and painting. Run it
// alone (bench_stalls home_idle_steps) for a process whose fonts are cold.

#include "stalls/stall_meter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QThreadPool>
#include <QWidget>

#include <ctime>

#include "form_widgets/element_picture.h"
#include "form_widgets/warm_up.h"

LK_STALL_ROW(home_idle_steps, 50)
{
    StallResult result;
    QWidget screen;
    screen.resize(410, 720);
    screen.show();
    // The font database is loaded by the client's first screen, long before
    // the home screen.
    QFontMetrics(QApplication::font()).height();
    StallMeter meter;
    meter.start();
    const int steps = warm_up::stepsLeft();
    QElapsedTimer all;
    all.start();
    timespec cpu0{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    warm_up::startWhileShown(&screen);
    if (!meter.spinUntil([] { return warm_up::isDone(); })) {
        result.failure = QStringLiteral("the steps did not end");
        return result;
    }
    const double ms = double(all.nsecsElapsed()) / 1e6;
    timespec cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double cpuMs = double(cpu1.tv_sec - cpu0.tv_sec) * 1e3 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    result.longestMs = meter.stop();
    element_picture::workers()->waitForDone();
    result.rssAfterMiB = residentMiB();
    result.note =
        QStringLiteral("%1 steps in %2 ms, UI thread CPU %3 ms").arg(steps).arg(ms, 0, 'f', 1).arg(cpuMs, 0, 'f', 1);
    return result;
}
