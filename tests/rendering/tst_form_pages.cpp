// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QLabel>
#include <QSignalSpy>
#include <QPushButton>
#include <QJsonDocument>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QCoroTask>

#include "ui/app_bar_button.h"
#include "form_widgets/button_widget.h"
#include "form_widgets/is_scroll.h"
#include "form_widgets/label_widget.h"
#include "form_widgets/overlay_scroll_bar.h"
#include "form_widgets/widget_list.h"
#include "ui/progress_circle.h"
#include "json_models/button_model.h"
#include "json_models/structure_model.h"
#include "models/authorization_model.h"
#include "models/http_factory/http_send.h"
#include "models/load_model.h"
#include "rendering_fixture.h"
#include "section/form_section.h"
#include "section/modal_dialog.h"
#include "support/test_env.h"

// Builds the reply for a section form: an object with the name and a "Form" in which the form's
// own properties and its elements are sibling keys. Numbers travel as strings, so the height is
// passed as text. Other tests count on its contents: three labels, three buttons, the tag of
// "Hint", the colour of "Send" and the ProgID of "Fab". Changing an element here can break checks
// far below.
static QByteArray sampleForm(const QString &height = "600", bool floating = true)
{
    QJsonObject form{{"Font-name", "PTSans"}, {"Font-size", "12"}, {"Font-style", ""},
                     {"Font-color", ""},      {"Back-color", ""},  {"Anchors", "лево,верх"},
                     {"OnOpen", ""},          {"Left", "0"},       {"Top", "0"},
                     {"Width", "410"},        {"Height", height},  {"Name", "Анкета"}};
    // The title runs from 16 to 396 across while the "..." button starts at 370, both at Top 16,
    // so the two overlap by 26 units. windowShowsWhatThePagePaints needs that overlap.
    form["Title"] = QJsonObject{{"Type", "TLabel"},  {"Left", "16"},           {"Top", "16"},
                                {"Width", "380"},    {"Height", "30"},         {"Text", "Заявление на отпуск"},
                                {"Font-size", "16"}, {"Font-style", "жирный"}, {"Font-color", "Черный"},
                                {"Painting", "нет"}, {"Anchors", "лево,право"}};
    // Its Tag comes back as the "Tag" header when the label is tapped, and sectionPageShowsTheForm
    // compares it with "5".
    form["Hint"] = QJsonObject{{"Type", "TLabel"},
                               {"Left", "16"},
                               {"Top", "56"},
                               {"Width", "380"},
                               {"Height", "60"},
                               {"WordWrap", "1"},
                               {"Font-color", "Серый"},
                               {"Anchors", "лево,право"},
                               {"Tag", "5"},
                               {"Text", "Выберите даты и нажмите «Отправить». Заявление уйдёт руководителю на "
                                        "согласование."}};
    form["Warn"] = QJsonObject{{"Type", "TLabel"},
                               {"Left", "16"},
                               {"Top", "120"},
                               {"Width", "380"},
                               {"Height", "24"},
                               {"Font-color", "Красный"},
                               {"Alignment", "центр"},
                               {"Anchors", "лево,право"},
                               {"Text", "Осталось 14 дней отпуска"}};
    // screenshots() looks for this background as QColor(0, 128, 255) in the standard theme, so the
    // two values have to change together.
    form["Send"] = QJsonObject{{"Type", "TButton"},
                               {"Left", "16"},
                               {"Top", "160"},
                               {"Width", "180"},
                               {"Height", "40"},
                               {"Text", "Отправить"},
                               {"Back-color", "000:128:255"},
                               {"Font-color", "Белый"}};
    form["Cancel"] = QJsonObject{{"Type", "TButton"},
                                 {"Left", "214"},
                                 {"Top", "160"},
                                 {"Width", "180"},
                                 {"Height", "40"},
                                 {"Text", "Отменить"},
                                 {"Back-color", "Светло-серый"},
                                 {"DrawFrame", "1"}};
    // The menu is tied to the button by name: NamePopupMenu has to match the "pm" element added
    // next.
    form["More"] = QJsonObject{{"Type", "TButton"}, {"Left", "370"}, {"Top", "16"},          {"Width", "30"},
                               {"Height", "30"},    {"Text", "..."}, {"NamePopupMenu", "pm"}};
    form["pm"] = QJsonObject{{"Type", "TPopupMenu"},
                             {"Name", "pm"},
                             {"I1", QJsonObject{{"Type", "TMenuItem"}, {"Caption", "История"}, {"Name", "Hist"}}}};
    // The floating button carries no geometry, only the program to start. Without this element the
    // page is expected to hide its floating button.
    if (floating)
        form["Fab"] = QJsonObject{{"Type", "TFloatingButton"}, {"ProgID", "77"}};
    return json({{"Name", "Анкета"}, {"Form", form}});
}

// Each slot opens a page on a fake server and checks both what is on screen and which requests
// arrived. Replies come in through the event loop, so checks that depend on one use the QTRY_
// macros, which keep the loop running while they poll; plain checks straight after a click test
// what the click handler did by itself.
class TestFormPages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before all the tests, whereas init() and cleanup() surround each test
    // function and each of its data rows.
    void initTestCase() { initTestEnvironment(); }
    void init();
    // Runs after a failed test too, so a check that returns early does not leave its pages or its
    // server replies to the next row.
    void cleanup() { f.tearDown(); }

    void sectionPageShowsTheForm();
    void sectionTitle_data();
    void sectionTitle();
    void backLeavesAFailedPage();
    void backLeavesALoadingPage();
    void backEndsTheEventsItSent();
    void eventFormThatFailsToLayOutKeepsThePage_data();
    void eventFormThatFailsToLayOutKeepsThePage();
    void loadFailureLeavesAWayOn_data();
    void loadFailureLeavesAWayOn();
    void floatingButtonStartsTheProgram();
    void busyIndicatorLeavesTheFormUsable();
    void shortAndTallForms_data();
    void shortAndTallForms();
    void scrollWrappers();
    void scrollBarLiesOverTheForm_data();
    void scrollBarLiesOverTheForm();
    void refreshShowsOnlyTheIndicator();
    void windowShowsWhatThePagePaints_data();
    void windowShowsWhatThePagePaints();
    void modalPage_data();
    void modalPage();
    void modalTitleCut();
    void modalScrollBarsLieOverTheForm_data();
    void modalScrollBarsLieOverTheForm();
    void screenshots();

