// A result means one thing: a value or a failure with its message. Reading
// the value of a failure stops the program in every build type; a child copy
// of this program does the misreading, the test reads how it ended.

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "data_parsers/result.h"
#include "platform/nfc_tags.h"

using namespace Qt::StringLiterals;

// Neither a result nor a failure comes out of nothing.
static_assert(!std::is_default_constructible_v<Failure>);
static_assert(!std::is_default_constructible_v<Result<int>>);
static_assert(!std::is_default_constructible_v<Result<QString>>);
static_assert(!std::is_default_constructible_v<NfcResult<NfcTag>>);
// A text is a value, never a failure by accident.
static_assert(!std::is_convertible_v<QString, Failure>);

namespace {

const char *const kMisread = "LK_RESULT_MISREAD";

// The misreading the child was started for; returns only for an unknown one.
void misread(const QByteArray &how)
{
    const Result<QString> failed = Failure{u"нет ответа"_s};
    const Result<QString> done = u"путь"_s;
    const Result<> doneVoid;
    if (how == "value")
        std::fprintf(stdout, "%d\n", int(failed.value().size()));
    else if (how == "star")
        std::fprintf(stdout, "%d\n", int((*failed).size()));
    else if (how == "arrow")
        std::fprintf(stdout, "%d\n", int(failed->size()));
    else if (how == "moved")
        std::fprintf(stdout, "%d\n", int(Result<QString>(Failure{u"нет ответа"_s}).value().size()));
    else if (how == "failure of a value")
        std::fprintf(stdout, "%d\n", int(done.failureOf().message.size()));
    else if (how == "failure of a success")
        std::fprintf(stdout, "%d\n", int(doneVoid.failureOf().message.size()));
}

} // namespace

class TestResult : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void misreadStops_data();
    void misreadStops();
    void meanings();
    void ownFailureKeepsItsKind();
};

void TestResult::initTestCase()
{
    const QByteArray how = qgetenv(kMisread);
    if (!how.isEmpty()) {
        misread(how);
        std::exit(3); // the misreading read something
    }
}

void TestResult::misreadStops_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<QString>("said");
    const QString ofFailure = u"Result: the value of a failure was read (нет ответа)"_s;
    const QString ofSuccess = u"Result: the failure of a success was read ()"_s;
    QTest::newRow("value()") << QByteArray("value") << ofFailure;
    QTest::newRow("operator*") << QByteArray("star") << ofFailure;
    QTest::newRow("operator->") << QByteArray("arrow") << ofFailure;
    QTest::newRow("value() of a moved failure") << QByteArray("moved") << ofFailure;
    QTest::newRow("failureOf() of a value") << QByteArray("failure of a value") << ofSuccess;
    QTest::newRow("failureOf() of Result<>") << QByteArray("failure of a success") << ofSuccess;
}

void TestResult::misreadStops()
{
    QFETCH(QByteArray, how);
    QFETCH(QString, said);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kMisread), QString::fromLatin1(how));
    // Qt Test's own crash report (a debugger's stack dump) is not what is read here.
    env.insert(u"QTEST_DISABLE_STACK_DUMP"_s, u"1"_s);
    env.insert(u"QTEST_DISABLE_CORE_DUMP"_s, u"1"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {u"meanings"_s});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString err = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(err.contains(said), qPrintable(err));
}

void TestResult::meanings()
{
    const Result<int> value = 7;
    QVERIFY(value.ok());
    QCOMPARE(*value, 7);
    QVERIFY(value.error().isEmpty());

    const Result<int> failed = Failure{u"нет связи"_s, u"timeout"_s};
    QVERIFY(!failed.ok());
    QCOMPARE(failed.error(), u"нет связи"_s);
    QCOMPARE(failed.details(), u"timeout"_s);
    QCOMPARE(failed.valueOr(-1), -1);

    // Result<> with nothing in it is a success, and only that.
    const Result<> done;
    QVERIFY(done.ok());
    const Result<> refused = Result<>::failure(u"отказ"_s);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.failureOf().message, u"отказ"_s);
}

void TestResult::ownFailureKeepsItsKind()
{
    const NfcResult<NfcTag> timedOut = NfcFailure{NfcFailure::Kind::Timeout, u"408"_s, u"Polling tag timeout"_s};
    QVERIFY(!timedOut);
    QCOMPARE(timedOut.failureOf().kind, NfcFailure::Kind::Timeout);
    QCOMPARE(timedOut.failureOf().code, u"408"_s);
    QCOMPARE(timedOut.error(), u"Polling tag timeout"_s);
    // Handed on as another step's failure, it keeps its kind.
    const NfcResult<> written = timedOut.failureOf();
    QCOMPARE(written.failureOf().kind, NfcFailure::Kind::Timeout);
}

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
