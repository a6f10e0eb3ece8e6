// Decoding of generated section forms against simdjson's bare parse of the
// same bytes, and the memory a decoded form holds per element. With
// LK_DECODE_INSTRUCTIONS=1 the summary counts both in instructions too (the
// program runs itself again under valgrind's callgrind).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>

#include <simdjson.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <vector>

#include "json_models/personal_account_model.h"
#include "json_models/text_block.h"

namespace {

// Leaf element objects in rotation; texts as the server sends them.
QByteArray leaf(int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray pos = R"("Left":")" + QByteArray::number(i % 300) + R"(","Top":")" +
                           QByteArray::number(i * 3 % 700) + R"(","Width":"120","Height":"24","Anchors":"лево,верх",)";
    switch (i % 8) {
    case 0:
        return R"("Label)" + n + R"(":{"Type":"TLabel",)" + pos +
               R"("Font-name":"PTSans","Font-size":"12","Font-color":"Черный","Text":"Подпись поля )" + n + R"("})";
    case 1:
        return R"("Button)" + n + R"(":{"Type":"TButton",)" + pos +
               R"("Text":"Сохранить","Font-style":"жирный","Painting":"светлым","OnClick":"1"})";
    case 2:
        return R"("Editor)" + n + R"(":{"Type":"TSectionEditor","Name":"Field)" + n + R"(",)" + pos +
               R"("Enabled":"1","EditStyle":"текст","Text":"Значение )" + n +
               R"(","Tag":"0","Hint":"Введите значение"})";
    case 3:
        return R"("Check)" + n + R"(":{"Type":"TSectionCheckBox",)" + pos + R"("Text":"Согласен","Checked":"1"})";
    case 4:
        return R"("Memo)" + n + R"(":{"Type":"TMemo","Name":"Memo)" + n + R"(",)" + pos +
               R"("Text":"Многострочный текст\nвторая строка","TabOrder":"3"})";
    case 5:
        return R"("Shape)" + n + R"(":{"Type":"TShape","Name":"Shape)" + n + R"(",)" + pos +
               R"("BrushColor":"250:249:245","BrushStyle":"сплошной","PenColor":"Серый","ShapeType":"скругленный_прямоугольник"})";
    case 6:
        return R"("Image)" + n + R"(":{"Type":"TImage",)" + pos +
               R"("Stretch":"1","RCDATA":"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="})";
    default:
        return R"("Radio)" + n + R"(":{"Type":"TRadioButton","Name":"Radio)" + n + R"(",)" + pos +
               R"("Text":"Вариант )" + n + R"(","Checked":"0"})";
    }
}

// About `count` elements: leaves in gradient panels of nine, every tenth
// panel inside a tab page of a tabbed pages element, the rest at the top.
QByteArray generateForm(int count)
{
    QByteArray entries;
    int made = 0;
    int panel = 0;
    auto sep = [](QByteArray &s) {
        if (!s.isEmpty() && !s.endsWith('{'))
            s += ',';
    };
    while (made < count) {
        if (count - made < 10) {
            sep(entries);
            entries += leaf(made++);
            continue;
        }
        QByteArray p =
            R"("Panel)" + QByteArray::number(panel) + R"(":{"Type":"TGradientPanel","Left":"0","Top":")" +
            QByteArray::number(panel * 40) +
            R"(","Width":"410","Height":"300","Radius":"8","FrameEdges":"ВерхЛевоВерхПраво","Anchors":"лево,право,верх")";
        ++made;
        for (int k = 0; k < 9 && made < count; ++k)
            p += ',' + leaf(made++);
        p += '}';
        sep(entries);
        if (panel % 10 == 0 && count - made >= 2) {
            made += 2;
            entries +=
                R"("Tabs)" + QByteArray::number(panel) +
                R"(":{"Type":"TTabbedPages","Height":"400","Page":{"Type":"TTabPagePanel","Text":"Страница","Index":"0",)" +
                p + "}}";
        } else {
            entries += p;
        }
        ++panel;
    }
    return R"({"Path":"","Name":"Section","Form":{"Type":"TForm","Width":"410","Height":"720","Left":"0","Top":"0",)"
           R"("Font-name":"PTSans","Font-size":"12","Font-style":"","Font-color":"Черный","Back-color":"Белый",)"
           R"("Anchors":"лево,верх","OnOpen":"","Name":"Section",)" +
           entries + "}}";
}

template <class C>
int countElements(const C &c);

int countPages(const FTabbedPages &t)
{
    int n = 1;
    for (const auto &p : t.tabPagePanel)
        n += 1 + countElements(p);
    return n;
}

int countGroup(const FCategoryPanelGroup &g)
{
    int n = 1;
    for (const auto &p : g.categoryPanel)
        n += 1 + countElements(p);
    return n;
}

