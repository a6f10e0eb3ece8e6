// What the busy indicator tells of a long transfer: it stays for the whole
// wait, and under it the amount moved (of how much, where the length is
// known) grows, on the window and over the accessibility bus; nothing stays
// once the wait has ended or failed.

// The modal form's description is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <QCoroTask>

#include "app/main_window.h"
#include "engine_fixture.h"
#include "form_widgets/form_widget_factory.h"
#include "json_models/structure_model.h"
#include "models/authorization_model.h"
#include "models/form_files.h"
#include "models/form_hooks.h"
#include "models/http_factory/http_send.h"
#include "section/form_section.h"
#include "section/modal_dialog.h"
#include "section/section_screens.h"
#include "support/atspi_tree.h"
#include "models/theme_model.h"
#include "support/bounded_wait.h"
#include "support/contrast.h"
#include "support/delay_relay.h"
#include "ui/alert_dialog.h"
#include "ui/app_bar_button.h"
#include "form_widgets/widget_list.h"
#include "ui/busy_amount.h"
#include "ui/progress_circle.h"
#include "support/dialog_texts.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QString kReceived = QStringLiteral("Загрузка: получено ");
const QString kSent = QStringLiteral("Загрузка: отправлено ");

// What the indicator showed at one moment.
struct Sample {
    bool busyShown = false;
    QString amount;     // the text under the circle, "" when none shows
    QString circleName; // the circle's accessible name
};

// The section page in the application window, with the form engine's real
// screens, against a scripted server.
struct AmountFixture {
    ScriptedServer remote;
    AppContext app;
    MainWindow window{&app};
    Navigator *nav = window.navigator();
    FormSection *page = nullptr;
    QList<Sample> samples;
    QTimer sampler;
    bool waitDone = false;     // the wait reached its end (the test says when)
    bool droppedEarly = false; // the busy flag came down before that

    AmountFixture()
    {
        FormModel &m = app.form();
        m.session().url = remote.server.baseUrl();
        m.session().licGUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
        m.session().http = plainHttpClient();
        installFormScreens(&app);
        installSectionScreens(&app);
        Sections section;
        section.iD = QStringLiteral("S1");
        section.name = QStringLiteral("Заявки");
        app.authorization().sections = {section};
        remote.queue("/mobile~forms/GetSectionForm", sectionReply("F", labelEntry("Hint")));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not shown");
        page = new FormSection(&app, 0);
        nav->push(page);
        if (!QTest::qWaitFor([this] { return !app.form().sections().sectionWidgets->isEmpty() && !busy(); }))
            qFatal("section not shown");
        sampler.setInterval(20);
        QObject::connect(&sampler, &QTimer::timeout, &sampler, [this] { sample(); });
        // Sampling ends with the wait: when the busy flag comes down.
        QObject::connect(&app.load(), &LoadModel::changed, &sampler, [this] {
            if (busy() || !sampler.isActive())
                return;
            sampler.stop();
            droppedEarly = !waitDone;
        });
    }
    ~AmountFixture()
    {
        (void)QTest::qWaitFor([] { return httpRequestsUnderWay() == 0; }, 5000);
        nav->closeAll();
    }
    bool busy() { return app.load().isBlocked(); }
    BusyAmount *amount() const { return page->busyAmount(); }
    void sample()
    {
        samples << Sample{page->busyIndicator()->isVisible(), amount()->isVisible() ? amount()->text() : QString(),
                          page->busyIndicator()->accessibleName()};
    }
    QStringList amounts() const
    {
        QStringList texts;
        for (const Sample &s : samples)
            if (!s.amount.isEmpty() && (texts.isEmpty() || texts.last() != s.amount))
                texts << s.amount;
        return texts;
    }
    bool indicatorAlwaysShown() const
    {
        return !samples.isEmpty() &&
               std::all_of(samples.cbegin(), samples.cend(), [](const Sample &s) { return s.busyShown; });
    }
    QStringList dialogTexts() const { return ::dialogTexts(nav); }
};

