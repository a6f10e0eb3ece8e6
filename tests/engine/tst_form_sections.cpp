// Section forms, their caches, and the element events as the server sees them.

#include <QLabel>
#include <QTimer>

#include <optional>

#include "engine_fixture.h"
#include "form_widgets/widget_list.h"

// Drives a FormModel against a fake HTTP server and checks both sides of the exchange: the
// requests as they arrive and the state the model is left in. Tests that talk to the server build
// their own EngineFixture, so sections, caches and queued replies do not carry over between them.
// The usual path is to queue a reply under its URL path, wait for getSectionForm or elementEvent
// to finish, then compare the recorded requests with the shown widgets, the section maps and the
// field values. A reply has to be queued before the call that fetches it. Slots ending in _data
// supply the rows for the slot of the same name.
class TestFormSections : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name, once, before the first test, so the environment is
    // ready before a model or widget is created.
    void initTestCase() { initTestEnvironment(); }

    void newModelHoldsInitialValues();
    void openSectionSendsThreeRequests();
    void emptyGuidAndOddSectionIdOnTheWire();
    void cachedSectionSendsOnlyActiveSection();
    void refreshReloadsAndReplacesCache();
    void emptyReplyShowsPlaceholder();
    void spacedEmptyObjectFailsTheLoad();
    void sectionLoadFailures_data();
    void sectionLoadFailures();
    void leftSectionDropsLateReply();
    void clearSectionsForgetsCaches();
    void clearFormOnSectionReloads();

    void elementEventRequest_data();
    void elementEventRequest();
    void buttonScrollRule_data();
    void buttonScrollRule();
    void popupEventRequest();
    void eventFailures_data();
    void eventFailures();
    void headerWithLineBreakIsRefused();
    void eventFormThatFailsToLayOut_data();
    void eventFormThatFailsToLayOut();
    void bigFormLaidOutOverTurns_data();
    void bigFormLaidOutOverTurns();
};

// Uses a bare FormModel without the fixture, so the values compared come from construction alone
// and not from a session set up for the tests.
void TestFormSections::newModelHoldsInitialValues()
{
    FormModel m;
    QCOMPARE(m.switches().scaleToScreen, true);
    QCOMPARE(m.progress().showProgressBar, true);
    QCOMPARE(m.sections().formWidth, 200.0);
    QCOMPARE(m.sections().formHeight, 400.0);
    // -1 stands for a modal page that has not been moved; 0 is a real position. The event tests
    // rely on this starting value to tell "left alone" from "jumped to the top".
    QCOMPARE(m.modals().modalScrollOffset, -1.0);
    QVERIFY(m.dataSets().treeExpanded.isEmpty());
    QVERIFY(m.session().url.isEmpty() && m.sections().sectionID.isEmpty() && m.modals().path.isEmpty() &&
            m.session().lastReply().isEmpty());
    // The list pointers are set from the start and point to empty lists, so other code can ask for
    // the size before a section was opened.
    QVERIFY(m.sections().sectionWidgets && m.sections().sectionWidgets->isEmpty());
    QVERIFY(m.modals().modalWidgets && m.modals().modalWidgets->isEmpty());
    QVERIFY(m.sections().sectionCache.isEmpty() && m.modals().modalStack.isEmpty() && m.modals().modalParams.isEmpty());
    QVERIFY(!m.certificates().crypt && !m.session().http);
    QCOMPARE(m.layout().layoutCount, 0);
}

void TestFormSections::openSectionSendsThreeRequests()
{
    EngineFixture f;
    FormModel &m = f.model();
    // The entries come as label, button, label so that the order check below can tell grouping by
    // kind from document order. The last two arguments are the form's width and height.
    f.remote.queue("/mobile~forms/GetSectionForm",
                   sectionReply("Reply7",
                                labelEntry("L1") + ',' + buttonEntry("B1") + ',' + labelEntry("L2") +
                                    R"(,"Fab":{"Type":"TFloatingButton","ProgID":"77"})",
                                "360", "900"));
    QSignalSpy changed(&m.sections(), &FormSections::changed);
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("7"), false));
    // The end of getSectionForm is not taken as proof that this request has arrived. Without the
    // wait, at(0) below could index an empty list.
    QVERIFY(f.remote.waitFor("/mobile~project/SetActiveSection"));

    const auto active = f.remote.to("/mobile~project/SetActiveSection").at(0);
    // This request carries the GUID and the section in its query, which is why neither appears
    // among its headers.
    QCOMPARE(active.query, QByteArray("LicGUID=11111111-2222-3333-4444-555555555555&SectionID=7"));
    QCOMPARE(ownHeaders(active), (QList<QByteArray>{"content-type", "veskwebsrv"}));

    // Both requests must carry the same headers in the same order, so one loop checks them.
    // ownHeaders gives lower-case names, while header() is asked with the mixed-case ones.
    for (const QByteArray &path :
         {QByteArray("/mobile~tools/GetSectionTools"), QByteArray("/mobile~forms/GetSectionForm")}) {
        const auto reqs = f.remote.to(path);
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs[0].method, QByteArray("GET"));
        QCOMPARE(ownHeaders(reqs[0]), (QList<QByteArray>{"licguid", "content-type", "sectionid", "veskwebsrv"}));
        QCOMPARE(reqs[0].header("SectionID"), QByteArray("7"));
        QCOMPARE(reqs[0].header("LicGUID"), QByteArray("11111111-2222-3333-4444-555555555555"));
        QCOMPARE(reqs[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(reqs[0].header("VeskWebSrv"), QByteArray("srv7"));
    }
    // The form request goes out after the tools request.
    const auto &all = f.remote.server.requests();
    // -1 means not seen. If the form request is missing, form stays -1 and tools < form is false;
    // if the tools request is missing, tools >= 0 fails. One check therefore covers presence and
    // order.
    int tools = -1, form = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].path == "/mobile~tools/GetSectionTools")
            tools = i;
        if (all[i].path == "/mobile~forms/GetSectionForm")
            form = i;
    }
    QVERIFY(tools >= 0 && tools < form);

    // The document order is L1, B1, L2. Labels come out before buttons and keep their own order
    // among themselves; the floating button adds no entry to the list.
    QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1", "label:L2", "button:B1"}));
    // The cache holds the very list being shown, not a second one built from the same reply.
    QCOMPARE(m.sections().sectionCache.value(QStringLiteral("7")), m.sections().sectionWidgets);
    // The key is the ID that was asked for, the value is the name found in the reply.
    QCOMPARE(m.sections().sectionNames.value(QStringLiteral("7")), QStringLiteral("Reply7"));
    // The ProgID comes from the floating button's entry, and is kept both for the open section and
    // under the section's ID.
    QCOMPARE(m.sections().progID, QStringLiteral("77"));
    QCOMPARE(m.sections().sectionProgIDs.value(QStringLiteral("7")), QStringLiteral("77"));
    QCOMPARE(m.sections().formWidth, 360.0);
    QCOMPARE(m.sections().formHeight, 900.0);
    QCOMPARE(m.sections().sectionID, QStringLiteral("7"));
    QCOMPARE(changed.size(), 1);
    QVERIFY(!f.busy());
}

