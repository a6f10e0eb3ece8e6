// Replies the network layer breaks off: each ends at once with an error of
// its own instead of waiting out the time-out, and none is taken as an
// answer; well-formed neighbours of each are taken whole.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <zlib.h>

#include "models/http_factory/header_watch.h"
#include "models/http_factory/http_send.h"
#include "models/http_factory/reply_reader.h"
#include "support/fake_server.h"
#include "support/bounded_wait.h"
#include "support/stream_server.h"
#include "support/test_env.h"

class TestReplyBounds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void brokenRepliesEndAtOnce_data();
    void brokenRepliesEndAtOnce();
    void compressedBodiesInflatedHere();
    void endlessHeaderLineEndsSoon_data();
    void endlessHeaderLineEndsSoon();
    void waitBesideABigDownloadNotCut();
    void answerAheadOfTheRequestTakenWhole_data();
    void answerAheadOfTheRequestTakenWhole();
    void closeEndsTheAnswerWhole_data();
    void closeEndsTheAnswerWhole();
};

namespace {

// A deflate body (zlib format, as "Content-Encoding: deflate" carries it).
QByteArray deflated(const QByteArray &plain) { return qCompress(plain, 9).mid(4); }

// The same without the zlib header and trailer, as some servers send it.
QByteArray rawDeflated(const QByteArray &plain) { return deflated(plain).mid(2).chopped(4); }

QByteArray gzipped(const QByteArray &plain)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - int(z.avail_out));
    deflateEnd(&z);
    return out;
}

QByteArray answer(const QByteArray &headers, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + headers + "\r\n" + body;
}

QByteArray sized(const QByteArray &headers, const QByteArray &body)
{
    return answer(headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
}

QByteArray cookies(int n)
{
    QByteArray h;
    for (int i = 0; i < n; ++i)
        h += "Set-Cookie: c" + QByteArray::number(i) + "=v\r\n";
    return h;
}

} // namespace

void TestReplyBounds::brokenRepliesEndAtOnce_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("taken"); // the body taken; null: the reply fails
    QTest::addColumn<bool>("closes");      // the server closes after the answer, else keeps the connection

    // 40 MB of zeros in 40 KB: past the ratio Qt inflates.
    const QByteArray bomb = deflated(QByteArray(40 << 20, '\0'));
    QTest::newRow("a deflate bomb with its length")
        << sized("Content-Encoding: deflate\r\n", bomb) << QByteArray() << false;
    QTest::newRow("a deflate bomb without a length")
        << answer("Content-Encoding: deflate\r\n", bomb) << QByteArray() << false;
    QTest::newRow("a deflate body within bounds")
        << sized("Content-Encoding: deflate\r\n", deflated("{\"a\":\"1\"}")) << QByteArray("{\"a\":\"1\"}") << false;
    QTest::newRow("a gzip body") << sized("Content-Encoding: gzip\r\n", gzipped("{\"a\":\"1\"}"))
                                 << QByteArray("{\"a\":\"1\"}") << false;
    QTest::newRow("two gzip members") << sized("Content-Encoding: gzip\r\n", gzipped("{\"a\":") + gzipped("\"1\"}"))
                                      << QByteArray("{\"a\":\"1\"}") << false;
    QTest::newRow("a bare deflate stream")
        << sized("Content-Encoding: deflate\r\n", rawDeflated("{\"a\":\"1\"}")) << QByteArray("{\"a\":\"1\"}") << false;
    QTest::newRow("a deflate body that does not inflate")
        << sized("Content-Encoding: deflate\r\n", QByteArray(300, '\x7f')) << QByteArray() << false;
    QTest::newRow("an encoding the client did not ask for")
        << sized("Content-Encoding: br\r\n", QByteArray(30, 'b')) << QByteArray() << false;
    QTest::newRow("120 headers of one name") << sized(cookies(120), "{}") << QByteArray() << false;
    QTest::newRow("97 headers of one name") << sized(cookies(97), "{}") << QByteArray("{}") << false;
    QTest::newRow("a 200 KB header line")
        << sized("X-Big: " + QByteArray(200000, 'a') + "\r\n", "{}") << QByteArray() << false;
    QTest::newRow("a 10 MB header line") << sized("X-Big: " + QByteArray(10 << 20, 'a') + "\r\n", "{}") << QByteArray()
                                         << false;
    QTest::newRow("a body cut short of its length")
        << answer("Content-Length: 1000\r\nConnection: close\r\n", "{\"a\":") << QByteArray() << true;
}

