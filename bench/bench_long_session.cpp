// A long session: the client, signed in to the demo server, driven again and
// again through every section, the statement chain (message box, next form,
// modal form, progress, final message), the parameter dialog and the data
// set it opens. Prints the resident memory after the first cycle and after
// all of them, the growth per cycle over the last half, and what Qt's pixmap
// cache holds, beside the aim. Cycles: the first argument (150 by default);
// "--themes" after it switches the theme once a cycle as well; "--leave"
// ends the process at once after printing, without tearing anything down,
// so that a heap profiler counts all the session holds then as left over.
// Runs on the platform of the environment (offscreen when none is set).

// QPixmapCache::totalUsed(): Qt 6 counts the cache in KiB and rounds this
// up to whole MiB.
#define Q_TEST_QPIXMAPCACHE
#include <QPixmapCache>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <malloc.h>
#include <unistd.h>

#include "demo_client.h"
#include "models/theme_model.h"
#include "scratch_settings.h"
#include "section/param_dialog.h"
#include "ui/alert_dialog.h"

namespace {

using demo_client::byText;
using demo_client::waitFor;

struct Driver {
    demo_client::Client &c;
    QString failed;

    QWidget *top() const
    {
        Navigator *nav = c.nav();
        if (QWidget *o = nav->topOverlay())
            return o;
        return nav->topPage();
    }

    // Clicks the visible button named `text` under the top page or overlay
    // once it is there and the client is not busy, then waits for `done`.
    bool tap(const QString &text, const std::function<bool()> &done = {})
    {
        QAbstractButton *b = nullptr;
        const bool found = waitFor(
            [&] {
                // A message box's buttons answer while the client waits for it.
                if (AlertDialog *d = box(); d && d->isVisible())
                    return (b = d->button(text)) != nullptr;
                b = byText(top(), text);
                return b && b->isEnabled() && !c.context.load().isBlocked();
            },
            20000);
        if (!found) {
            failed = QStringLiteral("no \"%1\"").arg(text);
            for (QAbstractButton *b : top()->findChildren<QAbstractButton *>())
                if (b->isVisible())
                    failed += u' ' + b->accessibleName();
            return false;
        }
        b->click();
        if (done && !waitFor(done, 20000)) {
            failed = QStringLiteral("nothing after \"%1\" (%2 %3 %4)")
                         .arg(text, QLatin1String(c.nav()->topPage()->metaObject()->className()),
                              QLatin1String(top()->metaObject()->className()))
                         .arg(c.context.load().isBlocked());
            return false;
        }
        return true;
    }

    AlertDialog *box() const { return qobject_cast<AlertDialog *>(c.nav()->topOverlay()); }

    bool backHome()
    {
        const bool home = waitFor(
            [&] {
                if (Overlay *o = c.nav()->topOverlay()) {
                    if (o->kind() != Overlay::Kind::Busy)
                        o->escape();
                    return false;
                }
                if (c.context.load().isBlocked())
                    return false;
                if (qobject_cast<Home *>(c.nav()->topPage()))
                    return true;
                c.nav()->pop();
                return false;
            },
            20000);
        if (!home)
            failed =
                QStringLiteral("not back home from %1 / %2")
                    .arg(QLatin1String(c.nav()->topPage() ? c.nav()->topPage()->metaObject()->className() : "-"),
                         QLatin1String(c.nav()->topOverlay() ? c.nav()->topOverlay()->metaObject()->className() : "-"));
        return home;
    }

    bool openStatements()
    {
        const QString name = QStringLiteral("Мои заявления");
        if (!backHome())
            return false;
        auto *home = qobject_cast<Home *>(c.nav()->topPage());
        for (HomeSectionRow *r : home->rows())
            if (r->text() == name) {
                r->click();
                if (waitFor([&] { return started() || byText(top(), QStringLiteral("Подать заявление")); }, 20000))
                    return true;
                failed = QStringLiteral("section \"%1\" shows no form").arg(name);
                return false;
            }
        failed = QStringLiteral("no section \"%1\"").arg(name);
        return false;
    }

    // The server keeps the chain's second form in place of the section's own
    // until the chain ends.
    QAbstractButton *started() const { return byText(top(), QStringLiteral("Открыть анкету")); }

