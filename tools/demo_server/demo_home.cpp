// The home screen's demo: the notification list (listed and deleted through
// "/mobile~audit/HandleNotifications") and the session ping with announcements
// on demand. These two replace the plain session demo's answers, so they are
// installed after the session's routes.
//   GET /demo/announce-exit    the next ping announces the automatic sign-out
//   GET /demo/notify?text=...  adds a notification and the next ping announces it
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

#include "demo_registry.h"
#include "fake_server.h"

namespace {

// Keeps a small in-memory notification list and one pending announcement, and serves both over
// HTTP. The installer creates one HomeDemo and each handler that needs it holds it through a
// shared pointer, so the state outlives the installer and starts fresh with each installation. The
// two /demo routes write the state, the ping hands the pending announcement out once, and the
// notification route lists or deletes the items.
struct HomeDemo {
    QJsonArray items;
    // Starts after the seeded items "1" to "3", so a generated ID does not repeat a seeded one.
    int nextId = 4;
    QString announce; // "" nothing, else the ID of the next ping's announcement
    QString announceCommand;
};

QJsonObject item(const QString &id, const QString &time, const QString &title, const QString &command,
                 const QString &content)
{
    return QJsonObject{{QStringLiteral("ID"), id},
                       {QStringLiteral("Time"), time},
                       {QStringLiteral("Title"), title},
                       {QStringLiteral("Command"), command},
                       {QStringLiteral("content"), content}};
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

void installReplacements(FakeServer &server, const std::shared_ptr<HomeDemo> &demo);

const DemoRoutes kHomeRoutes(DemoRoutes::Areas, [](FakeServer &server) {
    auto demo = std::make_shared<HomeDemo>();
    demo->items =
        QJsonArray{item(QStringLiteral("1"), QStringLiteral("14.12.2026 09:15"), QStringLiteral("Заявка принята"),
                        QStringLiteral("params:{ProgId=101,params:15|2}"),
                        QStringLiteral("Ваша заявка №15 принята в работу")),
                   item(QStringLiteral("2"), QStringLiteral("14.12.2026 16:40"), QStringLiteral("Начисления за ноябрь"),
                        QStringLiteral("params:{Name=ShowAccruals,params:month=11}"),
                        QStringLiteral("Откройте, чтобы посмотреть начисления")),
                   item(QStringLiteral("3"), QStringLiteral("15.12.2026 08:05"), QStringLiteral("Плановые работы"),
                        QStringLiteral("info"), QStringLiteral("Сегодня с 22:00 сервер будет недоступен 30 минут"))};

    installReplacements(server, demo);

    server.on("GET", "/demo/announce-exit", [demo](const RecordedRequest &) {
        demo->announce = QStringLiteral("exit");
        demo->announceCommand = QStringLiteral("token:exit");
        return FakeReply::json(R"({"next ping":"token:exit"})");
    });
    server.on("GET", "/demo/notify", [demo](const RecordedRequest &r) {
        QString text = QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        // A missing parameter and an empty one both get the default text.
        if (text.isEmpty())
            text = QStringLiteral("Новое сообщение");
        // The first call takes "4" and leaves nextId at 5; the same ID goes into the command,
        // giving params:{ProgId=101,params:4|2}.
        const QString id = QString::number(demo->nextId++);
        demo->items.append(item(id, QStringLiteral("15.12.2026 12:00"), QStringLiteral("Сообщение"),
                                QStringLiteral("params:{ProgId=101,params:") + id + QStringLiteral("|2}"), text));
        // There is one slot, not a queue: two calls before a ping leave both items in the list,
        // but only the later one is announced.
        demo->announce = id;
        demo->announceCommand = QStringLiteral("notify");
        return FakeReply::json(json(QJsonObject{{QStringLiteral("added"), id}}));
    });
});

void installReplacements(FakeServer &server, const std::shared_ptr<HomeDemo> &demo)
{
    server.on("GET", "/mobile~audit/HandleNotifications", [demo](const RecordedRequest &r) {
        const QByteArray command = r.header("Command");
        if (command == "delete") {
            const QString id = QString::fromUtf8(r.header("ID"));
            // Runs from the end because removeAt shifts later elements down: removing index 1 of 3
            // moves index 2 to 1, which a forward loop would skip.
            for (qsizetype i = demo->items.size() - 1; i >= 0; --i)
                if (demo->items.at(i).toObject().value(QStringLiteral("ID")).toString() == id)
                    demo->items.removeAt(i);
            return FakeReply::json(R"({"Result":"1"})");
        }
        // Any command other than "delete" ends here; an emptied list goes out as an empty array.
        return FakeReply::json(
            json(QJsonObject{{QStringLiteral("Items"), QJsonObject{{QStringLiteral("items"), demo->items}}}}));
    });

    server.on("GET", "/mobile~project/ping", [demo](const RecordedRequest &) {
        if (demo->announce.isEmpty())
            return FakeReply::json(R"({"ID":""})");
        const QJsonObject reply =
            item(demo->announce, {}, {}, demo->announceCommand, QStringLiteral("Новое уведомление"));
        // Makes the announcement one-shot, so the reply has to be built first. announceCommand can
        // keep its old text because it is read only while announce is set.
        demo->announce.clear();
        return FakeReply::json(json(reply));
    });
}

} // namespace
