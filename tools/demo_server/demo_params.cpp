// A report program with a parameter dialog and a group tree, started by
// "История" on the statements form (section 101):
//   element event btnHistory  -> ExecuteParamDialog (Path "demo/history")
//   GET /mobile~programs/GetParamDialog     one row of each kind
//   GET /mobile~programs/setParamProperty   kept; the "Только принятые" switch asks for a reload
//   GET /mobile~programs/GetParamValues     the district list
//   answer "Выбрать"                        -> ShowDataSet, DlgType "2" (Path "demo/units")
//   GET /mobile~programs/GetGroupTree       departments, unfolded on demand
//   answer with a row                       -> a message naming it
// The demo's data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

#include "demo_programs.h"
#include "demo_registry.h"
#include "fake_server.h"

namespace {

// Plays a server program that walks the user from a parameter dialog through a tree to a message.
// The installer adds a DemoProgram to the shared list and registers the GET routes. Each command
// carries a RequestID, and the answer that comes back with it picks the next step: "params-dialog"
// leads to the tree, "params-tree" to the message, "params-done" to the end. The routes meanwhile
// fill the dialog from one shared Report, store edits in it, and unfold the tree from fixed data.
QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

struct Report {
    // Keyed by the item IDs that dialog() writes out; "4" starts at "1" to agree with
    // onlyAccepted.
    QHash<QString, QString> values{{"1", "01.12.2026"}, {"2", "16.12.2026"},  {"3", "12"}, {"4", "1"},
                                   {"5", "2"},          {"6", "Центральный"}, {"7", "0"},  {"8", "по умолчанию"},
                                   {"9", "скрыт"}};
    bool onlyAccepted = true;
    int answered = 0;
};

// Values go out as JSON strings, numbers included. Level is "0" unless given; dialog() passes "1"
// for item "7" alone.
QJsonObject item(const char *id, const char *name, const char *style, const QString &value, const char *level = "0")
{
    return QJsonObject{{"ID", id},           {"Name", QString::fromUtf8(name)},
                       {"ShortName", ""},    {"Level", level},
                       {"EditStyle", style}, {"ObjRef", ""},
                       {"Value", value},     {"Options", "0"},
                       {"CheckState", ""},   {"OnEdit", ""},
                       {"OnChange", ""}};
}

QByteArray dialog(const Report &r)
{
    // Rebuilt from the Report on each request, so a reloaded dialog shows the stored edits. On a
    // const hash, operator[] returns an empty string for a missing key and inserts nothing.
    QJsonArray items{item("1", "Дата с", "2", r.values["1"]),
                     item("2", "Дата по", "2", r.values["2"]),
                     item("3", "Номер заявления", "0", r.values["3"]),
                     item("4", "Только принятые", "4", r.values["4"]),
                     item("5", "Копий", "8", r.values["5"]),
                     item("6", "Район", "1", r.values["6"]),
                     item("7", "Отправить копию", "13", r.values["7"], "1"),
                     item("8", "Шаблон", "16", r.values["8"]),
                     item("9", "Служебный", "32", r.values["9"])};
    const QString caption = r.onlyAccepted ? QStringLiteral("Отчёт по заявлениям: принятые")
                                           : QStringLiteral("Отчёт по заявлениям: все");
    return json(QJsonObject{
        {"Path", "demo/history"}, {"Caption", caption}, {"NextID", "10"}, {"Version", "1"}, {"Items", items}});
}

// leaf is "1" for a row without children and "0" for one that groupTree() can unfold, so a row
// given children there needs "0" here.
QJsonObject row(const char *id, const char *text, const char *leaf)
{
    return QJsonObject{{"ID", id}, {"Text", QString::fromUtf8(text)}, {"leaf", leaf}};
}

QByteArray tree(const QJsonArray &rows) { return json(QJsonObject{{"Tree", QJsonObject{{"items", rows}}}}); }

// Returns one level per call: an empty group gives the top rows, "10" and "20" give their
// children.
QByteArray groupTree(const QByteArray &group)
{
    if (group.isEmpty())
        return tree({row("10", "Администрация", "0"), row("20", "Отдел заявлений", "0"), row("30", "Архив", "1")});
    if (group == "10")
        return tree({row("11", "Приёмная", "1"), row("12", "Канцелярия", "1")});
    if (group == "20")
        return tree({row("21", "Приём граждан — окно 1", "1"), row("22", "Приём граждан — окно 2", "1"),
                     row("23", "Выездная служба по заявлениям жителей отдалённых районов области", "1")});
    // Leaves and unknown groups get an empty items array rather than an error.
    return tree({});
}

// Flat lookup from row ID to the name used in the final message. A row added to groupTree() needs
// an entry here too, or the message shows its bare ID. The texts may differ: "23" has a shorter
// name here than in the tree.
QHash<QString, QString> units()
{
    return {{"10", "Администрация"},
            {"11", "Приёмная"},
            {"12", "Канцелярия"},
            {"20", "Отдел заявлений"},
            {"21", "Приём граждан — окно 1"},
            {"22", "Приём граждан — окно 2"},
            {"23", "Выездная служба"},
            {"30", "Архив"}};
}

QJsonObject command(const char *token, QJsonObject params) { return QJsonObject{{"Token", token}, {"Params", params}}; }

const DemoRoutes kParamRoutes(DemoRoutes::Areas + 1, [](FakeServer &s) {
    auto report = std::make_shared<Report>();
    DemoProgram::all().push_back(DemoProgram{
        [](const QString &name) -> std::optional<FakeReply> {
            // An empty optional passes the event on to the next program; any reply would end the
            // search.
            if (name != u"btnHistory")
                return std::nullopt;
            return FakeReply::json(
                json(command("ExecuteParamDialog", {{"Path", "demo/history"}, {"RequestID", "params-dialog"}})));
        },
        [](const QString &id, const QByteArray &body) -> std::optional<FakeReply> {
            // A body that is not a JSON object, or a Result that is not a string, ends up as an
            // empty string here.
            const QString result = QJsonDocument::fromJson(body).object().value("Result").toString();
            if (id == u"params-dialog") {
                // Only "1" goes on to the tree; any other result ends the dialogue with an empty
                // object.
                if (result != u"1")
                    return FakeReply::json("{}");
                return FakeReply::json(json(command("ShowDataSet", {{"DlgType", "2"},
                                                                    {"Path", "demo/units"},
                                                                    {"Title", "Выберите подразделение"},
                                                                    {"RequestID", "params-tree"}})));
            }
            if (id == u"params-tree") {
                if (result.isEmpty())
                    return FakeReply::json("{}");
                // Result is the chosen row's ID: "12" puts «Канцелярия» into the message, while an
                // unlisted "99" falls back to «99».
                return FakeReply::json(
                    json(command("MessageBox", {{"Message", QStringLiteral("Отчёт строится по подразделению «%1».")
                                                                .arg(units().value(result, result))},
                                                {"DlgType", "2"},
                                                {"Buttons", "1"},
                                                {"RequestID", "params-done"}})));
            }
            // Claims the closing answer although nothing follows it, so the search does not go on
            // to other programs.
            if (id == u"params-done")
                return FakeReply::json("{}");
            return std::nullopt;
        }});
    s.on("GET", "/mobile~programs/GetParamDialog",
         [report](const RecordedRequest &) { return FakeReply::json(dialog(*report)); });
    s.on("GET", "/mobile~programs/setParamProperty", [report](const RecordedRequest &r) {
        const QString id = QString::fromUtf8(r.header("ID"));
        const QString value = QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("Value", QUrl::FullyDecoded);
        // These two items send their state in the CheckState header; the others send theirs in the
        // query's Value.
        if (id == u"4" || id == u"7") {
            report->values[id] = QString::fromUtf8(r.header("CheckState"));
            if (id == u"4") {
                // Anything but "0" counts as on. The flag must follow values["4"], because the
                // caption is chosen by the flag and the item shows the value.
                report->onlyAccepted = report->values[id] != u"0";
                return FakeReply::json(R"({"NeedRefresh":"1"})");
            }
        } else {
            report->values[id] = value;
        }
        return FakeReply::json("{}");
    });
    s.on("GET", "/mobile~programs/GetParamValues", [](const RecordedRequest &r) {
        // The last entry is a bare string among id/text objects, so this list exercises both
        // shapes.
        if (r.header("ID") == "6" || r.header("ID") == "7")
            return FakeReply::json(
                json(QJsonObject{{"Items", QJsonArray{QJsonObject{{"id", "1"}, {"text", "Центральный"}},
                                                      QJsonObject{{"id", "2"}, {"text", "Северный"}},
                                                      QJsonObject{{"id", "3"}, {"text", "Заречный"}}, "Все районы"}}}));
        return FakeReply::json(R"({"Items":[]})");
    });
    s.on("GET", "/mobile~programs/GetGroupTree",
         [](const RecordedRequest &r) { return FakeReply::json(groupTree(r.header("GroupID"))); });
});

} // namespace