// Checks the two places where an ID travels: encoded in a query, and as it stands in a header.
void TestFormSections::emptyGuidAndOddSectionIdOnTheWire()
{
    EngineFixture f;
    FormModel &m = f.model();
    // The fixture starts with a GUID, so it has to be cleared before the section is opened.
    m.session().licGUID.clear();
    // In the query the space becomes %20, & becomes %26 and = becomes %3D, so "7 &x=1" arrives as
    // 7%20%26x%3D1 and stays one value.
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("7 &x=1"), false));
    QVERIFY(f.remote.waitFor("/mobile~project/SetActiveSection"));
    // Query values are encoded, so an ID cannot add parameters of its own.
    QCOMPARE(f.remote.to("/mobile~project/SetActiveSection").at(0).query,
             QByteArray("LicGUID=&SectionID=7%20%26x%3D1"));
    // An empty GUID still goes as an empty header.
    const auto form = f.remote.to("/mobile~forms/GetSectionForm").at(0);
    // Presence is checked apart from the value, since an empty value by itself would not prove
    // that the header was sent.
    QVERIFY(form.hasHeader("LicGUID"));
    QCOMPARE(form.header("LicGUID"), QByteArray());
    QCOMPARE(form.header("SectionID"), QByteArray("7 &x=1"));
}

// Opens section 1, edits a field, goes to section 2 and comes back. The return must be served from
// the cache, with the edit in place.
void TestFormSections::cachedSectionSendsOnlyActiveSection()
{
    EngineFixture f;
    FormModel &m = f.model();
    f.remote.queue(
        "/mobile~forms/GetSectionForm",
        sectionReply(
            "A",
            labelEntry("LA") +
                R"(,"Ed":{"Type":"TSectionEditor","Name":"ed","Text":"a0","Tag":"t1","Width":"10","Height":"10"})",
            "300", "500"));
    // Replies on one path are taken in the order queued, so this one goes to section 2. Its
    // different size shows later whether the size of section 1 was really restored.
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("B", labelEntry("LB"), "700", "1500"));
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("1"), false));
    // Kept to show that the return brings back this same list and not an equal one laid out again.
    const WidgetListPtr first = m.sections().sectionWidgets;
    // Values are keyed by the element's Name, "ed", and not by its key in the form, "Ed".
    QCOMPARE(m.fields().editorValues.value(QStringLiteral("ed")), QStringLiteral("a0"));
    m.fields().editorValues[QStringLiteral("ed")] = QStringLiteral("typed"); // the user edits the field

    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("2"), false));
    QCOMPARE(m.sections().formWidth, 700.0);
    // The model has one set of field values for whichever section is open, so a value of section 1
    // must not remain visible in section 2.
    QVERIFY(m.fields().editorValues.isEmpty() || !m.fields().editorValues.contains(QStringLiteral("ed")));

    // Empties the request log so that the count below covers the return visit alone.
    f.remote.server.clearRequests();
    QSignalSpy changed(&m.sections(), &FormSections::changed);
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("1"), false));
    QVERIFY(f.remote.waitFor("/mobile~project/SetActiveSection"));
    // The one request is SetActiveSection: neither the tools nor the form are fetched again.
    QCOMPARE(f.remote.server.requests().size(), 1);
    QCOMPARE(m.sections().sectionWidgets, first);
    QCOMPARE(changed.size(), 0);
    // The section shows its own form's size and the values it was left with.
    QCOMPARE(m.sections().formWidth, 300.0);
    QCOMPARE(m.sections().formHeight, 500.0);
    // "typed" and not "a0": what is restored is the value at the moment the section was left, not
    // the one the server first sent.
    QCOMPARE(m.fields().editorValues.value(QStringLiteral("ed")), QStringLiteral("typed"));
    QCOMPARE(m.fields().editorTags.value(QStringLiteral("ed")), QStringLiteral("t1"));
    QVERIFY(m.modals().path.isEmpty());
}

