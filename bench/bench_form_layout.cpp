// From a section form reply's bytes to a laid-out, shown form page, against
// the bare cost of making as many plain labels and buttons at the same
// places in a shown window. Both run in the same iterations and each show
// ends at its window's first frame; the time until that frame's painting
// starts is taken too. The counters give the ratios and the heap each
// element holds once shown.
//
// Counters: bare_us = bare widgets per run, to their first frame; x_bare =
// form page / bare, to the first frame; x_bare_unpainted = the same until
// painting starts; B_elem, bare_B_elem = heap held per element by the shown
// page / the bare widgets; widgets = element widgets the layout made.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/my_app.h"
#include "models/app_context.h"
#include "form_widgets/form_widget_factory.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "scratch_settings.h"
#include "section/form_section.h"

namespace {

constexpr int kRowHeight = 34;

int leftOf(int i) { return i % 2 ? 214 : 16; }
int topOf(int i) { return 8 + (i / 2) * kRowHeight; }
int formHeightFor(int count) { return topOf(count) + kRowHeight + 8; }

QString labelText(int i) { return QStringLiteral("Подпись поля %1").arg(i); }
QString buttonText(int i) { return QStringLiteral("Кнопка %1").arg(i); }

// A section form reply as the server sends it: `count` labels and buttons
// in turn, two to a row.
QByteArray generateForm(int count)
{
    QByteArray entries;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray pos = R"("Left":")" + QByteArray::number(leftOf(i)) + R"(","Top":")" +
                               QByteArray::number(topOf(i)) + R"(","Width":"180","Height":"30","Anchors":"лево,верх",)";
        entries += ',';
        if (i % 2 == 0)
            entries += R"("Label)" + n + R"(":{"Type":"TLabel",)" + pos +
                       R"("Font-name":"PTSans","Font-size":"12","Font-color":"Черный","Tag":")" + n + R"(","Text":")" +
                       labelText(i).toUtf8() + R"("})";
        else
            entries += R"("Button)" + n + R"(":{"Type":"TButton",)" + pos + R"("Text":")" + buttonText(i).toUtf8() +
                       R"(","Font-style":"жирный","Painting":"светлым","OnClick":"1"})";
    }
    return R"({"Path":"","Name":"Section","Form":{"Type":"TForm","Width":"410","Height":")" +
           QByteArray::number(formHeightFor(count)) +
           R"(","Left":"0","Top":"0","Font-name":"PTSans","Font-size":"12","Font-style":"","Font-color":"Черный",)"
           R"("Back-color":"Белый","Anchors":"лево,верх","OnOpen":"","Name":"Section")" +
           entries + "}}";
}

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Drains posted events (polish, layout, paint) so the page is shown for real.
void settle() { QCoreApplication::processEvents(); }

using Clock = std::chrono::steady_clock;

// Seconds of one show: until its window's painting starts, and until that
// first frame is drawn.
struct ShowTime {
    double unpainted = 0;
    double frame = 0;
};

// Notes when the window is first painted.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget *window) : m_window(window) { window->installEventFilter(this); }
    ~FirstPaint() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    bool painted() const { return m_painted; }
    Clock::time_point at() const { return m_at; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_window && e->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_at = Clock::now();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_painted = false;
    Clock::time_point m_at;
};

// Runs show(), then the event loop until window's first frame is drawn (a
// show that requested its paint for the next pass gets it there).
template <class F>
ShowTime timedShow(QWidget *window, F &&show)
{
    FirstPaint paint(window);
    const auto t0 = Clock::now();
    show();
    const QDeadlineTimer limit(5000);
    while (!paint.painted() && !limit.hasExpired())
        QCoreApplication::processEvents();
    const auto end = Clock::now();
    ShowTime t;
    t.frame = std::chrono::duration<double>(end - t0).count();
    t.unpainted = std::chrono::duration<double>((paint.painted() ? paint.at() : end) - t0).count();
    return t;
}

// One form page in its own window, waiting for its reply.
struct FormPage {
    AppContext context;
    std::unique_ptr<FormSection> page;

