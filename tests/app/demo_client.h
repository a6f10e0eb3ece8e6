#pragma once

// The demo client for the walks through the whole program: the demo server's
// routes on a fake server, the screens the engine opens as the client's
// start-up installs them, and the application window with the start screen.
// A walk derives its own client from it and calls open() once it is ready to
// watch the window come up.
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

#include "app/main_window.h"
#include "app/my_app.h"
#include "authorization/home.h"
#include "demo_registry.h"
#include "form_widgets/file_screens.h"
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"
#include "form_widgets/form_widget_factory.h"
#include "models/app_context.h"
#include "platform/credential_store.h"
#include "section/section_screens.h"
#include "support/fake_server.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"

inline QString accessibleNameOf(QObject *o)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(o);
    return i ? i->text(QAccessible::Name) : QString();
}

struct DemoClient {
    FakeServer server;
    AppContext context;
    MainWindow window{&context};
    MyApp app{&context, &window};
    Navigator *nav = window.navigator();

    DemoClient()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        server.start();
        DemoRoutes::installAll(server);
        qputenv("LK_REGION_LIST_URL", (server.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
        installFormScreens(&context);
        installSectionScreens(&context);
        installCertificateScreens(&context);
        installFileScreens(&context);
    }
    virtual ~DemoClient()
    {
        nav->closeAll();
        nav->setRoot(new QWidget);
        // The pages closed go before the next client starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DemoClient(const DemoClient &) = delete;
    DemoClient &operator=(const DemoClient &) = delete;

    // Builds the start screen and shows the window.
    void open()
    {
        app.build();
        window.show();
        window.activateWindow();
    }
    // Closes what covers the pages and, to go on from home, leaves the pages
    // above it; the focus goes where a screen's keyboard starts.
    void backTo(bool home)
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        nav->closeAll();
        QTRY_VERIFY(!nav->topOverlay());
        if (home) {
            while (nav->pageCount() > 1 && !qobject_cast<Home *>(nav->topPage()))
                nav->pop();
            QTRY_VERIFY(qobject_cast<Home *>(nav->topPage()));
        }
        keyboard_focus::focusInitial(nav->topPage(), nav);
    }
    // The screen on top: the top overlay while one covers the pages.
    QWidget *scope() const
    {
        if (Overlay *o = nav->topOverlay())
            return o;
        return nav->topPage();
    }
};
