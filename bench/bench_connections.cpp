// Connections the client opens while a section opens (SetActiveSection,
// GetSectionTools, GetSectionForm) and one element event is answered, over
// HTTPS against the fake server with a certificate the client trusts. Prints
// the count beside its aim: from a fresh client, and on a client that has
// already talked to the server (as after the sign-in).

#include <QApplication>

#include <QCoroTask>

#include <cstdio>

#include "engine/engine_fixture.h"
#include "support/fake_server.h"

namespace {

// Connections the server saw during one section open and one element event.
int sectionOpenAndEvent(bool warm)
{
    EngineFixture f;
    FakeServer tls;
    if (!tls.startTls())
        return -1;
    tls.onPrefix("", "/", [](const RecordedRequest &r) {
        if (r.path == "/mobile~forms/GetSectionForm")
            return FakeReply::json(R"({"Form":)" + formObject(labelEntry("L1")) + '}');
        return FakeReply::json("{}");
    });
    FormModel &m = f.model();
    m.url = tls.baseUrl();
    if (warm) {
        QCoro::waitFor(m.handleNotification(QStringLiteral("list")));
        tls.waitForRequests(1);
    }
    const int before = tls.connectionsServed();
    const int requestsBefore = int(tls.requests().size());
    QCoro::waitFor(m.getSectionForm(QStringLiteral("S"), false));
    QCoro::waitFor(m.elementEvent(QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("0"), FLabel(),
                                  QStringLiteral("2"), std::nullopt, nullptr));
    if (!tls.waitForRequests(requestsBefore + 4))
        return -1;
    return tls.connectionsServed() - before;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTestEnvironment();
    FakeServer::trustTestCertificate();
    const int cold = sectionOpenAndEvent(false);
    const int warm = sectionOpenAndEvent(true);
    std::printf("connections section_open+event https fresh_client=%d aim=1\n", cold);
    std::printf("connections section_open+event https signed_in_client_new=%d aim=1\n", warm);
    return cold < 0 || warm < 0 ? 1 : 0;
}
