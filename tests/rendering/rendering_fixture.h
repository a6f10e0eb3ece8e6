#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "form_widgets/form_widget_factory.h"
#include "section/section_screens.h"
#include "json_models/form_elements/form_popup_menu.h"
#include "json_models/json_reader.h"
#include "models/form_model.h"
#include "models/load_model.h"
#include "models/theme_model.h"
#include "support/fake_server.h"

// One window with a navigator and the models, talking to a fake server.
struct RenderingFixture {
    std::unique_ptr<AppContext> context;
    std::unique_ptr<Navigator> nav;
    std::unique_ptr<FakeServer> server;
    QWidget *page = nullptr;
    int served = 0;
    QByteArray lastPlain;

    void setUp(int width = 410, int height = 720)
    {
        served = 0;
        server = std::make_unique<FakeServer>();
        QVERIFY(server->start());
        context = std::make_unique<AppContext>();
        nav = std::make_unique<Navigator>();
        nav->resize(width, height);
        context->setPageHost(nav.get());
        page = new QWidget;
        nav->push(page);
        nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
        FormModel &form = context->form();
        form.session().url = server->baseUrl();
        form.session().licGUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
        form.sections().sectionID = QStringLiteral("S1");
        form.session().http = std::make_shared<QNetworkAccessManager>();
        installFormScreens(context.get());
        installSectionScreens(context.get());
        // Every event answers a reply without a command, ending the chain.
        server->onPrefix("", "/", [this](const RecordedRequest &r) {
            lastPlain = r.target();
            return plainReply();
        });
    }

    // A reply without a command, told apart from the others by its "Module".
    FakeReply plainReply()
    {
        ++served;
        return FakeReply::json("{\"Module\":\"r" + QByteArray::number(served) + "\"}");
    }

    // Lets every answered exchange reach its end before the models go away.
    void settle()
    {
        if (!context || served == 0)
            return;
        const QString last = QStringLiteral("\"r%1\"").arg(served);
        // Replies that carry no command end in the interpreter, which keeps their text.
        const bool plainLast = !server->requests().isEmpty() && server->requests().last().target() == lastPlain &&
                               !lastPlain.startsWith("/mobile~project/SetActiveSection") &&
                               !lastPlain.startsWith("/mobile~tools/") &&
                               !lastPlain.startsWith("/mobile~programs/StopProcess");
        if (plainLast)
            QTRY_VERIFY(context->form().session().lastReply().contains(last));
        QTRY_VERIFY(!context->load().isBlocked());
        QCoreApplication::processEvents();
    }

    void tearDown()
    {
        settle();
        nav.reset();
        context.reset();
        server.reset();
        page = nullptr;
    }

    // A plain area on the window's page standing for a form's stack.
    QWidget *host()
    {
        auto *h = page->findChild<QWidget *>(QStringLiteral("host"));
        if (!h) {
            h = new QWidget(page);
            h->setObjectName(QStringLiteral("host"));
            h->setGeometry(page->rect());
            h->show();
        }
        return h;
    }

    // The next request the server records; empty when none comes.
    RecordedRequest nextRequest()
    {
        const int before = int(server->requests().size());
        if (!server->waitForRequests(before + 1))
            return {};
        return server->requests().last();
    }

    ThemeModel &theme() { return context->theme(); }
    FormModel &form() { return context->form(); }
};

inline QList<RecordedRequest> requestsTo(FakeServer &server, const QByteArray &path) { return server.requestsTo(path); }

// A record read from JSON text, as the form reader builds it.
template <class T>
T recordFrom(const QByteArray &json, const QString &entryKey = QString())
{
    const auto doc = JsonDocument::parse(json);
    T record = T::fromJson(doc->root());
    if constexpr (requires { record.labelName; })
        record.labelName = entryKey;
    if constexpr (requires { record.nameText; })
        record.nameText = entryKey;
    return record;
}

inline PopupMenu noMenu()
{
    PopupMenu m;
    m.type = QStringLiteral("popNull");
    return m;
}

inline QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
