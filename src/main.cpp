#include <QApplication>

#include <QCoroTask>

#include <cstdio>

#include "models/app_context.h"
#include "app/main_window.h"
#include "app/my_app.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "form_widgets/file_screens.h"
#include "form_widgets/form_widget_factory.h"
#include "section/section_screens.h"
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"
#include "platform/notification_permission.h"

int main(int argc, char *argv[])
{
    // "--help" and "--version" answer on the terminal, before any window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto answer = MyApp::commandLineAnswer(arguments, QStringLiteral(LK_VERSION))) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("lk"));
    QCoreApplication::setApplicationName(QStringLiteral("lk-client"));
    // Shown in the drawer and compared with the version the region list expects.
    QCoreApplication::setApplicationVersion(QStringLiteral(LK_VERSION));
    MyApp::setIdentity();

    // The models are made on first use, in the context, and live until exit.
    AppContext context;
    installFormScreens(&context);
    installSectionScreens(&context);
    installCertificateScreens(&context);
    installFileScreens(&context);
    MainWindow window(&context);
    window.keepSplash();
    window.show();

    DesktopNotificationPermission permission;
    QCoro::waitFor(askNotificationPermission(&permission));

    MyApp myApp(&context, &window);
    myApp.setHomeOpenedSource([&context] { return context.authorization().homeOpened; });
    QObject::connect(&myApp, &MyApp::deepLinkProgramStart, &context, [&context, &window](const FormData &link) {
        context.form().modals().execABLProgramDeepLink(&window, QString(), link.progId, link.docId, link.typeId);
    });
    // A deep link comes as the first argument: lk-client /appload/Prog7/Type2/Doc15
    myApp.build(MyApp::initialLocation(QCoreApplication::arguments()));
    return app.exec();
}