void TestReplyBounds::brokenRepliesEndAtOnce()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, taken);
    QFETCH(bool, closes);
    StreamServer server(raw, closes);
    QVERIFY(server.start());
    AWAIT_RESULT(r, httpSend(plainHttpClient(), "GET", requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent"), {}));
    if (!taken.isNull()) {
        QVERIFY2(r.replied, qPrintable(r.error));
        QCOMPARE(r.body, taken);
        return;
    }
    QVERIFY2(!r.replied, r.body.left(80).constData());
    QVERIFY(!r.error.isEmpty());
    QVERIFY2(!r.error.startsWith(u"Сервер не ответил"), qPrintable(r.error));
}

// The client asks for the encodings it inflates itself, and a body that
// inflates past the limit is refused as too large.
void TestReplyBounds::compressedBodiesInflatedHere()
{
    setMaxReplyBytesForTests(1 << 20);
    auto restore = qScopeGuard([] { setMaxReplyBytesForTests(0); });
    FakeServer server;
    QVERIFY(server.start());
    const QByteArray text = QByteArray("{\"a\":\"") + QByteArray(700 * 1024, 'x') + "\"}";
    server.onPrefix("GET", "/mobile~forms/Small", [text](const RecordedRequest &) {
        FakeReply reply = FakeReply::json(gzipped(text));
        reply.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        return reply;
    });
    server.onPrefix("GET", "/mobile~forms/Big", [text](const RecordedRequest &) {
        FakeReply reply = FakeReply::json(gzipped(text + text));
        reply.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        return reply;
    });
    const HttpClient client = plainHttpClient();
    AWAIT_RESULT(small, httpSend(client, "GET", requestUrl(server.baseUrl(), "/mobile~forms/Small"), {}));
    QVERIFY2(small.replied, qPrintable(small.error));
    QCOMPARE(small.body, text);
    QCOMPARE(server.requests().at(0).header("Accept-Encoding"), QByteArray("gzip, deflate"));
    AWAIT_RESULT(big, httpSend(client, "GET", requestUrl(server.baseUrl(), "/mobile~forms/Big"), {}));
    QVERIFY(!big.replied);
    QCOMPARE(big.failure, HttpFailure::TooLarge);
}

void TestReplyBounds::endlessHeaderLineEndsSoon_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("POST with a body") << QByteArray("POST") << QByteArray("{\"Result\":\"1\"}");
}

// A status line, then a header line that never ends, as fast as the client
// takes it: the reply ends with the headers' error long before the
// time-out, having read little more than the bound of a header block (the
// rest of what the server wrote waits in the two sockets' kernel buffers).
void TestReplyBounds::endlessHeaderLineEndsSoon()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    StreamServer flood(qint64(1) << 30, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Flood: ");
    QVERIFY(flood.start());
    AWAIT_RESULT(r, httpSend(plainHttpClient(), method, requestUrl(flood.baseUrl(), "/mobile~project/ResumeRequest"),
                             {}, body));
    QVERIFY(!r.replied);
    QCOMPARE(r.failure, HttpFailure::Dropped);
    QVERIFY2(r.error.startsWith(u"Заголовки ответа сервера не приняты"), qPrintable(r.error));
    QTRY_VERIFY(flood.connectionEnded());
    const QString seen = QString::number(flood.bytesWritten() >> 10) + QStringLiteral(" KB sent");
    QVERIFY2(flood.bytesWritten() < kMaxHeaderBytes + (qint64(16) << 20), qPrintable(seen));
}

// A request that waits for a slow answer beside a download from the same
// server that lasts several of the watch's looks: the download's bytes are
// not taken for the waiting reply's header block.
void TestReplyBounds::waitBesideABigDownloadNotCut()
{
    FakeServer server;
    QVERIFY(server.start());
    const QByteArray big(qint64(8) << 20, 'x');
    server.onPrefix("GET", "/mobile~forms/GetFile", [big](const RecordedRequest &) {
        FakeReply reply = FakeReply::bytes(big, "application/octet-stream");
        // 32 pieces, one each 25 ms.
        reply.trickleBytes = 256 * 1024;
        reply.trickleEveryMs = 25;
        return reply;
    });
    server.onPrefix("GET", "/mobile~forms/ElementEvent", [](const RecordedRequest &) {
        FakeReply reply = FakeReply::json("{}");
        reply.delayMs = 2500;
        return reply;
    });
    const HttpClient client = plainHttpClient();
    std::optional<HttpResult> waited;
    auto wait = [&]() -> QCoro::Task<> {
        const QByteArray method = "GET";
        const QUrl url = requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent");
        const HttpHeaders headers;
        waited = co_await httpSend(client, method, url, headers);
    };
    QCoro::Task<> waiting = wait();
    QTRY_COMPARE(server.requests().size(), 1);
    AWAIT_RESULT(got, httpSend(client, "GET", requestUrl(server.baseUrl(), "/mobile~forms/GetFile"), {}));
    QVERIFY2(got.replied, qPrintable(got.error));
    QCOMPARE(got.body.size(), big.size());
    QVERIFY(!waited.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(waited.has_value(), kStepBoundMs);
    QVERIFY2(waited->replied, qPrintable(waited->error));
    QCOMPARE(waited->body, QByteArray("{}"));
}

namespace {

// A reply as Qt leaves it when the close ended its body: its status and
// headers, the bound of its read-ahead and the bytes that wait in it.
class ClosedReply final : public QNetworkReply {
public:
    ClosedReply(int status, bool http2, const QByteArray &header, qint64 bound, qint64 waiting) : m_waiting(waiting)
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::Http2WasUsedAttribute, http2);
        if (!header.isEmpty()) {
            const qsizetype colon = header.indexOf(':');
            setRawHeader(header.left(colon), header.mid(colon + 1).trimmed());
        }
        setReadBufferSize(bound);
        open(QIODevice::ReadOnly);
    }
    qint64 bytesAvailable() const override { return m_waiting + QNetworkReply::bytesAvailable(); }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return 0; }

