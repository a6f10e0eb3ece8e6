/*
 * Lets tests drive the form engine against a scripted HTTP server and look at plain named widgets
 * in place of the real ones. A test builds reply bodies with the JSON helpers, queues them by path
 * in ScriptedServer, then acts through the FormModel of an EngineFixture. The engine's requests
 * take the queued replies in order, and the widgets it asks for come from FakeWidgetFactory, which
 * records their tags and some of their arguments. Results are read back through namesOf(), the
 * factory's lists, the recorded requests and the captured log. Replies must be queued before the
 * request that needs them, since a path with an empty queue is answered at once.
 */
#pragma once

// Shared test fixture of the form engine: a fake server with scripted
// replies, the application context with a navigator, and a widget factory
// that makes plain named widgets.

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <deque>
#include <map>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "form_widgets/section_placeholder.h"
#include "json_models/button_model.h"
#include "json_models/form_elements/form_label.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"
#include "models/form_sections.h"
#include "models/load_model.h"
#include "support/command_reply.h"
#include "support/fake_server.h"
#include "support/test_env.h"

// Makes one plain widget per element, named "<kind>:<name>", and remembers
// what each kind was made with.
class FakeWidgetFactory final : public ElementWidgetFactory {
public:
    // Tags in the order of creation. Placeholders are missing here because sectionPlaceholder()
    // does not go through make().
    QStringList made;
    QStringList menus;   // popup menu type:name per label/button/panel, in order
    QStringList anchors; // container anchors per button
    // One entry per tabbed or category container, both kinds mixed in creation order; the inner
    // list has one widget list per page or panel.
    QList<QList<WidgetListPtr>> pageLists;
    // One entry per gradient panel, the sole kind that is handed a content height.
    QList<double> contentHeights;
    bool noButtons = false; // pretend the button widget does not exist yet

    // The widget has no parent and the factory keeps just its tag, so whoever asked for it must
    // take ownership.
    QWidget *make(const QString &tag)
    {
        made << tag;
        auto *w = new QWidget;
        w->setObjectName(tag);
        return w;
    }
    // The tag of a shape is built from its left position: a shape with left "10" becomes
    // "shape:10".
    QWidget *shape(AppContext *, const FShape &e, double) override { return make(QStringLiteral("shape:") + e.left); }
    QWidget *label(AppContext *, const FLabel &e, double, const PopupMenu &m) override
    {
        // An entry is added for a label without a menu too, so positions in the list still match;
        // an empty type and name give ":".
        menus << m.type + u':' + m.name;
        return make(QStringLiteral("label:") + e.labelName);
    }
    QWidget *image(AppContext *, const FImage &e, double) override
    {
        return make(QStringLiteral("image:") + e.nameText);
    }
    QWidget *checkBox(AppContext *, const FSectionCheckBox &e, double) override
    {
        return make(QStringLiteral("check:") + e.nameText);
    }
    QWidget *radioButton(AppContext *, const FRadioButton &e, double) override
    {
        return make(QStringLiteral("radio:") + e.name);
    }
    QWidget *sectionEditor(AppContext *, const FSectionEditor &e, double) override
    {
        return make(QStringLiteral("editor:") + e.name);
    }
    QWidget *sectionPanel(AppContext *, const FSectionPanel &e, double) override
    {
        return make(QStringLiteral("panel:") + e.name);
    }
    QWidget *tabbedPages(AppContext *, const FTabbedPages &e, double, const QList<WidgetListPtr> &pages) override
    {
        pageLists << pages;
        // The tag carries the page indexes in the order the element holds them: pages 0 and 2 give
        // "tabs:0,2".
        QStringList order;
        for (const auto &p : e.tabPagePanel)
            order << p.index;
        return make(QStringLiteral("tabs:") + order.join(u','));
    }
    QWidget *categoryPanelGroup(AppContext *, const FCategoryPanelGroup &e, double,
                                const QList<WidgetListPtr> &panels) override
    {
        pageLists << panels;
        return make(QStringLiteral("category:") + e.text);
    }
    QWidget *gradientPanel(AppContext *, const FGradientPanel &e, double, double contentHeight, double, WidgetListPtr,
                           const PopupMenu &m) override
    {
        contentHeights << contentHeight;
        menus << m.type + u':' + m.name;
        return make(QStringLiteral("gradient:") + e.nameText);
    }
    QWidget *memo(AppContext *, const FMemo &e, double) override { return make(QStringLiteral("memo:") + e.name); }
    QWidget *button(AppContext *, const QString &a, const FButton &e, double, const PopupMenu &m) override
    {
        // Leaves before anything is recorded, so a button refused here shows up in none of the
        // lists.
        if (noButtons)
            return nullptr;
        anchors << a;
        menus << m.type + u':' + m.name;
        return make(QStringLiteral("button:") + e.nameText);
    }
    // The real placeholder: the tests look at its text and place.
    QWidget *sectionPlaceholder() override { return newSectionPlaceholder(); }
};