// A second opening with the refresh argument set must go to the server although the section is
// already cached.
void TestFormSections::refreshReloadsAndReplacesCache()
{
    EngineFixture f;
    FormModel &m = f.model();
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("A", labelEntry("L1")));
    // A different label in the second reply tells the new layout from the old one.
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("A", labelEntry("L2")));
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("1"), false));
    const WidgetListPtr first = m.sections().sectionWidgets;
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("1"), true));
    QCOMPARE(f.remote.to("/mobile~tools/GetSectionTools").size(), 2);
    QCOMPARE(f.remote.to("/mobile~forms/GetSectionForm").size(), 2);
    // A refresh puts a new list in place of the old one rather than refilling it, so whoever still
    // holds the first list does not see it change.
    QVERIFY(m.sections().sectionWidgets != first);
    // The cache entry has to follow the shown list; otherwise the next plain opening would bring
    // back the widgets from before the refresh.
    QCOMPARE(m.sections().sectionCache.value(QStringLiteral("1")), m.sections().sectionWidgets);
    QCOMPARE(namesOf(m.sections().sectionWidgets), QStringList{QStringLiteral("label:L2")});
}

// A reply of exactly "{}" means there is no form, which is not treated as an error: a one-label
// list takes the place of the section.
void TestFormSections::emptyReplyShowsPlaceholder()
{
    EngineFixture f;
    FormModel &m = f.model();
    // Values are planted by hand so that the check below proves they were cleared, and were not
    // just empty all along.
    m.fields().editorValues[QStringLiteral("x")] = QStringLiteral("1");
    m.fields().editorTags[QStringLiteral("x")] = QStringLiteral("1");
    f.remote.queue("/mobile~forms/GetSectionForm", "{}");
    QSignalSpy changed(&m.sections(), &FormSections::changed);
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("5"), false));
    QCOMPARE(m.sections().sectionWidgets->size(), 1);
    auto *label = qobject_cast<QLabel *>(m.sections().sectionWidgets->at(0));
    QVERIFY(label);
    // The text is Russian for "The section is missing".
    QCOMPARE(label->text(), QStringLiteral("Секция отсутствует"));
    QCOMPARE(label->font().pixelSize(), 20);
    // The placeholder is not cached, so a later opening of the section is not answered with it.
    QVERIFY(m.sections().sectionCache.isEmpty());
    QVERIFY(m.sections().progID.isEmpty());
    QVERIFY(m.fields().editorValues.isEmpty() && m.fields().editorTags.isEmpty());
    QCOMPARE(m.session().lastReply(), QStringLiteral("{}"));
    QCOMPARE(changed.size(), 1);

    // Shown on a page, it sits 100 px down across the page's width.
    WidgetListHost host;
    // The size matters to the checks below: the label is expected to take the full 410 px of
    // width.
    host.resize(410, 720);
    host.setList(m.sections().sectionWidgets);
    host.show();
    // The host must have taken the label in; otherwise the label's y and width would say nothing
    // about its place on the page.
    QVERIFY(host.isAncestorOf(label));
    QCOMPARE(label->y(), 100);
    QCOMPARE(label->width(), 410);
}

// Only the exact text "{}" gives the placeholder. With a space inside, the reply goes the way of a
// failed load: an empty list instead of one label, and still one changed signal.
void TestFormSections::spacedEmptyObjectFailsTheLoad()
{
    EngineFixture f;
    FormModel &m = f.model();
    f.remote.queue("/mobile~forms/GetSectionForm", "{ }");
    QSignalSpy changed(&m.sections(), &FormSections::changed);
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("5"), false));
    QVERIFY(m.sections().sectionWidgets->isEmpty());
    QVERIFY(m.sections().sectionCache.isEmpty());
    QCOMPARE(changed.size(), 1);
    QVERIFY(!f.busy());
}

// The first three modes upset the whole server, so the other requests of the load are hit too. The
// last two spoil just the form reply.
void TestFormSections::sectionLoadFailures_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("status 500") << QStringLiteral("500");
    QTest::newRow("dropped connection") << QStringLiteral("drop");
    QTest::newRow("malformed body") << QStringLiteral("malformed");
    QTest::newRow("width not a number") << QStringLiteral("width");
    QTest::newRow("bad element number") << QStringLiteral("element");
}

