// The connections and the wait of a user's clicks on a real server, over
// http, https with HTTP/1.1 only and https with HTTP/2 (nghttpx in front of
// the fake server, the fake server's test certificate trusted).
//
// First rows: the connections that a sign-in, a section open
// (SetActiveSection beside GetSectionTools, then GetSectionForm) and one
// element event open, counted by a relay in front; aim: 1 for the whole
// session after its first (HTTP/1.1 keeps a second, opened as the sign-in
// starts, for the two requests of a section open that run side by side).
//
// Then, per click, through a relay that delays each way by 25 ms, as a
// server in another city: "click <row> ms=<x> floor_ms=<y>", the median of
// seven clicks, where the floor is the click's round trips one after the
// other (an event one, a section open two) at 2 x 25 ms plus the same click
// with no delay; aim: every row within 1.2 x its floor.
//
// Last, through the same relay in front of nginx (HTTPS, h2 and HTTP/1.1,
// keepalive_timeout 75s, announced as "Keep-Alive: timeout=75"):
// "click_after_idle <s> <road> ms=<x> floor_ms=<y> new_connections=<n>", an
// element event after 0, 10 and 35 s of idle, and "click_after_intent <s>
// <road> ...", an event that follows the signs of a user about to act (the
// pointer over the window) after such an idle, as a user's click comes some
// 300 ms after the pointer moved, also on HTTP/1.1 whose 75 s go unannounced,
// a road with no kept connection after the pause (the median of seven clicks
// without a pause, of three after one; new_connections the most one click
// opened, the warm-up's included). The floor is one round trip plus the same
// event on nginx with no delay; aim: every row within 1.2 x its floor, no new
// connection after 10 and 35 s on h2.
//
// "click_after_idle <s> <front> <road> ...": the same element event after 10
// and 35 s of idle, without any intent, behind fronts as deployed, each with
// its default keep-alive (nginx: 75 s, not announced; haproxy and caddy: two
// minutes, not announced): the median of three; aim: within 1.2 x its floor,
// no new connection.
//
// "crossing <front> <road> clicks=<n> failed=<k>": clicks after idles from
// 1 to 3 s on an HTTP/1.1 front that closes idle connections at 2 s without
// saying so, 25 ms away: k of them failed as the server's close crossed them
// (never sent again).
//
// "section_open_first <road> ms=<x> floor_ms=<y> new_connections=<n>": the
// first section open of a session just signed in (the median of five
// sessions), 25 ms away; the floor as for the section open above; aim:
// within 1.2 x its floor, no new connection.
//
// Given names as arguments, only the rows whose group starts with one of them
// run ("connections", "click", "click_after_idle", "crossing",
// "section_open_first").

#include <QApplication>
#include <QElapsedTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine_fixture.h"
#include "session/session_fixture.h"
#include "support/bounded_wait.h"
#include "support/delay_relay.h"
#include "support/fake_server.h"
#include "support/nghttpx_front.h"
#include "support/nginx_front.h"
#include "support/server_front.h"

namespace {

constexpr int kDelayMs = 25;

void routes(FakeServer &server)
{
    server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"ok","veskwebsrv":"","licguid":"G"})"));
    server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    server.on("POST", "/mobile~project/enter", FakeReply::json("{}"));
    server.on("GET", "/mobile~project/SetClientInfo", FakeReply::json("ok"));
    server.on("GET", "/mobile~audit/HandleNotifications", FakeReply::json(R"({"Items":{"items":[]}})"));
    server.on("GET", "/mobile~resources/GetImage", FakeReply::json(R"({"Images":[]})"));
    server.on("GET", "/mobile~project/GetSectionList", FakeReply::json(R"({"Sections":[{"ID":"1"}]})"));
    server.on("GET", "/mobile~config/GetSectionBitmap", FakeReply::json("{}"));
    server.on("GET", "/mobile~forms/GetSectionForm",
              FakeReply::json(R"({"Form":)" + formObject(labelEntry("L1")) + '}'));
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
}

// A section not opened before, so that its form is not taken from the cache.
bool sectionOpen(FormModel &m)
{
    static int opened = 0;
    return finishWithin(m.sections().getSectionForm(QStringLiteral("S%1").arg(++opened), false));
}