// The first number of an amount text, in its unit.
double firstNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("(\\d+(?:,\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).replace(u',', u'.').toDouble() : -1;
}

bool grows(const QStringList &texts)
{
    for (qsizetype i = 1; i < texts.size(); ++i)
        if (firstNumber(texts.at(i)) <= firstNumber(texts.at(i - 1)))
            return false;
    return texts.size() >= 2;
}

// The texts an amount shows, each change once in the order it came, read
// every 20 ms until stop().
class AmountTexts {
public:
    explicit AmountTexts(std::function<BusyAmount *()> amount)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, amount] {
            const BusyAmount *a = amount();
            if (a->isVisible() && (m_texts.isEmpty() || m_texts.last() != a->text()))
                m_texts << a->text();
        });
        m_timer.start(20);
    }
    QStringList stop()
    {
        m_timer.stop();
        return m_texts;
    }

private:
    QTimer m_timer;
    QStringList m_texts;
};

// A signature's reply whose document is bytes long (in Base64).
QByteArray signReply(qint64 bytes)
{
    return R"({"Token":"ClientSignStream","Params":{"RequestID":"s1","Serial":"1A"},"RCDATA":")" +
           QByteArray(bytes, 'A') + R"("})";
}

// The progress bar whose name begins so.
const atspi::Node *progressNode(const atspi::Node &root, const QString &prefix)
{
    return root.find([&](const atspi::Node &n) { return n.role == u"progress bar" && n.name.startsWith(prefix); });
}

} // namespace

class TestTransferAmount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { setReplyTimeoutForTests(std::chrono::milliseconds(0)); }
    void amountTexts_data();
    void amountTexts();
    void downloadShowsItsAmount_data();
    void downloadShowsItsAmount();
    void uploadShowsItsAmount();
    void sectionFormShowsItsAmount();
    void modalPageShowsItsAmount();
    void amountReadableInEveryTheme_data();
    void amountReadableInEveryTheme();

private:
    std::unique_ptr<atspi::Reader> m_bus;
};

void TestTransferAmount::initTestCase()
{
    initTestEnvironment();
    QString why;
    m_bus = atspi::readThisProcess(&why);
    QVERIFY2(m_bus, qPrintable(why));
}

void TestTransferAmount::amountTexts_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet of a known length") << false << qint64(0) << 6 * kMiB << "Получено 0,0 из 6,0 МБ";
    QTest::newRow("no length") << false << 7 * kMiB / 2 << qint64(-1) << "Получено 3,5 МБ";
    QTest::newRow("bytes sent") << true << qint64(300) << qint64(1000) << "Отправлено 300 из 1000 Б";
    QTest::newRow("the total's unit for both") << false << 900 * qint64(1024) << 2 * kMiB << "Получено 0,9 из 2,0 МБ";
    QTest::newRow("gigabytes, no group separator") << false << 1536 * kMiB << 2048 * kMiB << "Получено 1,5 из 2,0 ГБ";
    QTest::newRow("a thousand kilobytes") << true << 1000 * qint64(1024) << qint64(-1) << "Отправлено 1000,0 КБ";
}

void TestTransferAmount::amountTexts()
{
    QFETCH(bool, sending);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(transferAmountText(TransferAmount{sending, done, total}), text);
}

void TestTransferAmount::downloadShowsItsAmount_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("sized");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("everyMs");
    QTest::addColumn<QString>("told"); // the failure's message, "" when the reply comes whole
    QTest::addColumn<int>("delayMs");  // before the answer
    // About 3 s for 6 MiB.
    QTest::newRow("length stated") << 6 * kMiB << true << 64 * 1024 << 30 << "" << 0;
    QTest::newRow("no length") << 6 * kMiB << false << 64 * 1024 << 30 << "" << 0;
    // Faster than a second: the circle alone.
    QTest::newRow("quick") << 64 * qint64(1024) << true << 0 << 0 << "" << 0;
    // A server at work for longer than a second has moved nothing to tell.
    QTest::newRow("slow answer") << 64 * qint64(1024) << true << 0 << 0 << "" << 1500;
    // A byte now and then: the silence rule ends it.
    QTest::newRow("stalls") << 6 * kMiB << true << 1 << 100 << "Сервер не отвечает!" << 0;
}