void TestFormSections::sectionLoadFailures()
{
    QFETCH(QString, mode);
    EngineFixture f;
    FormModel &m = f.model();
    // "width" sends the form width "wide"; "element" gives L1 good values and L2 an empty number,
    // so that the layout fails after one label is done.
    if (mode == u"500")
        f.remote.server.setForceStatus500(true);
    else if (mode == u"drop")
        f.remote.server.setDropConnections(true);
    else if (mode == u"malformed")
        f.remote.server.setMalformedBodies(true);
    else if (mode == u"width")
        f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("A", labelEntry("L1"), "wide"));
    else
        f.remote.queue("/mobile~forms/GetSectionForm",
                       sectionReply("A", labelEntry("L1") + ',' + labelEntry("L2", "")));
    QSignalSpy changed(&m.sections(), &FormSections::changed);
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("3"), false));
    // A failed load is announced exactly once, like a good one, so the page learns that the wait
    // is over.
    QCOMPARE(changed.size(), 1);
    QVERIFY(!f.busy());
    // Nothing is recorded under the section's ID unless the whole load succeeds. In the "width"
    // and "element" rows the reply does carry the name "A", and it still must not be kept.
    QVERIFY(m.sections().sectionCache.isEmpty() && m.sections().sectionNames.isEmpty() &&
            m.sections().sectionProgIDs.isEmpty());
    QVERIFY(m.sections().progID.isEmpty());
    // A layout that failed half way keeps what it had laid out.
    QCOMPARE(namesOf(m.sections().sectionWidgets),
             mode == u"element" ? QStringList{QStringLiteral("label:L1")} : QStringList());
}

// Section A is left for B while A's form is still on its way; the reply that then arrives for A
// must change nothing.
void TestFormSections::leftSectionDropsLateReply()
{
    EngineFixture f;
    FormModel &m = f.model();
    FakeReply slow = FakeReply::json(sectionReply("A", labelEntry("LA")));
    // The delay keeps A's reply in flight long enough for B to be opened and loaded first.
    slow.delayMs = 300;
    f.remote.queue("/mobile~forms/GetSectionForm", slow);
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("B", labelEntry("LB")));
    // The task is kept and not awaited, so that A's load is under way when B is opened.
    auto first = m.sections().getSectionForm(QStringLiteral("A"), false);
    // Replies are handed out in queue order. Waiting until A's form request has reached the server
    // makes sure that A takes the slow reply and not B.
    QVERIFY(f.remote.waitFor("/mobile~forms/GetSectionForm"));
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("B"), false));
    // Waiting for A as well means that the checks below run after its late reply has been dealt
    // with, not before it came.
    QCoro::waitFor(std::move(first));
    QCOMPARE(m.sections().sectionID, QStringLiteral("B"));
    QCOMPARE(namesOf(m.sections().sectionWidgets), QStringList{QStringLiteral("label:LB")});
    // The late form is not stored for a future visit either.
    QVERIFY(!m.sections().sectionCache.contains(QStringLiteral("A")));
}

// Clearing drops what is remembered about sections but leaves the open one alone, without a
// changed signal.
void TestFormSections::clearSectionsForgetsCaches()
{
    EngineFixture f;
    FormModel &m = f.model();
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("A", labelEntry("L1")));
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("1"), false));
    const WidgetListPtr shown = m.sections().sectionWidgets;
    QSignalSpy changed(&m.sections(), &FormSections::changed);
    m.sections().clearSections();
    QVERIFY(m.sections().sectionCache.isEmpty() && m.sections().sectionNames.isEmpty() &&
            m.sections().sectionProgIDs.isEmpty());
    QCOMPARE(m.sections().sectionWidgets, shown); // the open section still shows its widgets
    QCOMPARE(changed.size(), 0);
    f.remote.server.clearRequests();
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("1"), false));
    // The same ID was loaded before, so a form request here shows that the cache entry is really
    // gone.
    QCOMPARE(f.remote.to("/mobile~forms/GetSectionForm").size(), 1);
}

// clearFormOnSection acts only when clearFormPending is set; then it resets the flag and reloads
// the open section.
void TestFormSections::clearFormOnSectionReloads()
{
    EngineFixture f;
    FormModel &m = f.model();
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("A", labelEntry("L1")));
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("1"), false));
    f.remote.server.clearRequests();

    QSignalSpy changed(&m.sections(), &FormSections::changed);
    m.sections().clearFormOnSection(); // nothing pending
    QCOMPARE(changed.size(), 0);
    // The call hands back nothing to wait for, and a request just started might not be in the
    // server's log yet, so the count of requests under way is checked instead.
    QCOMPARE(httpRequestsUnderWay(), 0);

    m.sections().clearFormPending = true;
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("A", labelEntry("L9")));
    m.sections().clearFormOnSection();
    // The flag is down as soon as the call returns, before the reload has finished, so calling
    // again does not find it still pending.
    QVERIFY(!m.sections().clearFormPending);
    // Checked before the event loop runs again: a change is announced at once, not only when the
    // new form arrives.
    QVERIFY(changed.size() >= 1);
    // The reload goes on after the call has returned, so this check keeps the event loop running
    // until L9 shows up or the time is out.
    QTRY_COMPARE(namesOf(m.sections().sectionWidgets), QStringList{QStringLiteral("label:L9")});
    // Only the pending reload reached the server.
    QCOMPARE(f.remote.to("/mobile~tools/GetSectionTools").size(), 1);
    QCOMPARE(f.remote.to("/mobile~forms/GetSectionForm").size(), 1);
}