private:
    FormSection *openSection(int index = 0);
    // Holds the server, context, navigation and theme the tests share; it is set up anew for each
    // row, so recorded requests and page counts start afresh.
    RenderingFixture f;
    // Body of the section form reply. The handler set in init() reads it when a request arrives,
    // so a test changes the form by assigning here before the page opens or reloads.
    QByteArray m_form;
};

void TestFormPages::init()
{
    f.setUp();
    m_form = sampleForm();
    // The lambda captures this rather than a copy of the bytes, so a later assignment to m_form
    // reaches the next request. Tests that need another kind of reply register their own handler
    // for the same path.
    f.server->on("", "/mobile~forms/GetSectionForm",
                 [this](const RecordedRequest &) { return FakeReply::json(m_form); });
    // The first section has no title and the second has one, which gives sectionTitle both of its
    // cases. Index 0, the default of openSection, therefore loads "S7".
    Sections s;
    s.iD = "S7";
    s.name = "Отпуска";
    Sections t;
    t.iD = "S8";
    t.name = "Кадры";
    t.title = "Кадровые документы";
    // A page is given only an index into this list, so the list has to be filled before any page
    // is built.
    f.context->authorization().sections = {s, t};
}

// Pushes a new page and returns at once, with the form still to come; callers wait for what they
// need. The pointer must not be followed once the page has been left, so tests that press back
// mostly watch it through a QPointer.
FormSection *TestFormPages::openSection(int index)
{
    auto *page = new FormSection(f.context.get(), index);
    f.nav->push(page);
    return page;
}

void TestFormPages::sectionPageShowsTheForm()
{
    FormSection *page = openSection();
    // The list is tested for null before it is asked whether it is empty, because the first poll
    // may come before the load has created it.
    QTRY_VERIFY(f.form().sections().sectionWidgets && !f.form().sections().sectionWidgets->isEmpty());
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    QCOMPARE(f.server->requestsTo("/mobile~forms/GetSectionForm").first().header("SectionID"), QByteArray("S7"));
    QCOMPARE(f.server->requestsTo("/mobile~tools/GetSectionTools").size(), 1);
    // This request is waited for, so the test does not depend on its having arrived by the time
    // the form is on show.
    QTRY_COMPARE(f.server->requestsTo("/mobile~project/SetActiveSection").size(), 1);
    // The stack holds the laid-out widgets, labels before buttons.
    const auto labels = page->formStack()->findChildren<LabelWidget *>();
    const auto buttons = page->formStack()->findChildren<ButtonWidget *>();
    // The labels are "Title", "Hint" and "Warn", the buttons "Send", "Cancel" and "More". The
    // popup menu and the floating button are not among the ButtonWidgets in the stack.
    QCOMPARE(labels.size(), 3);
    QCOMPARE(buttons.size(), 3);
    QVERIFY(page->scrollArea()->isVisible());
    // A tap on a shown label sends its event with its tag.
    LabelWidget *hint = page->formStack()->findChild<LabelWidget *>("Hint");
    QVERIFY(hint && hint->isVisible());
    // Drops the requests of the load, so that first() below is the one the tap sent.
    f.server->clearRequests();
    QTest::mouseClick(hint, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(f.server->waitForRequests(1));
    QCOMPARE(f.server->requests().first().query, QByteArray("Name=Hint"));
    QCOMPARE(f.server->requests().first().header("Tag"), QByteArray("5"));
    QCOMPARE(f.server->requests().first().header("SectionID"), QByteArray("S7"));
    // (Back would end the event if it still ran: backEndsTheEventsItSent.)
    f.settle();
    // Back closes the page with false once the form is there.
    QVERIFY(page->backButton()->isVisible());
    QCOMPARE(page->backButton()->accessibleName(), QStringLiteral("Назад"));
    // The page may be deleted once it is left. The wait below tests the guard first, so the raw
    // pointer is compared only while the page still exists.
    QPointer<FormSection> guard(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!guard || f.nav->topPage() != page);
    // The page below the section, which was there before openSection pushed this one, is what
    // remains.
    QCOMPARE(f.nav->pageCount(), 1);
}

// The list holds two sections, at 0 and 1, so index 5 lies past its end and has to give an empty
// title instead of a failure.
void TestFormPages::sectionTitle_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::newRow("title null shows the name") << 0 << "Отпуска";
    QTest::newRow("a title shows itself") << 1 << "Кадровые документы";
    QTest::newRow("no such section") << 5 << "";
}

void TestFormPages::sectionTitle()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    FormSection *page = openSection(index);
    QCOMPARE(page->titleLabel()->text(), title);
    QCOMPARE(page->titleLabel()->font().pixelSize(), 18);
    // True only for the row with index 5. That page stays in its loading state, since no request
    // is made that could end it.
    if (index > 1) {
        // Nothing to load for a section the list no longer holds.
        QVERIFY(f.server->requestsTo("/mobile~forms/GetSectionForm").isEmpty());
        QVERIFY(page->loadingIndicator()->isVisible());
    }
    f.settle();
}

