// Dialogs opened and closed again and again in one client: what each
// opening leaves behind. After 50 openings that warm the caches up, 300 more
// run; the row prints the resident memory after them and, in its note, the
// resident and heap memory kept per opening over the 300 and over their last
// 150 (a fixed cost shrinks per opening as they add up; growth does not).

#include "stalls/stall_meter.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QWidget>

#include <malloc.h>

#include "json_models/button_model.h"
#include "models/app_context.h"
#include "models/form_model.h"
#include "statement_widget/modal_progress.h"
#include "statement_widget/show_message.h"
#include "ui/alert_dialog.h"
#include "ui/navigator.h"

namespace {

constexpr int kWarmUp = 50;
constexpr int kOpenings = 300;
constexpr int kLast = 150;

double heapKiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1024.0;
}

// Turns the event loop as the client's does (one full pass at a time, the
// closed dialogs deleted after it) until done() holds.
bool turnUntil(StallMeter &meter, const std::function<bool()> &done)
{
    QElapsedTimer wait;
    wait.start();
    while (!done()) {
        if (wait.elapsed() > 5000)
            return false;
        meter.measure([] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    }
    return true;
}

// Opens a message box with two buttons and then the progress dialog, each
// drawn once, and closes both.
bool openAndClose(AppContext &app, Navigator &nav, QWidget *root, StallMeter &meter, int n)
{
    ButtonModel box;
    box.params.message = QStringLiteral("Удалить заявление %1?").arg(n);
    box.params.buttons = QStringLiteral("12");
    box.params.dlgType = QStringLiteral("3");
    meter.measure([&] { show_message::showMessage(&app, root, box); });
    Overlay *shown = nav.topOverlay();
    if (!shown)
        return false;
    meter.measure([&] { nav.grab(); });
    shown->done(QStringLiteral("6"));

    ButtonModel progress;
    progress.params.title = QStringLiteral("Выгрузка %1").arg(n);
    app.form().progress().sectionParse(QStringLiteral("Подготовка,Передача,Проверка"));
    Overlay *dialog = nullptr;
    meter.measure([&] { dialog = modalProgress(&app, progress); });
    if (!dialog)
        return false;
    meter.measure([&] { nav.grab(); });
    dialog->done();
    return turnUntil(meter, [&] { return nav.overlays().isEmpty() && !nav.findChild<AlertDialog *>(); });
}

} // namespace

LK_STALL_ROW(dialogs_reopened_300, 100)
{
    StallResult result;
    AppContext app;
    Navigator nav;
    auto *root = new QWidget;
    nav.resize(410, 720);
    nav.setRoot(root);
    app.setPageHost(&nav);
    nav.show();

    // Run under a platform with the accessibility bridge (xcb with
    // QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and a session bus), the row measures
    // what a screen reader's session keeps; the bridge comes up with the loop.
    QElapsedTimer bridge;
    bridge.start();
    while (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") && !QAccessible::isActive() &&
           bridge.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    StallMeter meter;
    meter.start();
    double rssAt[2] = {0, 0};
    double heapAt[2] = {0, 0};
    for (int n = 0; n < kWarmUp + kOpenings; ++n) {
        if (n == kWarmUp || n == kWarmUp + kOpenings - kLast) {
            malloc_trim(0);
            const int at = n == kWarmUp ? 0 : 1;
            rssAt[at] = residentMiB();
            heapAt[at] = heapKiB();
        }
        if (!openAndClose(app, nav, root, meter, n)) {
            result.failure = QStringLiteral("opening %1 did not open or close").arg(n);
            return result;
        }
    }
    malloc_trim(0);
    result.longestMs = meter.stop();
    result.rssAfterMiB = residentMiB();
    const double heap = heapKiB();
    result.note = QStringLiteral("openings=%1 rss_mb_after_warm_up=%2 kept_kib_per_opening: rss=%3 heap=%4, "
                                 "last %5: rss=%6 heap=%7 accessibility=%8")
                      .arg(kOpenings)
                      .arg(rssAt[0], 0, 'f', 1)
                      .arg((result.rssAfterMiB - rssAt[0]) * 1024.0 / kOpenings, 0, 'f', 3)
                      .arg((heap - heapAt[0]) / kOpenings, 0, 'f', 3)
                      .arg(kLast)
                      .arg((result.rssAfterMiB - rssAt[1]) * 1024.0 / kLast, 0, 'f', 3)
                      .arg((heap - heapAt[1]) / kLast, 0, 'f', 3)
                      .arg(QAccessible::isActive() ? QStringLiteral("on") : QStringLiteral("off"));
    return result;
}