// Reads the literals as UTF-8, so Cyrillic names compare correctly with the tags from make() and
// namesOf().
inline QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QString::fromUtf8(n);
    return out;
}

// A null list gives the same empty result as a list without widgets; a test that must tell them
// apart has to check the pointer itself.
inline QStringList namesOf(const WidgetListPtr &list)
{
    QStringList out;
    if (!list)
        return out;
    for (QWidget *w : list->widgets())
        out << w->objectName();
    return out;
}

// A form object with the required properties and the given entries.
inline QByteArray formObject(const QByteArray &entries, const QByteArray &width = "400",
                             const QByteArray &height = "600", const QByteArray &more = {})
{
    // The arguments are pasted in as raw JSON text, unescaped. Entries must be complete
    // "key":value members joined by commas, with none at either end: labelEntry("A") + ',' +
    // labelEntry("B").
    QByteArray f = R"({"Type":"TForm","Width":")" + width + R"(","Height":")" + height +
                   R"(","Left":"0","Top":"0","Font-name":"PT Sans","Font-size":"12","Font-style":"",)"
                   R"("Font-color":"","Back-color":"","Anchors":"лево,верх","OnOpen":"")";
    // Extra properties go ahead of the entries, and the text keeps the caller's order. Each part
    // brings its own comma, so leaving one out still gives valid JSON.
    if (!more.isEmpty())
        f += ',' + more;
    if (!entries.isEmpty())
        f += ',' + entries;
    return f + '}';
}

// The key serves as the label's text as well, so a test can find the label by either.
inline QByteArray labelEntry(const QByteArray &key, const QByteArray &top = "10", const QByteArray &menu = {})
{
    QByteArray e = '"' + key + R"(":{"Type":"TLabel","Left":"10","Top":")" + top +
                   R"(","Width":"100","Height":"20","Text":")" + key + '"';
    // Without a menu the property is left out altogether instead of being sent empty.
    if (!menu.isEmpty())
        e += R"(,"NamePopupMenu":")" + menu + '"';
    return e + '}';
}

inline QByteArray buttonEntry(const QByteArray &key, const QByteArray &yscroll = "-1")
{
    return '"' + key + R"(":{"Type":"TButton","Left":"5","Top":"50","Width":"80","Height":"30","Text":")" + key +
           R"(","Yscroll":")" + yscroll + R"("})";
}

// A section-form reply.
inline QByteArray sectionReply(const QByteArray &name, const QByteArray &entries, const QByteArray &width = "400",
                               const QByteArray &height = "600")
{
    // The form is nested as an object, not as a quoted string.
    return R"({"Name":")" + name + R"(","Form":)" + formObject(entries, width, height) + '}';
}

// A modal form with the required properties, its path "modal/1", and these
// elements; without any, one label "Модальная форма".
inline QJsonObject modalFormObject(const QJsonObject &elements = {}, const QString &height = QStringLiteral("300"))
{
    QJsonObject form{{QStringLiteral("Font-name"), QStringLiteral("PTSans")},
                     {QStringLiteral("Font-size"), QStringLiteral("12")},
                     {QStringLiteral("Font-style"), QString()},
                     {QStringLiteral("Font-color"), QString()},
                     {QStringLiteral("Back-color"), QString()},
                     {QStringLiteral("Anchors"), QStringLiteral("лево,верх")},
                     {QStringLiteral("OnOpen"), QString()},
                     {QStringLiteral("Left"), QStringLiteral("0")},
                     {QStringLiteral("Top"), QStringLiteral("0")},
                     {QStringLiteral("Width"), QStringLiteral("410")},
                     {QStringLiteral("Height"), height},
                     {QStringLiteral("Path"), QStringLiteral("modal/1")}};
    if (elements.isEmpty())
        form[QStringLiteral("L")] = QJsonObject{{QStringLiteral("Type"), QStringLiteral("TLabel")},
                                                {QStringLiteral("Left"), QStringLiteral("10")},
                                                {QStringLiteral("Top"), QStringLiteral("10")},
                                                {QStringLiteral("Width"), QStringLiteral("300")},
                                                {QStringLiteral("Height"), QStringLiteral("20")},
                                                {QStringLiteral("Text"), QStringLiteral("Модальная форма")}};
    // Elements are added last, so one keyed like a form property, such as "Height", replaces it.
    // QJsonObject keeps its keys sorted: elements come out by key, not in the order given, unlike
    // the text built by formObject().
    for (auto it = elements.begin(); it != elements.end(); ++it)
        form[it.key()] = it.value();
    return form;
}

