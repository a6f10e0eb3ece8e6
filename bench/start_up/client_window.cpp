// The client's start as its main() makes it, up to the main window's first
// frame, then exit. Settings go to a scratch folder.

#include <QApplication>

#include "models/app_context.h"
#include "app/main_window.h"
#include "../scratch_settings.h"
#include "form_widgets/form_widget_factory.h"
#include "section/section_screens.h"
#include "shown.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    useScratchSettings(settingsDir);

    AppContext context;
    installFormScreens(&context);
    installSectionScreens(&context);
    MainWindow window(&context);
    window.keepSplash();
    window.show();
    waitUntilShown(window);
    return 0;
}