bool event(FormModel &m)
{
    return finishWithin(m.sections().elementEvent(QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("0"),
                                                  FLabel(), QStringLiteral("2"), std::nullopt, nullptr));
}

// Starts a front (HTTPS) before the fake server on backend: the front, kept
// as long as the road, and its port in port; null when it did not start.
using FrontStart = std::function<std::shared_ptr<void>(quint16 backend, quint16 *port)>;

quint16 portOf(const NghttpxFront &front) { return quint16(front.baseUrl().section(u':', -1).toInt()); }
quint16 portOf(const NginxFront &front) { return front.port(); }
quint16 portOf(const ServerFront &front) { return front.port(); }

template <typename Front>
std::shared_ptr<void> started(std::shared_ptr<Front> front, quint16 *port)
{
    QString why;
    if (!front->start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return nullptr;
    }
    *port = portOf(*front);
    return front;
}

FrontStart nghttpx(bool http2)
{
    return [http2](quint16 backend, quint16 *port) {
        return started(std::make_shared<NghttpxFront>(backend, http2), port);
    };
}

FrontStart nginx(bool http2, QByteArray directives = {})
{
    return [http2, directives](quint16 backend, quint16 *port) {
        return started(std::make_shared<NginxFront>(backend, http2, directives), port);
    };
}

FrontStart serverFront(ServerFront::Kind kind, bool http2)
{
    return [kind, http2](quint16 backend, quint16 *port) {
        return started(std::make_shared<ServerFront>(kind, backend, ServerFront::Options{http2, {}, false, false}),
                       port);
    };
}

struct Mode {
    const char *name;
    FrontStart front; // none: plain http to the server
};

std::vector<Mode> modes() { return {{"http", {}}, {"https/1.1", nghttpx(false)}, {"https/h2", nghttpx(true)}}; }

// The server, its front and a relay with the given delay, in the order a
// request passes them backwards.
struct Road {
    SessionFixture session;
    std::shared_ptr<void> front;
    std::unique_ptr<DelayRelay> relay;
    QString base;

    bool open(const FrontStart &start, int delayMs)
    {
        routes(session.server);
        quint16 target = session.server.port();
        if (start) {
            front = start(session.server.port(), &target);
            if (!front)
                return false;
        }
        relay = std::make_unique<DelayRelay>(target, delayMs);
        if (!relay->start())
            return false;
        base = QStringLiteral("%1://127.0.0.1:%2").arg(start ? u"https" : u"http").arg(relay->port());
        return true;
    }
    bool signIn()
    {
        User u;
        u.url = base;
        u.login = QStringLiteral("a");
        if (!finishWithin(session.auth().requestGetToken(nullptr, u)))
            return false;
        return !session.auth().sections.isEmpty() && session.dialogs.isEmpty();
    }
    // Signed in, one event answered: the road as a session in use has it.
    bool openInUse(const FrontStart &start, int delayMs)
    {
        return open(start, delayMs) && signIn() && event(session.form());
    }
};

// Runs the event loop for ms, as an idle session does.
void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(ms - t.elapsed()));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Milliseconds of a click, the median of seven on a signed-in session.
double clickMs(Road &road, bool open)
{
    FormModel &m = road.session.form();
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        if (!(open ? sectionOpen(m) : event(m)))
            return -1;
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// The floor of an element event 25 ms away: one round trip plus the median
// of seven on the same road with no delay.
double eventFloorMs(Road &bare, bool &ok)
{
    const double nearMs = clickMs(bare, false);
    ok = ok && nearMs >= 0;
    return 2 * kDelayMs + nearMs;
}

// "<group> <seconds> <name> ...": the median of clicks element events on
// far, each after seconds of idle, and the most connections one opened.
void idleClickRow(const char *group, int seconds, const char *name, Road &far, int clicks, double floorMs, bool &ok)
{
    std::vector<double> times;
    int opened = 0;
    for (int i = 0; i < clicks; ++i) {
        idle(seconds * 1000);
        const int before = far.relay->connections();
        QElapsedTimer t;
        t.start();
        ok = ok && event(far.session.form());
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        opened = std::max(opened, far.relay->connections() - before);
    }
    const double ms = median(times);
    std::printf("%s %d %s ms=%.1f floor_ms=%.1f new_connections=%d ratio=%.2f aim=1.2\n", group, seconds, name, ms,
                floorMs, opened, ms / floorMs);
    std::fflush(stdout);
}

} // namespace

