// The "Анкета" section: one field editor of every edit style, with the
// server's side of their requests.
//   GET /mobile~forms/GetSectionForm (SectionID "302"), section list entry "302"
//   GET /mobile~forms/ElementEvent?...&et=list&List=1  the classifier list
//   GET /mobile~clsbook/GetObjectValues?                 object values (header "ObjType")
//   GET /mobile~ablutils/GetDialogParams, /mobile~ABLUtils/GetDateRange, /mobile~ABLUtils/SetDateRange
//   GET /mobile~kladr/LazyList?Text=, /mobile~kladr/AssignAddress?, /mobile~project/SetAddress?
// Other requests go on to the routes installed before these.
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

#include "demo_registry.h"
#include "fake_server.h"

namespace {

// Used both for the entry added to the section list and for the test in the form route, so the
// entry opens this form. It is declared ahead of kFieldRoutes, and objects in one source file are
// initialised in order.
const QByteArray kSectionID = "302";

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A record with the defaults shared by the elements of this form. The default box starts at 150
// and ends at 384, to the right of the captions, which end at 146.
QJsonObject field(const char *type, int top, int height, const QJsonObject &own, int left = 150, int width = 234)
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
                  {QStringLiteral("Enabled"), QStringLiteral("1")},
                  {QStringLiteral("Visible"), QStringLiteral("1")},
                  {QStringLiteral("ReadOnly"), QStringLiteral("0")}};
    // Copied last, so own wins over a default: the title's Font-size of 18 replaces the 12 above.
    for (auto it = own.begin(); it != own.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// A caption is 20 high and an editor 30, so the offset of 5 centres one beside the other.
QJsonObject caption(int top, const QString &text)
{
    return field("TLabel", top + 5, 20, {{QStringLiteral("Text"), text}}, 16, 130);
}

// Name and EditStyle go in after own and replace the same keys there. Text is filled in only when
// own has none, so the document field keeps its "Паспорт".
QJsonObject editor(int top, const QString &name, const QString &editStyle, const QJsonObject &own)
{
    QJsonObject o = field("TSectionEditor", top, 30, own);
    o.insert(QStringLiteral("Name"), name);
    o.insert(QStringLiteral("EditStyle"), editStyle);
    if (!o.contains(QStringLiteral("Text")))
        o.insert(QStringLiteral("Text"), QString());
    return o;
}

// Lays out the form from the top down: a title, nine rows of caption and editor, the address panel
// and the note. It depends on no stored values, so each request gets the same starting form.
QJsonObject fieldsForm()
{
    const QString s = QStringLiteral("Text");
    // The form goes through field() as well, with left 0 and width 400 in place of the editor
    // column.
    QJsonObject form = field("TForm", 0, 600,
                             {{QStringLiteral("Name"), QStringLiteral("frmFields")},
                              {QStringLiteral("Path"), QStringLiteral("demo/fields")},
                              {QStringLiteral("OnOpen"), QString()}},
                             0, 400);
    auto add = [&form](const char *key, const QJsonObject &o) { form.insert(QString::fromLatin1(key), o); };
    add("lblTitle", field("TLabel", 12, 28,
                          {{s, QStringLiteral("Анкета заявителя")},
                           {QStringLiteral("Font-size"), QStringLiteral("18")},
                           {QStringLiteral("Font-style"), QStringLiteral("жирный")}},
                          16, 368));
    int top = 52;
    // Adds a caption and its editor, then moves top on. The editor(top, ...) argument of each call
    // is evaluated before this body runs, so it sees the same top as the caption. A step of 42 is
    // the editor's 30 and a gap of 12: the first row is at 52, the second at 94.
    auto row = [&](const char *captionKey, const QString &text, const char *key, const QJsonObject &o) {
        add(captionKey, caption(top, text));
        add(key, o);
        top += 42;
    };
    row("lblBirth", QStringLiteral("Дата рождения"), "edBirth",
        editor(top, QStringLiteral("fldBirth"), QStringLiteral("дата"),
               {{QStringLiteral("Hint"), QStringLiteral("Дата рождения")}}));
    // The choices come with the form, one per line. The blank line after "Казань" is deliberate
    // data to the client: an empty entry in the middle of the list.
    row("lblCity", QStringLiteral("Город"), "edCity",
        editor(top, QStringLiteral("fldCity"), QStringLiteral("список"),
               {{QStringLiteral("Hint"), QStringLiteral("Город")},
                {QStringLiteral("EmptyText"), QStringLiteral("Выберите город")},
                {QStringLiteral("PickList"),
                 QStringLiteral("Москва\r\nСанкт-Петербург\r\nКазань\r\n\r\nЕкатеринбург\r\n"
                                "Новосибирск\r\nНижний Новгород\r\nСамара\r\nОмск\r\nПермь")}}));
    // Carries no PickList; its choices come from the ElementEvent route below, which answers
    // et=list.
    row("lblCategory", QStringLiteral("Категория"), "edCategory",
        editor(top, QStringLiteral("fldCategory"), QStringLiteral("список"),
               {{QStringLiteral("Hint"), QStringLiteral("Категория заявителя")},
                {QStringLiteral("EmptyText"), QStringLiteral("Из классификатора")},
                {QStringLiteral("OnDropDownList"), QStringLiteral("HandleClassifier")}}));
    // Two styles joined by a comma give one editor both a list and a button.
    row("lblBenefit", QStringLiteral("Льгота"), "edBenefit",
        editor(top, QStringLiteral("fldBenefit"), QStringLiteral("список,кнопка"),
               {{QStringLiteral("Hint"), QStringLiteral("Льгота")},
                {QStringLiteral("EmptyText"), QStringLiteral("Нет")},
                {QStringLiteral("ObjType"), QStringLiteral("Льготы")}}));
    // The state is in Checked; Text holds the words that go with the box.
    row("lblAgree", QStringLiteral("Согласие"), "edAgree",
        editor(top, QStringLiteral("fldAgree"), QStringLiteral("чек"),
               {{QStringLiteral("Checked"), QStringLiteral("0")}, {s, QStringLiteral("На обработку данных")}}));
    row("lblPeriod", QStringLiteral("Период"), "edPeriod",
        editor(top, QStringLiteral("fldPeriod"), QStringLiteral("кнопка"),
               {{QStringLiteral("Hint"), QStringLiteral("Период проживания")},
                {QStringLiteral("TypeName"), QStringLiteral("КалендарныйПериод")},
                {QStringLiteral("ObjType"), QStringLiteral("Период")}}));
    // Unlike the period field, this button names neither a TypeName nor an ObjType.
    row("lblDocument", QStringLiteral("Документ"), "edDocument",
        editor(top, QStringLiteral("fldDocument"), QStringLiteral("кнопка"), {{s, QStringLiteral("Паспорт")}}));
    row("lblChildren", QStringLiteral("Детей"), "edChildren",
        editor(top, QStringLiteral("fldChildren"), QStringLiteral("спин"),
               {{s, QStringLiteral("0")}, {QStringLiteral("Hint"), QStringLiteral("Количество детей")}}));
    row("lblComment", QStringLiteral("Комментарий"), "edComment",
        editor(top, QStringLiteral("fldComment"), QStringLiteral("строка"),
               {{QStringLiteral("Hint"), QStringLiteral("Комментарий")},
                {QStringLiteral("EmptyText"), QStringLiteral("Введите текст")}}));
    // After nine rows top is 52 + 9 * 42 = 430. The address does not use row() because its panel
    // is 40 high: the step of 52 below keeps the gap of 12, where 42 would leave 2.
    add("lblAddress", caption(top, QStringLiteral("Адрес")));
    add("pnAddress", field("TSectionPanel", top, 40,
                           {{QStringLiteral("Name"), QStringLiteral("fldAddress")},
                            {s, QStringLiteral("г. Казань, ул. Баумана, д. 1")},
                            {QStringLiteral("ReadOnly"), QString()}}));
    top += 52;
    // Starts at 482 and ends at 572, within the form's 600, and spans both columns. The markup
    // mixes plain text with an image, a link and a script, so the client's treatment of each can
    // be watched.
    add("pnNote", field("TSectionPanel", top, 90,
                        {{QStringLiteral("Name"), QStringLiteral("fldNote")},
                         {QStringLiteral("content"),
                          QStringLiteral("<p><b>Памятка.</b> Заполните поля анкеты; поля с <i>многоточием</i> "
                                         "открывают выбор.</p><p><img src=\"https://example.org/logo.png\"> "
                                         "<a href=\"https://example.org\">Подробнее</a></p>"
                                         "<script>document.title='x'</script>")}},
                        16, 368));
    return form;
}

// Numbers the texts from firstId: with 10 and nine texts the ids run from "10" to "18" under the
// keys item0 to item8. The keys are kept in text order, where item10 comes before item2, so beyond
// ten texts the order in the JSON no longer follows the list.
QJsonObject itemList(const QStringList &texts, int firstId)
{
    QJsonObject items;
    for (int i = 0; i < texts.size(); ++i)
        items.insert(QStringLiteral("item") + QString::number(i),
                     QJsonObject{{QStringLiteral("id"), QString::number(firstId + i)},
                                 {QStringLiteral("text"), texts[i]}});
    return QJsonObject{{QStringLiteral("Items"), items}};
}

// Searched by the address route as plain text, without regard to case.
const QStringList kAddresses = {
    QStringLiteral("г. Казань, ул. Баумана, д. 1"),  QStringLiteral("г. Казань, ул. Пушкина, д. 12"),
    QStringLiteral("г. Казань, пр. Победы, д. 100"), QStringLiteral("г. Москва, ул. Тверская, д. 7"),
    QStringLiteral("г. Москва, ул. Арбат, д. 25"),   QStringLiteral("г. Самара, ул. Ленинградская, д. 3"),
    QStringLiteral("г. Пермь, ул. Ленина, д. 50"),
};

// The periods chosen so far, as start and end texts under a tag. SetDateRange adds them and
// GetDateRange looks them up; nothing removes one.
struct Periods {
    QHash<QString, std::pair<QString, QString>> byTag;
    int next = 1;
};

const DemoRoutes kFieldRoutes(DemoRoutes::Areas + 5, [](FakeServer &s) {
    // Held by both date range handlers, so a period set through one is found by the other after
    // the installer has returned.
    auto periods = std::make_shared<Periods>();

    // Fetched before on() puts the new handler in place, so that the new one can build on the
    // earlier reply.
    const FakeServer::Handler sections = s.handlerFor("GET", "/mobile~project/GetSectionList");
    s.on("GET", "/mobile~project/GetSectionList", [sections](const RecordedRequest &r) {
        // The earlier reply is edited rather than rebuilt, so its other fields and the sections
        // already listed stay. With no earlier route the list starts empty and holds this section
        // alone.
        FakeReply reply = sections ? sections(r) : FakeReply::json(R"({"Sections":[]})");
        QJsonObject root = QJsonDocument::fromJson(reply.body).object();
        QJsonArray list = root.value(QStringLiteral("Sections")).toArray();
        list.append(QJsonObject{{QStringLiteral("ID"), QString::fromLatin1(kSectionID)},
                                {QStringLiteral("Name"), QStringLiteral("Анкета")},
                                {QStringLiteral("Image"), QStringLiteral("icons/new.png")}});
        root.insert(QStringLiteral("Sections"), list);
        reply.body = json(root);
        return reply;
    });

    const FakeServer::Handler forms = s.handlerFor("GET", "/mobile~forms/GetSectionForm");
    s.on("GET", "/mobile~forms/GetSectionForm", [forms](const RecordedRequest &r) {
        // Answers for its own section only; the forms of the others still come from the earlier
        // handler.
        if (r.header("SectionID") == kSectionID)
            return FakeReply::json(json(QJsonObject{{QStringLiteral("Path"), QString()},
                                                    {QStringLiteral("Name"), QStringLiteral("Анкета")},
                                                    {QStringLiteral("Form"), fieldsForm()}}));
        return forms ? forms(r) : FakeReply::json("{}");
    });

    const FakeServer::Handler events = s.handlerFor("GET", "/mobile~forms/ElementEvent");
    s.on("GET", "/mobile~forms/ElementEvent", [events](const RecordedRequest &r) {
        const QUrlQuery query(QString::fromUtf8(r.query));
        // Tested ahead of the Name prefix: a list request that names fldCategory would otherwise
        // match "fld" below and get an empty object. The reply is the same for whichever field
        // asks.
        if (query.queryItemValue(QStringLiteral("et")) == u"list")
            return FakeReply::json(
                json(itemList({QStringLiteral("Пенсионер"), QStringLiteral("Студент"), QStringLiteral("Работающий"),
                               QStringLiteral("Безработный"), QStringLiteral("Многодетная семья"),
                               QStringLiteral("Инвалид I группы"), QStringLiteral("Инвалид II группы"),
                               QStringLiteral("Ветеран труда"), QStringLiteral("Ветеран боевых действий")},
                              10)));
        // The fields' own events: the server takes the value and answers nothing.
        if (query.queryItemValue(QStringLiteral("Name")).startsWith(u"fld"))
            return FakeReply::json("{}");
        return events ? events(r) : FakeReply::json("{}");
    });

    // A fixed reply, built once when the routes are installed, so it does not depend on the object
    // type asked for. Items is an array here, while itemList gives an object with numbered keys.
    s.on("GET", "/mobile~clsbook/GetObjectValues",
         FakeReply::json(
             json(QJsonObject{{QStringLiteral("Items"),
                               QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                                      {QStringLiteral("text"), QStringLiteral("Нет")}},
                                          QJsonObject{{QStringLiteral("id"), QStringLiteral("2")},
                                                      {QStringLiteral("text"), QStringLiteral("Социальная")}},
                                          QJsonObject{{QStringLiteral("id"), QStringLiteral("3")},
                                                      {QStringLiteral("text"), QStringLiteral("Налоговая")}}}}})));

    s.on("GET", "/mobile~ablutils/GetDialogParams",
         FakeReply::json(R"({"CLSID":"{3D16C8B0-9C78-474C-9D3D-10112A3F96A6}"})"));
    // The tag comes in the header "value". One that SetDateRange did not give out gets an empty
    // object, and constFind adds no entry for it.
    s.on("GET", "/mobile~ABLUtils/GetDateRange", [periods](const RecordedRequest &r) {
        const auto it = periods->byTag.constFind(QString::fromUtf8(r.header("value")));
        if (it == periods->byTag.cend())
            return FakeReply::json("{}");
        return FakeReply::json(
            json(QJsonObject{{QStringLiteral("StartDate"), it->first}, {QStringLiteral("EndDate"), it->second}}));
    });
    // Stores the two texts as they came, without reading them as dates. Start "A" and end "B" in
    // the first call return Value "P1" and Text "A - B"; the same pair sent again gets "P2".
    s.on("GET", "/mobile~ABLUtils/SetDateRange", [periods](const RecordedRequest &r) {
        const QString tag = QStringLiteral("P") + QString::number(periods->next++);
        const QString start = QString::fromUtf8(r.header("StartDate"));
        const QString end = QString::fromUtf8(r.header("EndDate"));
        periods->byTag.insert(tag, {start, end});
        return FakeReply::json(json(QJsonObject{{QStringLiteral("Value"), tag},
                                                {QStringLiteral("Text"), start + QStringLiteral(" - ") + end}}));
    });

    // Decoding the query in full turns percent codes into letters before the comparison, and both
    // sides are put in lower case. "ленин" finds the addresses in Самара and Пермь. A request
    // without Text finds all of them, as every string contains the empty one.
    s.on("GET", "/mobile~kladr/LazyList", [](const RecordedRequest &r) {
        const QString text =
            QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("Text"), QUrl::FullyDecoded).toLower();
        QStringList found;
        for (const QString &a : kAddresses)
            if (a.toLower().contains(text))
                found << a;
        // Ids number the matches, not the addresses: the one in Пермь is 501 in a search for
        // "ленин" but 500 in a search for "пермь".
        FakeReply reply = FakeReply::json(json(itemList(found, 500)));
        reply.delayMs = 300; // long enough to see the spinner
        return reply;
    });
    // Makes the value from the key alone, with no lookup: the key 501 becomes "A501".
    s.on("GET", "/mobile~kladr/AssignAddress", [](const RecordedRequest &r) {
        return FakeReply::json(
            json(QJsonObject{{QStringLiteral("Current"), QStringLiteral("A") + QString::fromUtf8(r.header("Key"))}}));
    });
    // Accepts the address without storing it, so the form, when loaded again, shows the address it
    // began with.
    s.on("GET", "/mobile~project/SetAddress", FakeReply::json("{}"));
});

} // namespace
