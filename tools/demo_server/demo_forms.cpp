// Section forms and a server dialogue for the demo sections.
//   GET  /mobile~tools/GetSectionTools, /mobile~forms/GetSectionForm (header "SectionID")
//   GET  /mobile~project/SetActiveSection
//   GET  /mobile~forms/ElementEvent?Name=...   a tap on a label, button or menu item
//   GET  /mobile~forms/CloseQuery              the modal form's result buttons
//   POST /mobile~project/ResumeRequest         answers to the server's waiting requests
// The chain started by "Подать заявление": question -> second form -> modal
// form -> progress steps -> final message -> the section reloads. Each reply
// that waits for the client carries a fresh RequestID; the server remembers
// which step that ID stands for.
#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUrlQuery>

#include <memory>
#include <utility>
#include <vector>

#include "demo_elements.h"
#include "demo_files.h"
#include "demo_programs.h"
#include "demo_registry.h"
#include "fake_server.h"

namespace {

using Entries = std::vector<std::pair<QString, QJsonObject>>;

// Object keys come out sorted, not in insertion order; this is why the menu entries below carry a
// digit in their keys.
QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Draws one of two 40 by 40 icons in the given colour: a page with three white lines when document
// is true, otherwise a disc with a white letter "i". The base64 text is returned in one piece,
// without line breaks.
QString pictureBase64(const QColor &color, bool document)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the shapes leave the corners uncovered, so the image
    // is cleared to transparent first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (document) {
        p.drawRoundedRect(QRectF(8, 4, 24, 32), 3, 3);
        p.setBrush(Qt::white);
        // The bars are 3 high with a step of 7, so they stand at y 11, 18 and 25, inside the page
        // that spans 4 to 36.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(12, 11 + i * 7, 16, 3));
    } else {
        p.drawEllipse(QRectF(4, 4, 32, 32));
        p.setBrush(Qt::white);
        // The stem spans x 18 to 22 and the dot 17.5 to 22.5, so both are centred on the disc's
        // middle at 20.
        p.drawRect(QRectF(18, 17, 4, 13));
        p.drawEllipse(QRectF(17.5, 10, 5, 5));
    }
    // Drawing has to be finished before the image is saved below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// One component with every key the client requires; `own` adds or overrides keys.
