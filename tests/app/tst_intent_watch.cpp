// The main window warms the session's connection on the signs that the user
// is about to act: the pointer over it, a key, the window activated. A
// connection is opened (nothing sent) only while none is kept.

#include <QNetworkReply>
#include <QSet>
#include <QTest>

#include <QCoroTask>

#include "app/main_window.h"
#include "models/app_context.h"
#include "models/authorization_model.h"
#include "models/http_factory/http_send.h"
#include "support/bounded_wait.h"
#include "support/delay_relay.h"
#include "support/fake_server.h"
#include "support/test_env.h"
#include "ui/intent_watch.h"

class TestIntentWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void cleanup() { setIdleConnectionLimitForTests(std::chrono::milliseconds(0)); }
    void signsOfIntent_data();
    void signsOfIntent();
    void warmsOnlyWithoutAKeptConnection();
};

namespace {

using Sign = void (*)(QWidget *);

void pointerMoves(QWidget *w)
{
    QTest::mouseMove(w, QPoint(20, 20));
    QTest::mouseMove(w, QPoint(30, 40));
}
void keyPressed(QWidget *w) { QTest::keyClick(w, Qt::Key_Shift); }
void activated(QWidget *w)
{
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w, &activate);
}

} // namespace

Q_DECLARE_METATYPE(Sign)

void TestIntentWatch::signsOfIntent_data()
{
    QTest::addColumn<Sign>("sign");
    QTest::newRow("the pointer moves over a child") << Sign(pointerMoves);
    QTest::newRow("a key is pressed") << Sign(keyPressed);
    QTest::newRow("the window is activated") << Sign(activated);
}

// Each sign over the window (or one of its widgets) is told at once; signs
// in a quick run are told once; a widget of another window tells nothing.
void TestIntentWatch::signsOfIntent()
{
    QFETCH(Sign, sign);
    QWidget window;
    auto *child = new QWidget(&window);
    child->resize(100, 100);
    window.setGeometry(0, 0, 200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    other.setGeometry(400, 300, 100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    int told = 0;
    new IntentWatch(&window, [&told] { ++told; });
    sign(&other);
    QCOMPARE(told, 0);
    QWidget *target = sign == Sign(activated) ? &window : child;
    sign(target);
    QCOMPARE(told, 1);
    sign(target);
    sign(&window);
    QCOMPARE(told, 1);
    QTest::qWait(int(IntentWatch::kIntervalMs));
    sign(target);
    QCOMPARE(told, 2);
}

// The warm-ups the client has started: Qt makes a reply for each, of a
// "preconnect" scheme, at once (the watch calls on the event's own turn).
static QSet<QNetworkReply *> warmUps(const QNetworkAccessManager &client)
{
    QSet<QNetworkReply *> set;
    for (QNetworkReply *r : client.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        if (r->url().scheme().startsWith(u"preconnect"))
            set.insert(r);
    return set;
}

// The main window of a signed-in session: the pointer over it opens one
// connection to the session's server and sends nothing; while it is kept,
// more signs open none; once the client dropped it, the next sign opens one
// again, and the click that follows takes it.
void TestIntentWatch::warmsOnlyWithoutAKeptConnection()
{
    setIdleConnectionLimitForTests(std::chrono::milliseconds(1500));
    FakeServer server;
    QVERIFY(server.start());
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    DelayRelay relay(server.port(), 0);
    QVERIFY(relay.start());
    AppContext context;
    AuthorizationModel &auth = context.authorization();
    QVERIFY(QCoro::waitFor(auth.createHttpClient(nullptr)));
    MainWindow window(&context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No session yet: nowhere to warm.
    QSet<QNetworkReply *> before = warmUps(*auth.http);
    QTest::mouseMove(&window, QPoint(10, 10));
    QVERIFY(warmUps(*auth.http).subtract(before).isEmpty());
    QCOMPARE(relay.connections(), 0);
    auth.url = QStringLiteral("http://127.0.0.1:%1").arg(relay.port());
    QTest::qWait(int(IntentWatch::kIntervalMs));
    QTest::mouseMove(&window, QPoint(20, 20));
    QTRY_COMPARE(relay.connections(), 1);
    // Kept: the signs cost nothing.
    QTest::qWait(int(IntentWatch::kIntervalMs));
    before = warmUps(*auth.http);
    QTest::keyClick(&window, Qt::Key_Shift);
    QVERIFY(warmUps(*auth.http).subtract(before).isEmpty());
    QCOMPARE(relay.connections(), 1);
    QCOMPARE(server.requests().size(), 0);
    AWAIT_RESULT(click, httpSend(auth.http, "GET", requestUrl(auth.url, "/mobile~forms/ElementEvent"), {}));
    QVERIFY2(click.replied, qPrintable(click.error));
    QCOMPARE(relay.connections(), 1);
    // Dropped by the client after its idle limit (and past the warm-up's
    // interval); the next sign opens again what the road needs: over
    // HTTP/1.1, known by now, the two a section open runs side by side.
    QTest::qWait(1500 + int(kWarmInterval.count()));
    QTest::mouseMove(&window, QPoint(30, 30));
    QTRY_COMPARE(relay.connections(), 3);
    QCOMPARE(server.requests().size(), 1);
}

QTEST_MAIN(TestIntentWatch)
#include "tst_intent_watch.moc"