// The reply of the answer to the certificate choice: a document to sign,
// coming slowly. The indicator shows from the answer until the signature is
// asked for, the amount under it grows and reads over the bus, and all of it
// goes once the wait ended.
void TestTransferAmount::downloadShowsItsAmount()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, sized);
    QFETCH(int, pieceBytes);
    QFETCH(int, everyMs);
    QFETCH(QString, told);
    QFETCH(int, delayMs);
    AmountFixture f;
    FormModel &m = f.app.form();
    if (!told.isEmpty())
        setReplyTimeoutForTests(std::chrono::milliseconds(2500));
    bool signAsked = false;
    bool busyWhenAsked = false;
    m.services().signStream = [&](QWidget *, const QString &, const RawJsonText &) -> QCoro::Task<Result<QString>> {
        signAsked = true;
        busyWhenAsked = f.page->busyIndicator()->isVisible();
        f.waitDone = true;
        f.sample();
        f.sampler.stop();
        co_return Failure{FailureKind::Cancelled, QStringLiteral("not signed")};
    };
    FakeReply reply = FakeReply::json(signReply(bytes - 90));
    reply.unsized = !sized;
    reply.trickleBytes = pieceBytes;
    reply.trickleEveryMs = everyMs;
    reply.delayMs = delayMs;
    f.remote.queue("/mobile~project/ResumeRequest", reply);

    f.sampler.start();
    m.postResumeRequest(QStringLiteral("1"), QStringLiteral("RecordIndex"), QStringLiteral("c1"), QStringLiteral("0"),
                        f.page);
    QVERIFY(f.busy());
    f.sample();
    const bool long_ = everyMs > 0;
    std::optional<atspi::Node> seen;
    if (long_) {
        // Read over the bus while the amount shows.
        seen = m_bus->waitFor([](const atspi::Node &root) { return progressNode(root, kReceived) != nullptr; }, 15000);
    }
    QVERIFY(QTest::qWaitFor([&] { return signAsked || !f.dialogTexts().isEmpty(); }, kStepBoundMs));
    QVERIFY2(!f.sampler.isActive(), qPrintable(f.dialogTexts().join(u" | ") + QString::number(signAsked)));

    // Shown from the answer on: until the signature was asked for, or (the
    // failure) until the busy flag came down to tell it.
    QVERIFY2(f.indicatorAlwaysShown(), "the indicator went away during the wait");
    QCOMPARE(f.droppedEarly, !told.isEmpty());
    const QStringList amounts = f.amounts();
    if (!long_) {
        QVERIFY(signAsked);
        QCOMPARE(amounts, QStringList());
    } else {
        QVERIFY2(seen, qPrintable(m_bus->lastTree().dump()));
        const atspi::Node *node = progressNode(*seen, kReceived);
        QVERIFY(node);
        QVERIFY(!amounts.isEmpty());
        for (const QString &a : amounts) {
            QVERIFY2(a.startsWith(u"Получено "), qPrintable(a));
            QCOMPARE(a.contains(u" из 6,0 МБ"), sized);
        }
        if (told.isEmpty()) {
            QVERIFY2(grows(amounts), qPrintable(amounts.join(u" | ")));
            QVERIFY(signAsked);
            QVERIFY(busyWhenAsked);
        } else {
            QCOMPARE(f.dialogTexts(), QStringList{told});
            QVERIFY(!signAsked);
        }
        // The circle's name said the text under it; a known length gives a share.
        QVERIFY2(node->name.endsWith(u" МБ") || node->name.endsWith(u" КБ") || node->name.endsWith(u" Б"),
                 qPrintable(node->name));
        if (sized && told.isEmpty()) {
            QVERIFY(node->hasValue);
            QVERIFY2(node->value > 0 && node->value <= 100, qPrintable(QString::number(node->value)));
        }
    }

    // Nothing stays once the wait has ended.
    QTRY_VERIFY(!f.busy());
    QTRY_VERIFY(!f.page->busyIndicator()->isVisible());
    QTRY_VERIFY(!f.amount()->isVisible());
    QCOMPARE(f.page->busyIndicator()->accessibleName(), QStringLiteral("Загрузка"));
    QTRY_VERIFY(!f.app.load().amount());
    const auto after = m_bus->waitFor([](const atspi::Node &root) {
        return !root.find([](const atspi::Node &n) { return n.name.startsWith(u"Загрузка:"); });
    });
    QVERIFY2(after, qPrintable(m_bus->lastTree().dump()));
    // The choice's answer, and the refused signature's empty answer.
    const QList<RecordedRequest> answers = f.remote.to("/mobile~project/ResumeRequest");
    QCOMPARE(answers.size(), signAsked ? 2 : 1);
    QCOMPARE(jsonOf(answers.first().body), (QJsonObject{{QStringLiteral("Result"), QStringLiteral("1")},
                                                        {QStringLiteral("RecordIndex"), QStringLiteral("0")}}));
}