// Each row gives the inputs of one event together with the exact query and the headers, in order,
// that must arrive.
void TestFormSections::elementEventRequest_data()
{
    QTest::addColumn<QString>("name");
    // A QVariant can tell three cases apart: no text, empty text and some text. A plain string
    // could not separate the first two.
    QTest::addColumn<QVariant>("text"); // invalid: no text
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("vesk");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QList<QByteArray>>("headers");

    // The header list for checked "2", an empty path and a routing value. Other rows add checked
    // after size, path after checked, or drop veskwebsrv.
    const QList<QByteArray> base{"licguid", "content-type", "sectionid", "tag", "size", "zht", "veskwebsrv"};
    // checked "2" means that there is no state to report: the header is left out, while "0" and
    // "1" are sent.
    QTest::newRow("checked 2, no text") << QStringLiteral("Btn1") << QVariant() << QStringLiteral("2")
                                        << QStringLiteral("") << QStringLiteral("srv7") << QByteArray("Name=Btn1")
                                        << base;
    QTest::newRow("checked 0") << QStringLiteral("Chk") << QVariant() << QStringLiteral("0") << QStringLiteral("")
                               << QStringLiteral("srv7") << QByteArray("Name=Chk")
                               << QList<QByteArray>{"licguid", "content-type", "sectionid", "tag",
                                                    "size",    "checked",      "zht",       "veskwebsrv"};
    // QVariant(QString()) is valid though the string is empty, so Text= is sent; the row above has
    // no Text at all.
    QTest::newRow("empty text") << QStringLiteral("E") << QVariant(QString()) << QStringLiteral("2")
                                << QStringLiteral("") << QStringLiteral("srv7") << QByteArray("Name=E&Text=") << base;
    // Spaces, & and = are escaped, while !*'()~ go as they are. Cyrillic is escaped byte by byte
    // from UTF-8, so К becomes %D0%9A.
    QTest::newRow("spaces and Cyrillic") << QStringLiteral("Кнопка 1") << QVariant(QStringLiteral("a b!*'()~&="))
                                         << QStringLiteral("2") << QStringLiteral("") << QStringLiteral("srv7")
                                         << QByteArray(
                                                "Name=%D0%9A%D0%BD%D0%BE%D0%BF%D0%BA%D0%B0%201&Text=a%20b!*'()~%26%3D")
                                         << base;
    QTest::newRow("path set") << QStringLiteral("B") << QVariant() << QStringLiteral("1") << QStringLiteral("P/1")
                              << QStringLiteral("srv7") << QByteArray("Name=B")
                              << QList<QByteArray>{"licguid", "content-type", "sectionid", "tag",       "size",
                                                   "checked", "path",         "zht",       "veskwebsrv"};
    // An empty routing value drops its header altogether, unlike an empty LicGUID, which is still
    // sent.
    QTest::newRow("no routing value") << QStringLiteral("B") << QVariant() << QStringLiteral("2") << QStringLiteral("")
                                      << QStringLiteral("") << QByteArray("Name=B")
                                      << QList<QByteArray>{"licguid", "content-type", "sectionid",
                                                           "tag",     "size",         "zht"};
}

void TestFormSections::elementEventRequest()
{
    QFETCH(QString, name);
    QFETCH(QVariant, text);
    QFETCH(QString, checked);
    QFETCH(QString, path);
    QFETCH(QString, vesk);
    QFETCH(QByteArray, query);
    QFETCH(QList<QByteArray>, headers);

    EngineFixture f;
    FormModel &m = f.model();
    m.modals().path = path;
    m.session().veskWebSrv = vesk;
    // Set so that the check after the call shows that sending an event switches it off.
    m.certificates().certificateMode = true;
    FLabel label;
    // Geometry is held as text and joined as left,top,width,height without being parsed, which
    // gives "10,20.5,100,abc".
    label.left = QStringLiteral("10");
    label.top = QStringLiteral("20.5");
    label.width = QStringLiteral("100");
    label.height = QStringLiteral("abc"); // sent as the server wrote it
    // Turns the column into the argument: an invalid variant gives no value, a valid one gives a
    // string that may be empty.
    const std::optional<QString> t = text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt;
    QCoro::waitFor(
        m.sections().elementEvent(name, QStringLiteral("S9"), QStringLiteral("Т1"), label, checked, t, nullptr));

    const auto reqs = f.remote.to("/mobile~forms/ElementEvent");
    QCOMPARE(reqs.size(), 1);
    const RecordedRequest &r = reqs[0];
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.query, query);
    QCOMPARE(ownHeaders(r), headers);
    // The section comes from the argument: no section was opened in this test, and S9 is still
    // what arrives.
    QCOMPARE(r.header("SectionID"), QByteArray("S9"));
    // The tag holds a Cyrillic letter and is expected as plain UTF-8 bytes, not percent-encoded as
    // in the query.
    QCOMPARE(r.header("Tag"), QStringLiteral("Т1").toUtf8());
    QCOMPARE(r.header("Size"), QByteArray("10,20.5,100,abc"));
    QCOMPARE(r.header("ZHT"), QByteArray("1"));
    if (checked != u"2")
        QCOMPARE(r.header("Checked"), checked.toUtf8());
    if (!path.isEmpty())
        QCOMPARE(r.header("Path"), path.toUtf8());
    QVERIFY(!m.certificates().certificateMode);
    QCOMPARE(m.modals().modalScrollOffset, -1.0); // a label never moves the modal page
    QVERIFY(!f.busy());
}