    QWidget *window() const { return page.get(); }

    FormPage()
    {
        // The theme's palette, as the client's application sets it at start.
        QApplication::setPalette(MyApp::themePalette(context.theme(), QApplication::palette()));
        context.form().layout().setWidgetFactory(defaultElementWidgetFactory());
        page = std::make_unique<FormSection>(&context, 0);
        page->resize(410, 720);
        page->show();
        settle();
    }

    // The reply's way to the screen: decode, lay out, tell the page.
    bool show(const QByteArray &bytes)
    {
        FormModel &form = context.form();
        auto decoded = decodeForm(bytes);
        if (!decoded)
            return false;
        PersonalAccountModel doc = std::move(decoded).value();
        const auto width = parseDecimal(doc.form.width);
        const auto height = parseDecimal(doc.form.height);
        if (!width || !height)
            return false;
        form.sections().formWidth = *width;
        form.sections().formHeight = *height;
        form.sections().sectionWidgets = newWidgetList();
        const LayoutResult laid =
            form.layout().loadOutPutList(doc.form, form.sections().sectionWidgets, doc.form.popupMenu, *width);
        if (!laid.ok())
            return false;
        emit form.sections().changed();
        settle();
        return true;
    }

    void clear()
    {
        context.form().sections().sectionWidgets.reset();
        emit context.form().sections().changed();
        settle();
    }
};

// Plain widgets at the same places, in a shown window of the same size.
struct BarePage {
    QWidget window;
    QWidget *box = nullptr;

    QWidget *top() { return &window; }

    BarePage()
    {
        window.resize(410, 720);
        window.show();
        settle();
    }

    void show(int count)
    {
        box = new QWidget(&window);
        box->resize(410, formHeightFor(count));
        for (int i = 0; i < count; ++i) {
            QWidget *w = i % 2 ? static_cast<QWidget *>(new QPushButton(buttonText(i), box))
                               : static_cast<QWidget *>(new QLabel(labelText(i), box));
            w->setGeometry(leftOf(i), topOf(i), 180, 30);
        }
        box->show();
        settle();
    }

    void clear()
    {
        delete box;
        box = nullptr;
        settle();
    }
};

template <class F>
size_t heapHeldBy(F &&fn)
{
    malloc_trim(0);
    const size_t before = heapInUse();
    fn();
    const size_t after = heapInUse();
    return after > before ? after - before : 0;
}