QJsonObject element(const char *type, int left, int top, int width, int height, const QJsonObject &own)
{
    QJsonObject o{{QStringLiteral("Type"), QString::fromLatin1(type)},
                  {QStringLiteral("Left"), QString::number(left)},
                  {QStringLiteral("Top"), QString::number(top)},
                  {QStringLiteral("Width"), QString::number(width)},
                  {QStringLiteral("Height"), QString::number(height)},
                  {QStringLiteral("Font-name"), QStringLiteral("Roboto")},
                  {QStringLiteral("Font-size"), QStringLiteral("12")},
                  {QStringLiteral("Font-style"), QString()},
                  {QStringLiteral("Font-color"), QStringLiteral("000:000:000")},
                  {QStringLiteral("Back-color"), QStringLiteral("Белый")},
                  {QStringLiteral("Anchors"), QStringLiteral("лево,верх")},
                  {QStringLiteral("OnOpen"), QString()}};
    // The overrides go in last because insert() replaces an existing key. A title that passes
    // Font-size 18 ends up with 18, while keys such as WordWrap are simply added.
    for (auto it = own.begin(); it != own.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The text is inserted after element() has applied own, so the text argument wins over a Text key
// in own. Callers pass everything else that differs from the defaults, such as alignment or font,
// through own.
QJsonObject label(int left, int top, int width, int height, const QString &text, const QJsonObject &own = {})
{
    QJsonObject o = element("TLabel", left, top, width, height, own);
    o.insert(QStringLiteral("Text"), text);
    return o;
}

// Works like label(): own is applied first and the caption last. A nested component can also be
// passed in own, as the image inside btnInfo is.
QJsonObject button(int left, int top, int width, int height, const QString &text, const QJsonObject &own = {})
{
    QJsonObject o = element("TButton", left, top, width, height, own);
    o.insert(QStringLiteral("Text"), text);
    return o;
}

// Builds a form 400 wide on top of the element() defaults and puts the components into the same
// object as the form's own keys. A component named like a property, for example "Top", would
// replace that property, and of two entries with the same name the later one stays.
QJsonObject form(const QString &name, int height, const Entries &entries, const QString &path = {})
{
    QJsonObject o = element("TForm", 0, 0, 400, height, {});
    o.insert(QStringLiteral("Name"), name);
    o.insert(QStringLiteral("Path"), path);
    // The order of the entries is lost here, as the object sorts its keys; components are placed
    // by their Left and Top values.
    for (const auto &[key, value] : entries)
        o.insert(key, value);
    return o;
}

// Wraps a form in the outer object that section replies and the questionnaire share. The Path here
// is separate from the Path inside the form, which form() sets.
QJsonObject document(const QString &name, const QJsonObject &form)
{
    return QJsonObject{{QStringLiteral("Path"), QString()},
                       {QStringLiteral("Name"), name},
                       {QStringLiteral("Form"), form}};
}

// Colours are written either as three decimal parts or as a Russian colour name; both kinds appear
// in the forms below.
const QString kBlue = QStringLiteral("000:128:255");
const QString kWhite = QStringLiteral("Белый");

// Builds the popup menu that statementsForm() stores under "pmMore". That same name stands in the
// NamePopupMenu of btnMore, so the two have to be changed together.
QJsonObject moreMenu()
{
    auto item = [](const char *caption) {
        return QJsonObject{{QStringLiteral("Type"), QStringLiteral("TMenuItem")},
                           {QStringLiteral("Caption"), QString::fromUtf8(caption)}};
    };
    QJsonObject menu{{QStringLiteral("Type"), QStringLiteral("TPopupMenu")},
                     {QStringLiteral("Name"), QStringLiteral("pmMore")}};
    QJsonObject print = item("Распечатать");
    // Name is what elementEvent() compares with; the key "mi1Print" below serves just for sorting.
    // Renaming the key keeps the reply working, renaming Name does not.
    print.insert(QStringLiteral("Name"), QStringLiteral("miPrint"));
    // Entries are kept in key order: the keys give the menu its order.
    QJsonObject copy = item("Копия по почте");
    copy.insert(QStringLiteral("Name"), QStringLiteral("miMail"));
    menu.insert(QStringLiteral("mi1Print"), print);
    menu.insert(QStringLiteral("mi2Mail"), copy);
    return menu;
}

// The form of section 101, built anew for each request, icons included. Of its components only
// btnStart and the two menu items are answered by name in elementEvent(); a tap on another one is
// passed on to DemoProgram::event() and gets an empty object if that has no reply.
QJsonObject statementsForm()
{
    return form(
        QStringLiteral("frmStatements"), 520,
        {
            {QStringLiteral("lblTitle"), label(16, 16, 368, 28, QStringLiteral("Мои заявления"),
                                               {{QStringLiteral("Font-size"), QStringLiteral("18")},
                                                {QStringLiteral("Font-style"), QStringLiteral("жирный")},
                                                {QStringLiteral("Font-color"), QStringLiteral("Темно-синий")}})},
            {QStringLiteral("lblNote"),
             label(16, 52, 368, 64,
                   QStringLiteral("Здесь собраны ваши заявления. Нажмите «Подать заявление», чтобы отправить новое: "
                                  "сервер проведёт вас по шагам."),
                   {{QStringLiteral("WordWrap"), QStringLiteral("1")},
                    {QStringLiteral("Anchors"), QStringLiteral("лево,верх,право")}})},
            {QStringLiteral("lblLast"), label(16, 120, 220, 20, QStringLiteral("Заявление № 12 — принято"),
                                              {{QStringLiteral("Font-style"), QStringLiteral("курсив")},
                                               {QStringLiteral("Font-color"), QStringLiteral("Тёмно-зеленый")}})},
            {QStringLiteral("lblDate"), label(244, 120, 140, 20, QStringLiteral("от 14.12.2026"),
                                              {{QStringLiteral("Alignment"), QStringLiteral("вправо")},
                                               {QStringLiteral("Font-size"), QStringLiteral("10")},
                                               {QStringLiteral("Font-color"), QStringLiteral("Серый")}})},
            {QStringLiteral("lblHelp"), label(16, 148, 368, 20, QStringLiteral("Как подать заявление?"),
                                              {{QStringLiteral("Alignment"), QStringLiteral("центр")},
                                               {QStringLiteral("Font-style"), QStringLiteral("подчеркнутый")},
                                               {QStringLiteral("Font-color"), kBlue}})},
            {QStringLiteral("btnStart"), button(16, 184, 368, 44, QStringLiteral("Подать заявление"),
                                                {{QStringLiteral("Back-color"), kBlue},
                                                 {QStringLiteral("Font-color"), kWhite},
                                                 {QStringLiteral("Font-style"), QStringLiteral("жирный")},
                                                 {QStringLiteral("Font-size"), QStringLiteral("14")},
                                                 {QStringLiteral("Anchors"), QStringLiteral("лево,верх,право")}})},
            {QStringLiteral("btnHistory"), button(16, 240, 176, 40, QStringLiteral("История"),
                                                  {{QStringLiteral("Back-color"), QStringLiteral("Светло-серый")}})},
            {QStringLiteral("btnDraft"), button(200, 240, 140, 40, QStringLiteral("Черновики"),
                                                {{QStringLiteral("Back-color"), kWhite},
                                                 {QStringLiteral("Font-color"), kBlue},
                                                 {QStringLiteral("DrawFrame"), QStringLiteral("1")},
                                                 {QStringLiteral("Font-style"), QStringLiteral("жирный")}})},
            {QStringLiteral("btnMore"), button(348, 240, 36, 40, QStringLiteral("..."),
                                               {{QStringLiteral("NamePopupMenu"), QStringLiteral("pmMore")}})},
            {QStringLiteral("btnGuide"),
             button(16, 296, 176, 48, QStringLiteral("Памятка"),
                    {{QStringLiteral("RCDATA"), pictureBase64(QColor(0x15, 0x65, 0xc0), true)},
                     {QStringLiteral("Back-color"), QStringLiteral("Светло-голубой")},
                     {QStringLiteral("Painting"), QStringLiteral("светлым")},
                     {QStringLiteral("Font-color"), QStringLiteral("Серый")}})},
            {QStringLiteral("btnInfo"),
             button(200, 296, 48, 48, QString(),
                    {{QStringLiteral("Back-color"), kWhite},
                     {QStringLiteral("imgInfo"),
                      element("TImage", 4, 4, 40, 40,
                              {{QStringLiteral("RCDATA"), pictureBase64(QColor(0xef, 0x6c, 0x00), false)}})}})},
            {QStringLiteral("pmMore"), moreMenu()},
        });
}

// The form of section 102. Its button has the same name, btnStart, as the one in statementsForm(),
// so both sections start the same chain without a separate branch in elementEvent().
QJsonObject newStatementForm()
{
    return form(QStringLiteral("frmNewStatement"), 300,
                {
                    {QStringLiteral("lblTitle"), label(16, 16, 368, 28, QStringLiteral("Новое заявление"),
                                                       {{QStringLiteral("Font-size"), QStringLiteral("18")},
                                                        {QStringLiteral("Font-style"), QStringLiteral("жирный")}})},
                    {QStringLiteral("lblNote"),
                     label(16, 52, 368, 44,
                           QStringLiteral(
                               "Заявление подаётся за несколько шагов; данные можно проверить перед отправкой."),
                           {{QStringLiteral("WordWrap"), QStringLiteral("1")}})},
                    {QStringLiteral("btnStart"), button(16, 104, 368, 44, QStringLiteral("Подать заявление"),
                                                        {{QStringLiteral("Back-color"), kBlue},
                                                         {QStringLiteral("Font-color"), kWhite},
                                                         {QStringLiteral("Font-style"), QStringLiteral("жирный")},
                                                         {QStringLiteral("Font-size"), QStringLiteral("14")}})},
                });
}

// The form of section 201. The sums are fixed texts, and so is the total: 2 140,50 + 612,00 + 1
// 035,18 = 3 787,68. Changing a row means changing lblTotal by hand.
QJsonObject chargesForm()
{
    // Gives the two labels of one line: the name takes x 16 to 256, and the sum 264 to 384,
    // aligned right so that the amounts end at the same edge. Callers step top by 28 for labels 20
    // high.
    auto row = [](int top, const char *what, const char *sum) {
        return std::pair{label(16, top, 240, 20, QString::fromUtf8(what)),
                         label(264, top, 120, 20, QString::fromUtf8(sum),
                               {{QStringLiteral("Alignment"), QStringLiteral("вправо")},
                                {QStringLiteral("Font-style"), QStringLiteral("жирный")}})};
    };
    const auto [heat, heatSum] = row(56, "Отопление", "2 140,50 ₽");
    const auto [water, waterSum] = row(84, "Водоснабжение", "612,00 ₽");
    const auto [power, powerSum] = row(112, "Электроэнергия", "1 035,18 ₽");
    return form(QStringLiteral("frmCharges"), 300,
                {
                    {QStringLiteral("lblTitle"), label(16, 16, 368, 28, QStringLiteral("Начисления за декабрь"),
                                                       {{QStringLiteral("Font-size"), QStringLiteral("18")},
                                                        {QStringLiteral("Font-style"), QStringLiteral("жирный")}})},
                    {QStringLiteral("lblHeat"), heat},
                    {QStringLiteral("lblHeatSum"), heatSum},
                    {QStringLiteral("lblWater"), water},
                    {QStringLiteral("lblWaterSum"), waterSum},
                    {QStringLiteral("lblPower"), power},
                    {QStringLiteral("lblPowerSum"), powerSum},
                    {QStringLiteral("lblTotal"), label(16, 148, 368, 24, QStringLiteral("Итого: 3 787,68 ₽"),
                                                       {{QStringLiteral("Alignment"), QStringLiteral("вправо")},
                                                        {QStringLiteral("Font-size"), QStringLiteral("16")},
                                                        {QStringLiteral("Font-color"), QStringLiteral("Бордовый")}})},
                    {QStringLiteral("btnPay"), button(16, 188, 368, 44, QStringLiteral("Оплатить"),
                                                      {{QStringLiteral("Back-color"), QStringLiteral("Тёмно-зеленый")},
                                                       {QStringLiteral("Font-color"), kWhite},
                                                       {QStringLiteral("Font-size"), QStringLiteral("14")}})},
                });
}

// The second form of the chain, in place of the section's own.
QJsonObject applicantStepForm()
{
    // Sent by resume() once the question is confirmed. It carries no RequestID, so at this point
    // the server waits for nothing: the chain goes on only when a tap on btnFill reaches
    // elementEvent().
    return form(QStringLiteral("frmStep2"), 300,
                {
                    {QStringLiteral("lblStep"), label(16, 16, 368, 20, QStringLiteral("Шаг 2 из 3"),
                                                      {{QStringLiteral("Font-color"), QStringLiteral("Серый")}})},
                    {QStringLiteral("lblTitle"), label(16, 40, 368, 28, QStringLiteral("Данные заявителя"),
                                                       {{QStringLiteral("Font-size"), QStringLiteral("18")},
                                                        {QStringLiteral("Font-style"), QStringLiteral("жирный")}})},
                    {QStringLiteral("lblNote"),
                     label(16, 76, 368, 40, QStringLiteral("Откройте анкету, проверьте данные и отправьте её."),
                           {{QStringLiteral("WordWrap"), QStringLiteral("1")}})},
                    {QStringLiteral("btnFill"), button(16, 128, 368, 44, QStringLiteral("Открыть анкету"),
                                                       {{QStringLiteral("Back-color"), kBlue},
                                                        {QStringLiteral("Font-color"), kWhite},
                                                        {QStringLiteral("Font-style"), QStringLiteral("жирный")},
                                                        {QStringLiteral("Font-size"), QStringLiteral("14")}})},
                });
}

// The content of the modal form, which elementEvent() attaches to its reply as jsonData. Here the
// form's inner Path is filled in, while the outer one set by document() stays empty.
QJsonObject questionnaireDocument()
{
    QJsonObject doc = document(
        QStringLiteral("Анкета"),
        form(QStringLiteral("frmQuestionnaire"), 260,
             {
                 {QStringLiteral("lblName"), label(16, 16, 368, 20, QStringLiteral("Заявитель: Иванов Иван Иванович"),
                                                   {{QStringLiteral("Font-style"), QStringLiteral("жирный")}})},
                 {QStringLiteral("lblSnils"), label(16, 44, 368, 20, QStringLiteral("СНИЛС: 123-456-789 01"))},
                 {QStringLiteral("lblPhone"), label(16, 72, 368, 20, QStringLiteral("Телефон: +7 900 000-00-00"))},
                 {QStringLiteral("lblHint"),
                  label(16, 108, 368, 44,
                        QStringLiteral("Всё верно? «Отправить» подаёт заявление, «Отмена» возвращает без отправки."),
                        {{QStringLiteral("WordWrap"), QStringLiteral("1")},
                         {QStringLiteral("Font-color"), QStringLiteral("Серый")}})},
             },
             QStringLiteral("demo/questionnaire")));
    // The caption has to agree with lblHint, which tells the user to press «Отправить».
    doc.insert(QStringLiteral("Кнопка$Выбрать"), QStringLiteral("Отправить"));
    return doc;
}

// Names what the server was waiting for when it issued a RequestID, so resume() knows how to read
// the answer. Final and Done both end the exchange with an empty object; they differ only in which
// message was shown.
enum class Step { Confirm, Questionnaire, Progress, Final, Done };

// One command of the progress sequence. The token points to a string literal, so it needs no
// owner. delayMs is copied into the reply that carries the command.
struct Progress {
    const char *token;
    QJsonObject params;
    int delayMs;
};

// The sequence that progressReply() walks through by position. It is built on the first call and
// kept for the life of the program, so references to its elements stay valid.
const std::vector<Progress> &progressSteps()
{
    // Turns pairs of literals into a parameter object. The values stay strings, even the numeric
    // ones, as in the other commands here.
    auto p = [](std::initializer_list<std::pair<const char *, const char *>> kv) {
        QJsonObject o;
        for (const auto &[k, v] : kv)
            o.insert(QString::fromLatin1(k), QString::fromUtf8(v));
        return o;
    };
    // The section indexes 0 to 2 match the three comma-separated names that resume() sends in
    // Sections, and the last StepProgress reaches its Count of 4. The delays add up to 900 + 900 +
    // 900 + 600 = 3300 ms. Steps can be added or removed freely as far as positions go, because
    // progressReply() takes the end from the size of the list.
    static const std::vector<Progress> steps{
        {"SetProgressSection", p({{"Index", "0"}}), 0},
        {"StepProgress", p({{"Index", "1"}, {"Count", "4"}}), 900},
        {"SetProgressSection", p({{"Index", "1"}}), 0},
        {"StepProgress", p({{"Index", "2"}, {"Count", "4"}}), 900},
        {"SetProgressSection", p({{"Index", "2"}}), 0},
        {"StepProgress", p({{"Index", "3"}, {"Count", "4"}}), 900},
        {"StepProgress", p({{"Index", "4"}, {"Count", "4"}}), 600},
        {"HideProgressDialog", {}, 0},
        {"ClearFormOnSection", {}, 0},
    };
    return steps;
}

// The memory of the dialogue between requests. All state of a run sits in the entry for its latest
// RequestID, so two runs started by two taps advance independently of each other.
struct Chain {
    // An entry is added by wait() and removed by resume() when its answer arrives; without an
    // answer it stays. The position matters only for Step::Progress and is 0 elsewhere.
    QHash<QString, std::pair<Step, int>> waiting; // RequestID -> step, progress position
    int nextId = 1;

    // Registers what the next answer will mean and returns the ID to put into the reply. It must
    // be called once for each reply that waits, since each call uses up a number: the first gives
    // "demo-1", the second "demo-2". The prefix keeps these IDs apart from the fixed "files-" ones
    // of the files section.
    QString wait(Step step, int position = 0)
    {
        const QString id = QStringLiteral("demo-") + QString::number(nextId++);
        waiting.insert(id, {step, position});
        return id;
    }
};

// Takes params by value so that the RequestID can be added without touching the caller's object;
// this matters for the shared objects in progressSteps(). An ID already present in params would be
// replaced.
QJsonObject command(const char *token, QJsonObject params, const QString &requestID)
{
    params.insert(QStringLiteral("RequestID"), requestID);
    return QJsonObject{{QStringLiteral("Token"), QString::fromLatin1(token)}, {QStringLiteral("Params"), params}};
}

// The caller obtains the ID from Chain::wait(), and so decides which step follows when the box is
// answered. The dialog type and the button set are passed on as strings, unchecked.
QJsonObject messageBox(const QString &text, const char *dlgType, const char *buttons, const QString &requestID)
{
    return command("MessageBox",
                   {{QStringLiteral("Message"), text},
                    {QStringLiteral("DlgType"), QString::fromLatin1(dlgType)},
                    {QStringLiteral("Buttons"), QString::fromLatin1(buttons)}},
                   requestID);
}

// Sends the command at the given position and registers the next position for its answer, so each
// answer moves the sequence on by one. Position 0 sends the first SetProgressSection and waits
// with 1; position 8 sends ClearFormOnSection and waits with 9; 9 equals the size of the list and
// brings the final message.
FakeReply progressReply(Chain &chain, int position)
{
    // This test must come before the access below, because at() may not be called with an index
    // past the end.
    if (position >= int(progressSteps().size()))
        return FakeReply::json(
            json(messageBox(QStringLiteral("Заявление № 17 отправлено. Ответ придёт в уведомлениях."), "2", "1",
                            chain.wait(Step::Final))));
    const Progress &step = progressSteps().at(size_t(position));
    FakeReply reply = FakeReply::json(json(command(step.token, step.params, chain.wait(Step::Progress, position + 1))));
    reply.delayMs = step.delayMs;
    return reply;
}

// Finds the reply to a tap by element name, asking in a fixed order: the files section, the names
// known here, DemoProgram, and at last an empty object. A name used in two places is therefore
// answered by the earlier one. Only the branches that expect an answer call chain.wait().
FakeReply elementEvent(Chain &chain, const RecordedRequest &r)
{
    // Full decoding turns percent sequences back into characters, so the comparisons below see the
    // plain name.
    const QString name =
        QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("Name"), QUrl::FullyDecoded);
    if (auto files = demoFilesElementEvent(name))
        return *files;
    // Starts the chain. Each tap gets a fresh ID, and nothing from an earlier, unfinished run is
    // reset.
    if (name == u"btnStart")
        return FakeReply::json(
            json(messageBox(QStringLiteral("Подать новое заявление?"), "3", "12", chain.wait(Step::Confirm))));
    if (name == u"btnFill") {
        // Step::Questionnaire is registered here, so the result of the modal form comes back to
        // resume() under this ID.
        QJsonObject reply = command("ExecuteModalDialog",
                                    {{QStringLiteral("Caption"), QStringLiteral("Анкета заявителя")},
                                     {QStringLiteral("Buttons"), QStringLiteral("3")}},
                                    chain.wait(Step::Questionnaire));
        // jsonData stands beside Token and Params, not inside Params, so it is added after
        // command() has built the object.
        reply.insert(QStringLiteral("jsonData"), questionnaireDocument());
        return FakeReply::json(json(reply));
    }
    // The message still needs an ID of its own; Step::Done makes resume() close the exchange when
    // the box is answered.
    if (name == u"btnPay")
        return FakeReply::json(
            json(messageBox(QStringLiteral("Оплата в демо недоступна."), "2", "1", chain.wait(Step::Done))));
    // Both menu items share one branch because only the text differs. The names come from the Name
    // values in moreMenu().
    if (name == u"miPrint" || name == u"miMail")
        return FakeReply::json(json(messageBox(name == u"miPrint" ? QStringLiteral("Заявление отправлено на печать.")
                                                                  : QStringLiteral("Копия отправлена на вашу почту."),
                                               "2", "1", chain.wait(Step::Done))));
    if (auto other = DemoProgram::event(name))
        return *other;
    return FakeReply::json("{}");
}

// Continues the dialogue: the RequestID header says which question is answered, and Result in the
// body says how. The step stored under the ID picks the next reply, which may register a new ID in
// turn.
FakeReply resume(Chain &chain, const RecordedRequest &r)
{
    const QString id = QString::fromUtf8(r.header("RequestID"));
    const auto found = chain.waiting.constFind(id);
    // An ID that Chain did not issue, or that has been answered already, goes to
    // DemoProgram::answer(); if that has nothing either, the client gets an empty object.
    if (found == chain.waiting.constEnd())
        return DemoProgram::answer(id, r.body).value_or(FakeReply::json("{}"));
    // The pair is copied out before the erase, which invalidates the iterator. Erasing makes an ID
    // good for one answer: a repeated request is no longer found and cannot advance the chain
    // twice.
    const auto [step, position] = *found;
    chain.waiting.erase(found);
    // toString() gives an empty string when Result is missing or is not a JSON string, so such an
    // answer takes the refusal branch in the steps that test it.
    const QString result = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("Result")).toString();
    switch (step) {
    case Step::Confirm:
        // "6" is the one answer that goes on to the applicant form. With any other the exchange
        // ends here, and no new ID is registered.
        if (result == u"6")
            return FakeReply::json(json(document(QStringLiteral("Заявления"), applicantStepForm())));
        return FakeReply::json("{}");
    case Step::Questionnaire:
        // "1" opens the progress dialog and registers position 0, so the answer to this command
        // brings the first entry of progressSteps(). Any other result leads to the message that
        // nothing was sent.
        if (result == u"1")
            return FakeReply::json(
                json(command("ShowProgressDialog",
                             {{QStringLiteral("Title"), QStringLiteral("Отправка заявления")},
                              {QStringLiteral("Sections"), QStringLiteral("Проверка данных,Регистрация,Отправка")}},
                             chain.wait(Step::Progress, 0))));
        return FakeReply::json(
            json(messageBox(QStringLiteral("Заявление не отправлено."), "0", "1", chain.wait(Step::Done))));
    case Step::Progress:
        // The result is not looked at here: any answer to a progress command moves the sequence
        // on.
        return progressReply(chain, position);
    case Step::Final:
    case Step::Done:
        break;
    }
    return FakeReply::json("{}");
}

