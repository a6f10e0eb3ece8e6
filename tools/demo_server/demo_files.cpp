// The "Файлы" section of the demo: "ShellExecute" with a picture, a PDF, a
// configuration file and a link, and "SelectFile" with the upload protocol
//   POST /mobile~programs/ResumeRequest   names, then each file's length and content
#include "demo_files.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>

#include "demo_registry.h"

namespace {

// QJsonObject keeps its keys sorted, so the bytes follow key order, whatever order the callers
// insert in.
QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Base64 broken into lines of 76, as the server sends it.
QString wrapped(const QByteArray &bytes)
{
    // A full line of 76 characters carries 57 bytes. For example, 100 bytes encode to 136
    // characters and come out as lines of 76 and 60.
    const QString flat = QString::fromLatin1(bytes.toBase64());
    QString out;
    // mid() cuts the last piece short by itself. Every piece ends with a newline, the last one
    // included; empty input skips the loop and gives an empty string.
    for (qsizetype i = 0; i < flat.size(); i += 76)
        out += flat.mid(i, 76) + u'\n';
    return out;
}

// Paints the image in memory on each call, so the demo needs no picture on disk. Later shapes
// cover earlier ones, so the drawing order matters: sky, sun, hills, walls, roof.
QByteArray picture()
{
    // The pixels of a new QImage are undefined; the gradient below fills the whole rectangle, so
    // no separate clearing is needed.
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
    p.setBrush(QColor(0x8d, 0x6e, 0x63));
    p.drawRect(QRectF(150, 120, 70, 60));
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    // The roof overhangs the walls by 10 on both sides (140 to 230 against 150 to 220), and its
    // base at 122 overlaps their top at 120, so no sky shows between.
    p.drawPolygon(QPolygonF({QPointF(140, 122), QPointF(185, 85), QPointF(230, 122)}));
    // Drawing has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small two-page PDF written by hand: the demo server has no fonts of its
// own to paint with, so the text uses the PDF's built-in Helvetica.
QByteArray pdf()
{
    // An object's number is its position in this list plus one, and the references are partly
    // written by hand: pages are 3 and 5, their contents 4 and 6, the font 7. Adding a page or
    // moving an object means changing Kids, Count and the font reference as well.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>";
    for (int page = 1; page <= 2; ++page) {
        QByteArray content = "BT /F1 22 Tf 60 770 Td (Akt sverki N 17, page " + QByteArray::number(page) + ") Tj ET\n";
        // PDF coordinates grow upwards, so later lines get a smaller y: the first stands at 720,
        // the fourteenth at 200.
        for (int line = 0; line < 14; ++line)
            content += "BT /F1 12 Tf 60 " + QByteArray::number(720 - line * 40) + " Td (Line " +
                       QByteArray::number(line + 1) + ": charged 1 000.00, paid 1 000.00) Tj ET\n";
        content += "0.2 0.4 0.8 RG 2 w 60 740 m 535 740 l S\n";
        // Computed before the page object is appended: the page becomes number size + 1 and its
        // content size + 2. With 2 objects in the list, page 1 is object 3 and its content object
        // 4.
        const int contentObject = int(objects.size()) + 2;
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> "
                   "/Contents " +
                       QByteArray::number(contentObject) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
    }
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The table at the end needs the byte position where each object starts, so the offset is
        // noted before the object is appended.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table begins with the reserved entry for number 0, so 7 objects give a count of 8.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // An entry must take exactly 20 bytes: 10 digits of offset and 10 more characters, the space
    // before the newline included.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// FileName is a full path, a bare name or a link, depending on the button; for the link the
// content is empty.
QJsonObject shellExecute(const QString &fileName, const QByteArray &content)
{
    return QJsonObject{{QStringLiteral("Token"), QStringLiteral("ShellExecute")},
                       {QStringLiteral("RCDATA"), wrapped(content)},
                       {QStringLiteral("Params"),
                        QJsonObject{{QStringLiteral("FileName"), fileName},
                                    {QStringLiteral("RequestID"), QStringLiteral("files-1")}}}};
}

QJsonObject messageBox(const QString &text)
{
    return QJsonObject{{QStringLiteral("Token"), QStringLiteral("MessageBox")},
                       {QStringLiteral("Params"),
                        QJsonObject{{QStringLiteral("Message"), text},
                                    {QStringLiteral("DlgType"), QStringLiteral("2")},
                                    {QStringLiteral("Buttons"), QStringLiteral("1")},
                                    {QStringLiteral("RequestID"), QStringLiteral("files-2")}}}};
}

QJsonObject element(const char *type, int top, int height, const QString &text, const QJsonObject &own = {})
{
    QJsonObject o{{QStringLiteral("Type"), QString::fromLatin1(type)},
                  {QStringLiteral("Left"), QStringLiteral("16")},
                  {QStringLiteral("Top"), QString::number(top)},
                  {QStringLiteral("Width"), QStringLiteral("368")},
                  {QStringLiteral("Height"), QString::number(height)},
                  {QStringLiteral("Font-name"), QStringLiteral("Roboto")},
                  {QStringLiteral("Font-size"), QStringLiteral("13")},
                  {QStringLiteral("Font-style"), QString()},
                  {QStringLiteral("Font-color"), QStringLiteral("000:000:000")},
                  {QStringLiteral("Back-color"), QStringLiteral("Белый")},
                  {QStringLiteral("Anchors"), QStringLiteral("лево,верх,право")},
                  {QStringLiteral("OnOpen"), QString()},
                  {QStringLiteral("Text"), text}};
    // Runs after the defaults because insert() replaces the value of an existing key: the title's
    // Font-size 18 takes the place of 13.
    for (auto it = own.begin(); it != own.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The upload as the server sees it: the names, then each length and content.
struct Upload {
    QStringList names;
    // Position in names of the file being handled; it moves on after a content or a refusal.
    int index = 0;
    qint64 received = 0;
};

// The limit itself is still accepted: only a length above 5242880 bytes is refused.
const qint64 kLargest = 5 * 1024 * 1024;

// The key found in the body decides the step: FileName starts an upload, RCDATA carries content,
// and otherwise Result is read as a length.
FakeReply uploadStep(Upload &upload, const RecordedRequest &r)
{
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    if (body.contains(QStringLiteral("FileName"))) {
        // Replacing the whole struct also resets both counters, so nothing is carried over from
        // the previous upload. The names arrive in one string separated by newlines.
        upload = Upload{body.value(QStringLiteral("FileName")).toString().split(u'\n'), 0, 0};
        return FakeReply::json("{}");
    }
    if (body.contains(QStringLiteral("RCDATA"))) {
        // Counts decoded bytes, not base64 characters. fromBase64() skips characters outside its
        // alphabet by default, so line breaks in the data do no harm.
        upload.received += QByteArray::fromBase64(body.value(QStringLiteral("RCDATA")).toString().toLatin1()).size();
        ++upload.index;
        return FakeReply::json(
            json(messageBox(QStringLiteral("Получено файлов: %1 (%2 байт)").arg(upload.index).arg(upload.received))));
    }
    const qint64 length = body.value(QStringLiteral("Result")).toInteger(-1);
    if (length > kLargest) {
        // The name is read before the index moves on; value() gives an empty string when the index
        // is past the end of the list.
        const QString name = upload.names.value(upload.index);
        ++upload.index;
        return FakeReply::json(
            json(messageBox(QStringLiteral("Файл «%1» больше 5 МБ и не будет загружен.").arg(name))));
    }
    return FakeReply::json(R"({"Token":"GetFileStream"})");
}

const DemoRoutes kFilesRoutes(DemoRoutes::Areas, [](FakeServer &s) {
    // The handler's copy of the pointer keeps this state alive after the setup function returns.
    // All requests to the route share the one Upload.
    auto upload = std::make_shared<Upload>();
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(QColor(0x6a, 0x1b, 0x9a));
    QByteArray iconBytes;
    QBuffer buffer(&iconBytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    s.on("GET", "/web~icons/files.png", FakeReply::bytes(iconBytes, "image/png"));
    s.on("POST", "/mobile~programs/ResumeRequest",
         [upload](const RecordedRequest &r) { return uploadStep(*upload, r); });
});

} // namespace

// Components sit in the form object under their own names, next to the form's properties, so a
// component name must not equal a property key.
QByteArray demoFilesSectionForm()
{
    QJsonObject form{{QStringLiteral("Type"), QStringLiteral("TForm")},
                     {QStringLiteral("Name"), QStringLiteral("frmFiles")},
                     {QStringLiteral("Left"), QStringLiteral("0")},
                     {QStringLiteral("Top"), QStringLiteral("0")},
                     {QStringLiteral("Width"), QStringLiteral("400")},
                     {QStringLiteral("Height"), QStringLiteral("420")},
                     {QStringLiteral("Font-name"), QStringLiteral("Roboto")},
                     {QStringLiteral("Font-size"), QStringLiteral("12")},
                     {QStringLiteral("Font-style"), QString()},
                     {QStringLiteral("Font-color"), QStringLiteral("000:000:000")},
                     {QStringLiteral("Back-color"), QStringLiteral("Белый")},
                     {QStringLiteral("Anchors"), QStringLiteral("лево,верх")},
                     {QStringLiteral("OnOpen"), QString()},
                     {QStringLiteral("Path"), QString()}};
    form.insert(QStringLiteral("lblTitle"), element("TLabel", 16, 28, QStringLiteral("Документы и файлы"),
                                                    {{QStringLiteral("Font-size"), QStringLiteral("18")},
                                                     {QStringLiteral("Font-style"), QStringLiteral("жирный")}}));
    // The names must match those tested in demoFilesElementEvent(), or a tap gets no reply from
    // there.
    const std::pair<const char *, const char *> buttons[] = {{"btnPicture", "Схема участка (картинка)"},
                                                             {"btnPdf", "Акт сверки (PDF)"},
                                                             {"btnConfig", "Файл настроек"},
                                                             {"btnLink", "Сайт организации"},
                                                             {"btnUpload", "Отправить файлы"}};
    // Buttons are 44 high with a step of 56, which leaves gaps of 12; the tops run 60, 116, 172,
    // 228, 284, and the last button ends at 328 of the form's 420.
    int top = 60;
    for (const auto &[name, caption] : buttons) {
        form.insert(QString::fromLatin1(name), element("TButton", top, 44, QString::fromUtf8(caption),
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
        return FakeReply::json(
            json(shellExecute(QStringLiteral("lk.cfg"), QByteArrayLiteral("[server]\naddress=http://127.0.0.1\n"))));
    if (name == u"btnLink")
        return FakeReply::json(json(shellExecute(QStringLiteral("https://example.org/lk/help"), {})));
    // Only asks for files; the names, lengths and contents then go through uploadStep(), one
    // request at a time.
    if (name == u"btnUpload")
        return FakeReply::json(json(QJsonObject{{QStringLiteral("Token"), QStringLiteral("SelectFile")},
                                                {QStringLiteral("Params"), QJsonObject{{QStringLiteral("RequestID"),
                                                                                        QStringLiteral("files-3")}}}}));
    // An empty result lets the caller go on to its other handlers, unlike an empty JSON reply,
    // which would end the search.
    return std::nullopt;
}
