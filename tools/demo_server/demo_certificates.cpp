// A server program that lists the user's certificates and asks for a detached
// signature of a fixed text. It adds the button "Подписать документ" to the
// "Начисления" form and answers its chain; every other request goes to the
// routes it wraps.
//   GET  /mobile~forms/ElementEvent?Name=btnSignDemo   GetCertificateList
//   POST /mobile~project/ResumeRequest   the list -> ShowDataSet -> ClientSignStream -> message
//   POST /mobile~programs/HandleTable, GET /mobile~programs/GetTableLayout   the certificate table
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

#include "demo_registry.h"
#include "fake_server.h"

namespace {

// Sent for signing as base64 of its UTF-8 bytes and quoted again in the closing message.
const QString kText = QStringLiteral("Согласие на обработку данных, демо");

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// State of the signing chain, shared by the routes below. Each command sent to the client carries
// a RequestID, and waiting remembers which step the answer with that ID belongs to.
struct SignDemo {
    enum class Step { List, Pick, Sign, Done };
    QHash<QString, Step> waiting;
    QStringList serials; // of the last list, in its order
    int nextId = 1;

    // Files the step under a fresh ID: the first call returns "sign-1", the next "sign-2". The
    // counter only grows, so an ID still waiting is not overwritten.
    QString wait(Step step)
    {
        QString id = QStringLiteral("sign-") + QString::number(nextId++);
        waiting.insert(id, step);
        return id;
    }
};

// params is a copy, so adding RequestID leaves the caller's object alone; a RequestID already in
// it would be replaced.
QJsonObject command(const char *token, QJsonObject params, const QString &requestID)
{
    params.insert(QStringLiteral("RequestID"), requestID);
    return QJsonObject{{QStringLiteral("Token"), QString::fromLatin1(token)}, {QStringLiteral("Params"), params}};
}

// The client's answer to the box comes back too, so it gets an ID of its own under Done; without
// one, the answer would go on to the wrapped route.
QJsonObject message(SignDemo &demo, const QString &text)
{
    return command("MessageBox",
                   {{QStringLiteral("Message"), text},
                    {QStringLiteral("DlgType"), QStringLiteral("2")},
                    {QStringLiteral("Buttons"), QStringLiteral("1")}},
                   demo.wait(SignDemo::Step::Done));
}

QJsonObject signButton()
{
    return QJsonObject{{QStringLiteral("Type"), QStringLiteral("TButton")},
                       {QStringLiteral("Left"), QStringLiteral("16")},
                       {QStringLiteral("Top"), QStringLiteral("244")},
                       {QStringLiteral("Width"), QStringLiteral("368")},
                       {QStringLiteral("Height"), QStringLiteral("44")},
                       {QStringLiteral("Text"), QStringLiteral("Подписать документ")},
                       {QStringLiteral("Font-name"), QStringLiteral("Roboto")},
                       {QStringLiteral("Font-size"), QStringLiteral("14")},
                       {QStringLiteral("Font-style"), QStringLiteral("жирный")},
                       {QStringLiteral("Font-color"), QStringLiteral("Белый")},
                       {QStringLiteral("Back-color"), QStringLiteral("000:128:255")},
                       {QStringLiteral("Anchors"), QStringLiteral("лево,верх,право")},
                       {QStringLiteral("OnOpen"), QString()}};
}

// Moves the chain on by one answer: List leads to Pick, Pick to Sign, Sign to the closing message.
// A branch that cannot go on sends a message instead, which ends the chain.
FakeReply resume(SignDemo &demo, const RecordedRequest &r)
{
    const QString id = QString::fromUtf8(r.header("RequestID"));
    // take removes the ID, so each one is good for a single answer. For an unknown ID it would
    // return a default Step, which is List; the route therefore checks waiting before it calls
    // resume.
    const SignDemo::Step step = demo.waiting.take(id);
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    switch (step) {
    case SignDemo::Step::List: {
        // One certificate per line, with the serial ahead of the first semicolon: "01AB;Name"
        // yields "01AB". Blank lines, such as the one after a final line break, are skipped.
        const QString lines = body.value(QStringLiteral("Res")).toString();
        // A new list replaces the last one. The table route shows these serials, and the index
        // picked later counts in them.
        demo.serials.clear();
        for (const QString &line : lines.split(u'\n', Qt::SkipEmptyParts))
            demo.serials << line.section(u';', 0, 0);
        if (demo.serials.isEmpty())
            return FakeReply::json(json(message(demo, QStringLiteral("Сертификатов нет. Добавьте сертификат: "
                                                                     "меню → «Мои сертификаты»."))));
        return FakeReply::json(json(command("ShowDataSet",
                                            {{QStringLiteral("Path"), QStringLiteral("demo/certificates")},
                                             {QStringLiteral("DlgType"), QStringLiteral("1")},
                                             {QStringLiteral("Title"), QStringLiteral("Сертификаты")}},
                                            demo.wait(SignDemo::Step::Pick))));
    }
    case SignDemo::Step::Pick: {
        // The index arrives as text and counts from 0: with two serials, 0 and 1 are accepted and
        // 2 ends in the message, as does any Result but "1".
        const int index = body.value(QStringLiteral("RecordIndex")).toString().toInt();
        if (body.value(QStringLiteral("Result")).toString() != u"1" || index < 0 || index >= demo.serials.size())
            return FakeReply::json(json(message(demo, QStringLiteral("Сертификат не выбран."))));
        QJsonObject reply = command("ClientSignStream", {{QStringLiteral("Serial"), demo.serials.at(index)}},
                                    demo.wait(SignDemo::Step::Sign));
        // The data to sign stands beside Token and Params at the top level, which is why it is
        // added after command() has built the reply.
        reply.insert(QStringLiteral("RCDATA"), QString::fromLatin1(kText.toUtf8().toBase64()));
        return FakeReply::json(json(reply));
    }
    case SignDemo::Step::Sign: {
        // The signature counts as received once it decodes to at least one byte; its size goes
        // into the message.
        const QByteArray cms = QByteArray::fromBase64(body.value(QStringLiteral("RCDATA")).toString().toLatin1());
        if (cms.isEmpty())
            return FakeReply::json(json(message(demo, QStringLiteral("Подпись не получена."))));
        // The arg calls run one after the other, so kText must not hold a marker such as %1
        // itself: the second call would fill that in.
        return FakeReply::json(json(
            message(demo, QStringLiteral("Документ «%1» подписан: подпись CMS, %2 байт.").arg(kText).arg(cms.size()))));
    }
    // The closing message was answered, and nothing follows it.
    case SignDemo::Step::Done:
        break;
    }
    return FakeReply::json("{}");
}

// Serves the table that ShowDataSet opened. getRecords returns the rows; any other command gets
// the getFields reply with the row count alone.
FakeReply table(SignDemo &demo, const RecordedRequest &r)
{
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QString count = QString::number(demo.serials.size());
    if (body.value(QStringLiteral("command")).toString() != u"getRecords")
        return FakeReply::json(
            json({{QStringLiteral("command"), QStringLiteral("getFields")}, {QStringLiteral("RecordCount"), count}}));
    // Rows keep the order of demo.serials, so the row number the client sends back finds the same
    // serial. The comma goes ahead of each record but the first: two serials give two objects with
    // one comma between.
    QString records;
    for (const QString &serial : demo.serials)
        records += (records.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("{\"Data\":[\"") + serial +
                   QStringLiteral(";Установлен\"]}");
    return FakeReply::json((QStringLiteral("{\"command\":\"getRecords\",\"RecordCount\":\"") + count +
                            QStringLiteral("\",\"RecordSet\":{\"Attributes\":[\"Серийный номер\"],\"Records\":[") +
                            records + QStringLiteral("]}}"))
                               .toUtf8());
}

// Wraps the route of method and path: the handler answers, or hands the request on.
void wrap(FakeServer &s, const QByteArray &method, const QByteArray &path,
          std::function<std::optional<FakeReply>(const RecordedRequest &)> own)
{
    // Looked up before on() installs the wrapper; a lookup made afterwards could find the wrapper
    // itself and call it without end.
    const FakeServer::Handler previous = s.handlerFor(method, path);
    s.on(method, path, [previous, own](const RecordedRequest &r) {
        if (std::optional<FakeReply> mine = own(r))
            return *mine;
        // Reached when own declined the request. With no earlier handler the client still gets an
        // empty object.
        return previous ? previous(r) : FakeReply::json("{}");
    });
}

// The installer picks up the handlers present while it runs, so the routes it wraps have to be
// installed before it.
const DemoRoutes routes(DemoRoutes::Areas + 5, [](FakeServer &s) {
    // The handlers hold this pointer by value, which keeps the state alive after the installer
    // returns and lets them all see the same chain.
    auto demo = std::make_shared<SignDemo>();
    // The "Начисления" form gains the button.
    const FakeServer::Handler forms = s.handlerFor("GET", "/mobile~forms/GetSectionForm");
    s.on("GET", "/mobile~forms/GetSectionForm", [forms](const RecordedRequest &r) {
        FakeReply reply = forms ? forms(r) : FakeReply::json("{}");
        // Only this section gains the button; the reply for any other passes through as it came.
        if (r.header("SectionID") != "201")
            return reply;
        QJsonObject document = QJsonDocument::fromJson(reply.body).object();
        QJsonObject form = document.value(QStringLiteral("Form")).toObject();
        // Without a form in the reply there is nothing to add to, so it goes out unchanged.
        if (form.isEmpty())
            return reply;
        form.insert(QStringLiteral("btnSignDemo"), signButton());
        document.insert(QStringLiteral("Form"), form);
        return FakeReply::json(json(document));
    });
    wrap(s, "GET", "/mobile~forms/ElementEvent", [demo](const RecordedRequest &r) -> std::optional<FakeReply> {
        if (QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("Name")) != u"btnSignDemo")
            return std::nullopt;
        // Each press starts a chain of its own, with a new ID waiting at List.
        return FakeReply::json(json(command("GetCertificateList", {}, demo->wait(SignDemo::Step::List))));
    });
    wrap(s, "POST", "/mobile~project/ResumeRequest", [demo](const RecordedRequest &r) -> std::optional<FakeReply> {
        // Claims only IDs that wait() gave out, and leaves the entry in place for resume to take.
        if (!demo->waiting.contains(QString::fromUtf8(r.header("RequestID"))))
            return std::nullopt;
        return resume(*demo, r);
    });
    wrap(s, "POST", "/mobile~programs/HandleTable", [demo](const RecordedRequest &r) -> std::optional<FakeReply> {
        // The same Path that ShowDataSet sent; the two must change together.
        if (r.header("Path") != "demo/certificates")
            return std::nullopt;
        return table(*demo, r);
    });
    wrap(s, "GET", "/mobile~programs/GetTableLayout", [](const RecordedRequest &r) -> std::optional<FakeReply> {
        if (r.header("Path") != "demo/certificates")
            return std::nullopt;
        // The column bears the name that table() lists under Attributes.
        return FakeReply::json(R"({"Columns":[{"Name":"Серийный номер"}]})");
    });
});

} // namespace
