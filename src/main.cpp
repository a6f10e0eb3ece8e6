#include <QApplication>

#include "app/app_context.h"
#include "app/main_window.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("lk"));
    QCoreApplication::setApplicationName(QStringLiteral("lk-client"));
    AppContext context;
    MainWindow window(&context);
    window.show();
    return app.exec();
}
