/*
 * Sets up a window, its models and a fake server, so that a test can push pages, act on them and
 * then look at overlays, requests and log lines. The constructor starts the server before its
 * address goes into the authorization model and the form session, which share one HTTP client. The
 * destructor undoes this in a fixed order, pages before models. Two free functions build a test
 * picture and a section entry.
 */
#pragma once

#include <QImage>
#include <QBuffer>
#include <QTest>

#include <memory>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/http_factory/http_client_factory.h"
#include "platform/credential_store.h"
#include "support/fake_server.h"

inline const QString kGuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// A window's worth of the client against a fake server: the seven models, a
// navigator with a first page, and a signed-in session on the fake server.
struct HomeFixture {
    std::unique_ptr<AppContext> app = std::make_unique<AppContext>();
    std::unique_ptr<Navigator> nav = std::make_unique<Navigator>();
    FakeServer server;
    QWidget *root = new QWidget;
    QStringList log;

    HomeFixture()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        server.start();
        nav->resize(410, 720);
        nav->push(root);
        nav->show();
        app->setPageHost(nav.get());
        AuthorizationModel &auth = app->authorization();
        auth.url = server.baseUrl();
        auth.licGUID = kGuid;
        auth.http = plainHttpClient();
        FormModel &form = app->form();
        form.session().url = server.baseUrl();
        form.session().licGUID = kGuid;
        form.session().http = auth.http;
        logger().setSink([this](Logger::Level, const QString &text) { log << text; });
    }
    ~HomeFixture()
    {
        // The sink captures this, so it must not outlive the fixture.
        logger().setSink({});
        // Pages first: the home screen leaves the session as it goes.
        nav.reset();
        // Pages hold a raw pointer to the AppContext, so it goes after the navigator. Left to
        // member order, the server would be destroyed before both.
        app.reset();
    }

    Overlay *top() const { return nav->topOverlay(); }
    template <typename T>
    T *find(const QString &name) const
    {
        // Just the topmost overlay is searched; with none open the result is null.
        Overlay *o = top();
        return o ? o->findChild<T *>(name) : nullptr;
    }
    bool logged(const QString &text) const { return log.contains(text); }
};

inline QByteArray pngOf(QColor color, int side = 16)
{
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // With side 16 the coloured square covers pixels 4 to 11, inside a transparent border; a side
    // of 8 or less leaves the picture empty.
    for (int y = 4; y < side - 4; ++y)
        for (int x = 4; x < side - 4; ++x)
            img.setPixelColor(x, y, color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

inline Sections section(const QString &id, const QString &name, const QString &title, const QString &image)
{
    Sections s;
    s.iD = id;
    s.name = name;
    s.title = title;
    s.image = image;
    return s;
}
