// The idle steps the home screen runs after its first load: the longest
// stall while they pay the first form's fonts, glyphs and painting. Run it
// alone (bench_stalls home_idle_steps) for a process whose fonts are cold.

#include "stalls/stall_meter.h"

#include <QThreadPool>
#include <QWidget>

#include "form_widgets/element_picture.h"
#include "form_widgets/warm_up.h"

LK_STALL_ROW(home_idle_steps, 50)
{
    StallResult result;
    QWidget screen;
    screen.resize(410, 720);
    screen.show();
    StallMeter meter;
    meter.start();
    const int steps = warm_up::stepsLeft();
    QElapsedTimer all;
    all.start();
    warm_up::startWhileShown(&screen);
    if (!meter.spinUntil([] { return warm_up::isDone(); })) {
        result.failure = QStringLiteral("the steps did not end");
        return result;
    }
    const double ms = double(all.nsecsElapsed()) / 1e6;
    result.longestMs = meter.stop();
    element_picture::workers()->waitForDone();
    result.rssAfterMiB = residentMiB();
    result.note = QStringLiteral("%1 steps in %2 ms").arg(steps).arg(ms, 0, 'f', 1);
    return result;
}