    // The statement chain up to its final message, answered.
    bool statement()
    {
        if (!openStatements())
            return false;
        QWidget *section = c.nav()->topPage();
        if (!started() && !(tap(QStringLiteral("Подать заявление"), [&] { return box() != nullptr; }) &&
                            tap(QStringLiteral("Да"), [&] { return started() != nullptr; })))
            return false;
        return tap(QStringLiteral("Открыть анкету"), [&] { return c.nav()->topPage() != section; }) &&
               tap(QStringLiteral("Отправить"),
                   [&] { return box() && box()->button(QStringLiteral("Ок")) && box()->isVisible(); }) &&
               tap(QStringLiteral("Ок"), [&] {
                   // The section reloads its own form.
                   return !c.nav()->topOverlay() && byText(top(), QStringLiteral("История"));
               });
    }

    // The parameter dialog, chosen, and the data set it opens.
    bool history()
    {
        if (!openStatements())
            return false;
        if (!tap(QStringLiteral("История"), [&] { return qobject_cast<ParamDialog *>(c.nav()->topPage()); }))
            return false;
        QWidget *dialog = c.nav()->topPage();
        if (!tap(QStringLiteral("Выбрать"), [&] {
                // The data set waits for its answer over the page it came from.
                return c.nav()->topOverlay() && c.nav()->topPage() != dialog;
            }))
            return false;
        demo_client::settle();
        return true;
    }

    // The theme switched, its colours blended in over the window.
    bool switchTheme(int n)
    {
        ThemeModel &theme = c.context.theme();
        theme.changeTheme(n % 2 ? ThemeType::standart : ThemeType::dark);
        if (waitFor([&] { return QGuiApplication::palette().color(QPalette::Window) == theme.backgroundColor(); },
                    5000))
            return true;
        failed = QStringLiteral("the theme did not change");
        return false;
    }

    bool cycle(int n, bool themes)
    {
        if (!backHome() || (themes && !switchTheme(n)))
            return false;
        for (const QString &name : c.sectionNames())
            if (c.openSection(name) < 0) {
                failed = QStringLiteral("section \"%1\" did not open").arg(name);
                return false;
            }
        if (!statement() || !history() || !backHome())
            return false;
        // What the client's loop would do between taps: delete what closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        demo_client::settle();
        return true;
    }
};

double residentMiB()
{
    malloc_trim(0);
    return double(demo_client::residentKiB()) / 1024.0;
}

// The heap in use, KiB: what the client holds, apart from how the allocator
// keeps its pages.
double heapKiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? qMax(2, QString::fromLocal8Bit(argv[1]).toInt()) : 150;
    bool themes = false, leave = false;
    for (int i = 2; i < argc; ++i) {
        themes = themes || qstrcmp(argv[i], "--themes") == 0;
        leave = leave || qstrcmp(argv[i], "--leave") == 0;
    }

    demo_client::DemoServer demo;
    if (!demo.start(QStringLiteral(LK_DEMO_SERVER))) {
        std::printf("the demo server did not start\n");
        return 1;
    }
    qputenv("LK_REGION_LIST_URL", (demo.base + QStringLiteral("/regions.json")).toUtf8());
    QTemporaryDir settingsDir;
    useScratchSettings(settingsDir);
    demo_client::Client client;
    if (!client.signIn()) {
        std::printf("the sign-in failed\n");
        return 1;
    }
    Driver driver{client};
    double first = 0, half = 0, heapHalf = 0;
    for (int n = 0; n < cycles; ++n) {
        if (!driver.cycle(n, themes)) {
            std::printf("cycle %d failed: %s\n", n, qPrintable(driver.failed));
            return 1;
        }
        if (n == 0)
            first = residentMiB();
        if (n == cycles / 2 - 1) {
            half = residentMiB();
            heapHalf = heapKiB();
        }
    }
    const double last = residentMiB();
    const double heapLast = heapKiB();
    const int tail = cycles - cycles / 2;
    // The tail: KiB a cycle over the last half, resident and heap.
    std::printf("\n%-28s %7s %10s %10s %10s %10s %17s %8s\n", "long session", "cycles", "first MiB", "after MiB",
                "tail rss", "tail heap", "pixmap cache MiB", "aim");
    std::printf("%-28s %7d %10.1f %10.1f %10.1f %10.1f %14d/%-2d %8s\n",
                qPrintable(QGuiApplication::platformName() + (themes ? QStringLiteral(", theme switched") : QString())),
                cycles, first, last, (last - half) * 1024.0 / tail, (heapLast - heapHalf) / tail,
                QPixmapCache::totalUsed(), QPixmapCache::cacheLimit() / 1024, "60 MiB");
    if (leave) {
        std::fflush(stdout);
        _exit(0);
    }
    return 0;
}
