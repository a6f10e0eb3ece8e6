// The longest stall of the UI thread while big inputs open and are used, and
// the resident memory after they close. One line a row:
//   stall <row> ms=<longest stall> limit=<limit> rss_mb=<after closing>
// Arguments name the rows to run (all when none are given).

#include "scratch_settings.h"
#include "stalls/stall_meter.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

std::vector<StallRow> &stallRows()
{
    static std::vector<StallRow> rows;
    return rows;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    useScratchSettings(scratch);

    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);

    int over = 0;
    for (const StallRow &row : stallRows()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(row.name)))
            continue;
        const StallResult result = row.run();
        if (!result.failure.isEmpty()) {
            std::printf("stall %s failed: %s\n", row.name, qPrintable(result.failure));
            ++over;
            continue;
        }
        std::printf("stall %s ms=%.1f limit=%.0f rss_mb=%.1f\n", row.name, result.longestMs, row.limitMs,
                    result.rssAfterMiB);
        if (!result.note.isEmpty())
            std::printf("  %s %s\n", row.name, qPrintable(result.note));
        std::fflush(stdout);
        if (result.longestMs > row.limitMs)
            ++over;
    }
    return over == 0 ? 0 : 1;
}