// A file sent over a slow uplink: the amount says how much of the request's
// body has gone, of its whole size, while the indicator shows; then the
// reply ends the chain and nothing stays.
void TestTransferAmount::uploadShowsItsAmount()
{
    AmountFixture f;
    FormModel &m = f.app.form();
    // 4 MiB/s: the 16 MiB body (12 MiB of file) takes about four seconds.
    DelayRelay uplink(f.remote.server.port(), 0, 4 * kMiB);
    QVERIFY(uplink.start());
    m.session().url = QStringLiteral("http://127.0.0.1:%1").arg(uplink.port());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(kMiB, 'x');
        for (int i = 0; i < 12; ++i)
            QCOMPARE(file.write(block), kMiB);
    }
    const QByteArray upload = "/mobile~programs/ResumeRequest";
    f.remote.queue(upload, "{}");
    f.remote.queue(upload, R"({"Token":"GetFileStream"})");
    f.remote.queue(upload, "{}");

    f.sampler.start();
    QCoro::Task<> task = m.files().fileNameLoad(QStringLiteral("R1"), {path}, f.page);
    const auto seen =
        m_bus->waitFor([](const atspi::Node &root) { return progressNode(root, kSent) != nullptr; }, 15000);
    QVERIFY(finishWithin(std::move(task)));

    QVERIFY2(seen, qPrintable(m_bus->lastTree().dump()));
    const QString said = progressNode(*seen, kSent)->name;
    QVERIFY2(said.endsWith(u" из 16,0 МБ"), qPrintable(said));
    QVERIFY(!f.sampler.isActive());
    QVERIFY2(f.indicatorAlwaysShown(), "the indicator went away during the upload");
    QStringList sent;
    for (const QString &a : f.amounts())
        if (a.startsWith(u"Отправлено "))
            sent << a;
    QVERIFY2(grows(sent), qPrintable(f.amounts().join(u" | ")));
    for (const QString &a : sent)
        QVERIFY2(a.endsWith(u" из 16,0 МБ"), qPrintable(a));
    QCOMPARE(f.remote.to(upload).size(), 3);
    QCOMPARE(f.remote.to(upload).last().body.size(), qint64(16 * kMiB + 13));
    QTRY_VERIFY(!f.busy());
    QTRY_VERIFY(!f.amount()->isVisible());
    QTRY_VERIFY(!f.app.load().amount());
}