// Every way a reply can be of no use, each expected to end in the same failure panel: a status
// that is not a success, a body that is not JSON, and JSON of the wrong shape.
void TestFormPages::loadFailureLeavesAWayOn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("redirect") << 302 << QByteArray();
    QTest::newRow("unreadable body") << 200 << QByteArray("<html><body>Сервис недоступен</body></html>");
    QTest::newRow("not json") << 200 << QByteArray("not json");
    // Half the bytes of a good form: it starts as valid JSON and breaks off before its closing
    // braces.
    QTest::newRow("truncated json") << 200 << sampleForm().left(sampleForm().size() / 2);
    QTest::newRow("array") << 200 << QByteArray(R"([{"Name":"Анкета"}])");
    // This parses as an object, but its "Form" is a string, so a check that only asks for valid
    // JSON would let it through.
    QTest::newRow("form not an object") << 200 << QByteArray(R"({"Name":"Анкета","Form":"410"})");
    QTest::newRow("status 500") << 500 << QByteArray("Internal Server Error");
}

// A section form that does not come: the page says so in place of the
// indicator, and "Повторить", the refresh button, the back arrow and the
// drawer's "Выйти" stay usable.
void TestFormPages::loadFailureLeavesAWayOn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // Status and body are captured by value, because the server calls this handler later and more
    // than once. Every row is sent as HTML, so the rows differ only in status, body and the
    // redirect's header.
    f.server->on("", "/mobile~forms/GetSectionForm", [status, body](const RecordedRequest &) {
        FakeReply r = FakeReply::bytes(body, "text/html; charset=utf-8");
        r.status = status;
        if (status == 302)
            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere")));
        return r;
    });
    // The spy has to exist before the page opens, or a signal sent early in the load would be
    // missed.
    QSignalSpy changed(&f.form().sections(), &FormSections::changed);
    FormSection *page = openSection();
    QTRY_VERIFY(page->failurePanel()->isVisible());
    QVERIFY(changed.size() >= 1);
    QVERIFY(f.form().sections().sectionLoadFailed);
    // After a failure the list exists but is empty, so it can be asked here without the null test
    // used elsewhere.
    QVERIFY(f.form().sections().sectionWidgets->isEmpty());
    QVERIFY(!f.form().session().lastReply().isEmpty());
    // The failed load has to give back its wait; otherwise the busy state would stay on with
    // nothing under way.
    QVERIFY(!f.context->load().isBlocked());
    QVERIFY(!page->loadingIndicator()->isVisible());
    QVERIFY(!page->busyIndicator()->isVisible());
    QVERIFY(!page->floatingButton()->isVisible());
    QCOMPARE(page->failureText()->text(), QStringLiteral("Не удалось загрузить форму."));
    QCOMPARE(page->failureText()->accessibleName(), page->failureText()->text());
    QVERIFY(page->retryButton()->isVisible() && page->retryButton()->isEnabled());
    QCOMPARE(page->retryButton()->text(), QStringLiteral("Повторить"));
    QCOMPARE(page->retryButton()->accessibleName(), QStringLiteral("Повторить"));
    // The message lies in the page's body, below the app bar, whole.
    const QRect shown = page->failurePanel()->geometry();
    // The button's lower edge is mapped into page coordinates because the button may sit inside
    // other widgets, while the panel's geometry is compared directly with the page.
    QVERIFY(shown.top() >= page->refreshButton()->mapTo(page, QPoint(0, page->refreshButton()->height())).y());
    QVERIFY(page->rect().contains(shown));
    QCOMPARE(shown.bottom(), page->rect().bottom());
    // A wrapped label can be laid out lower than its text needs; asking for the height at its
    // actual width shows that no line is cut off.
    QVERIFY(page->failureText()->height() >= page->failureText()->heightForWidth(page->failureText()->width()));

    // The one load asked for: the tools, then the form, with the section's
    // ID; the redirect is not followed.
    QTRY_COMPARE(f.server->requestsTo("/mobile~project/SetActiveSection").size(), 1);
    const QList<RecordedRequest> tools = f.server->requestsTo("/mobile~tools/GetSectionTools");
    const QList<RecordedRequest> forms = f.server->requestsTo("/mobile~forms/GetSectionForm");
    QCOMPARE(tools.size(), 1);
    QCOMPARE(forms.size(), 1);
    QCOMPARE(forms.first().method, QByteArray("GET"));
    QCOMPARE(forms.first().query, QByteArray());
    QCOMPARE(forms.first().header("SectionID"), QByteArray("S7"));
    QCOMPARE(forms.first().header("LicGUID"), f.form().session().licGUID.toUtf8());
    QCOMPARE(tools.first().header("SectionID"), QByteArray("S7"));
    // Tools, form and active section make three. A followed redirect to "/elsewhere" would be a
    // fourth.
    QCOMPARE(f.server->requests().size(), 3);

    // The refresh button loads again; the failure stays said until the load ends.
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // The failing handler is still registered here, so the second load fails as well and the panel
    // is expected to be there again.
    QTRY_COMPARE(f.server->requestsTo("/mobile~forms/GetSectionForm").size(), 2);
    QTRY_VERIFY(page->failurePanel()->isVisible());
    QTRY_VERIFY(!f.context->load().isBlocked());

    // "Повторить" loads again past the cache; a form that comes replaces the message.
    f.server->on("", "/mobile~forms/GetSectionForm",
                 [this](const RecordedRequest &) { return FakeReply::json(m_form); });
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    // Checked without waiting: the click is delivered synchronously, so the button's handler has
    // to hide the message itself, before any reply can arrive.
    QVERIFY(!page->failurePanel()->isVisible());
    QTRY_VERIFY(page->scrollArea()->isVisible());
    // Requests have not been cleared in this test, so the count covers the first load, the refresh
    // and this retry.
    QCOMPARE(f.server->requestsTo("/mobile~forms/GetSectionForm").size(), 3);
    QVERIFY(!f.form().sections().sectionLoadFailed);
    QVERIFY(!page->failurePanel()->isVisible());
    QVERIFY(!page->loadingIndicator()->isVisible());
    QVERIFY(page->formStack()->findChild<ButtonWidget *>("Send"));
    // The floating button was hidden while there was no form; it returns because m_form holds
    // "Fab".
    QTRY_VERIFY(page->floatingButton()->isVisible());
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(f.nav->topPage() != static_cast<QWidget *>(page));
    f.settle();
}