// "ExecuteModalDialog" with three buttons and this form.
inline QByteArray modalDialogReply(const QString &requestID, const QJsonObject &form = modalFormObject(),
                                   const QString &caption = QStringLiteral("Выбор"))
{
    // The form sits under "jsonData", apart from the parameters. The number of buttons is sent as
    // text, like the sizes in the form.
    const QJsonObject params{{QStringLiteral("Buttons"), QStringLiteral("3")},
                             {QStringLiteral("RequestID"), requestID},
                             {QStringLiteral("Caption"), caption}};
    const QJsonObject o{{QStringLiteral("Token"), QStringLiteral("ExecuteModalDialog")},
                        {QStringLiteral("Params"), params},
                        {QStringLiteral("jsonData"), QJsonObject{{QStringLiteral("Form"), form}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A label of the section tapped: its element event, as the form sends it.
inline QCoro::Task<> labelTapped(FormModel &m, QString name, QString section)
{
    // Name and section are taken by value and these locals live in the coroutine frame, so they
    // remain valid while the awaited call is suspended. The model is a reference and must outlive
    // the task.
    const QString tag = QStringLiteral("0");
    const FLabel element;
    const QString checked = QStringLiteral("2");
    co_await m.sections().elementEvent(name, section, tag, element, checked, std::nullopt, nullptr);
}

// A body that is not valid JSON, or is an array, gives an empty object and no error, so a missing
// key may mean a malformed body.
inline QJsonObject jsonOf(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

// The server's replies by path, in order; a path without queued replies answers "{}".
class ScriptedServer {
public:
    FakeServer server;

    ScriptedServer()
    {
        server.start();
        // The handler captures this, so the object must stay where it was built while the server
        // runs.
        server.onPrefix("", "/", [this](const RecordedRequest &r) {
            auto &q = m_queue[r.path];
            if (q.empty())
                return FakeReply::json("{}");
            // The reply is copied before pop_front() destroys it in the queue. With two replies
            // queued, the third request to that path gets "{}".
            FakeReply reply = q.front();
            q.pop_front();
            return reply;
        });
    }
    void queue(const QByteArray &path, const QByteArray &body) { m_queue[path].push_back(FakeReply::json(body)); }
    // Takes a ready reply, for answers other than a plain JSON body.
    void queue(const QByteArray &path, const FakeReply &reply) { m_queue[path].push_back(reply); }
    QList<RecordedRequest> to(const QByteArray &path) const { return server.requestsTo(path); }
    // Runs the event loop for up to five seconds and returns false on timeout, so the result needs
    // checking. The count covers all requests recorded for the path: after one has arrived,
    // waiting for the next takes n = 2.
    bool waitFor(const QByteArray &path, int n = 1)
    {
        return QTest::qWaitFor([&] { return server.requestsTo(path).size() >= n; }, 5000);
    }

private:
    std::map<QByteArray, std::deque<FakeReply>> m_queue;
};

// Our own headers of a request in order (the HTTP stack adds its own after them).
inline QList<QByteArray> ownHeaders(const RecordedRequest &r)
{
    // The names are in lower case and contains() is case-sensitive, so headerNames() has to supply
    // them in that form. The result follows the request's order, not this list's.
    static const QList<QByteArray> ours{"licguid", "content-type", "sectionid", "sender",     "tag",    "size",
                                        "checked", "path",         "result",    "requestid",  "progid", "name",
                                        "params",  "notification", "zht",       "veskwebsrv", "smart"};
    QList<QByteArray> out;
    for (const QByteArray &n : r.headerNames()) {
        if (ours.contains(n))
            out << n;
    }
    return out;
}

// Ties the server, the application context and the fake factory together for one test. Members are
// destroyed in reverse order of declaration, so the server, declared first, is still there while
// the context goes away.
class EngineFixture {
public:
    ScriptedServer remote;
    AppContext app;
    Navigator *navigator = nullptr;
    // Shared with the layout, so a test can read the records or set noButtons while the engine
    // uses the same factory.
    std::shared_ptr<FakeWidgetFactory> factory = std::make_shared<FakeWidgetFactory>();
    QStringList logged; // every logged line, info and error

    EngineFixture()
    {
        navigator = new Navigator;
        navigator->resize(410, 720);
        navigator->setRoot(new QWidget);
        app.setPageHost(navigator);
        FormModel &m = model();
        // The address can be asked for here because remote is a member: its constructor has
        // already started the server.
        m.session().url = remote.server.baseUrl();
        m.session().licGUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
        m.session().veskWebSrv = QStringLiteral("srv7");
        m.session().http = plainHttpClient();
        m.layout().setWidgetFactory(factory);
        // Installed last, so lines logged during the set-up above do not end up in the list.
        logger().setSink([this](Logger::Level, const QString &text) { logged << text; });
    }
    ~EngineFixture()
    {
        // The sink writes to logged, which is destroyed before app. Clearing it first keeps lines
        // logged during the teardown from reaching a dead list.
        logger().setSink({});
        // The fixture owns the navigator through a raw pointer and deletes it here, before the
        // members are destroyed.
        delete navigator;
    }
    FormModel &model() { return app.form(); }
    bool busy() { return app.load().isBlocked(); }
    // Lines logged that name a path.
    int loggedRequests(const QString &path) const
    {
        // Counts lines, not occurrences, and matches the path as a substring: "form/1" also counts
        // a line that names "form/10". Error lines count too.
        int n = 0;
        for (const QString &l : logged)
            n += l.contains(path) ? 1 : 0;
        return n;
    }
};