// A section's form that comes slowly: the amount shows under the indicator
// that stands in the form's place, and goes with it.
void TestTransferAmount::sectionFormShowsItsAmount()
{
    AmountFixture f;
    QByteArray form = sectionReply("F", labelEntry("Again"));
    form.insert(1, "\"Pad\":\"" + QByteArray(3 * kMiB, 'a') + "\",");
    FakeReply slow = FakeReply::json(form);
    slow.trickleBytes = 64 * 1024;
    slow.trickleEveryMs = 60;
    f.remote.queue("/mobile~forms/GetSectionForm", slow);
    AmountTexts amounts([&] { return f.page->loadingAmount(); });
    f.page->refreshButton()->click();
    QVERIFY(f.page->loadingIndicator()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !f.page->loadingIndicator()->isVisible(); }, kStepBoundMs));
    const QStringList seen = amounts.stop();
    QVERIFY2(grows(seen), qPrintable(seen.join(u" | ")));
    for (const QString &a : seen)
        QVERIFY2(a.startsWith(u"Получено ") && a.endsWith(u" из 3,0 МБ"), qPrintable(a));
    QVERIFY(!f.page->loadingAmount()->isVisible());
    QCOMPARE(f.page->loadingIndicator()->accessibleName(), QStringLiteral("Загрузка"));
    QVERIFY(f.page->formStack()->findChild<QWidget *>());
}

// Over a modal form the same: its own indicator shows the amount, then
// nothing.
void TestTransferAmount::modalPageShowsItsAmount()
{
    AmountFixture f;
    FormModel &m = f.app.form();
    auto decoded = decodeReply(modalDialogReply("M1"));
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error()));
    QVERIFY(finishWithin(m.tokenEvent(decoded.value(), f.page)));
    auto *page = qobject_cast<ModalDialog *>(f.nav->topPage());
    QVERIFY(page);
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    QTRY_VERIFY(!f.busy());
    bool signAsked = false;
    m.services().signStream = [&](QWidget *, const QString &, const RawJsonText &) -> QCoro::Task<Result<QString>> {
        signAsked = true;
        co_return Failure{FailureKind::Cancelled, QStringLiteral("not signed")};
    };
    FakeReply slow = FakeReply::json(signReply(4 * kMiB - 90));
    slow.trickleBytes = 64 * 1024;
    slow.trickleEveryMs = 40;
    f.remote.queue("/mobile~project/ResumeRequest", slow);
    AmountTexts amounts([&] { return page->busyAmount(); });
    m.postResumeRequest(QStringLiteral("1"), QStringLiteral("Result"), QStringLiteral("M1"), {}, page);
    QVERIFY(page->busyIndicator()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return signAsked; }, kStepBoundMs));
    const QStringList seen = amounts.stop();
    QVERIFY2(grows(seen), qPrintable(seen.join(u" | ")));
    for (const QString &a : seen)
        QVERIFY2(a.startsWith(u"Получено ") && a.endsWith(u" из 4,0 МБ"), qPrintable(a));
    QTRY_VERIFY(!page->busyIndicator()->isVisible());
    QVERIFY(!page->busyAmount()->isVisible());
    QCOMPARE(page->busyIndicator()->accessibleName(), QStringLiteral("Загрузка"));
}

void TestTransferAmount::amountReadableInEveryTheme_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("standart") << int(ThemeType::standart);
    QTest::newRow("light") << int(ThemeType::light);
    QTest::newRow("dark") << int(ThemeType::dark);
}

// The text under the circle, drawn by the page in the theme's colours: its
// ink against its own fill reads at 4.5 : 1 at least.
void TestTransferAmount::amountReadableInEveryTheme()
{
    QFETCH(int, theme);
    AmountFixture f;
    f.app.theme().setChange(ThemeType(theme));
    f.page->rebuild();
    BusyAmount *a = f.page->busyAmount();
    a->setText(QStringLiteral("Получено 12,4 из 30,0 МБ"));
    a->adjustSize();
    a->show();
    const QImage shot = a->grab().toImage();
    const QColor fill = shot.pixelColor(2, shot.height() / 2);
    double best = 1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            best = std::max(best, contrastRatio(shot.pixelColor(x, y), fill));
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1 : 1 on %2").arg(best, 0, 'f', 2).arg(fill.name())));
}

LK_ATSPI_TEST_MAIN(TestTransferAmount)
#include "tst_transfer_amount.moc"