// Once the load has failed nothing is under way: back leads to the list and
// asks the server for nothing more.
void TestFormPages::backLeavesAFailedPage()
{
    f.server->on("", "/mobile~forms/GetSectionForm", FakeReply::json("not json"));
    FormSection *page = openSection();
    QTRY_VERIFY(page->failurePanel()->isVisible());
    // The panel can show before the wait is given back. Counting the requests only after both
    // makes the comparison at the end meaningful.
    QTRY_VERIFY(!f.context->load().isBlocked());
    const qsizetype sent = f.server->requests().size();
    QPointer<FormSection> guard(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    // If the page has been deleted, the guard yields null and the comparison holds; if it is still
    // alive, it must no longer be on top. Either way no dangling pointer is used.
    QTRY_VERIFY(f.nav->topPage() != static_cast<QWidget *>(guard.data()));
    f.settle();
    // settle() comes first, so that a request sent late by the closing page would still be
    // counted.
    QCOMPARE(f.server->requests().size(), sent);
}

// Back leaves a page whose form is still loading: its request ends (the
// client closes its connection), nothing is sent again, no wait is left, and
// the section opens anew later.
void TestFormPages::backLeavesALoadingPage()
{
    // The server records the request but does not answer it, which keeps the page loading for as
    // long as the test needs.
    FakeReply never = FakeReply::json(m_form);
    never.never = true;
    f.server->on("", "/mobile~forms/GetSectionForm", never);
    FormSection *page = openSection();
    // Back is pressed only after the request has reached the server; earlier there might be no
    // open connection whose closing could be seen.
    QTRY_COMPARE(f.server->requestsTo("/mobile~forms/GetSectionForm").size(), 1);
    QVERIFY(page->loadingIndicator()->isVisible());
    QPointer<FormSection> guard(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(f.nav->topPage() != static_cast<QWidget *>(guard.data()));
    QCOMPARE(f.nav->pageCount(), 1);
    // The end is checked from both sides: the server sees an unanswered connection close, and the
    // client counts no request for this path.
    QTRY_COMPARE(f.server->unansweredClosed(), 1);
    QTRY_COMPARE(httpRequestsUnderWay(QStringLiteral("/mobile~forms/GetSectionForm")), 0);
    QVERIFY(!f.context->load().isBlocked());
    // Leaving the page is not a failed load, so the flag that brings up the failure panel has to
    // stay unset.
    QVERIFY(!f.form().sections().sectionLoadFailed);
    QCOMPARE(f.server->requestsTo("/mobile~forms/GetSectionForm").size(), 1);

    f.server->on("", "/mobile~forms/GetSectionForm",
                 [this](const RecordedRequest &) { return FakeReply::json(m_form); });
    FormSection *again = openSection();
    QTRY_VERIFY(again->floatingButton()->isVisible());
    QVERIFY(again->formStack()->findChild<ButtonWidget *>("Send"));
    // One abandoned request and one from the new page; a count of three would mean the first had
    // been sent again.
    QCOMPARE(f.server->requestsTo("/mobile~forms/GetSectionForm").size(), 2);
}

// Back while an element event waits for its answer leaves the page and ends
// the event: the request, sent once, ends at the client, the busy indicator
// goes and nothing is told.
void TestFormPages::backEndsTheEventsItSent()
{
    // Only the element event goes unanswered. The form itself loads as usual, so there is a button
    // to press.
    FakeReply never = FakeReply::json("{}");
    never.never = true;
    f.server->on("", "/mobile~forms/ElementEvent", never);
    FormSection *page = openSection();
    QTRY_VERIFY(page->formStack()->findChild<ButtonWidget *>("Send"));
    ButtonWidget *send = page->formStack()->findChild<ButtonWidget *>("Send");
    QTRY_VERIFY(send->isVisible());
    // Set up before the tap, so that any message shown about the cancelled event is caught; none
    // is expected.
    QSignalSpy told(&f.form().session(), &FormSession::messageRequested);
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE(f.server->requestsTo("/mobile~forms/ElementEvent").size(), 1);
    // The event holds a wait while it is unanswered. Without this check, the later one that the
    // wait is gone would prove nothing.
    QVERIFY(f.context->load().isBlocked());
    QPointer<FormSection> guard(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!guard || f.nav->topPage() != guard.data());
    QCOMPARE(f.nav->pageCount(), 1);
    QTRY_COMPARE(f.server->unansweredClosed(), 1);
    QTRY_COMPARE(httpRequestsUnderWay(QStringLiteral("/mobile~forms/ElementEvent")), 0);
    QTRY_VERIFY(!f.context->load().isBlocked());
    QCOMPARE(told.size(), 0);
    // Still one after the page is gone: the cancelled event was not sent a second time.
    QCOMPARE(f.server->requestsTo("/mobile~forms/ElementEvent").size(), 1);
}

// Each row spoils one geometry value. "Left" goes into the label and the other keys into the form
// itself, so both levels of the layout are covered.
void TestFormPages::eventFormThatFailsToLayOutKeepsThePage_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("Width empty") << "Width"
                                 << "";
    QTest::newRow("Height NaN") << "Height"
                                << "NaN";
    QTest::newRow("a label's Left abc") << "Left"
                                        << "abc";
}

// "Отправить" answered by a form that cannot be laid out: the form shown stays
// usable, no loading indicator comes, and back leads to the list.
void TestFormPages::eventFormThatFailsToLayOutKeepsThePage()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Apart from the value spoiled below, this is a complete form, so nothing else can be the
    // reason it fails to lay out.
    QJsonObject form{{"Font-name", "PTSans"}, {"Font-size", "12"}, {"Font-style", ""},
                     {"Font-color", ""},      {"Back-color", ""},  {"Anchors", "лево,верх"},
                     {"OnOpen", ""},          {"Left", "0"},       {"Top", "0"},
                     {"Width", "410"},        {"Height", "300"},   {"Name", "Другая форма"}};
    QJsonObject label{{"Type", "TLabel"}, {"Left", "16"},   {"Top", "16"},
                      {"Width", "200"},   {"Height", "30"}, {"Text", "Другая форма"}};
    if (key == "Left")
        label[key] = value;
    else
        form[key] = value;
    form["Other"] = label;
    f.server->on("", "/mobile~forms/ElementEvent", FakeReply::json(json({{"Name", "Другая форма"}, {"Form", form}})));
    FormSection *page = openSection();
    QTRY_VERIFY(page->formStack()->findChild<ButtonWidget *>("Send"));
    // Lets the waits of the page load end first, so that the same check after the click refers to
    // the event alone.
    QTRY_VERIFY(!f.context->load().isBlocked());
    ButtonWidget *send = page->formStack()->findChild<ButtonWidget *>("Send");
    QTRY_VERIFY(send->isVisible());
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE(f.server->requestsTo("/mobile~forms/ElementEvent").size(), 1);
    QTRY_VERIFY(!f.context->load().isBlocked());
    f.settle();
    QVERIFY(page->scrollArea()->isVisible());
    QVERIFY(!page->loadingIndicator()->isVisible());
    QVERIFY(!page->failurePanel()->isVisible());
    // Compares addresses: it has to be the very same widget, not an equal one built again from the
    // old form.
    QCOMPARE(page->formStack()->findChild<ButtonWidget *>("Send"), send);
    QVERIFY(send->isVisible());
    // The label of the new form must not be added either, so a form that fails halfway leaves no
    // part of itself behind.
    QVERIFY(!page->formStack()->findChild<LabelWidget *>("Other"));
    // The reply is valid JSON and fails only at layout, so the session must not report it as
    // unparsed.
    QVERIFY(!f.form().session().lastReply().contains(u"не разобран"));
    // The form shown still answers: its button sends again.
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(10, 10));
    // Two in total, as the requests were not cleared after the first tap.
    QTRY_COMPARE(f.server->requestsTo("/mobile~forms/ElementEvent").size(), 2);
    QTRY_VERIFY(!f.context->load().isBlocked());
    f.settle();
    QPointer<FormSection> guard(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!guard || f.nav->topPage() != guard.data());
}

