// A section's first open through the client's own window, signed in to the
// demo server: a tap on «Элементы» on the home screen until its form is
// shown, against the same reply laid out into an empty page of its own.
// The screens under the section page (the sign-in screen, the home screen)
// are alive as they are in the client. Prints the medians and the ratio
// beside its aim; then the first open of a process (median of 7 processes),
// tapped at once and after a moment on the home screen, against the later
// opens.

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "demo_client.h"
#include "form_widgets/warm_up.h"
#include "json_models/personal_account_model.h"
#include "scratch_settings.h"
#include "models/numbers.h"

namespace {

using namespace demo_client;

const QString kSection = QStringLiteral("Элементы");

// The reply laid out into an empty page of its own, in a window of the same
// size; `cpu` gets the CPU seconds of the same span.
double emptyPageShow(const QByteArray &bytes, double *cpu = nullptr)
{
    AppContext context;
    context.form().layout().setWidgetFactory(defaultElementWidgetFactory());
    FormSection page(&context, 0);
    page.resize(MainWindow::kWidth, MainWindow::kHeight);
    page.show();
    settle();
    QElapsedTimer t;
    const double cpu0 = threadCpuSeconds();
    t.start();
    FormModel &form = context.form();
    auto decoded = decodeForm(bytes);
    if (!decoded)
        return -1;
    PersonalAccountModel doc = std::move(decoded).value();
    const auto width = parseDecimal(doc.form.width);
    const auto height = parseDecimal(doc.form.height);
    if (!width || !height)
        return -1;
    form.sections().formWidth = *width;
    form.sections().formHeight = *height;
    form.sections().sectionWidgets = newWidgetList();
    if (!form.layout().loadOutPutList(doc.form, form.sections().sectionWidgets, doc.form.popupMenu, *width).ok())
        return -1;
    emit form.sections().changed();
    settle();
    if (cpu)
        *cpu = threadCpuSeconds() - cpu0;
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The open itself, out of line so that callgrind can count it alone
// (--toggle-collect='*measuredOpen*').
Q_NEVER_INLINE double measuredOpen(Client &client, double *cpu) { return client.openSection(kSection, cpu); }

// The first section open of a process, as a user meets it: signed in, the
// home screen looked at for idleMs and its idle steps over, then the tap; or,
// with idleMs < 0, the tap as soon as the home screen has loaded. Prints
// "first <ms> <cpu ms>".
int firstOpen(int idleMs)
{
    Client client;
    if (!client.signIn()) {
        std::printf("the sign-in to the demo did not reach the home screen\n");
        return 1;
    }
    if (idleMs >= 0) {
        waitFor([] { return false; }, idleMs);
        // Under valgrind the steps take longer than the look.
        if (!waitFor([] { return warm_up::isDone(); }, 60000)) {
            std::printf("the idle steps after the sign-in did not end\n");
            return 1;
        }
    }
    double cpu = 0;
    const double seconds = measuredOpen(client, &cpu);
    if (seconds < 0) {
        std::printf("the section did not open\n");
        return 1;
    }
    std::printf("first %.3f %.3f\n", seconds * 1e3, cpu * 1e3);
    return 0;
}

// The first open, each in a process of its own (first-use costs are paid once
// per process); the milliseconds of wall time and of UI-thread CPU.
bool firstOpens(const QString &mode, int runs, std::vector<double> &wall, std::vector<double> &cpu)
{
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {mode});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return false;
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (words.size() != 3 || words[0] != "first")
            return false;
        wall.push_back(words[1].toDouble());
        cpu.push_back(words[2].toDouble());
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    useScratchSettings(settingsDir);
    DemoServer demo;
    if (!demo.start(QStringLiteral(LK_DEMO_SERVER))) {
        std::printf("the demo server did not start\n");
        return 1;
    }
    qputenv("LK_REGION_LIST_URL", (demo.base + QStringLiteral("/regions.json")).toUtf8());
    const QByteArray reply = demo.sectionReply("301");

    // "--first-open=MS": one first open after MS on the home screen (a user
    // takes longer than 700 to find the row); "--first-open-at-once": tapped
    // as soon as the home screen has loaded.
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode.startsWith("--first-open="))
        return firstOpen(mode.mid(13).toInt());
    if (mode == "--first-open-at-once")
        return firstOpen(-1);
    // "--open-once": one section open and one empty page, for callgrind.
    const bool once = argc > 1 && QByteArray(argv[1]) == "--open-once";
    // A section opens for the first time once per session (later opens show
    // the kept form): every run is a client of its own.
    std::vector<double> open, empty, openCpu, emptyCpu;
    for (int i = 0; i < (once ? 1 : 7); ++i) {
        double seconds = -1;
        double cpu = 0;
        {
            Client client;
            if (!client.signIn()) {
                std::printf("the sign-in to the demo did not reach the home screen\n");
                return 1;
            }
            seconds = measuredOpen(client, &cpu);
        }
        settle();
        if (seconds < 0) {
            std::printf("the section did not open\n");
            return 1;
        }
        if (once)
            return emptyPageShow(reply) > 0 ? 0 : 1;
        open.push_back(seconds);
        openCpu.push_back(cpu);
        empty.push_back(emptyPageShow(reply, &cpu));
        emptyCpu.push_back(cpu);
        if (empty.back() < 0) {
            std::printf("the reply did not lay out\n");
            return 1;
        }
    }
    const double o = median(open);
    const double e = median(empty);
    std::printf("\n%-32s %10s %12s %10s %8s\n", "first open of «Элементы»", "open ms", "empty ms", "x empty", "aim");
    std::printf("%-32s %10.1f %12.1f %10.2f %8s\n", "median of 7 sessions", o * 1e3, e * 1e3, o / e, "2.00");
    // The UI thread's own work, without the waits for the demo server.
    const double oc = median(openCpu);
    const double ec = median(emptyCpu);
    std::printf("%-32s %10.1f %12.1f %10.2f %8s\n", "  UI thread CPU only", oc * 1e3, ec * 1e3, oc / ec, "2.00");

    // The first open of a process against the later ones above: what the
    // first open still pays for fonts, glyphs and libraries.
    std::printf("\n%-32s %10s %12s %10s\n", "first open of a process", "first ms", "later ms", "x later");
    const std::pair<const char *, QString> rows[] = {{"tapped at once", QStringLiteral("--first-open-at-once")},
                                                     {"after sign-in idle (0.7 s)",
                                                      QStringLiteral("--first-open=700")}};
    for (const auto &[name, arg] : rows) {
        std::vector<double> first, firstCpu;
        if (!firstOpens(arg, 7, first, firstCpu)) {
            std::printf("a first open did not run\n");
            return 1;
        }
        const double f = median(first);
        const double fc = median(firstCpu);
        std::printf("%-32s %10.1f %12.1f %10.2f\n", name, f, o * 1e3, f / (o * 1e3));
        std::printf("%-32s %10.1f %12.1f %10.2f\n", "  UI thread CPU only", fc, oc * 1e3, fc / (oc * 1e3));
    }
    return 0;
}
