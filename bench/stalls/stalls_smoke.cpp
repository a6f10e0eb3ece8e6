// A row that only turns the event loop: the meter's own floor.
#include "stalls/stall_meter.h"

LK_STALL_ROW(idle_loop, 100)
{
    StallMeter meter;
    meter.start();
    meter.spinFor(200);
    StallResult result;
    result.longestMs = meter.stop();
    result.rssAfterMiB = residentMiB();
    return result;
}
