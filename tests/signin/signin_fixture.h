#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QTest>

#include <memory>

#include "models/app_context.h"
#include "app/main_window.h"
#include "ui/navigator.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/http_factory/http_client_factory.h"
#include "platform/credential_store.h"
#include "ui/alert_dialog.h"
#include "support/fake_server.h"
#include "support/dialog_texts.h"

inline const QByteArray kSectionList =
    R"({"Sections":[{"ID":"1","Name":"Первый","Title":"Заявления","Image":"i/one.png"},)"
    R"({"ID":"2","Name":"Второй","Title":"Справки","Image":"i/two.png"}]})";

// The application window with its navigator, the models, a fake server and
// an in-memory credential store.
struct SigninFixture {
    FakeServer server;
    AppContext context;
    MainWindow window{&context};
    Navigator *nav = window.navigator();

    SigninFixture()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        server.start();
        qputenv("LK_REGION_LIST_URL", (server.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
        window.show();
    }
    ~SigninFixture()
    {
        nav->closeAll();
        nav->setRoot(new QWidget);
        // Let the requests still under way (the leave of a closed home
        // screen) end before the server goes; one that never does is cut then.
        (void)QTest::qWaitFor([] { return httpRequestsUnderWay() == 0; }, 5000);
    }

    AuthorizationModel &auth() { return context.authorization(); }
    FormModel &form() { return context.form(); }

    void regions(const QByteArray &list)
    {
        server.on("GET", "/regions.json", FakeReply::json(R"({"app_version":"any","regions":)" + list + "}"));
    }

    // Every route of one successful sign-in after the token or routing step.
    void enterRoutes(const QByteArray &sections = kSectionList)
    {
        server.on("POST", "/mobile~project/enter", FakeReply::json(R"({"result":"ok"})"));
        server.on("GET", "/mobile~project/SetClientInfo", FakeReply::json("ok"));
        server.on("GET", "/mobile~audit/HandleNotifications", FakeReply::json(R"({"Items":{"items":[]}})"));
        server.on("GET", "/mobile~resources/GetImage", FakeReply::json(R"({"Images":[]})"));
        server.on("GET", "/mobile~project/GetSectionList", FakeReply::json(sections));
        server.on("GET", "/mobile~config/GetSectionBitmap", FakeReply::json("{}"));
        server.on("GET", "/mobile~project/leave", FakeReply::json("{}"));
        server.onPrefix("GET", "/web~", [](const RecordedRequest &) { return FakeReply::bytes("", "image/png"); });
    }

    // Sends one request through the session's client and waits for its
    // answer: what the client set off before it went out ahead of it.
    bool marker()
    {
        const HttpResult r =
            QCoro::waitFor(httpSend(auth().http, "GET", QUrl(server.baseUrl() + QStringLiteral("/marker")), {}));
        return r.replied && !server.requestsTo("/marker").isEmpty();
    }

    // The error or message dialogs now open, by their text.
    QStringList dialogTexts() const { return ::dialogTexts(nav); }
};

// The name that assistive technology reads for the widget.
inline QString accessibleName(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// The visible button under root whose accessible name is the text.
template <typename T = QAbstractButton>
T *findButton(QWidget *root, const QString &name)
{
    for (T *b : root->findChildren<T *>())
        if (accessibleName(b) == name && b->isVisibleTo(root->window()))
            return b;
    return nullptr;
}

inline QLineEdit *findField(QWidget *root, const QString &name)
{
    for (QLineEdit *e : root->findChildren<QLineEdit *>())
        if (accessibleName(e) == name && e->isVisibleTo(root->window()))
            return e;
    return nullptr;
}

inline void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

inline void tap(QAbstractButton *b)
{
    QVERIFY(b);
    b->click();
}