// The offset starts at -1, so the first row shows that it was left alone. Empty text counts as 0,
// which moves the page to the top.
void TestFormSections::buttonScrollRule_data()
{
    QTest::addColumn<QString>("yscroll");
    QTest::addColumn<double>("offset");
    QTest::newRow("-1 keeps") << QStringLiteral("-1") << -1.0;
    QTest::newRow("0 jumps") << QStringLiteral("0") << 0.0;
    QTest::newRow("empty jumps") << QStringLiteral("") << 0.0;
}

void TestFormSections::buttonScrollRule()
{
    QFETCH(QString, yscroll);
    QFETCH(double, offset);
    EngineFixture f;
    FormModel &m = f.model();
    FButton button;
    button.verticalScroll = yscroll;
    QCoro::waitFor(m.sections().elementEvent(QStringLiteral("B"), QString(), QStringLiteral("0"), button,
                                             QStringLiteral("2"), std::nullopt, nullptr));
    QCOMPARE(m.modals().modalScrollOffset, offset);
}

// A popup item's event uses the same path as elementEvent, but adds a Sender, carries no Checked
// or Text, and leaves the scroll position alone.
void TestFormSections::popupEventRequest()
{
    EngineFixture f;
    FormModel &m = f.model();
    m.modals().path = QStringLiteral("M");
    m.certificates().certificateMode = true;
    FButton button;
    button.left = QStringLiteral("1");
    button.top = QStringLiteral("2");
    button.width = QStringLiteral("3");
    button.height = QStringLiteral("4");
    // With elementEvent this value would move the modal page to 0; here the offset must still be
    // -1 afterwards.
    button.verticalScroll = QStringLiteral("0");
    QCoro::waitFor(m.sections().popupElementEvent(QStringLiteral("Пункт 1"), QStringLiteral("S"), QStringLiteral("0"),
                                                  button, QStringLiteral("Кн 1"), nullptr));
    const auto r = f.remote.to("/mobile~forms/ElementEvent").at(0);
    QCOMPARE(r.query, QByteArray("Name=%D0%9F%D1%83%D0%BD%D0%BA%D1%82%201"));
    QCOMPARE(ownHeaders(r), (QList<QByteArray>{"licguid", "content-type", "sectionid", "sender", "tag", "size", "path",
                                               "zht", "veskwebsrv"}));
    // Sender is percent-encoded, "Кн 1" becoming %D0%9A%D0%BD%201, whereas a Tag goes as raw
    // UTF-8.
    QCOMPARE(r.header("Sender"), QByteArray("%D0%9A%D0%BD%201"));
    QCOMPARE(r.header("Size"), QByteArray("1,2,3,4"));
    QVERIFY(!m.certificates().certificateMode);
    QCOMPARE(m.modals().modalScrollOffset, -1.0);
}

// Three ways for the exchange itself to fail, and one reply that is valid JSON but holds a number
// in Token, counted as the wrong kind.
void TestFormSections::eventFailures_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("status 500") << QStringLiteral("500");
    QTest::newRow("dropped connection") << QStringLiteral("drop");
    QTest::newRow("malformed body") << QStringLiteral("malformed");
    QTest::newRow("wrong kind in reply") << QStringLiteral("kind");
}

void TestFormSections::eventFailures()
{
    QFETCH(QString, mode);
    EngineFixture f;
    FormModel &m = f.model();
    if (mode == u"500")
        f.remote.server.setForceStatus500(true);
    else if (mode == u"drop")
        f.remote.server.setDropConnections(true);
    else if (mode == u"malformed")
        f.remote.server.setMalformedBodies(true);
    else
        f.remote.queue("/mobile~forms/ElementEvent", R"({"Token":5})");
    // That this wait returns is part of the test: a failed event has to finish normally and not
    // leave its caller hanging.
    QCoro::waitFor(m.sections().elementEvent(QStringLiteral("B"), QString(), QStringLiteral("0"), FLabel(),
                                             QStringLiteral("2"), std::nullopt, nullptr));
    QVERIFY(!f.busy());
    // Even when the connection is dropped and no body arrives, some text is left here.
    QVERIFY(!m.session().lastReply().isEmpty());
    QVERIFY(m.sections().sectionWidgets->isEmpty());
}

void TestFormSections::headerWithLineBreakIsRefused()
{
    EngineFixture f;
    FormModel &m = f.model();
    // Written out as it stands, the line break would end the Path header and turn the rest into a
    // header of its own.
    m.modals().path = QStringLiteral("P\r\nX-Evil: 1");
    QCoro::waitFor(m.sections().elementEvent(QStringLiteral("B"), QString(), QStringLiteral("0"), FLabel(),
                                             QStringLiteral("2"), std::nullopt, nullptr));
    // The event is refused before anything is sent, so the server has no record of it.
    QVERIFY(f.remote.to("/mobile~forms/ElementEvent").isEmpty());
    // The message names the header at fault; the word cannot come from the value, which has only a
    // "P".
    QVERIFY(m.session().lastReply().contains(u"Path"));
    QVERIFY(!f.busy());
}