// Registers the handlers for the section forms and the dialogue.
const DemoRoutes kFormRoutes(DemoRoutes::Areas, [](FakeServer &s) {
    // ElementEvent and ResumeRequest must work on the same Chain, since one registers IDs that the
    // other looks up. Both lambdas hold the shared pointer, which keeps the state alive after this
    // setup function returns.
    auto chain = std::make_shared<Chain>();
    s.on("GET", "/mobile~tools/GetSectionTools", FakeReply::json("{}"));
    s.on("GET", "/mobile~project/SetActiveSection", FakeReply::json(R"({"result":"ok"})"));
    // The section is chosen by the SectionID header, and an unknown ID gets an empty object. This
    // handler does not touch the chain, so loading a section again leaves waiting IDs as they are.
    s.on("GET", "/mobile~forms/GetSectionForm", [](const RecordedRequest &r) {
        const QByteArray section = r.header("SectionID");
        if (section == "101")
            return FakeReply::json(json(document(QStringLiteral("Заявления"), statementsForm())));
        if (section == "102")
            return FakeReply::json(json(document(QStringLiteral("Новое заявление"), newStatementForm())));
        if (section == "201")
            return FakeReply::json(json(document(QStringLiteral("Начисления"), chargesForm())));
        // The builders for 301 and 303 live in other sources and are passed on without json();
        // demoFilesSectionForm() already returns serialized bytes with the outer object included.
        if (section == "301")
            return FakeReply::json(demoElementsSection());
        if (section == "303")
            return FakeReply::json(demoFilesSectionForm());
        return FakeReply::json("{}");
    });
    s.on("GET", "/mobile~forms/ElementEvent", [chain](const RecordedRequest &r) { return elementEvent(*chain, r); });
    // The modal form may close with whatever result its buttons give.
    s.on("GET", "/mobile~forms/CloseQuery", [](const RecordedRequest &r) {
        // Echoes the Result header back in the body without checking it or advancing the chain;
        // the step itself is taken when the answer arrives at ResumeRequest.
        return FakeReply::json(json(QJsonObject{{QStringLiteral("Result"), QString::fromUtf8(r.header("Result"))}}));
    });
    s.on("POST", "/mobile~project/ResumeRequest", [chain](const RecordedRequest &r) { return resume(*chain, r); });
});

} // namespace
