// Demo routes of the server session: the region list, the sign-in of both
// roads, the section list with icons, notifications, ping and leave.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include "demo_registry.h"
#include "fake_server.h"

namespace {

// Answers the basic session with mostly canned replies, built once when the installer runs and
// then served unchanged. Only GetUserInfo and HandleNotifications look at the request, and no
// handler keeps state, so repeated calls give the same answers. iconPng() paints the section icons
// in memory, which spares the demo image files on disk. Installed at the lowest named order, these
// routes are the base that the screens' demos override.
QByteArray iconPng(const QColor &color)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so without this the area outside the rounded square would
    // be garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    // A 4-pixel margin on each side of a 40-pixel square fills the 48; the circle below is centred
    // the same way, 16 + 16 + 16.
    p.drawRoundedRect(QRectF(4, 4, 40, 40), 10, 10);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(16, 16, 16, 16));
    // Finishes painting before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An Image path such as "icons/new.png" corresponds to the route "/web~icons/new.png" below, so
// renaming an icon means changing both.
const QByteArray kSections = R"({"Sections":[
  {"ID":"101","Name":"Заявления","Title":"Мои заявления","Image":"icons/statements.png","Sections":[
    {"ID":"102","Name":"Новое заявление","Image":"icons/new.png"}]},
  {"ID":"201","Name":"Начисления","Image":"icons/charges.png"},
  {"ID":"301","Name":"Элементы","Image":"icons/new.png"},
  {"ID":"303","Name":"Файлы","Image":"icons/files.png"}]})";

const DemoRoutes kSessionRoutes(DemoRoutes::Session, [](FakeServer &s) {
    // Read once and baked into the region list, so the server's address must be settled before the
    // routes are installed.
    const QByteArray base = s.baseUrl().toUtf8();
    // Both regions name this same server as host; the "vorna" field is what sets the second apart.
    s.on("GET", "/regions.json",
         FakeReply::json(R"({"app_version":"any","regions":[{"name":"Демо-регион","host":")" + base +
                         R"(","gosuslugi":"0","version":""},{"name":"Демо-Ворна","host":")" + base +
                         R"(","vorna":"1"}]})"));

    // Region road.
    s.on("POST", "/mobile~account",
         FakeReply::json(R"({"status":"ok","veskwebsrv":"demo","licguid":"6f1c2a40-0c2e-11ef-8000-0123456789ab"})"));
    // The test looks at the start of the query, so ConfigName has to be the first parameter to get
    // the "Server" reply.
    s.on("GET", "/mobile~project/GetUserInfo", [](const RecordedRequest &r) {
        // The own-server road asks with ConfigName first and reads "Server".
        if (r.query.startsWith("ConfigName="))
            return FakeReply::json(R"({"Server":"demo"})");
        return FakeReply::json(R"({"Name":"Демо"})");
    });
    s.on("POST", "/mobile~project/enter", FakeReply::json(R"({"result":"ok"})"));
    s.on("GET", "/mobile~project/SetClientInfo", FakeReply::json(R"({"result":"ok"})"));
    s.on("GET", "/mobile~resources/GetImage", FakeReply::json(R"({"Images":[{"Image":"logo"}]})"));
    s.on("GET", "/mobile~project/GetSectionList", FakeReply::json(kSections));
    s.on("GET", "/mobile~config/GetSectionBitmap", FakeReply::json("{}"));
    s.on("GET", "/web~icons/statements.png", FakeReply::bytes(iconPng(QColor(0x2e, 0x7d, 0x32)), "image/png"));
    s.on("GET", "/web~icons/new.png", FakeReply::bytes(iconPng(QColor(0x15, 0x65, 0xc0)), "image/png"));
    s.on("GET", "/web~icons/charges.png", FakeReply::bytes(iconPng(QColor(0xef, 0x6c, 0x00)), "image/png"));

    // Own-server road.
    s.on("GET", "/mobile~project/getconfiglist", FakeReply::json(R"({"item0":"Демо","item1":"Бухгалтерия"})"));
    s.on("GET", "/mobile~project/getuserlist", FakeReply::json(R"({"item0":"Иванов","item1":"Петров"})"));
    s.on("GET", "/mobile~project/getworkplacelist", FakeReply::json(R"({"item0":"ЛКмоб","item1":"Офис"})"));

    // Session.
    s.on("GET", "/mobile~audit/HandleNotifications", [](const RecordedRequest &r) {
        // Other commands, deletion included, get an empty object and leave the fixed list as it
        // is.
        if (r.header("command") != "list")
            return FakeReply::json("{}");
        return FakeReply::json(R"({"Items":{"items":[
            {"ID":"1","Time":"15.12.2026 09:00","Title":"Заявление принято","Command":"","content":"Ваше заявление № 12 принято."},
            {"ID":"2","Time":"15.12.2026 11:30","Title":"Начисление","Command":"","content":"Новое начисление за декабрь."}]}})");
    });
    // An empty ID means there is nothing to announce.
    s.on("GET", "/mobile~project/ping", FakeReply::json(R"({"ID":""})"));
    s.on("GET", "/mobile~project/info", FakeReply::json(R"({"result":"ok"})"));
    s.on("GET", "/mobile~project/leave", FakeReply::json(R"({"result":"ok"})"));
    s.on("POST", "/mobile~project/ChangePassword", FakeReply::json(R"({"Result":"1"})"));
    s.on("GET", "/mobile~programs/StopProcess", FakeReply::json("{}"));
});

} // namespace