private:
    qint64 m_waiting;
};

} // namespace

void TestReplyBounds::closeEndsTheAnswerWhole_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("http2");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<qint64>("taken");
    QTest::addColumn<qint64>("waiting");
    QTest::addColumn<bool>("whole");

    const qint64 bound = 1 << 20;
    const qint64 half = bound / 2;
    QTest::newRow("small, all taken") << 200 << false << QByteArray() << bound << qint64(7) << qint64(0) << true;
    QTest::newRow("just under half the bound")
        << 204 << false << QByteArray() << bound << half - 100 << qint64(99) << true;
    // Qt may have held bytes back from here on.
    QTest::newRow("half the bound, part of it waiting")
        << 200 << false << QByteArray() << bound << half - 100 << qint64(100) << false;
    QTest::newRow("half the bound, all taken") << 200 << false << QByteArray() << bound << half << qint64(0) << false;
    QTest::newRow("far past the bound") << 200 << false << QByteArray() << bound << 3 * bound << qint64(0) << false;
    QTest::newRow("no bound: nothing held back")
        << 200 << false << QByteArray() << qint64(0) << 3 * bound << qint64(0) << true;
    QTest::newRow("with its length") << 200 << false << QByteArray("Content-Length: 7") << bound << qint64(7)
                                     << qint64(0) << false;
    QTest::newRow("chunked") << 200 << false << QByteArray("Transfer-Encoding: Chunked") << bound << qint64(7)
                             << qint64(0) << false;
    QTest::newRow("over HTTP/2") << 200 << true << QByteArray() << bound << qint64(7) << qint64(0) << false;
    QTest::newRow("a refusal") << 404 << false << QByteArray() << bound << qint64(7) << qint64(0) << false;
    QTest::newRow("an interim status") << 199 << false << QByteArray() << bound << qint64(7) << qint64(0) << false;
}

// Which answers a close ended whole: HTTP/1.x, a success status, no length,
// not chunked, with less than half the read-ahead's bound handed on (taken
// and waiting), past which Qt may have held bytes back.
void TestReplyBounds::closeEndsTheAnswerWhole()
{
    QFETCH(int, status);
    QFETCH(bool, http2);
    QFETCH(QByteArray, header);
    QFETCH(qint64, bound);
    QFETCH(qint64, taken);
    QFETCH(qint64, waiting);
    QFETCH(bool, whole);
    const ClosedReply reply(status, http2, header, bound, waiting);
    QCOMPARE(reply.bytesAvailable(), waiting);
    QCOMPARE(reply.readBufferSize(), bound);
    QCOMPARE(wholeAtClose(reply, taken), whole);
}

QTEST_GUILESS_MAIN(TestReplyBounds)
#include "tst_reply_bounds.moc"

void TestReplyBounds::answerAheadOfTheRequestTakenWhole_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("taken"); // the body taken whenever the reply is taken
    QTest::addColumn<bool>("mayFail");     // the reply may fail instead, saying why, never cut short

    const QByteArray closing = "Connection: close\r\n";
    QTest::newRow("no length") << answer(closing, "{\"a\":1}") << QByteArray("{\"a\":1}") << false;
    const QByteArray third(300000, 'x');
    QTest::newRow("300 KB, no length") << answer(closing, third) << third << false;
    // Counted as it came: 3 MB inflated from a few KB.
    const QByteArray zeros(3 << 20, '0');
    QTest::newRow("gzip, no length") << answer(closing + "Content-Encoding: gzip\r\n", gzipped(zeros)) << zeros
                                     << false;
    QTest::newRow("with its length") << sized(closing, third) << third << false;
    // Past half the read-ahead Qt may have held bytes back when it ended the reply.
    const QByteArray big(3 << 20, 'y');
    QTest::newRow("3 MB, no length") << answer(closing, big) << big << true;
}

// An answer already there when the request was written (the server was
// quick, the client's network thread slow), its body ended by the close: it
// is taken whole, every time, and the request goes once.
void TestReplyBounds::answerAheadOfTheRequestTakenWhole()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, taken);
    QFETCH(bool, mayFail);
    StreamServer server(raw, true);
    server.answerAhead();
    QVERIFY(server.start());
    constexpr int kTimes = 20;
    for (int i = 0; i < kTimes; ++i) {
        AWAIT_RESULT(r, httpSend(plainHttpClient(), "GET", requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent"),
                                 {}));
        if (mayFail && !r.replied) {
            QCOMPARE(r.error, QStringLiteral("Ответ сервера прерван: соединение закрыто"));
        } else {
            QVERIFY2(r.replied, qPrintable(QString::number(i) + u' ' + r.error));
            QCOMPARE(r.body.size(), taken.size());
            QVERIFY(r.body == taken);
        }
        QTRY_COMPARE(server.requests(), i + 1);
    }
}
