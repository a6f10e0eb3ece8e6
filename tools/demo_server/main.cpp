/*
 * Runs the fake server as a console program: it takes a port, starts listening, installs the demo
 * routes and then stays in the Qt event loop.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "demo_registry.h"
#include "fake_server.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port on 127.0.0.1 (0 picks one)."), QStringLiteral("port"),
                                  QStringLiteral("0"));
    parser.addOption(portOption);
    parser.process(app);

    FakeServer server;
    if (!server.start(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "demo server: cannot listen\n";
        return 1;
    }
    // The region list copies baseUrl() into its text at install time, so this comes after start()
    // has settled the port.
    DemoRoutes::installAll(server);
    // Requests are logged to stderr, leaving stdout to the port line, which a caller needs after
    // asking for port 0.
    QObject::connect(&server, &FakeServer::requestReceived,
                     [](const RecordedRequest &r) { QTextStream(stderr) << r.method << ' ' << r.target() << '\n'; });
    QTextStream(stdout) << "port " << server.port() << Qt::endl;
    return app.exec();
}