// Crosses three states of the page with four forms that cannot be laid out, which gives twelve
// rows.
void TestFormSections::eventFormThatFailsToLayOut_data()
{
    QTest::addColumn<QString>("shown"); // what the page shows when the event is sent
    QTest::addColumn<QByteArray>("form");
    const QByteArray badLabel = R"("L2":{"Type":"TLabel","Left":"abc","Top":"10","Width":"100","Height":"20"})";
    // Has the same Name as the editor in the form already shown, so a value taken from the failed
    // form would replace "было" with "новое" and be noticed.
    const QByteArray editor =
        R"("E2":{"Type":"TSectionEditor","Name":"fld","Text":"новое","Left":"10","Top":"40","Width":"100","Height":"20"})";
    for (const char *shown : {"section form", "nothing", "modal form"}) {
        QTest::addRow("%s, label Left abc", shown) << shown << formObject(editor + ',' + badLabel, "300", "700");
        QTest::addRow("%s, form Width empty", shown) << shown << formObject(labelEntry("L2"), "");
        QTest::addRow("%s, form Height NaN", shown) << shown << formObject(labelEntry("L2"), "300", "NaN");
    }
    // Past the bound of elements: refused before any of it is laid out
    // (its editor's value is not taken either).
    QByteArray many = editor;
    // As many labels as the bound allows, on top of the one editor, makes the form exactly one
    // element too big.
    for (qsizetype i = 0; i < FormLayout::kMaxFormElements; ++i)
        many += ',' + labelEntry("N" + QByteArray::number(i));
    for (const char *shown : {"section form", "nothing", "modal form"})
        QTest::addRow("%s, more elements than the bound", shown) << shown << formObject(many, "300", "700");
}

// An event reply whose form cannot be laid out is logged and the client goes
// on: the section form shown stays with its size and values; with none shown
// the page says the load failed; a modal form stays open.
void TestFormSections::eventFormThatFailsToLayOut()
{
    QFETCH(QString, shown);
    QFETCH(QByteArray, form);
    EngineFixture f;
    FormModel &m = f.model();
    // Set by hand because the "nothing" rows load no section, and the event below is sent for S1.
    m.sections().sectionID = QStringLiteral("S1");
    const bool modal = shown == u"modal form";
    // The modal rows load the section form as well, since the dialog is opened on top of it.
    if (shown != u"nothing") {
        f.remote.queue("/mobile~forms/GetSectionForm",
                       sectionReply("A", labelEntry("L1") +
                                             R"(,"E1":{"Type":"TSectionEditor","Name":"fld","Text":"было","Left":"10",)"
                                             R"("Top":"40","Width":"100","Height":"20"})"));
        QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("S1"), false));
        QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1", "editor:fld"}));
    }
    // The dialog is built straight from a decoded document, without a request. The path and
    // request ID are set first and match those in the appended params.
    if (modal) {
        auto doc = decodeForm(R"({"Name":"M","Form":)" + formObject(labelEntry("ML")) + '}');
        QVERIFY(doc.ok());
        m.modals().path = QStringLiteral("m1");
        m.modals().requestID = QStringLiteral("R1");
        m.modals().modalParams.append(
            ModalDialogParams{QStringLiteral("m1"), QStringLiteral("Форма"), QStringLiteral("R1"), 600});
        QCoro::waitFor(m.modals().buildModalDialog(std::move(doc).value()));
        QCOMPARE(m.modals().modalStack.size(), 1);
    }
    const WidgetListPtr before = m.sections().sectionWidgets;
    const double width = m.sections().formWidth;
    const double height = m.sections().formHeight;
    // A copy, so later changes to the model's own map cannot alter what it is compared with.
    const QMap<QString, QString> values = m.fields().editorValues;
    f.remote.queue("/mobile~forms/ElementEvent", R"({"Name":"B","Form":)" + form + '}');
    // The second round shows that a failed form does not stop the client from sending and
    // finishing another event.
    for (int round = 0; round < 2; ++round) {
        QCoro::waitFor(m.sections().elementEvent(QStringLiteral("L1"), QStringLiteral("S1"), QStringLiteral("0"),
                                                 FLabel(), QStringLiteral("2"), std::nullopt, nullptr));
        QVERIFY(!f.busy());
    }
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), 2);
    QCOMPARE(m.modals().modalStack.size(), modal ? 1 : 0);
    if (modal) {
        // Nothing of the failed form is laid out for the modal page.
        QVERIFY(m.modals().modalWidgets->isEmpty());
        const QStringList top = namesOf(m.modals().modalStack.constLast());
        // The top of the stack may be empty or still hold the dialog's own label; a name from the
        // failed form would match neither.
        QVERIFY2(top.isEmpty() || top == names({"label:ML"}), qPrintable(top.join(u',')));
        // The checks below are about the section page without a dialog, so the modal rows end
        // here.
        return;
    }
    // Nothing of the failed forms is shown or kept.
    QCOMPARE(m.sections().sectionWidgets, before);
    QCOMPARE(m.sections().formWidth, width);
    QCOMPARE(m.sections().formHeight, height);
    QCOMPARE(m.fields().editorValues, values);
    if (shown == u"section form") {
        QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1", "editor:fld"}));
        QCOMPARE(m.fields().editorValues.value(QStringLiteral("fld")), QStringLiteral("было"));
        QVERIFY(!m.sections().sectionLoadFailed);
        // The cache still points to the list from before the events, so coming back to S1 would
        // not bring in the failed form.
        QCOMPARE(m.sections().sectionCache.value(QStringLiteral("S1")), before);
    } else {
        QVERIFY(m.sections().sectionWidgets->isEmpty());
        // With no widgets to fall back on, the failure has to be flagged; in the "section form"
        // rows above the flag must stay down.
        QVERIFY(m.sections().sectionLoadFailed);
    }
}

