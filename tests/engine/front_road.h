#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "engine_fixture.h"
#include "models/form_model.h"
#include "models/http_factory/http_send.h"
#include "models/no_reply_text.h"
#include "support/bounded_wait.h"
#include "support/delay_relay.h"
#include "support/fake_server.h"
#include "support/server_front.h"

// What the tests of the road through a real front share: the idle session,
// the link 25 ms away, the click.

// Runs the event loop until ms passed: an idle session.
inline void idleFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(qMax<qint64>(1, deadline.remainingTime())));
}

// A relay with delayMs each way in front of port; null when it did not start.
inline std::unique_ptr<DelayRelay> relayTo(quint16 port, int delayMs = 25)
{
    auto relay = std::make_unique<DelayRelay>(port, delayMs);
    return relay->start() ? std::move(relay) : nullptr;
}

inline QString baseOf(const DelayRelay &relay) { return QStringLiteral("https://127.0.0.1:%1").arg(relay.port()); }

// An element event of the open section, as a click sends it.
inline QCoro::Task<> click(FormModel &m)
{
    return m.sections().elementEvent(QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("0"), FLabel(),
                                     QStringLiteral("2"), std::nullopt, nullptr);
}

// "/slow" answers after delayMs, every other path at once.
inline void slowAndQuickRoutes(FakeServer &server, int delayMs)
{
    server.on("", "/slow", [delayMs](const RecordedRequest &) {
        FakeReply r = FakeReply::json("{\"slow\":1}");
        r.delayMs = delayMs;
        return r;
    });
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
}

// The front behind relay restarts (restart) while a slow request runs on the
// session's connection: a request started after that (HTTP/2: after the
// GOAWAY, which Qt 6.4 keeps to itself) is answered while the slow one still
// runs, with an unsent limit far longer than the slow answer takes (it finds
// a connection that carries it at once); the slow one is answered too, each
// reached the server (slowAndQuickRoutes) once, and the next request finds
// the road as good as before. slowMayBeCut: the front may end the slow one
// as it shuts down; it is then told as the server's close, never the user's
// line.
inline void slowRequestAcrossRestart(FakeServer &server, const DelayRelay &relay,
                                     const std::function<bool(QString *)> &restart, bool slowMayBeCut = false)
{
    setUnsentLimitForTests(std::chrono::seconds(30));
    const HttpClient client = plainHttpClient();
    const QString base = baseOf(relay);
    AWAIT_RESULT(warm, httpSend(client, "GET", requestUrl(base, "/warm"), {}));
    QVERIFY2(warm.replied, qPrintable(warm.error));
    auto slowResult = std::make_shared<std::optional<HttpResult>>();
    QCoro::Task<> slow = [](HttpClient c, QUrl url, std::shared_ptr<std::optional<HttpResult>> out) -> QCoro::Task<> {
        const QByteArray method = "GET";
        const HttpHeaders headers;
        HttpResult got = co_await httpSend(c, method, url, headers);
        *out = std::move(got);
    }(client, requestUrl(base, "/slow"), slowResult);
    QVERIFY(server.waitForRequests(2));
    // The slow one runs a while: what the front sends within a round trip
    // and a half of a request's frames is taken as its answer to them.
    idleFor(300);
    QString why;
    QVERIFY2(restart(&why), qPrintable(why));
    // The GOAWAY crosses the relay.
    idleFor(200);
    QVERIFY2(!slowResult->has_value(), "the slow request ended before the restart was over");
    AWAIT_RESULT(after, httpSend(client, "POST", requestUrl(base, "/after"), {}, "{}"));
    QVERIFY2(after.replied, qPrintable(after.error));
    QVERIFY2(!slowResult->has_value(), "the request after the restart waited for the slow answer");
    QVERIFY2(QTest::qWaitFor([&] { return slowResult->has_value(); }, kStepBoundMs), "the slow request did not end");
    const HttpResult &slowEnded = **slowResult;
    if (slowMayBeCut && !slowEnded.replied) {
        QCOMPARE(slowEnded.failure, HttpFailure::ClosedByServer);
        QVERIFY2(noReplyText(slowEnded).contains(u"закрыто сервером"), qPrintable(noReplyText(slowEnded)));
    } else {
        QVERIFY2(slowEnded.replied, qPrintable(slowEnded.error));
    }
    QCOMPARE(server.requestsTo("/slow").size(), 1);
    QCOMPARE(server.requestsTo("/after").size(), 1);
    AWAIT_RESULT(next, httpSend(client, "GET", requestUrl(base, "/next"), {}));
    QVERIFY2(next.replied, qPrintable(next.error));
    QCOMPARE(server.requests().size(), 4);
}

// The session opens sections S1..Sopens one after the other through relay,
// each given a form of one label: each ends within seconds and shows it.
inline void openSections(EngineFixture &f, const DelayRelay &relay, int opens)
{
    for (int i = 0; i < opens; ++i)
        f.remote.queue("/mobile~forms/GetSectionForm", R"({"Form":)" + formObject(labelEntry("L1")) + '}');
    FormModel &m = f.model();
    m.session().url = baseOf(relay);
    for (int i = 1; i <= opens; ++i) {
        QVERIFY2(finishWithin(m.sections().getSectionForm(QStringLiteral("S%1").arg(i), false), 8000),
                 qPrintable(QStringLiteral("section open %1 waited").arg(i)));
        QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1"}));
        QTRY_VERIFY(!f.busy());
    }
    QCOMPARE(f.remote.to("/mobile~forms/GetSectionForm").size(), opens);
}

// The rows of a table over Debian's fronts (a column "kind", ServerFront::Kind
// as int) and, with protocols, HTTP/2 and HTTP/1.1 (a column "http2") where
// the front can be told to offer HTTP/1.1 only.
inline void frontRows(bool protocols)
{
    QTest::addColumn<int>("kind");
    if (protocols)
        QTest::addColumn<bool>("http2");
    for (const ServerFront::Kind kind :
         {ServerFront::Kind::Haproxy, ServerFront::Kind::Caddy, ServerFront::Kind::Lighttpd, ServerFront::Kind::Apache,
          ServerFront::Kind::H2o}) {
        if (!protocols) {
            QTest::newRow(ServerFront::name(kind)) << int(kind);
            continue;
        }
        QTest::addRow("%s, h2", ServerFront::name(kind)) << int(kind) << true;
        if (ServerFront::offersHttp11Only(kind))
            QTest::addRow("%s, HTTP/1.1", ServerFront::name(kind)) << int(kind) << false;
    }
}

// The front of the row, or a skip when it is not installed.
#define FETCH_FRONT_KIND(name)                                                                                         \
    QFETCH(int, kind);                                                                                                 \
    const auto name = ServerFront::Kind(kind);                                                                         \
    if (!ServerFront::available(name))                                                                                 \
        QSKIP("the front is not installed");
