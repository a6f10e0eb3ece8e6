#pragma once

// The form engine with its real screens in a shown window, against a
// scripted server: the form and parameter models share one network manager
// and the session's address, GUID and routing value.

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

#include "engine/engine_fixture.h"
#include "form_widgets/form_widget_factory.h"
#include "models/param_model.h"
#include "section/section_screens.h"

inline const QByteArray kScreensGuid = "11111111-2222-3333-4444-555555555555";

struct ScreensFixture {
    ScriptedServer remote;
    AppContext app;
    Navigator nav;
    QWidget *root = new QWidget;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    QStringList logged;

    ScreensFixture()
    {
        nav.resize(410, 720);
        nav.setRoot(root);
        app.setPageHost(&nav);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        FormModel &m = form();
        m.session().url = remote.server.baseUrl();
        m.session().licGUID = QString::fromLatin1(kScreensGuid);
        m.session().veskWebSrv = QStringLiteral("srv7");
        m.sections().sectionID = QStringLiteral("S1");
        m.session().http = http;
        ParamModel &param = app.param();
        param.url = m.session().url;
        param.licGUID = m.session().licGUID;
        param.veskWebSrv = m.session().veskWebSrv;
        param.http = http;
        installFormScreens(&app);
        installSectionScreens(&app);
        logger().setSink([this](Logger::Level, const QString &text) { logged << text; });
    }
    ~ScreensFixture()
    {
        settle();
        logger().setSink({});
        nav.closeAll();
    }
    ScreensFixture(const ScreensFixture &) = delete;
    ScreensFixture &operator=(const ScreensFixture &) = delete;

    FormModel &form() { return app.form(); }
    bool busy() { return app.load().isBlocked(); }
    ButtonModel decoded(const QByteArray &json)
    {
        auto d = decodeReply(json);
        if (!d)
            qFatal("reply not decoded");
        return d.value();
    }
    void run(const QByteArray &json) { QCoro::waitFor(form().tokenEvent(decoded(json), root)); }
    bool inFlight() const { return httpRequestsUnderWay() > 0; }
    // Waits until no request is under way and no chain holds the busy flag.
    void settle()
    {
        QTRY_VERIFY(!inFlight() && !busy());
        QCoreApplication::processEvents();
    }
};
