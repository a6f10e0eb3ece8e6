// The client signed in to the demo server with every section of the home
// screen opened once; prints its resident memory in KiB ("rss N") and exits.
// The demo server's address comes in LK_REGION_LIST_URL.

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

#include "../demo_client.h"
#include "../scratch_settings.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    useScratchSettings(settingsDir);
    demo_client::Client client;
    if (!client.signIn())
        return 1;
    const QStringList sections = client.sectionNames();
    if (sections.isEmpty())
        return 1;
    for (const QString &name : sections)
        if (client.openSection(name) < 0)
            return 1;
    demo_client::settle();
    std::printf("rss %ld\n", demo_client::residentKiB());
    return 0;
}