// The same reply goes through both ways in, because each has to spread out the layout and end in
// the same state.
void TestFormSections::bigFormLaidOutOverTurns_data()
{
    QTest::addColumn<bool>("open"); // the section's own load, or an event's form reply
    QTest::newRow("section load") << true;
    QTest::newRow("event reply") << false;
}

// A form of thousands of elements is laid out over several turns of the event
// loop (a timer started as its values are recorded fires before the page
// hears of the form), with the widgets in the order of kinds and the value
// maps the one-go layout of the same form gives.
void TestFormSections::bigFormLaidOutOverTurns()
{
    QFETCH(bool, open);
    QByteArray entries;
    // There are four kinds of element, so the form has 4 * 1500 = 6000 of them.
    const int each = 1500;
    for (int i = 0; i < each; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The button, editor and checkbox entries below each end with their own comma and the
        // label does not, so a separator is needed before every round but the first.
        if (i > 0)
            entries += ',';
        // Document order is not the layout order.
        entries += buttonEntry("B" + n) + ',';
        entries += R"("E)" + n + R"(":{"Type":"TSectionEditor","Name":"e)" + n + R"(","Text":"т)" + n +
                   R"(","Tag":"g)" + n + R"(","Left":"10","Top":"40","Width":"100","Height":"20"},)";
        // Odd numbers are checked and even ones are not, so a value stored under its neighbour's
        // name would show up in the comparison.
        entries += R"("K)" + n + R"(":{"Type":"TSectionCheckBox","NameText":"k)" + n + R"(","Checked":")" +
                   (i % 2 ? "1" : "0") + R"(","Left":"10","Top":"70","Width":"100","Height":"20"},)";
        entries += labelEntry("L" + n, QByteArray::number(i));
    }
    const QByteArray reply = sectionReply("A", entries);

    // What the one-go layout gives.
    EngineFixture reference;
    auto decoded = decodeForm(reply);
    QVERIFY(decoded.ok());
    // A form of its own to lay out; the fixture named reference keeps these field values apart
    // from those of the model under test.
    PAForm form = decoded.value().form;
    const WidgetListPtr expected = newWidgetList();
    QVERIFY(reference.model().layout().loadOutPutList(form, expected, form.popupMenu, 400).ok());
    // Makes sure the reference is complete, so that a short list on both sides cannot pass as
    // equal.
    QCOMPARE(expected->size(), 4 * each);

    EngineFixture f;
    FormModel &m = f.model();
    // An event's form reply goes to the section that is open, so the event row needs one set
    // although nothing was loaded.
    m.sections().sectionID = QStringLiteral("S1");
    QTimer tick;
    tick.setSingleShot(true);
    // A zero interval fires only once control is back in the event loop, so the timer can tell
    // whether the layout gave way before it was finished.
    tick.setInterval(0);
    bool ticked = false;
    connect(&tick, &QTimer::timeout, [&] { ticked = true; });
    // The timer starts when the first values are recorded, which is during the layout. It also
    // serves as the context object, so the connection ends with it and the lambda cannot reach a
    // destroyed timer.
    connect(&m.fields(), &FormFields::changed, &tick, [&] {
        if (!m.fields().editorValues.isEmpty())
            tick.start();
    });
    // Empty until the page hears of a form with widgets; that keeps "never announced" apart from
    // "announced too early".
    std::optional<bool> tickedBeforeShown;
    connect(&m.sections(), &FormSections::changed, &tick, [&] {
        // Only the first signal that comes with widgets counts. Signals with an empty list are
        // passed over, and later ones do not overwrite the answer.
        if (!tickedBeforeShown && m.sections().sectionWidgets && m.sections().sectionWidgets->size() > 0)
            tickedBeforeShown = ticked;
    });
    if (open) {
        f.remote.queue("/mobile~forms/GetSectionForm", reply);
        QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("S1"), false));
    } else {
        f.remote.queue("/mobile~forms/ElementEvent", reply);
        QCoro::waitFor(m.sections().elementEvent(QStringLiteral("L1"), QStringLiteral("S1"), QStringLiteral("0"),
                                                 FLabel(), QStringLiteral("2"), std::nullopt, nullptr));
    }
    QVERIFY(!f.busy());
    QVERIFY(!m.sections().sectionLoadFailed);
    // Names are compared and not pointers, since the two models have built separate widgets.
    QCOMPARE(namesOf(m.sections().sectionWidgets), namesOf(expected));
    QCOMPARE(m.fields().editorValues, reference.model().fields().editorValues);
    QCOMPARE(m.fields().editorTags, reference.model().fields().editorTags);
    QCOMPARE(m.fields().checkBoxValues, reference.model().fields().checkBoxValues);
    // A fixed value from the input, so that the test does not rest solely on two layouts agreeing
    // with each other.
    QCOMPARE(m.fields().editorValues.value(QStringLiteral("e7")), QStringLiteral("т7"));
    // Holds for the event reply too: a form that arrives with an event is cached for the open
    // section like a loaded one.
    QCOMPARE(m.sections().sectionCache.value(QStringLiteral("S1")), m.sections().sectionWidgets);
    // Has to come before the dereference below; a failed QVERIFY leaves the function.
    QVERIFY(tickedBeforeShown.has_value());
    QVERIFY(*tickedBeforeShown);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_MAIN(TestFormSections)
#include "tst_form_sections.moc"
