// The "Файлы" section of the demo: "ShellExecute" with a picture, a PDF, a
// configuration file and a link, and "SelectFile" with the upload protocol
//   POST /mobile~programs/ResumeRequest   names, then each file's length and content
#include "demo_files.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>

#include "demo_registry.h"

namespace {

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Base64 broken into lines of 76, as the server sends it.
QString wrapped(const QByteArray &bytes)
{
    const QString flat = QString::fromLatin1(bytes.toBase64());
    QString out;
    for (qsizetype i = 0; i < flat.size(); i += 76)
        out += flat.mid(i, 76) + u'\n';
    return out;
}

QByteArray picture()
{
    QImage image(360, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(0x42, 0x8b, 0xe0));
    sky.setColorAt(1, QColor(0xbf, 0xe3, 0xff));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QPointF(280, 60), 30, 30);
    p.setBrush(QColor(0x38, 0x8e, 0x3c));
    p.drawEllipse(QRectF(-60, 170, 300, 160));
    p.drawEllipse(QRectF(160, 180, 300, 160));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(QRectF(0, 90, 360, 40), Qt::AlignCenter, QStringLiteral("Схема участка"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Акт сверки"));
    QPainter p(&writer);
    QFont f = p.font();
    for (int page = 1; page <= 2; ++page) {
        if (page > 1)
            writer.newPage();
        f.setPointSize(20);
        p.setFont(f);
        p.drawText(QPointF(600, 1200), QStringLiteral("Акт сверки № 17 — страница %1").arg(page));
        f.setPointSize(12);
        p.setFont(f);
        for (int line = 0; line < 12; ++line)
            p.drawText(QPointF(600, 2200 + line * 500),
                       QStringLiteral("Строка %1: начислено 1 000,00 ₽, оплачено 1 000,00 ₽").arg(line + 1));
    }
    p.end();
    return bytes;
}

QJsonObject shellExecute(const QString &fileName, const QByteArray &content)
{
    return QJsonObject{{QStringLiteral("Token"), QStringLiteral("ShellExecute")},
                       {QStringLiteral("RCDATA"), wrapped(content)},
                       {QStringLiteral("Params"), QJsonObject{{QStringLiteral("FileName"), fileName},
                                                              {QStringLiteral("RequestID"), QStringLiteral("files-1")}}}};
}

QJsonObject messageBox(const QString &text)
{
    return QJsonObject{{QStringLiteral("Token"), QStringLiteral("MessageBox")},
                       {QStringLiteral("Params"), QJsonObject{{QStringLiteral("Message"), text},
                                                              {QStringLiteral("DlgType"), QStringLiteral("2")},
                                                              {QStringLiteral("Buttons"), QStringLiteral("1")},
                                                              {QStringLiteral("RequestID"), QStringLiteral("files-2")}}}};
}

QJsonObject element(const char *type, int top, int height, const QString &text, const QJsonObject &own = {})
{
    QJsonObject o{{QStringLiteral("Type"), QString::fromLatin1(type)}, {QStringLiteral("Left"), QStringLiteral("16")},
                  {QStringLiteral("Top"), QString::number(top)},       {QStringLiteral("Width"), QStringLiteral("368")},
                  {QStringLiteral("Height"), QString::number(height)}, {QStringLiteral("Font-name"), QStringLiteral("Roboto")},
                  {QStringLiteral("Font-size"), QStringLiteral("13")}, {QStringLiteral("Font-style"), QString()},
                  {QStringLiteral("Font-color"), QStringLiteral("000:000:000")},
                  {QStringLiteral("Back-color"), QStringLiteral("Белый")},
                  {QStringLiteral("Anchors"), QStringLiteral("лево,верх,право")}, {QStringLiteral("OnOpen"), QString()},
                  {QStringLiteral("Text"), text}};
    for (auto it = own.begin(); it != own.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The upload as the server sees it: the names, then each length and content.
struct Upload {
    QStringList names;
    int index = 0;
    qint64 received = 0;
};

const qint64 kLargest = 5 * 1024 * 1024;

FakeReply uploadStep(Upload &upload, const RecordedRequest &r)
{
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    if (body.contains(QStringLiteral("FileName"))) {
        upload = Upload{body.value(QStringLiteral("FileName")).toString().split(u'\n'), 0, 0};
        return FakeReply::json("{}");
    }
    if (body.contains(QStringLiteral("RCDATA"))) {
        upload.received += QByteArray::fromBase64(body.value(QStringLiteral("RCDATA")).toString().toLatin1()).size();
        ++upload.index;
        return FakeReply::json(json(messageBox(QStringLiteral("Получено файлов: %1 (%2 байт)").arg(upload.index).arg(upload.received))));
    }
    const qint64 length = body.value(QStringLiteral("Result")).toInteger(-1);
    if (length > kLargest) {
        const QString name = upload.names.value(upload.index);
        ++upload.index;
        return FakeReply::json(json(messageBox(QStringLiteral("Файл «%1» больше 5 МБ и не будет загружен.").arg(name))));
    }
    return FakeReply::json(R"({"Token":"GetFileStream"})");
}

const DemoRoutes kFilesRoutes(DemoRoutes::Areas, [](FakeServer &s) {
    auto upload = std::make_shared<Upload>();
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(QColor(0x6a, 0x1b, 0x9a));
    QByteArray iconBytes;
    QBuffer buffer(&iconBytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    s.on("GET", "/web~icons/files.png", FakeReply::bytes(iconBytes, "image/png"));
    s.on("POST", "/mobile~programs/ResumeRequest", [upload](const RecordedRequest &r) { return uploadStep(*upload, r); });
});

} // namespace

QByteArray demoFilesSectionForm()
{
    QJsonObject form{{QStringLiteral("Type"), QStringLiteral("TForm")}, {QStringLiteral("Name"), QStringLiteral("frmFiles")},
                     {QStringLiteral("Left"), QStringLiteral("0")},     {QStringLiteral("Top"), QStringLiteral("0")},
                     {QStringLiteral("Width"), QStringLiteral("400")},  {QStringLiteral("Height"), QStringLiteral("420")},
                     {QStringLiteral("Font-name"), QStringLiteral("Roboto")}, {QStringLiteral("Font-size"), QStringLiteral("12")},
                     {QStringLiteral("Font-style"), QString()},         {QStringLiteral("Font-color"), QStringLiteral("000:000:000")},
                     {QStringLiteral("Back-color"), QStringLiteral("Белый")},
                     {QStringLiteral("Anchors"), QStringLiteral("лево,верх")}, {QStringLiteral("OnOpen"), QString()},
                     {QStringLiteral("Path"), QString()}};
    form.insert(QStringLiteral("lblTitle"), element("TLabel", 16, 28, QStringLiteral("Документы и файлы"),
                                                    {{QStringLiteral("Font-size"), QStringLiteral("18")},
                                                     {QStringLiteral("Font-style"), QStringLiteral("жирный")}}));
    const std::pair<const char *, const char *> buttons[] = {
        {"btnPicture", "Схема участка (картинка)"}, {"btnPdf", "Акт сверки (PDF)"},
        {"btnConfig", "Файл настроек"},              {"btnLink", "Сайт организации"},
        {"btnUpload", "Отправить файлы"}};
    int top = 60;
    for (const auto &[name, caption] : buttons) {
        form.insert(QString::fromLatin1(name),
                    element("TButton", top, 44, QString::fromUtf8(caption),
                            {{QStringLiteral("Back-color"), QStringLiteral("000:128:255")},
                             {QStringLiteral("Font-color"), QStringLiteral("Белый")},
                             {QStringLiteral("Yscroll"), QStringLiteral("-1")}}));
        top += 56;
    }
    return json(QJsonObject{{QStringLiteral("Path"), QString()},
                            {QStringLiteral("Name"), QStringLiteral("Файлы")},
                            {QStringLiteral("Form"), form}});
}

std::optional<FakeReply> demoFilesElementEvent(const QString &name)
{
    if (name == u"btnPicture")
        return FakeReply::json(json(shellExecute(QStringLiteral("D:\\Архив\\Схемы\\Схема участка.png"), picture())));
    if (name == u"btnPdf")
        return FakeReply::json(json(shellExecute(QStringLiteral("Акт сверки № 17.pdf"), pdf())));
    if (name == u"btnConfig")
        return FakeReply::json(json(shellExecute(QStringLiteral("lk.cfg"),
                                                 QByteArrayLiteral("[server]\naddress=http://127.0.0.1\n"))));
    if (name == u"btnLink")
        return FakeReply::json(json(shellExecute(QStringLiteral("https://example.org/lk/help"), {})));
    if (name == u"btnUpload")
        return FakeReply::json(json(QJsonObject{{QStringLiteral("Token"), QStringLiteral("SelectFile")},
                                                {QStringLiteral("Params"),
                                                 QJsonObject{{QStringLiteral("RequestID"), QStringLiteral("files-3")}}}}));
    return std::nullopt;
}