void TestFormPages::floatingButtonStartsTheProgram()
{
    // Starts without the floating button, so that the refresh below has to make it appear on a
    // page already open.
    m_form = sampleForm("600", false);
    FormSection *page = openSection();
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    QVERIFY(!page->floatingButton()->isVisible());
    // No new handler is needed: the one from init() reads m_form again when the refresh asks for
    // the form.
    m_form = sampleForm();
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY(page->floatingButton()->isVisible());
    QCOMPARE(page->floatingButton()->accessibleName(), QStringLiteral("Добавить"));
    f.server->clearRequests();
    QTest::mouseClick(page->floatingButton(), Qt::LeftButton);
    QVERIFY(f.server->waitForRequests(1));
    // The 77 is the ProgID of the "Fab" element, here sent in the query as ProgId.
    QCOMPARE(f.server->requests().first().target(), QByteArray("/mobile~programs/execABLProgram?ProgId=77"));
}

void TestFormPages::busyIndicatorLeavesTheFormUsable()
{
    FormSection *page = openSection();
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    // Takes a wait by hand, so the indicator shows without any request. It has to be given back
    // before the end, or the last check would time out.
    f.context->load().blocked();
    QVERIFY(page->busyIndicator()->isVisible());
    const QRect busy = page->busyIndicator()->geometry();
    // The allowance of one pixel covers the rounding of integer halves for odd heights.
    QVERIFY(qAbs(busy.center().y() - page->formBox()->height() / 2) <= 1);
    // A tap away from the indicator still reaches the element.
    ButtonWidget *send = page->formStack()->findChild<ButtonWidget *>("Send");
    QVERIFY(send);
    // childAt gives the innermost widget at a point, so this fails if the indicator or a layer
    // around it covers the button. The button's geometry is relative to its own parent, so the
    // check relies on the form stack starting at the origin of the box.
    QCOMPARE(page->formBox()->childAt(send->geometry().center()), static_cast<QWidget *>(send));
    f.server->clearRequests();
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(f.server->waitForRequests(1));
    QCOMPARE(f.server->requests().first().query, QByteArray("Name=Send"));
    // The wait set above is this test's own: the indicator goes once it and the event's have ended.
    f.context->load().unblocked();
    QTRY_VERIFY(!page->busyIndicator()->isVisible());
}

// The window is 720 high. A form of 300 is stretched to that height, while one of 2000 keeps its
// own.
void TestFormPages::shortAndTallForms_data()
{
    QTest::addColumn<QString>("height");
    QTest::addColumn<int>("box");
    QTest::newRow("shorter than the window") << "300" << 720;
    QTest::newRow("taller than the window") << "2000" << 2000;
}