template <class C>
int countElements(const C &c)
{
    int n = int(c.label.size() + c.button.size() + c.image.size() + c.memo.size() + c.sectionCheckBox.size() +
                c.sectionEditor.size() + c.sectionPanel.size() + c.radioButton.size() + c.shape.size());
    for (const auto &g : c.gradientPanel)
        n += 1 + countElements(g);
    for (const auto &t : c.tabbedPages)
        n += countPages(t);
    for (const auto &g : c.categoryPanelGroup)
        n += countGroup(g);
    return n;
}

const QByteArray &formOf(int count)
{
    static QHash<int, QByteArray> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.insert(count, generateForm(count));
    return *it;
}

void BM_DecodeForm(benchmark::State &state)
{
    const QByteArray &bytes = formOf(int(state.range(0)));
    for (auto _ : state) {
        auto r = decodeForm(bytes);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_BareParse(benchmark::State &state)
{
    const QByteArray &bytes = formOf(int(state.range(0)));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto r = parser.parse(bytes.constData(), size_t(bytes.size()), true);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_BareParseFreshParser(benchmark::State &state)
{
    const QByteArray &bytes = formOf(int(state.range(0)));
    for (auto _ : state) {
        simdjson::dom::parser parser;
        auto r = parser.parse(bytes.constData(), size_t(bytes.size()), true);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

BENCHMARK(BM_DecodeForm)->Arg(10)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareParse)->Arg(10)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareParseFreshParser)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Mean time of fn over about 0.3 s.
template <class F>
double meanSeconds(F &&fn)
{
    using clock = std::chrono::steady_clock;
    fn();
    int runs = 0;
    const auto start = clock::now();
    auto now = start;
    do {
        fn();
        ++runs;
        now = clock::now();
    } while (now - start < std::chrono::milliseconds(300));
    return std::chrono::duration<double>(now - start).count() / runs;
}

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// The ratio's aim, printed beside each ratio it bounds.
constexpr double kDecodeLimit = 2.00;

// Instructions of one warm run of `mode` ("decode" or "parse") of the
// count-element form, counted by callgrind over this program run again; -1
// when valgrind is not there.
double instructions(const char *mode, int count)
{
    QTemporaryDir dir;
    QProcess valgrind;
    valgrind.setProcessChannelMode(QProcess::MergedChannels);
    valgrind.start(QStringLiteral("valgrind"),
                   {QStringLiteral("--tool=callgrind"), QStringLiteral("--toggle-collect=*measured*"),
                    QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("out")),
                    QCoreApplication::applicationFilePath(),
                    QStringLiteral("--%1-warm=%2").arg(QString::fromLatin1(mode)).arg(count)});
    if (!valgrind.waitForFinished(600000) || valgrind.exitCode() != 0)
        return -1;
    // "==pid== Collected : 71863856"
    static const QRegularExpression collected(QStringLiteral("Collected : (\\d+)"));
    const auto m = collected.match(QString::fromLocal8Bit(valgrind.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

void summary()
{
    // decode: decodeForm() whole, its own simdjson parse included, and the
    // decoded form destroyed again; parse: simdjson alone on a reused parser;
    // fresh: on a new one. held: heap the decoded form keeps (the reply text
    // it keeps is the reply's own bytes, shared, so it adds nothing).
    // With LK_DECODE_INSTRUCTIONS=1 the decode and the parse are counted in
    // instructions too (callgrind; slow).
    const bool counted = qEnvironmentVariableIntValue("LK_DECODE_INSTRUCTIONS") == 1;
    std::printf("\n%8s %10s %10s %12s %12s %14s %8s %14s %12s", "elements", "bytes", "B/elem", "decode us", "parse us",
                "decode/parse", "limit", "decode/fresh", "held B/elem");
    if (counted)
        std::printf(" %12s %12s %12s", "decode Mi", "parse Mi", "instr ratio");
    std::printf("\n");
    for (int count : {10, 1000, 10000, 50000}) {
        const QByteArray &bytes = formOf(count);
        simdjson::dom::parser reused;
        const double decode = meanSeconds([&] { benchmark::DoNotOptimize(decodeForm(bytes)); });
        const double parse = meanSeconds([&] {
            auto r = reused.parse(bytes.constData(), size_t(bytes.size()), true);
            benchmark::DoNotOptimize(r);
        });
        const double fresh = meanSeconds([&] {
            simdjson::dom::parser p;
            auto r = p.parse(bytes.constData(), size_t(bytes.size()), true);
            benchmark::DoNotOptimize(r);
        });

        // Heap held by the decoded model (Qt's string data goes through malloc,
        // so the allocator's own count is taken rather than operator new's).
        malloc_trim(0);
        const size_t before = heapInUse();
        auto held = decodeForm(bytes);
        const size_t after = heapInUse();
        if (!held.ok()) {
            std::printf("decoding failed: %s\n", qPrintable(held.error()));
            continue;
        }
        const int elements = countElements(held->form);
        const double perElement = double(after - before) / elements;
        // The limit binds at 1,000 elements and more.
        char limit[16] = "-";
        if (count >= 1000)
            std::snprintf(limit, sizeof limit, "%.2f", kDecodeLimit);
        std::printf("%8d %10lld %10.0f %12.1f %12.1f %14.2f %8s %14.2f %12.0f", elements, qint64(bytes.size()),
                    double(bytes.size()) / elements, decode * 1e6, parse * 1e6, decode / parse, limit, decode / fresh,
                    perElement);
        if (counted) {
            const double d = instructions("decode", count);
            const double p = instructions("parse", count);
            if (d > 0 && p > 0)
                std::printf(" %12.2f %12.2f %12.2f", d / 1e6, p / 1e6, d / p);
            else
                std::printf(" %12s %12s %12s", "-", "-", "-");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// Every string value of the document: the texts the decode converts.
void collectStrings(simdjson::dom::element e, std::vector<std::string_view> &out)
{
    if (e.is_object()) {
        for (auto field : simdjson::dom::object(e))
            collectStrings(field.value, out);
    } else if (e.is_array()) {
        for (auto item : simdjson::dom::array(e))
            collectStrings(item, out);
    } else if (e.is_string()) {
        out.push_back(std::string_view(e));
    }
}

// The decode's own UTF-8 to UTF-16 conversion against Qt's (QStringDecoder
// into the same buffer), over the texts of the 10,000-element form.
void conversionSummary()
{
    const QByteArray &bytes = formOf(10000);
    simdjson::dom::parser parser;
    std::vector<std::string_view> texts;
    collectStrings(parser.parse(bytes.constData(), size_t(bytes.size()), true).value(), texts);
    std::vector<char16_t> out(size_t(bytes.size()) + texts.size());
    const double own = meanSeconds([&] {
        char16_t *d = out.data();
        for (std::string_view t : texts) {
            qsizetype n = utf8ToUtf16Simple(t.data(), t.size(), d);
            if (n < 0)
                n = QString::fromUtf8(t.data(), qsizetype(t.size())).size();
            d += n + 1;
        }
        benchmark::DoNotOptimize(d);
    });
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const double qt = meanSeconds([&] {
        auto *d = reinterpret_cast<QChar *>(out.data());
        for (std::string_view t : texts)
            d = decoder.appendToBuffer(d, QByteArrayView(t.data(), qsizetype(t.size()))) + 1;
        benchmark::DoNotOptimize(d);
    });
    std::printf("\n%8s %10s %12s %12s %10s\n", "texts", "bytes", "own us", "Qt us", "Qt/own");
    qsizetype textBytes = 0;
    for (std::string_view t : texts)
        textBytes += qsizetype(t.size());
    std::printf("%8zu %10lld %12.1f %12.1f %10.2f\n", texts.size(), qint64(textBytes), own * 1e6, qt * 1e6, qt / own);
}

// One decode and the decoded form destroyed, out of line so that callgrind can
// count it alone (--toggle-collect='*measured*').
Q_NEVER_INLINE bool measuredDecode(const QByteArray &bytes)
{
    auto r = decodeForm(bytes);
    benchmark::DoNotOptimize(r);
    return r.ok();
}

// One parse on a parser that parsed the same bytes before, as the timed
// runs reuse theirs.
Q_NEVER_INLINE bool measuredParse(simdjson::dom::parser &parser, const QByteArray &bytes)
{
    auto r = parser.parse(bytes.constData(), size_t(bytes.size()), true);
    benchmark::DoNotOptimize(r);
    return r.error() == simdjson::SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "--decode-once=N": one decode of the N-element form and nothing else,
    // for instruction counting under callgrind.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--decode-once=")) {
            const QByteArray &bytes = formOf(arg.mid(14).toInt());
            return measuredDecode(bytes) ? 0 : 1;
        }
        // "--decode-warm=N": the same after one decode that warms the caches,
        // as in the timed runs.
        if (arg.startsWith("--decode-warm=")) {
            const QByteArray &bytes = formOf(arg.mid(14).toInt());
            benchmark::DoNotOptimize(decodeForm(bytes));
            return measuredDecode(bytes) ? 0 : 1;
        }
        // "--parse-warm=N": simdjson's parse alone, the same way.
        if (arg.startsWith("--parse-warm=")) {
            const QByteArray &bytes = formOf(arg.mid(13).toInt());
            simdjson::dom::parser parser;
            benchmark::DoNotOptimize(parser.parse(bytes.constData(), size_t(bytes.size()), true));
            return measuredParse(parser, bytes) ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    conversionSummary();
    return 0;
}