// One form of state.range(0) elements against as many plain labels and buttons.
void measureAgainstBare(benchmark::State &state, const QByteArray &bytes)
{
    const int count = int(state.range(0));
    FormPage form;
    BarePage bare;

    // Warm both paths (fonts, styles, caches), then take the heap each holds.
    if (!form.show(bytes)) {
        state.SkipWithError("the form did not lay out");
        return;
    }
    const int widgets =
        form.context.form().sections().sectionWidgets ? form.context.form().sections().sectionWidgets->size() : 0;
    form.clear();
    bare.show(count);
    bare.clear();
    const size_t formHeap = heapHeldBy([&] { form.show(bytes); });
    form.clear();
    const size_t bareHeap = heapHeldBy([&] { bare.show(count); });
    bare.clear();

    ShowTime formTotal;
    ShowTime bareTotal;
    for (auto _ : state) {
        const ShowTime f = timedShow(form.window(), [&] { form.show(bytes); });
        form.clear();
        const ShowTime b = timedShow(bare.top(), [&] { bare.show(count); });
        bare.clear();
        formTotal.frame += f.frame;
        formTotal.unpainted += f.unpainted;
        bareTotal.frame += b.frame;
        bareTotal.unpainted += b.unpainted;
        state.SetIterationTime(f.frame);
    }
    const double runs = double(state.iterations());
    state.counters["widgets"] = widgets;
    state.counters["bare_us"] = bareTotal.frame / runs * 1e6;
    state.counters["x_bare"] = bareTotal.frame > 0 ? formTotal.frame / bareTotal.frame : 0;
    state.counters["x_bare_unpainted"] = bareTotal.unpainted > 0 ? formTotal.unpainted / bareTotal.unpainted : 0;
    state.counters["B_elem"] = double(formHeap) / count;
    state.counters["bare_B_elem"] = double(bareHeap) / count;
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_FormPage(benchmark::State &state) { measureAgainstBare(state, generateForm(int(state.range(0)))); }

BENCHMARK(BM_FormPage)->Arg(10)->Arg(1000)->Arg(5000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Median seconds of `runs` shows of the form page and of the bare widgets,
// each followed by its clear, taken in turn: to their first frame, and until
// its painting starts.
struct MedianShows {
    double page = 0;
    double bare = 0;
    double pageUnpainted = 0;
    double bareUnpainted = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

MedianShows medianShow(const QByteArray &bytes, int count, int runs)
{
    FormPage form;
    BarePage bare;
    timedShow(form.window(), [&] { form.show(bytes); });
    form.clear();
    timedShow(bare.top(), [&] { bare.show(count); });
    bare.clear();
    std::vector<double> f, b, fu, bu;
    for (int i = 0; i < runs; ++i) {
        const ShowTime ft = timedShow(form.window(), [&] { form.show(bytes); });
        form.clear();
        const ShowTime bt = timedShow(bare.top(), [&] { bare.show(count); });
        bare.clear();
        f.push_back(ft.frame);
        fu.push_back(ft.unpainted);
        b.push_back(bt.frame);
        bu.push_back(bt.unpainted);
    }
    return {median(f), median(b), median(fu), median(bu)};
}

MedianShows medianShow(int count, int runs) { return medianShow(generateForm(count), count, runs); }

// The page's ratios beside their limits: reply bytes to a shown page against
// the same plain widgets (aim 1.5x), both to their first frame and both until
// painting starts, and the cost per element at 10,000 against that at 1,000
// (limit 1.2x).
void pageSummary()
{
    std::printf("\n%8s %12s %12s %10s %12s %8s %14s %12s\n", "elements", "page ms", "bare ms", "x bare", "x unpainted",
                "limit", "page us/elem", "growth");
    double perElementAt1000 = 0;
    for (int count : {1000, 5000, 10000}) {
        const MedianShows m = medianShow(count, count >= 10000 ? 5 : 7);
        const double perElement = m.page / count * 1e6;
        if (count == 1000)
            perElementAt1000 = perElement;
        const double growth = perElementAt1000 > 0 ? perElement / perElementAt1000 : 0;
        std::printf("%8d %12.1f %12.1f %10.2f %12.2f %8s %14.2f %7.2f%s\n", count, m.page * 1e3, m.bare * 1e3,
                    m.page / m.bare, m.pageUnpainted / m.bareUnpainted, "1.50", perElement, growth,
                    count == 1000 ? "" : " (limit 1.20)");
    }
}

// The same form as absolutely placed HTML: labels and buttons at the same
// places, in the same font. The page sets its title once its second
// animation frame starts, that is once its first frame has been drawn.
QString generateHtml(int count)
{
    QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
            "body{margin:0;font-family:'PT Sans',sans-serif;font-size:12pt;background:#fff}"
            "#form{position:relative;width:410px;height:%1px}"
            "#form>*{position:absolute;width:180px;height:30px;box-sizing:border-box;margin:0}"
            "button{font-weight:bold;font-family:inherit;font-size:inherit}"
            "</style><script>window.addEventListener('load',function(){requestAnimationFrame(function(){"
            "requestAnimationFrame(function(){document.title='shown'})})})</script></head><body><div id=\"form\">")
            .arg(formHeightFor(count));
    html.reserve(count * 90);
    for (int i = 0; i < count; ++i) {
        const QString at = QStringLiteral(" style=\"left:%1px;top:%2px\">").arg(leftOf(i)).arg(topOf(i));
        if (i % 2)
            html += QStringLiteral("<button") + at + buttonText(i) + QStringLiteral("</button>");
        else
            html += QStringLiteral("<div") + at + labelText(i) + QStringLiteral("</div>");
    }
    html += QStringLiteral("</div></body></html>");
    return html;
}

// Median seconds from setHtml to the page's first frame, over `runs` loads.
// Negative when the page never reported its frame.
double medianWebShow(QWebEngineView &view, int count, int runs)
{
    using clock = std::chrono::steady_clock;
    const QString html = generateHtml(count);
    std::vector<double> t;
    for (int i = 0; i < runs + 1; ++i) {
        QEventLoop loop;
        bool shown = false;
        const auto c = QObject::connect(&view, &QWebEngineView::titleChanged, &loop, [&](const QString &title) {
            if (title == u"shown") {
                shown = true;
                loop.quit();
            }
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        const auto t0 = clock::now();
        view.setHtml(html);
        if (!shown)
            loop.exec();
        const double s = std::chrono::duration<double>(clock::now() - t0).count();
        QObject::disconnect(c);
        if (!shown)
            return -1;
        // The first load also starts the web engine's processes: not counted.
        if (i > 0)
            t.push_back(s);
        view.setHtml(QStringLiteral("<html><body></body></html>"));
        QTest::qWait(50);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The page against a web engine showing the same elements (aim 0.25x).
void webSummary()
{
    QWebEngineView view;
    view.resize(410, 720);
    view.show();
    std::printf("\n%8s %12s %12s %10s %8s\n", "elements", "page ms", "web ms", "x web", "aim");
    for (int count : {1000, 5000, 10000}) {
        const double web = medianWebShow(view, count, 5);
        const double page = medianShow(count, count >= 10000 ? 5 : 7).page;
        if (web <= 0) {
            std::printf("%8d %12.1f %12s\n", count, page * 1e3, "no frame");
            continue;
        }
        std::printf("%8d %12.1f %12.1f %10.2f %8s\n", count, page * 1e3, web * 1e3, page / web, "0.25");
    }
}

// A mixed form of about `count` elements of every kind, containers and the
// elements inside them counted: labels, buttons, shapes, pictures, memos,
// check boxes, radio buttons, gradient panels, tabbed pages and category
// panel groups in turn, two to a row.
QByteArray generateMixedForm(int count)
{
    static const QByteArray picture = [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toBase64();
    }();
    auto inner = [](const QByteArray &key) {
        return R"(")" + key + R"(":{"Type":"TLabel","Left":"2","Top":"2","Width":"100","Height":"20","Text":"Внутри"})";
    };
    QByteArray entries;
    int made = 0;
    for (int i = 0; made < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray pos = R"("Left":")" + QByteArray::number(leftOf(i)) + R"(","Top":")" +
                               QByteArray::number(topOf(i)) + R"(","Width":"180","Height":"30","Anchors":"лево,верх",)";
        entries += ',';
        switch (i % 10) {
        case 0:
            entries += R"("L)" + n + R"(":{"Type":"TLabel",)" + pos + R"("Text":")" + labelText(i).toUtf8() + R"("})";
            made += 1;
            break;
        case 1:
            entries += R"("B)" + n + R"(":{"Type":"TButton",)" + pos + R"("Text":")" + buttonText(i).toUtf8() + R"("})";
            made += 1;
            break;
        case 2:
            entries += R"("S)" + n + R"(":{"Type":"TShape",)" + pos +
                       R"("ShapeType":"скругленный_прямоугольник","BrushStyle":"сплошная","BrushColor":"Белый"})";
            made += 1;
            break;
        case 3:
            entries += R"("I)" + n + R"(":{"Type":"TImage",)" + pos + R"("PaintingPic":"подТему","RCDATA":")" +
                       picture + R"("})";
            made += 1;
            break;
        case 4:
            entries += R"("M)" + n + R"(":{"Type":"TMemo",)" + pos + R"("Name":"M)" + n + R"(","Text":"Заметка"})";
            made += 1;
            break;
        case 5:
            entries += R"("K)" + n + R"(":{"Type":"TSectionCheckBox",)" + pos + R"("Text":"Флажок","Checked":"1"})";
            made += 1;
            break;
        case 6:
            entries += R"("R)" + n + R"(":{"Type":"TRadioButton",)" + pos + R"("Name":"R)" + n +
                       R"(","Text":"Выбор","Checked":"0"})";
            made += 1;
            break;
        case 7:
            entries +=
                R"("G)" + n + R"(":{"Type":"TGradientPanel",)" + pos + R"("Text":"Панель",)" + inner("GL" + n) + '}';
            made += 2;
            break;
        case 8:
            entries += R"("T)" + n + R"(":{"Type":"TTabbedPages",)" + pos +
                       R"("P0":{"Type":"TTabPagePanel","Index":"0","Text":"Раз",)" + inner("TA" + n) + "}," +
                       R"("P1":{"Type":"TTabPagePanel","Index":"1","Text":"Два",)" + inner("TB" + n) + "}}";
            made += 3;
            break;
        default:
            entries += R"("C)" + n + R"(":{"Type":"TCategoryPanelGroup",)" + pos +
                       R"("K0":{"Type":"TCategoryPanel","Caption":"Группа","Height":"40",)" + inner("CL" + n) + "}}";
            made += 2;
            break;
        }
    }
    return R"({"Path":"","Name":"Section","Form":{"Type":"TForm","Width":"410","Height":")" +
           QByteArray::number(formHeightFor(count)) +
           R"(","Left":"0","Top":"0","Font-name":"PTSans","Font-size":"12","Font-style":"","Font-color":"Черный",)"
           R"("Back-color":"Белый","Anchors":"лево,верх","OnOpen":"","Name":"Section")" +
           entries + "}}";
}