void TestFormPages::shortAndTallForms()
{
    QFETCH(QString, height);
    QFETCH(int, box);
    m_form = sampleForm(height);
    FormSection *page = openSection();
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    // With a box of 720 below an app bar of 56, 664 remain in view, so even the short form can
    // scroll by 56; the tall one scrolls much further.
    QCOMPARE(page->formBox()->height(), box);
    // The page scrolls by at least the app bar's height.
    QVERIFY(page->scrollArea()->verticalScrollBar()->maximum() >= 56);
}

void TestFormPages::scrollWrappers()
{
    auto *child = new QWidget;
    // With false the helper adds no wrapper and hands back the widget it was given.
    QCOMPARE(isScroll(child, false), child);
    auto *content = new QWidget;
    content->resize(800, 50);
    QWidget *wrapped = isHorizontalScroll(content, 100, true);
    auto *area = qobject_cast<QScrollArea *>(wrapped);
    QVERIFY(area);
    // The content is 800 wide in an area of 300, so position 100 lies within the scroll range.
    // That range exists only after the area has been laid out, hence the wait below.
    area->resize(300, 70);
    area->show();
    QTRY_COMPARE(area->horizontalScrollBar()->value(), 100);
    // A scroll area owns its widget, so this deletes the content as well. The unwrapped child has
    // no parent and is deleted by itself.
    delete area;
    delete child;
}

void TestFormPages::scrollBarLiesOverTheForm_data()
{
    QTest::addColumn<QString>("height");
    // The box is at least as high as the window, so both scroll.
    QTest::newRow("short") << "300";
    QTest::newRow("tall") << "2000";
}

// The form box is as wide as the window; a scroll bar takes no room from it.
void TestFormPages::scrollBarLiesOverTheForm()
{
    QFETCH(QString, height);
    m_form = sampleForm(height);
    FormSection *page = openSection();
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    f.settle();
    // An ordinary scroll bar would narrow the viewport; equal widths here and below show that the
    // bar is drawn over the form.
    QCOMPARE(page->scrollArea()->viewport()->width(), f.nav->width());
    QCOMPARE(page->formBox()->width(), f.nav->width());
    QCOMPARE(page->formStack()->width(), f.nav->width());
    QVERIFY(page->scrollBar()->isVisible());
    const QRect bar = page->scrollBar()->geometry();
    // QRect::right() is left + width - 1, so a bar flush with the edge ends at width - 1.
    QCOMPARE(bar.right(), page->scrollArea()->width() - 1);
    QCOMPARE(bar.width(), 6);
    // It scrolls the form like the area's own bar.
    page->scrollBar()->setValue(50);
    // The two bars have to follow each other in both directions. 50 and 40 are both below 56, the
    // least scroll range of the short form, so neither value is clamped.
    QCOMPARE(page->scrollArea()->verticalScrollBar()->value(), 50);
    page->scrollArea()->verticalScrollBar()->setValue(40);
    QCOMPARE(page->scrollBar()->value(), 40);
}

// While a reload runs the engine holds no form: only the indicator shows and
// the old form takes no taps.
void TestFormPages::refreshShowsOnlyTheIndicator()
{
    FormSection *page = openSection();
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    ButtonWidget *send = page->formStack()->findChild<ButtonWidget *>("Send");
    QVERIFY(send);
    // Both points are taken in page coordinates before the reload, because the button is destroyed
    // by it and cannot be asked afterwards.
    const QPoint at = send->mapTo(page, send->rect().center());
    const QPoint titleAt = page->titleLabel()->mapTo(page, QPoint());
    QVERIFY(titleAt.y() < page->scrollArea()->y());
    // The delay keeps the reload running long enough to look at the page in between; with an
    // immediate reply the state under test could be over too soon.
    f.server->setDelay(300);
    f.server->clearRequests();
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // These checks follow the click without a wait: the handler itself has to empty the list and
    // swap the form for the indicator.
    QVERIFY(f.form().sections().sectionWidgets && f.form().sections().sectionWidgets->isEmpty());
    QVERIFY(page->loadingIndicator()->isVisible());
    QVERIFY(!page->scrollArea()->isVisible());
    // The app bar keeps its place at the top while the form loads.
    f.settle();
    QCOMPARE(page->titleLabel()->mapTo(page, QPoint()), titleAt);
    QVERIFY(page->loadingIndicator()->y() >
            page->refreshButton()->mapTo(page, QPoint(0, page->refreshButton()->height())).y());
    QVERIFY(page->formStack()->findChildren<ButtonWidget *>().isEmpty());
    // childAt returns null where no child lies, which is as good here as any widget that is not a
    // button.
    QWidget *hit = page->childAt(at);
    QVERIFY(!hit || !qobject_cast<ButtonWidget *>(hit));
    // Taps the page where "Send" used to be. The checks at the end show that this neither sent an
    // event nor started another load.
    QTest::mouseClick(page, Qt::LeftButton, {}, at);
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    QVERIFY(page->scrollArea()->isVisible());
    f.settle();
    QCOMPARE(page->titleLabel()->mapTo(page, QPoint()), titleAt);
    QCOMPARE(page->scrollArea()->geometry().bottom(), page->rect().bottom());
    QVERIFY(f.server->requestsTo("/mobile~forms/ElementEvent").isEmpty());
    QCOMPARE(f.server->requestsTo("/mobile~forms/GetSectionForm").size(), 1);
}

void TestFormPages::windowShowsWhatThePagePaints_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("standard") << int(ThemeType::standart);
    QTest::newRow("dark") << int(ThemeType::dark);
}

