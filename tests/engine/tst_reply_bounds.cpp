// Replies the network layer breaks off: each ends at once with an error of
// its own instead of waiting out the time-out, and none is taken as an
// answer; well-formed neighbours of each are taken whole.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QTest>

#include <QCoroTask>

#include "models/http_factory/http_send.h"
#include "support/bounded_wait.h"
#include "support/stream_server.h"
#include "support/test_env.h"

class TestReplyBounds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void brokenRepliesEndAtOnce_data();
    void brokenRepliesEndAtOnce();
};

namespace {

// A deflate body (zlib format, as "Content-Encoding: deflate" carries it).
QByteArray deflated(const QByteArray &plain) { return qCompress(plain, 9).mid(4); }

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
    QTest::newRow("120 headers of one name") << sized(cookies(120), "{}") << QByteArray() << false;
    QTest::newRow("97 headers of one name") << sized(cookies(97), "{}") << QByteArray("{}") << false;
    QTest::newRow("a 200 KB header line")
        << sized("X-Big: " + QByteArray(200000, 'a') + "\r\n", "{}") << QByteArray() << false;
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

QTEST_GUILESS_MAIN(TestReplyBounds)
#include "tst_reply_bounds.moc"