// The mixed form against as many plain labels and buttons; the same counters.
void BM_MixedFormPage(benchmark::State &state) { measureAgainstBare(state, generateMixedForm(int(state.range(0)))); }

BENCHMARK(BM_MixedFormPage)->Arg(10)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The mixed page beside its aim: within 2x the same number of plain widgets.
void mixedSummary()
{
    std::printf("\n%8s %12s %12s %10s %12s %8s\n", "mixed", "page ms", "bare ms", "x bare", "x unpainted", "limit");
    for (int count : {1000, 5000}) {
        const MedianShows m = medianShow(generateMixedForm(count), count, count >= 5000 ? 5 : 7);
        std::printf("%8d %12.1f %12.1f %10.2f %12.2f %8s\n", count, m.page * 1e3, m.bare * 1e3, m.page / m.bare,
                    m.pageUnpainted / m.bareUnpainted, "2.00");
    }
}

// The shows a profile counts (see "--page-again").
[[gnu::noinline]] bool profiledFormShow(FormPage &form, const QByteArray &bytes) { return form.show(bytes); }
[[gnu::noinline]] void profiledBareShow(BarePage &bare, int count) { bare.show(count); }

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine's processes as the test programs run them.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    useScratchSettings(settingsDir);

    // "--layout-once=N": one form page of N elements and nothing else, for
    // instruction counting under callgrind. "--no-summary": the benchmark
    // table alone, for profiling one of its rows.
    bool summary = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--no-summary") {
            summary = false;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            --i;
            continue;
        }
        if (arg.startsWith("--layout-once=")) {
            const QByteArray bytes = generateForm(arg.mid(14).toInt());
            FormPage form;
            return form.show(bytes) ? 0 : 1;
        }
        // "--page-again=N" / "--mixed-again=N": a warm show of the plain or
        // mixed page, then the same shows again and as many bare widgets, for
        // callgrind with --toggle-collect='*profiled*'.
        if (arg.startsWith("--page-again=") || arg.startsWith("--mixed-again=")) {
            const bool mixed = arg.startsWith("--mixed-again=");
            const int count = arg.mid(arg.indexOf('=') + 1).toInt();
            const QByteArray bytes = mixed ? generateMixedForm(count) : generateForm(count);
            FormPage form;
            BarePage bare;
            bool ok = form.show(bytes);
            form.clear();
            bare.show(count);
            bare.clear();
            ok = ok && profiledFormShow(form, bytes);
            form.clear();
            profiledBareShow(bare, count);
            bare.clear();
            return ok ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!summary)
        return 0;
    pageSummary();
    mixedSummary();
    webSummary();
    return 0;
}