// The window's own pixels (its backing store) once a form with overlapping
// elements came in, against a fresh drawing of the whole page: a form that
// comes in with one repaint of its host leaves nothing stale or missing.
void TestFormPages::windowShowsWhatThePagePaints()
{
    QFETCH(int, theme);
    // The theme is set before the page is opened, so the widgets are created under it and no later
    // restyling repaints them.
    f.theme().changeTheme(ThemeType(theme));
    // A label with its own background under a button, and the title under "...".
    QJsonObject doc = QJsonDocument::fromJson(sampleForm()).object();
    QJsonObject form = doc["Form"].toObject();
    // Covers 100 to 300 across and 150 to 210 down. "Send" spans 16 to 196 and 160 to 200, so it
    // overlaps the label's left part, and "Cancel", starting at 214, overlaps the right.
    form["Under"] = QJsonObject{{"Type", "TLabel"},       {"Left", "100"},        {"Top", "150"},
                                {"Width", "200"},         {"Height", "60"},       {"Text", "Подложка"},
                                {"Back-color", "Желтый"}, {"Painting", "светлым"}};
    doc["Form"] = form;
    m_form = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    FormSection *page = openSection();
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    f.settle();
    QScreen *screen = f.nav->screen();
    QVERIFY(screen);
    // grab() renders the widgets anew and so serves as the reference. Both images are converted to
    // RGB32, so that a difference in pixel format or alpha does not count as a difference in
    // content.
    const QImage drawn = f.nav->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A lambda, so that each poll of the comparison below takes a new picture of the window
    // instead of comparing one old picture again and again.
    auto shown = [&] { return screen->grabWindow(f.nav->winId()).toImage().convertToFormat(QImage::Format_RGB32); };
    QCOMPARE(shown().size(), drawn.size());
    // The window's update comes on the platform's next frame.
    QTRY_COMPARE(shown(), drawn);
}

// Builds the reply that opens a modal dialog. The button mask travels in "Params" as decimal text;
// the entries of extra are placed beside "Form" in "jsonData", which is where captions for the
// buttons are looked up.
static QByteArray modalReply(const QString &buttons, const QJsonObject &extra = {}, const QString &height = "300")
{
    QJsonObject form{{"Font-name", "PTSans"}, {"Font-size", "12"}, {"Font-style", ""},
                     {"Font-color", ""},      {"Back-color", ""},  {"Anchors", "лево,верх"},
                     {"OnOpen", ""},          {"Left", "0"},       {"Top", "0"},
                     {"Width", "410"},        {"Height", height},  {"Path", "modal/1"}};
    form["L"] = QJsonObject{{"Type", "TLabel"}, {"Left", "10"},   {"Top", "10"},
                            {"Width", "300"},   {"Height", "20"}, {"Text", "Модальная форма"}};
    QJsonObject jsonData{{"Form", form}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        jsonData[it.key()] = it.value();
    return json({{"Token", "ExecuteModalDialog"},
                 {"Params", QJsonObject{{"Buttons", buttons}, {"RequestID", "M1"}, {"Caption", "Выбор"}}},
                 {"jsonData", jsonData}});
}

// The mask selects buttons by bit: "3" is 1 + 2 and gives the first two, "12" is 4 + 8 and gives
// "Да" and "Нет". The code sent is not the bit's value, as the button for bit 4 answers "6". In
// that row only "Да" has a caption of its own, so "Нет" keeps the default.
void TestFormPages::modalPage_data()
{
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QJsonObject>("captions");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QByteArray>("firstCode");
    QTest::newRow("no buttons") << "" << QJsonObject{} << QStringList{} << QByteArray();
    QTest::newRow("zero") << "0" << QJsonObject{} << QStringList{} << QByteArray();
    QTest::newRow("choose and cancel") << "3" << QJsonObject{} << QStringList{"Выбрать", "Отмена"} << QByteArray("1");
    QTest::newRow("captions from the form")
        << "12" << QJsonObject{{"Кнопка$Да", "Согласен"}} << QStringList{"Согласен", "Нет"} << QByteArray("6");
    // The mask is not zero, yet no button belongs to the bit, so the row is laid out and stays
    // empty.
    QTest::newRow("bit 10 only") << "1024" << QJsonObject{} << QStringList{} << QByteArray();
}

void TestFormPages::modalPage()
{
    QFETCH(QString, buttons);
    QFETCH(QJsonObject, captions);
    QFETCH(QStringList, labels);
    QFETCH(QByteArray, firstCode);
    auto decoded = decodeReply(modalReply(buttons, captions));
    QVERIFY(decoded.ok());
    // Runs the event loop until the coroutine has finished, so the dialog is expected on top of
    // the stack right afterwards.
    QCoro::waitFor(f.form().tokenEvent(decoded.value(), f.page));
    auto *page = qobject_cast<ModalDialog *>(f.nav->topPage());
    QVERIFY(page);
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    QCOMPARE(page->formStack()->findChildren<LabelWidget *>().size(), 1);
    QStringList shown;
    for (QPushButton *b : page->resultButtons())
        shown << b->text();
    QCOMPARE(shown, labels);
    // Depends on the mask and not on the number of buttons: for "1024" it is true although
    // resultButtons() is empty.
    const bool withRow = ModalDialog::buttonMask(buttons) != 0;
    QCOMPARE(page->buttonRow()->isVisible(), withRow);
    // With a button row the body fills the window below the app bar, 720 - 56 = 664, and the form
    // area gets 570. Without one, both take the form's own height of 300.
    QCOMPARE(page->body()->height(), withRow ? 720 - 56 : 300);
    QCOMPARE(page->formArea()->height(), withRow ? 720 - 150 : 300);
    // That puts the row at 536 within the body.
    if (withRow)
        QCOMPARE(page->buttonRow()->y(), 720 - 240 + 56);
    for (QPushButton *b : page->resultButtons()) {
        QCOMPARE(b->height(), 40);
        QCOMPARE(b->y() + b->height() / 2, page->buttonRow()->height() / 2);
    }
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("Выбор"));

    // A result button sends the close query with its code; the page stays.
    f.server->clearRequests();
    // Skipped for rows without buttons, where firstCode is empty and first() would have nothing to
    // return.
    if (!page->resultButtons().isEmpty()) {
        QTest::mouseClick(page->resultButtons().first(), Qt::LeftButton);
        QVERIFY(f.server->waitForRequests(1));
        const RecordedRequest r = f.server->requests().first();
        QCOMPARE(r.path, QByteArray("/mobile~forms/CloseQuery"));
        QCOMPARE(r.header("Result"), firstCode);
        QCOMPARE(r.header("Path"), QByteArray("modal/1"));
        f.settle();
        // Needed so that the next first() is the back arrow's request and not the button's.
        f.server->clearRequests();
    }
    // The back arrow answers "2" the same way.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QVERIFY(f.server->waitForRequests(1));
    QCOMPARE(f.server->requests().first().header("Result"), QByteArray("2"));
    // Sending the close query does not remove the dialog by itself, so it is still on top after
    // both answers.
    QCOMPARE(f.nav->topPage(), static_cast<QWidget *>(page));
}

