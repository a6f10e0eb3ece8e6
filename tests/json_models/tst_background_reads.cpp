#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

#include "json_models/json_background.h"
#include "support/test_env.h"

namespace {

// What became of the record a probe carries: copies made, holders freed and
// the thread that freed the last one.
struct Trace final {
    std::atomic<int> copies{0};
    std::atomic<int> frees{0};
    std::atomic<QThread *> freedOn{nullptr};
};

class Probe final {
public:
    Probe() = default;
    explicit Probe(std::shared_ptr<Trace> trace) : m_trace(std::move(trace)) {}
    Probe(const Probe &other) : m_trace(other.m_trace)
    {
        if (m_trace)
            ++m_trace->copies;
    }
    Probe(Probe &&other) noexcept : m_trace(std::move(other.m_trace)) {}
    Probe &operator=(const Probe &other)
    {
        if (this != &other) {
            release();
            m_trace = other.m_trace;
            if (m_trace)
                ++m_trace->copies;
        }
        return *this;
    }
    Probe &operator=(Probe &&other) noexcept
    {
        if (this != &other) {
            release();
            m_trace = std::move(other.m_trace);
        }
        return *this;
    }
    ~Probe() { release(); }

    bool holds() const { return m_trace != nullptr; }

private:
    void release()
    {
        if (!m_trace)
            return;
        ++m_trace->frees;
        m_trace->freedOn = QThread::currentThread();
        m_trace.reset();
    }

    std::shared_ptr<Trace> m_trace;
};

template <class Read>
QCoro::Task<> readInto(std::optional<Result<Probe>> &out, QByteArray bytes, Read read)
{
    Result<Probe> result = co_await readJsonInBackground<Probe>(std::move(bytes), std::move(read));
    out.emplace(std::move(result));
}

} // namespace

class TestBackgroundReads final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    // The record read on the worker reaches the awaiting thread moved, never
    // copied: a copy left behind would be freed wherever its holder goes.
    void readRecordIsHandedOverWhole()
    {
        const auto trace = std::make_shared<Trace>();
        {
            auto read = [trace](const JsonDocument &doc) -> Result<Probe> {
                if (!doc.root().isObject())
                    return Failure{QStringLiteral("not an object")};
                return Probe(trace);
            };
            std::optional<Result<Probe>> result;
            QCoro::waitFor(readInto(result, QByteArrayLiteral(R"({"a":1})"), std::move(read)));
            QVERIFY(result && result->ok());
            QVERIFY(result->value().holds());
            QCOMPARE(trace->copies.load(), 0);
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCOMPARE(trace->frees.load(), 1);
        QCOMPARE(trace->freedOn.load(), QThread::currentThread());
    }

    // A value let go in the background is freed on a worker, once, and the
    // caller is left an empty one at once.
    void valueLetGoIsFreedOnAWorker()
    {
        const auto trace = std::make_shared<Trace>();
        Probe probe(trace);
        destroyInBackground(probe);
        QVERIFY(!probe.holds());
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCOMPARE(trace->frees.load(), 1);
        QCOMPARE(trace->copies.load(), 0);
        QVERIFY(trace->freedOn.load() != nullptr);
        QVERIFY(trace->freedOn.load() != QThread::currentThread());
    }
};

QTEST_MAIN(TestBackgroundReads)
#include "tst_background_reads.moc"