// A front as deployed, with its own default keep-alive.
struct FrontKind {
    const char *name;
    std::function<bool()> available;
    std::function<FrontStart(bool http2)> start;
};

std::vector<FrontKind> deployedFronts()
{
    std::vector<FrontKind> fronts;
    fronts.push_back({"nginx", [] { return NginxFront::available(); }, [](bool http2) { return nginx(http2); }});
    for (const ServerFront::Kind kind : {ServerFront::Kind::Haproxy, ServerFront::Kind::Caddy})
        fronts.push_back({ServerFront::name(kind), [kind] { return ServerFront::available(kind); },
                          [kind](bool http2) { return serverFront(kind, http2); }});
    return fronts;
}

bool wanted(const QStringList &groups, const char *group)
{
    if (groups.isEmpty())
        return true;
    for (const QString &g : groups)
        if (QString::fromLatin1(group).startsWith(g))
            return true;
    return false;
}

// The rows of the deployed fronts, the crossing closes and the first open.
bool deployedRows(const QStringList &groups)
{
    bool ok = true;
    for (const FrontKind &kind : deployedFronts()) {
        if (!wanted(groups, "click_after_idle"))
            break;
        if (!kind.available()) {
            std::printf("click_after_idle %s skipped: not installed\n", kind.name);
            continue;
        }
        for (const bool http2 : {true, false}) {
            const QByteArray name = QByteArray(kind.name) + (http2 ? " h2" : " http/1.1");
            Road bare;
            Road far;
            if (!bare.openInUse(kind.start(http2), 0) || !far.openInUse(kind.start(http2), kDelayMs)) {
                std::printf("click_after_idle %s failed\n", name.constData());
                ok = false;
                continue;
            }
            const double floorMs = eventFloorMs(bare, ok);
            for (const int seconds : {10, 35})
                idleClickRow("click_after_idle", seconds, name.constData(), far, 3, floorMs, ok);
        }
    }
    if (wanted(groups, "crossing") && NginxFront::available()) {
        // nginx closes connections idle for 2 s and says nothing of it.
        FakeServer server;
        routes(server);
        const bool serving = server.start();
        NginxFront front(server.port(), false, "keepalive_timeout 2s;");
        QString why;
        const bool fronted = serving && front.start(&why);
        DelayRelay relay(front.port(), kDelayMs);
        if (!fronted || !relay.start()) {
            std::printf("crossing nginx_2s http/1.1 failed %s\n", qPrintable(why));
            ok = false;
        } else {
            const HttpClient client = plainHttpClient();
            const QUrl url =
                requestUrl(QStringLiteral("https://127.0.0.1:%1").arg(relay.port()), "/mobile~forms/ElementEvent");
            int clicks = 0;
            int failed = 0;
            for (int round = 0; round < 2; ++round) {
                for (int pause = 1000; pause <= 3000; pause += 125) {
                    idle(pause);
                    const std::optional<HttpResult> r = finishWithin(httpSend(client, "GET", url, {}));
                    ++clicks;
                    failed += !r || !r->replied;
                }
            }
            std::printf("crossing nginx_2s http/1.1 clicks=%d failed=%d arrived=%d\n", clicks, failed,
                        int(server.requestsTo("/mobile~forms/ElementEvent").size()));
            std::fflush(stdout);
        }
    }
    if (!wanted(groups, "section_open_first"))
        return ok;
    for (const Mode &mode : modes()) {
        std::vector<double> near;
        std::vector<double> times;
        int opened = 0;
        for (int i = 0; i < 5; ++i) {
            Road bare;
            Road far;
            if (!bare.open(mode.front, 0) || !bare.signIn() || !far.open(mode.front, kDelayMs) || !far.signIn()) {
                std::printf("section_open_first %s failed\n", mode.name);
                return false;
            }
            // A user reads the list of sections before opening one.
            idle(300);
            QElapsedTimer t;
            t.start();
            ok = ok && sectionOpen(bare.session.form());
            near.push_back(double(t.nsecsElapsed()) / 1e6);
            const int before = far.relay->connections();
            t.start();
            ok = ok && sectionOpen(far.session.form());
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            opened = std::max(opened, far.relay->connections() - before);
        }
        const double floorMs = 2 * 2 * kDelayMs + median(near);
        const double ms = median(times);
        std::printf("section_open_first %s ms=%.1f floor_ms=%.1f new_connections=%d ratio=%.2f aim=1.2\n", mode.name,
                    ms, floorMs, opened, ms / floorMs);
        std::fflush(stdout);
    }
    return ok;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTestEnvironment();
    logger().setSink([](Logger::Level, const QString &) {});
    FakeServer::trustTestCertificate();
    QStringList groups = QCoreApplication::arguments().mid(1);
    bool ok = true;
    for (const Mode &mode : modes()) {
        if (!wanted(groups, "connections"))
            break;
        Road road;
        if (!road.open(mode.front, 0) || !road.signIn()) {
            std::printf("connections %s failed\n", mode.name);
            ok = false;
            continue;
        }
        const int signIn = road.relay->connections();
        const bool opened = sectionOpen(road.session.form());
        const int open = road.relay->connections() - signIn;
        const bool evented = event(road.session.form());
        const int ev = road.relay->connections() - signIn - open;
        ok = ok && opened && evented;
        std::printf("connections %s sign_in=%d section_open=%d event=%d "
                    "after_first=%d aim=1\n",
                    mode.name, signIn, open, ev, road.relay->connections() - 1);
    }
    for (const Mode &mode : modes()) {
        if (!wanted(groups, "click "))
            break;
        Road bare;
        Road far;
        if (!bare.open(mode.front, 0) || !bare.signIn() || !far.open(mode.front, kDelayMs) || !far.signIn()) {
            std::printf("click %s failed\n", mode.name);
            ok = false;
            continue;
        }
        for (const bool open : {true, false}) {
            const double nearMs = clickMs(bare, open);
            const double farMs = clickMs(far, open);
            const double floorMs = (open ? 2 : 1) * 2 * kDelayMs + nearMs;
            std::printf("click %s/%s ms=%.1f floor_ms=%.1f ratio=%.2f aim=1.2\n", mode.name,
                        open ? "section_open" : "event", farMs, floorMs, farMs / floorMs);
            ok = ok && nearMs >= 0 && farMs >= 0;
        }
    }
    if (!NginxFront::available()) {
        std::printf("click_after_idle skipped: nginx is not installed\n");
        ok = deployedRows(groups) && ok;
        return ok ? 0 : 1;
    }
    // The last road keeps no connection between clicks: nginx keeps it 75 s
    // but does not say so, and the client drops an idle HTTP/1.1 connection
    // whose time-out it does not know after its default limit.
    struct NginxMode {
        const char *name;
        bool http2;
        const char *keepAlive;
        bool idleRows;
    };
    const std::vector<NginxMode> nginxModes = {{"h2", true, "keepalive_timeout 75s 75s;", true},
                                               {"http/1.1", false, "keepalive_timeout 75s 75s;", true},
                                               {"http/1.1_unannounced", false, "keepalive_timeout 75s;", false}};
    for (const NginxMode &mode : nginxModes) {
        if (!wanted(groups, "click_after_intent"))
            break;
        Road bare;
        Road far;
        const FrontStart front = nginx(mode.http2, mode.keepAlive);
        if (!bare.openInUse(front, 0) || !far.openInUse(front, kDelayMs)) {
            std::printf("click_after_idle %s failed\n", mode.name);
            ok = false;
            continue;
        }
        const double floorMs = eventFloorMs(bare, ok);
        // The median of seven clicks, of three after a pause.
        for (const int seconds : mode.idleRows ? std::vector<int>{0, 10, 35} : std::vector<int>{})
            idleClickRow("click_after_idle", seconds, mode.name, far, seconds == 0 ? 7 : 3, floorMs, ok);
        // After a pause (on the last road the kept connection is gone) the
        // pointer moves over the window, and the click comes as a user's does.
        idle(10000);
        const int before = far.relay->connections();
        far.session.auth().warmConnection();
        idle(300);
        QElapsedTimer t;
        t.start();
        ok = ok && event(far.session.form());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("click_after_intent 10 %s ms=%.1f floor_ms=%.1f new_connections=%d ratio=%.2f aim=1.2\n", mode.name,
                    ms, floorMs, far.relay->connections() - before, ms / floorMs);
        std::fflush(stdout);
    }
    ok = deployedRows(groups) && ok;
    return ok ? 0 : 1;
}