// The mask decides which part scrolls: without buttons the whole page does, with them only the
// form area above the row.
void TestFormPages::modalScrollBarsLieOverTheForm_data()
{
    QTest::addColumn<QString>("buttons");
    QTest::newRow("page scrolls") << "";
    QTest::newRow("form scrolls") << "3";
}

void TestFormPages::modalScrollBarsLieOverTheForm()
{
    QFETCH(QString, buttons);
    // A height of 2000 is more than either scrolling part can show, so the bar under test is
    // needed in both rows.
    auto decoded = decodeReply(modalReply(buttons, {}, "2000"));
    QVERIFY(decoded.ok());
    QCoro::waitFor(f.form().tokenEvent(decoded.value(), f.page));
    auto *page = qobject_cast<ModalDialog *>(f.nav->topPage());
    QVERIFY(page);
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    f.settle();
    OverlayScrollBar *bar = buttons.isEmpty() ? page->pageScrollBar() : page->formScrollBar();
    QVERIFY(bar->isVisible());
    // All four widths are checked in both rows, so neither bar may take room, whichever of them is
    // in use.
    QCOMPARE(page->pageScroll()->viewport()->width(), f.nav->width());
    QCOMPARE(page->body()->width(), f.nav->width());
    QCOMPARE(page->formScroll()->viewport()->width(), f.nav->width());
    QCOMPARE(page->formStack()->width(), f.nav->width());
}

// The title is cut right after the first "расходах" and left whole where the word does not occur.
// The last case has it twice and shows that the first one counts.
void TestFormPages::modalTitleCut()
{
    QCOMPARE(ModalDialog::titleFor("Отчёт о расходах за март"), QStringLiteral("Отчёт о расходах"));
    QCOMPARE(ModalDialog::titleFor("Отчёт о доходах"), QStringLiteral("Отчёт о доходах"));
    QCOMPARE(ModalDialog::titleFor("расходах и расходах"), QStringLiteral("расходах"));
}

void TestFormPages::screenshots()
{
    FormSection *page = openSection();
    QTRY_VERIFY(!page->loadingIndicator()->isVisible());
    // The directory comes from a macro that the build has to define. It is created if needed, and
    // a picture that cannot be saved fails the test.
    const QString dir = QStringLiteral(LK_TEST_ARTIFACTS_DIR);
    QDir().mkpath(dir);
    QList<QImage> shots;
    // The page stays open while the theme changes, so this also checks that widgets already on
    // show take on the new colours.
    for (ThemeType t : {ThemeType::standart, ThemeType::light, ThemeType::dark}) {
        f.theme().changeTheme(t);
        // Lets updates queued by the theme change run before the picture is taken.
        QCoreApplication::processEvents();
        const QImage img = f.nav->grab().toImage();
        QVERIFY(img.save(dir + QStringLiteral("/form_section_%1.png").arg(int(t))));
        // The screen shows the theme: the bar in its colour, the form below it
        // on the background, and the form's widgets where the form puts them.
        QCOMPARE(img.size(), f.nav->size() * img.devicePixelRatio());
        // The first point lies in the app bar above its title. The second, at x 5, is left of the
        // elements, which start at 16, and so falls on bare background. The points are image
        // pixels and match widget coordinates at a device pixel ratio of 1.
        QCOMPARE(img.pixelColor(300, 3).rgb(), f.theme().appBarColor().rgb());
        QCOMPARE(img.pixelColor(5, 700).rgb(), f.theme().backgroundColor().rgb());
        const ButtonWidget *send = page->formStack()->findChild<ButtonWidget *>("Send");
        QVERIFY(send && send->isVisible());
        // Six pixels below the top edge is meant to hit the button's fill: inside any border and
        // above the caption, which sits in the middle of the 40 high button.
        const QPoint inSend = send->mapTo(f.nav.get(), QPoint(send->width() / 2, 6));
        // Only the standard theme fills a button with its own colour.
        if (t == ThemeType::standart)
            QCOMPARE(img.pixelColor(inSend).rgb(), QColor(0, 128, 255).rgb());
        shots << img;
    }
    // Compares every pair, so a theme that changed nothing, or two that look alike, would be
    // noticed.
    QVERIFY(shots.at(0) != shots.at(1) && shots.at(1) != shots.at(2) && shots.at(0) != shots.at(2));
}

// Supplies main() with an application object and runs the slots of the class. The .moc include
// after it is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestFormPages)
#include "tst_form_pages.moc"
