// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAccessible>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest/qtestspontaneevent.h>
#include <QThreadPool>
#include <QToolButton>
#include <QUrlQuery>
#include <QWheelEvent>

#include <QCoroTask>

#include "ui/sheet_kit.h"
#include "data_parsers/form_parsers.h"
#include "form_widgets/custom_form_field.h"
#include "form_widgets/date_sheets.h"
#include "form_widgets/form_field_widget/address_dialog.h"
#include "form_widgets/form_field_widget/html_show.h"
#include "form_widgets/form_field_widget/increment_dialog.h"
#include "form_widgets/form_field_widget/list_pickers.h"
#include "form_widgets/form_field_widget/picker_kit.h"
#include "form_widgets/form_field_widget/row_list_view.h"
#include "form_widgets/text_dialog.h"
#include "form_widgets/widget_list.h"
#include "json_models/form_elements/form_section_editor.h"
#include "json_models/form_elements/form_section_panel.h"
#include "json_models/params_items.h"
#include "json_models/personal_account_model.h"
#include "models/image_button_model.h"
#include "models/param_model.h"
#include "ui/progress_circle.h"
#include "rendering_fixture.h"
#include "support/row_taps.h"
#include "support/test_env.h"

namespace {

// Builds an editor element from defaults plus the test's own members. The members in own are
// inserted last, and QJsonObject::insert replaces an existing key, so a test names just what it
// varies: {"Width", "49"} keeps Left at 10, Top at 20 and Height at 30.
QJsonObject editorJson(const QJsonObject &own)
{
    // Numbers and flags are given as strings here, and the tests override them with strings too.
    // The geometry matters to later checks: Left 10 and Top 20 are the expected widget position,
    // and together with 200 by 30 they form the expected Size header.
    QJsonObject o{{"Type", "TSectionEditor"}, {"Name", "fld"},     {"Left", "10"},   {"Top", "20"},
                  {"Width", "200"},           {"Height", "30"},    {"Enabled", "1"}, {"ReadOnly", "0"},
                  {"Visible", "1"},           {"Anchors", "лево"}, {"Tag", "0"}};
    for (auto it = own.begin(); it != own.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The panel counterpart of editorJson. It has no ReadOnly and no Visible among its defaults, so a
// panel test that expects the text dialog passes ReadOnly "0" itself, and the hidden panel in
// layoutMakesFieldsFromTheMaps passes Visible "0".
QJsonObject panelJson(const QJsonObject &own)
{
    QJsonObject o{{"Type", "TSectionPanel"}, {"Name", "pnl"},  {"Left", "10"},   {"Top", "20"},
                  {"Width", "200"},          {"Height", "40"}, {"Enabled", "1"}, {"Anchors", "лево"}};
    for (auto it = own.begin(); it != own.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Makes one address suggestion, so that a test can put rows into the ParamModel directly and emit
// changed() instead of going through a search request.
ItemNumber number(const QString &id, const QString &text)
{
    ItemNumber n;
    n.id = id;
    n.text = text;
    return n;
}

// The names of the headers the client chose, in order (without the transport's own).
QList<QByteArray> sessionOrder(const RecordedRequest &r)
{
    // The names are compared exactly, and in lower case, which is also how the tests spell the
    // expected lists. A new header added by the network layer has to be listed here, or the tests
    // that compare the whole order of session headers fail.
    static const QList<QByteArray> transport{
        "host", "connection", "content-length", "accept-encoding", "accept-language", "user-agent"};
    QList<QByteArray> out;
    for (const QByteArray &n : r.headerNames())
        if (!transport.contains(n))
            out << n;
    return out;
}

// Decodes the percent encoding completely, so Cyrillic values can be compared as readable text. A
// missing key and an empty value both come back empty; where that difference or the exact encoding
// matters, the tests look at the raw query or target instead.
QByteArray queryValue(const RecordedRequest &r, const char *key)
{
    return QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(key, QUrl::FullyDecoded).toUtf8();
}

} // namespace

// Each test builds one field over a fresh fixture, acts on it with the mouse or by awaiting tap(),
// and then checks three places: the overlay on top of the navigator, the maps in the form's
// fields, and the requests the fake server recorded. Qt Test pairs a slot with the _data slot of
// the same name and runs it once per row.
class TestFieldEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // Qt Test calls this before each test function and again before each data row. The tests rely
    // on it for a clean start: they index requests from 0 and compare total request counts, so
    // nothing may be left over from the row before.
    void init() { f.setUp(); }
    // Runs after a failed check as well, because QCOMPARE and QVERIFY merely return from the test
    // function. Teardown therefore belongs here and not at the end of a test.
    void cleanup() { f.tearDown(); }

    void styleTable_data();
    void styleTable();
    void look_data();
    void look();
    void valueColours_data();
    void valueColours();
    void greyBox_data();
    void greyBox();
    void layoutMakesFieldsFromTheMaps();
    void fieldDates_data();
    void fieldDates();

    void guards_data();
    void guards();
    void switchEvents_data();
    void switchEvents();
    void textDialogFromFields_data();
    void textDialogFromFields();
    void buttonSendsItsEvent();
    void doubleClickIsOneTap_data();
    void doubleClickIsOneTap();

    void dateSheetPick();
    void periodAsksThenStores();
    void periodWithOwnTag();
    void periodStoreFailureShowsError();
    void periodQuestionFailureOpensToday_data();
    void periodQuestionFailureOpensToday();

    void pickListSearch_data();
    void pickListSearch();
    void pickListFiltersAndSendsTagOne();
    void classifierListRequestAndPick();
    void classifierFailureShowsError();
    void objectValuesRequestAndPick();
    void pickerClosedBesideSendsNothing();

    void stepPicker_data();
    void stepPicker();
    void stepPickerFollowsTheModel();

    void addressSearchFromThreeCharacters();
    void addressOlderReplyDropped();
    void addressPickAssignsAndSends();
    void addressWithoutCurrentSendsEmptyTag();
    void addressAssignFailureShowsError_data();
    void addressAssignFailureShowsError();
    void addressReplyForAClosedPickerDropped();
    void pickListSearchKeepsTheRows();
    void longEntriesWrapWithinTheTile_data();
    void longEntriesWrapWithinTheTile();
    void addressSpinner();

    void htmlViewLoadsNothing();
    void htmlPanelScrolls_data();
    void htmlPanelScrolls();
    void longHtmlIsReadOnAWorker();
    void resizedWhileReading();
    void fieldGoneBeforeItsHtml();
    void longHtmlComesLaidOut();

private:
    // The value goes into the form's editorValues map and not into the JSON, so the field reads it
    // from the same place the handlers write to. By default an empty string is stored, which is an
    // existing entry with no text.
    CustomFormField *editor(const QJsonObject &own, const QString &value = {}, bool withValue = true);
    CustomFormField *panel(const QJsonObject &own, const QString &value = {});
    template <class T>
    T *top()
    {
        // Gives null both when no overlay is open and when the top one is of another type, so a
        // test can use the result as the answer to whether this kind of dialog opened.
        return qobject_cast<T *>(f.nav->topOverlay());
    }
    // Counts whatever went to this path, including the request by which a classifier list loads
    // its entries. That is why classifierListRequestAndPick expects two entries here after a
    // single pick.
    QList<RecordedRequest> events() { return f.server->requestsTo("/mobile~forms/ElementEvent"); }

    RenderingFixture f;
};

// Builds an editor field the way a form would: the JSON is serialised, read back into a record and
// handed to the widget, so the record's parsing is part of what the tests cover.
CustomFormField *TestFieldEditor::editor(const QJsonObject &own, const QString &value, bool withValue)
{
    const FSectionEditor e = recordFrom<FSectionEditor>(json(editorJson(own)));
    // The value is stored before the widget is constructed, so no notification is needed for its
    // first look. A test that writes to the map afterwards has to emit changed() or use
    // setEditorValue().
    if (withValue)
        f.form().fields().editorValues.insert(e.name, value);
    auto *w = new CustomFormField(f.context.get(), e, 410, f.page);
    w->show();
    return w;
}

// Does for a panel what editor() does for an editor. The value is stored on each call, even when
// empty, under the name taken from the parsed record.
CustomFormField *TestFieldEditor::panel(const QJsonObject &own, const QString &value)
{
    const FSectionPanel p = recordFrom<FSectionPanel>(json(panelJson(own)));
    f.form().fields().editorValues.insert(p.name, value);
    auto *w = new CustomFormField(f.context.get(), p, 410, f.page);
    w->show();
    return w;
}

// ---- Look ----

void TestFieldEditor::styleTable_data()
{
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("content");
    // The enum travels as an int, so neither the table column nor the comparison needs the type
    // registered or a way to print it.
    QTest::addColumn<int>("style");
    using S = CustomFormField::Style;
    // When the edit style names both a date and a list, the date wins, so the order in which the
    // words are tested matters.
    QTest::newRow("date before list") << "дата,список"
                                      << ""
                                      << "" << int(S::Date);
    // The period type does not turn a date field into a period; it counts for a button, as the row
    // with the longer type name shows.
    QTest::newRow("date with period type") << "дата"
                                           << "КалендарныйПериод"
                                           << "" << int(S::Date);
    QTest::newRow("list") << "список"
                          << ""
                          << "" << int(S::List);
    // The combined style stays a list although it also contains the button word.
    // objectValuesRequestAndPick uses this very style to reach the list that is asked from the
    // server.
    QTest::newRow("list with button") << "список,кнопка"
                                      << ""
                                      << "" << int(S::List);
    QTest::newRow("switch") << "чек"
                            << ""
                            << "" << int(S::Switch);
    // The type name is searched for the period word, not compared as a whole, so a prefix and a
    // suffix around it still give a period. A button with an ordinary type, as in the next row,
    // stays a button.
    QTest::newRow("period inside longer type") << "кнопка"
                                               << "ТипКалендарныйПериодДокумента"
                                               << "" << int(S::Period);
    QTest::newRow("button") << "кнопка"
                            << "Строка"
                            << "" << int(S::Button);
    QTest::newRow("step") << "спин"
                          << ""
                          << "" << int(S::Step);
    QTest::newRow("text") << ""
                          << ""
                          << "" << int(S::Text);
    QTest::newRow("address editor") << "address"
                                    << ""
                                    << "" << int(S::Address);
    // Content decides before the edit style does: the same "address" that gives an address field
    // in the row above gives an HTML field once there is content to show.
    QTest::newRow("html panel") << "address"
                                << ""
                                << "<p>x</p>" << int(S::Html);
}

void TestFieldEditor::styleTable()
{
    QFETCH(QString, editStyle);
    QFETCH(QString, typeName);
    QFETCH(QString, content);
    QFETCH(int, style);
    QCOMPARE(int(CustomFormField::styleOf(editStyle, typeName, content)), style);
}

void TestFieldEditor::look_data()
{
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("icon");
    // The text expected in the field. Date, list and plain text have something to show for an
    // empty value, while button and step stay blank although the test passes an EmptyText to each
    // of them.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("boxWidth");
    QTest::addColumn<double>("textWidth");
    // Height 30: the icon takes 30 * 0.7 + 5 = 26.
    QTest::newRow("date empty") << "дата"
                                << "200"
                                << "" << true << "__.__.____" << 200.0 << 174.0;
    // A narrow field gets a box of 150, but its text area still comes from the width in the JSON:
    // 49 minus the 26 of the icon leaves 23.
    QTest::newRow("date 49") << "дата"
                             << "49"
                             << "01.02.2024" << true << "01.02.2024" << 150.0 << 23.0;
    QTest::newRow("list empty") << "список"
                                << "200"
                                << "" << true << "Пусто" << 200.0 << 174.0;
    // A switch has no icon, so its text area keeps the full 200, while its box is 10 narrower than
    // the element. With width 49 the box is 150, as for the date above.
    QTest::newRow("switch") << "чек"
                            << "200"
                            << "1" << false << "1" << 190.0 << 200.0;
    QTest::newRow("switch 49") << "чек"
                               << "49"
                               << "1" << false << "1" << 150.0 << 49.0;
    QTest::newRow("button empty") << "кнопка"
                                  << "200"
                                  << "" << true << "" << 200.0 << 174.0;
    QTest::newRow("step empty") << "спин"
                                << "200"
                                << "" << true << "" << 200.0 << 174.0;
    QTest::newRow("text empty") << "строка"
                                << "200"
                                << "" << false << "Пусто" << 200.0 << 200.0;
    QTest::newRow("text 49") << "строка"
                             << "49"
                             << "abc" << false << "abc" << 150.0 << 49.0;
    // An address field does not get the box of 150 that the other narrow rows have. Its box and
    // its text area are both 44, which is 5 less than the width of 49.
    QTest::newRow("address 49") << "address"
                                << "49"
                                << "ул. Мира" << false << "ул. Мира" << 44.0 << 44.0;
}

// Checks geometry and text for one style. The same EmptyText and Text are passed in each row, so a
// difference in what is shown comes from the style and the value alone.
void TestFieldEditor::look()
{
    QFETCH(QString, editStyle);
    QFETCH(QString, width);
    QFETCH(QString, value);
    QFETCH(bool, icon);
    QFETCH(QString, shown);
    QFETCH(double, boxWidth);
    QFETCH(double, textWidth);
    CustomFormField *w =
        editor({{"EditStyle", editStyle}, {"Width", width}, {"EmptyText", "Пусто"}, {"Text", "Подпись"}}, value);
    QCOMPARE(w->hasIcon(), icon);
    QCOMPARE(w->box().width(), boxWidth);
    QCOMPARE(w->box().height(), 30.0);
    QCOMPARE(w->textAreaWidth(), textWidth);
    QCOMPARE(w->geometry().topLeft(), QPoint(10, 20));
    // A switch presents its value through its control and not as text, so for these rows the
    // expected text is not looked at; both of them store "1" and must be on.
    if (w->style() == CustomFormField::Style::Switch)
        QVERIFY(w->switchControl()->isOn());
    else
        QCOMPARE(w->shownText(), shown);
    // The placeholder state needs both an empty value and something to show for it. The empty date
    // qualifies with its underscores, whereas the empty button shows nothing and must report
    // false.
    QCOMPARE(w->showsEmptyText(), value.isEmpty() && !shown.isEmpty());
    if (w->showsEmptyText())
        QCOMPARE(w->textColor(), QColor(0xFF757575));
}

void TestFieldEditor::valueColours_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("fontColor");
    QTest::addColumn<QString>("painting");
    // The words stand for colours that the test asks of the active theme when it runs; anything
    // else is parsed by colorParse() as a red:green:blue text.
    QTest::addColumn<QString>("expected"); // a colour text, "accent", "text" or "grey"
    QTest::newRow("standard own colour") << 0 << "список"
                                         << "255:000:000"
                                         << "темным"
                                         << "255:000:000";
    // In the dark theme this blue is replaced by a lighter one for a date field. The next two rows
    // use the same blue and theme with a list and a button, where it has to stay as given, so the
    // substitution must not move into code shared by all styles.
    QTest::newRow("dark date blue substituted") << 2 << "дата"
                                                << "000:128:255"
                                                << ""
                                                << "107:147:245";
    QTest::newRow("dark list blue kept") << 2 << "список"
                                         << "000:128:255"
                                         << ""
                                         << "000:128:255";
    QTest::newRow("dark button blue kept") << 2 << "кнопка"
                                           << "000:128:255"
                                           << ""
                                           << "000:128:255";
    // Black as 000:000:000 counts as no colour of its own outside the standard theme. The painting
    // word then chooses the accent colour; without it, as in the next row, the theme's text colour
    // is used.
    QTest::newRow("dark no native colour, painted dark") << 2 << "список"
                                                         << "000:000:000"
                                                         << "темным"
                                                         << "accent";
    QTest::newRow("light no native colour") << 1 << "дата"
                                            << "000:000:000"
                                            << ""
                                            << "text";
    // Native words the parser rejects: the theme's text colour, not black.
    QTest::newRow("dark native word rejected") << 2 << "список"
                                               << "Синим"
                                               << ""
                                               << "text";
    QTest::newRow("light native word rejected") << 1 << "дата"
                                                << "красным"
                                                << ""
                                                << "text";
    // In the standard theme a word that cannot be parsed ends in black, unlike in the two other
    // themes, where the rows above expect the theme's text colour.
    QTest::newRow("standard word rejected: black") << 0 << "список"
                                                   << "Синим"
                                                   << ""
                                                   << "000:000:000";
}

// Checks the value's colour and the icon's colour together, because they follow different rules.
// The value is never empty here, since an empty one would be drawn in the placeholder grey checked
// by look().
void TestFieldEditor::valueColours()
{
    QFETCH(int, theme);
    QFETCH(QString, editStyle);
    QFETCH(QString, fontColor);
    QFETCH(QString, painting);
    QFETCH(QString, expected);
    // The theme is switched before the field is created, so the colours compared are those of a
    // field built under this theme and no repaint has to be waited for.
    f.theme().setChange(ThemeType(theme));
    CustomFormField *w =
        editor({{"EditStyle", editStyle}, {"Font-color", fontColor}, {"Painting", painting}}, "01.02.2024");
    QColor want;
    if (expected == "accent")
        want = f.theme().accentColor();
    else if (expected == "text")
        want = f.theme().textColor();
    else
        want = *colorParse(expected);
    QCOMPARE(w->textColor(), want);
    // The icon ignores the font colour. The standard theme uses a fixed grey, even for the first
    // row with its dark painting; the other themes use the accent colour for that painting and the
    // text colour otherwise.
    const QColor icon = theme == 0 ? QColor(0xFF9E9E9E)
                                   : (painting == "темным" ? f.theme().accentColor() : f.theme().textColor());
    QCOMPARE(w->iconColor(), icon);
}

void TestFieldEditor::greyBox_data()
{
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<bool>("grey");
    // Being read-only does not grey a list, since it can still be opened, as the guards test
    // shows. Only disabling it does. A date turns grey when it is read-only, because a tap on it
    // then does nothing.
    QTest::newRow("list read-only enabled") << "список"
                                            << "1"
                                            << "1" << false;
    QTest::newRow("list disabled") << "список"
                                   << "0"
                                   << "0" << true;
    QTest::newRow("date read-only") << "дата"
                                    << "1"
                                    << "1" << true;
    QTest::newRow("date editable") << "дата"
                                   << "1"
                                   << "0" << false;
}

void TestFieldEditor::greyBox()
{
    QFETCH(QString, editStyle);
    QFETCH(QString, enabled);
    QFETCH(QString, readOnly);
    QFETCH(bool, grey);
    CustomFormField *w = editor({{"EditStyle", editStyle}, {"Enabled", enabled}, {"ReadOnly", readOnly}}, "x");
    // No grey box is reported as an invalid QColor, so validity alone answers whether one is
    // drawn; the colour itself is compared just for the grey rows.
    QCOMPARE(w->background().isValid(), grey);
    if (grey)
        QCOMPARE(w->background(), f.theme().greyColor());
}

// Takes a complete form through parsing, the model and the layout, and then finds the four fields
// by name. Here nothing is put into the value maps by hand, so what the fields show comes from
// Text and Checked in the JSON.
void TestFieldEditor::layoutMakesFieldsFromTheMaps()
{
    // The elements sit beside the form's own properties, each under its name as the key. The set
    // has one editor with text, one switch, one visible panel and one hidden panel, which covers
    // both element types and both visibilities.
    const QByteArray form = json({{"Type", "TForm"},
                                  {"Name", "frm"},
                                  {"Left", "0"},
                                  {"Top", "0"},
                                  {"Width", "400"},
                                  {"Height", "300"},
                                  {"Font-name", ""},
                                  {"Font-size", "12"},
                                  {"Font-style", ""},
                                  {"Font-color", ""},
                                  {"Back-color", ""},
                                  {"Anchors", ""},
                                  {"OnOpen", ""},
                                  {"ed1", editorJson({{"Name", "ed1"}, {"EditStyle", "строка"}, {"Text", "Иванов"}})},
                                  {"ed2", editorJson({{"Name", "ed2"}, {"EditStyle", "чек"}, {"Checked", "1"}})},
                                  {"pn1", panelJson({{"Name", "pn1"}, {"Text", "ул. Мира"}})},
                                  {"pn2", panelJson({{"Name", "pn2"}, {"Visible", "0"}})}});
    auto doc = JsonDocument::parse(form);
    PAForm model = PAForm::fromJson(doc->root());
    // Tested after the model has been read and not right after parsing, so a problem noted while
    // the members were being read would show up here too.
    QVERIFY(doc->ok());
    const WidgetListPtr list = newWidgetList();
    f.form().layout().loadOutPutList(model, list, {}, 400);
    // A QMap keeps its keys sorted, so the comparison of names below does not depend on the order
    // in which the layout put the widgets into the list.
    QMap<QString, CustomFormField *> fields;
    for (QWidget *w : list->widgets())
        if (auto *field = qobject_cast<CustomFormField *>(w))
            fields.insert(field->name(), field);
    QCOMPARE(fields.keys(), QStringList({"ed1", "ed2", "pn1", "pn2"}));
    QCOMPARE(fields["ed1"]->shownText(), QString("Иванов"));
    QVERIFY(fields["ed2"]->switchControl()->isOn());
    QCOMPARE(fields["pn1"]->value(), QString("ул. Мира"));
    // A field with Visible "0" is still created and present in the list; it is marked as not shown
    // and its box has no size.
    QVERIFY(!fields["pn2"]->isShown());
    QCOMPARE(fields["pn2"]->box().size(), QSizeF(0, 0));
    // A changed map shows at the next notification (to a shown field).
    auto *host = new WidgetListHost(f.page);
    host->resize(410, 400);
    host->setList(list);
    host->show();
    // Writing into the map directly tells nobody, so the signal on the next line is needed.
    // Without it the field would keep its old text and the wait below would time out.
    f.form().fields().editorValues.insert("ed1", "Петров");
    emit f.form().fields().changed();
    QTRY_COMPARE(fields["ed1"]->shownText(), QString("Петров"));
}

void TestFieldEditor::fieldDates_data()
{
    QTest::addColumn<QString>("value");
    // An invalid QDate means that fieldDate() must return no value at all, which is different from
    // falling back to today.
    QTest::addColumn<QDate>("date"); // invalid: none
    QTest::newRow("date") << "05.03.2024" << QDate(2024, 3, 5);
    QTest::newRow("empty is today") << "" << QDate::currentDate();
    // A text that does not have three parts falls back to today, as an empty one does. Once there
    // are three parts they must form a real date with a two-digit day, or the result is empty:
    // "5.03.2024" and "31.02.2024" both give none.
    QTest::newRow("two parts is today") << "03.2024" << QDate::currentDate();
    QTest::newRow("one-digit day is none") << "5.03.2024" << QDate();
    QTest::newRow("no such day is none") << "31.02.2024" << QDate();
}

// Presence is compared first and the date just when there is one, because dereferencing an empty
// optional is undefined.
void TestFieldEditor::fieldDates()
{
    QFETCH(QString, value);
    QFETCH(QDate, date);
    const std::optional<QDate> got = fieldDate(value);
    QCOMPARE(got.has_value(), date.isValid());
    if (got)
        QCOMPARE(*got, date);
}

// ---- Actions ----

void TestFieldEditor::guards_data()
{
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("mobileNotEdit");
    QTest::addColumn<QString>("opens"); // overlay object name, "event" or ""
    // The notice for fields that cannot be edited on a mobile device comes before the check of
    // Enabled. This row is disabled as well and must still open the notice and not stay silent.
    QTest::newRow("not editable notice even when disabled") << "дата"
                                                            << "0"
                                                            << "0"
                                                            << "1"
                                                            << "mobileNotEdit";
    QTest::newRow("disabled does nothing") << "дата"
                                           << "0"
                                           << "0"
                                           << ""
                                           << "";
    QTest::newRow("date read-only does nothing") << "дата"
                                                 << "1"
                                                 << "1"
                                                 << ""
                                                 << "";
    QTest::newRow("date opens its sheet") << "дата"
                                          << "1"
                                          << "0"
                                          << ""
                                          << "getDate";
    // Read-only is not a general lock. A step field, a button and a list still react to a tap,
    // while a date and a plain text do nothing, so the check belongs to the single styles and not
    // to the start of the tap handler.
    QTest::newRow("step read-only still opens") << "спин"
                                                << "1"
                                                << "1"
                                                << ""
                                                << "incrementDialogForm";
    QTest::newRow("button read-only still sends") << "кнопка"
                                                  << "1"
                                                  << "1"
                                                  << ""
                                                  << "event";
    QTest::newRow("list read-only still opens") << "список"
                                                << "1"
                                                << "1"
                                                << ""
                                                << "listPicker";
    QTest::newRow("text opens the text dialog") << "строка"
                                                << "1"
                                                << "0"
                                                << ""
                                                << "textDialog";
    QTest::newRow("text read-only does nothing") << "строка"
                                                 << "1"
                                                 << "1"
                                                 << ""
                                                 << "";
}

// Uses a real mouse click and not tap(), so the path from the press to the handler is covered too.
// The same small PickList is passed in each row; the list row needs it to have something to open
// without asking the server.
void TestFieldEditor::guards()
{
    QFETCH(QString, editStyle);
    QFETCH(QString, enabled);
    QFETCH(QString, readOnly);
    QFETCH(QString, mobileNotEdit);
    QFETCH(QString, opens);
    CustomFormField *w = editor({{"EditStyle", editStyle},
                                 {"Enabled", enabled},
                                 {"ReadOnly", readOnly},
                                 {"MobileNotEdit", mobileNotEdit},
                                 {"PickList", "a\r\nb"}});
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    // The request arrives through the event loop, so it is waited for. The function then ends,
    // since the checks below are for rows that send nothing.
    if (opens == "event") {
        QTRY_COMPARE(events().size(), 1);
        return;
    }
    // Gives work that is already queued a chance to run, so that the rows expecting nothing do not
    // pass merely because it was too early to see an overlay or a request.
    QCoreApplication::processEvents();
    Overlay *o = f.nav->topOverlay();
    // No overlay is read as an empty name, which lets one comparison serve both the rows that open
    // something and those that must not.
    QCOMPARE(o ? o->objectName() : QString(), opens);
    QVERIFY(events().isEmpty());
}

void TestFieldEditor::switchEvents_data()
{
    QTest::addColumn<QString>("reply"); // how the server answers the switch's events
    QTest::newRow("answered") << "plain";
    QTest::newRow("status 500, no body") << "500";
    QTest::newRow("dropped connection") << "drop";
}

// What is drawn is what is stored, while the event runs and after it, whatever its outcome.
void TestFieldEditor::switchEvents()
{
    QFETCH(QString, reply);
    // The plain row keeps the route the fixture already has. The other two replace it with an
    // answer of status 500 and an empty body, and the last one also drops the connection.
    if (reply != "plain") {
        f.server->on("", "/mobile~forms/ElementEvent", [reply](const RecordedRequest &) {
            FakeReply r = FakeReply::json("", 500);
            r.drop = reply == "drop";
            return r;
        });
    }
    CustomFormField *w = editor({{"EditStyle", "чек"}, {"Name", "sw"}, {"Text", "Согласен"}}, "");
    QVERIFY(!w->switchControl()->isOn());
    // The row: "" is not "0", so it becomes "0".
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 5, 5));
    QTRY_COMPARE(events().size(), 1);
    // The stored value is changed by the tap itself and not by the reply, so it is the same in all
    // three rows, including those in which the request fails.
    QCOMPARE(f.form().fields().editorValues.value("sw"), QString("0"));
    QCOMPARE(events()[0].header("Checked"), QByteArray("0"));
    QCOMPARE(events()[0].header("Tag"), QByteArray("0"));
    // The query carries the name alone. The new state travels in the Checked header, and no Text
    // is added as it would be for a date or a list.
    QCOMPARE(events()[0].query, QByteArray("Name=sw"));
    // The handler has to be finished before the next click. A tap that comes while one is still
    // running may be swallowed, which is the behaviour doubleClickIsOneTap asks for.
    QTRY_VERIFY(!w->handlerRunning());
    QVERIFY(!w->switchControl()->isOn());
    // The switch: turned on, shown on at once and after the event.
    w->switchControl()->click();
    QVERIFY(w->switchControl()->isOn());
    QCOMPARE(f.form().fields().editorValues.value("sw"), QString("1"));
    QTRY_COMPARE(events().size(), 2);
    QCOMPARE(events()[1].header("Checked"), QByteArray("1"));
    QTRY_VERIFY(!w->handlerRunning());
    // The form-wide lock must be released after a failed event too, otherwise the rest of the form
    // would stay blocked after one bad reply.
    QTRY_VERIFY(!f.context->load().isBlocked());
    QVERIFY(w->switchControl()->isOn());
    // The next tap turns it off, as the user sees it.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 5, 5));
    QTRY_COMPARE(events().size(), 3);
    QCOMPARE(events()[2].header("Checked"), QByteArray("0"));
    QVERIFY(!w->switchControl()->isOn());
    QTRY_VERIFY(!w->handlerRunning());
}

void TestFieldEditor::doubleClickIsOneTap_data()
{
    QTest::addColumn<QJsonObject>("field");
    QTest::addColumn<QByteArray>("path"); // the handler's request; "" for none
    // An empty name does not mean that nothing opens. The test expects one overlay in each row and
    // checks its type just where a name is given.
    QTest::addColumn<QString>("sheet");   // the overlay left open
    QTest::newRow("date field") << QJsonObject{{"EditStyle", "дата"}} << QByteArray() << "DateSheet";
    // A period field asks the server before its sheet opens, so there is a gap between the first
    // press and the sheet. The date field above opens without any request, which is the opposite
    // case.
    QTest::newRow("period field") << QJsonObject{{"EditStyle", "кнопка"}, {"TypeName", "КалендарныйПериод"}}
                                  << QByteArray("/mobile~ablutils/GetDialogParams") << "DateSheet";
    QTest::newRow("object values") << QJsonObject{{"EditStyle", "список,кнопка"}, {"ObjType", "Льготы"}}
                                   << QByteArray("/mobile~clsbook/GetObjectValues") << "";
    QTest::newRow("classifier list") << QJsonObject{{"EditStyle", "список"}, {"OnDropDownList", "HandleClassifier"}}
                                     << QByteArray("/mobile~forms/ElementEvent") << "";
}

// Both presses of a double click go through the window, as the user's do.
void TestFieldEditor::doubleClickIsOneTap()
{
    QFETCH(QJsonObject, field);
    QFETCH(QByteArray, path);
    QFETCH(QString, sheet);
    // The three routes are registered for each row; the row's field decides which of them is used.
    // The empty object answers the period question without naming a range, so no further question
    // follows.
    f.server->on("GET", "/mobile~ablutils/GetDialogParams", FakeReply::json("{}"));
    f.server->on("GET", "/mobile~clsbook/GetObjectValues", FakeReply::json(R"({"Items":[{"id":"1","text":"Нет"}]})"));
    f.server->on("GET", "/mobile~forms/ElementEvent",
                 FakeReply::json(R"({"Items":{"item0":{"id":"1","text":"Нет"}}})"));
    CustomFormField *w = editor(field, "");
    // The click is delivered to the window, so the field's centre has to be given in the
    // navigator's coordinates. Sending it to the widget would bypass an overlay that the first
    // press had already opened.
    const QPoint at = w->mapTo(f.nav.get(), w->rect().center());
    QTest::mouseDClick(f.nav->windowHandle(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!w->handlerRunning());
    QTRY_VERIFY(f.nav->topOverlay());
    if (!sheet.isEmpty())
        QVERIFY(top<DateSheet>());
    // The second press must neither close the overlay opened by the first nor open another above
    // it. The request count below covers the third possible mistake, asking the server twice.
    QVERIFY(!f.nav->topOverlay()->isFinished());
    QCOMPARE(f.nav->overlays().size(), 1);
    if (!path.isEmpty())
        QCOMPARE(f.server->requestsTo(path).size(), 1);
}

void TestFieldEditor::textDialogFromFields_data()
{
    QTest::addColumn<bool>("isPanel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("title");
    // This name makes a button open the text dialog where other buttons send their event at once.
    // Its title comes from the Hint, whereas the HTML panel below has an empty one.
    QTest::newRow("button named Текст") << false << "Текст"
                                        << "0" << true << "Подсказка";
    QTest::newRow("button named Текст, read-only") << false << "Текст"
                                                   << "1" << false << "";
    QTest::newRow("html panel") << true << "note"
                                << "0" << true << "";
    // A panel opens the dialog for ReadOnly "0" and stays closed when the value is empty, so an
    // empty value must not be read as editable.
    QTest::newRow("html panel without ReadOnly") << true << "note"
                                                 << "" << false << "";
}

void TestFieldEditor::textDialogFromFields()
{
    QFETCH(bool, isPanel);
    QFETCH(QString, name);
    QFETCH(QString, readOnly);
    QFETCH(bool, opens);
    QFETCH(QString, title);
    CustomFormField *w =
        isPanel ? panel({{"Name", name}, {"content", "<p>x</p>"}, {"ReadOnly", readOnly}}, "начало")
                : editor({{"EditStyle", "кнопка"}, {"Name", name}, {"ReadOnly", readOnly}, {"Hint", "Подсказка"}},
                         "начало");
    // tap() is a coroutine, and waitFor() runs an event loop until it is done. The coroutine ends
    // with the dialog still open; what the user does in it afterwards is driven by the lines
    // below.
    QCoro::waitFor(w->tap());
    auto *dialog = top<TextDialog>();
    QCOMPARE(dialog != nullptr, opens);
    // Opening the dialog sends nothing. The event follows when the new text is accepted, and this
    // check also holds for the rows in which no dialog appears.
    QVERIFY(events().isEmpty());
    if (!dialog)
        return;
    QCOMPARE(dialog->header()->titleLabel()->text(), title);
    QCOMPARE(dialog->field()->toPlainText(), QString("начало"));
    dialog->field()->setPlainText("новое");
    dialog->chooseButton()->click();
    // The text is in the map as soon as the button is clicked, before the event has reached the
    // server, hence a plain comparison here and a waiting one on the next line.
    QCOMPARE(f.form().fields().editorValues.value(name), QString("новое"));
    QTRY_COMPARE(events().size(), 1);
    QCOMPARE(queryValue(events()[0], "Text"), QByteArray("новое"));
}

// A plain button reports the press and nothing else: Tag is "0" although the element has 7, the
// stored value is not sent as Text, and there is no Checked header. The Size header joins Left,
// Top, Width and Height from the element.
void TestFieldEditor::buttonSendsItsEvent()
{
    CustomFormField *w = editor({{"EditStyle", "кнопка"}, {"Name", "Документ"}, {"Tag", "7"}}, "Паспорт");
    QCoro::waitFor(w->tap());
    QTRY_COMPARE(events().size(), 1);
    const RecordedRequest r = events()[0];
    QCOMPARE(r.header("Tag"), QByteArray("0"));
    QVERIFY(!r.hasHeader("Checked"));
    QCOMPARE(queryValue(r, "Name"), QByteArray("Документ"));
    // Looks into the raw query because queryValue() would return the same empty result for a
    // missing Text and for an empty one.
    QVERIFY(!r.query.contains("Text="));
    QCOMPARE(r.header("Size"), QByteArray("10,20,200,30"));
}

void TestFieldEditor::dateSheetPick()
{
    CustomFormField *w = editor({{"EditStyle", "дата"}, {"Name", "born"}, {"Hint", ""}}, "01.02.2023");
    QCoro::waitFor(w->tap());
    auto *sheet = top<DateSheet>();
    QVERIFY(sheet);
    // The Hint is empty here, so the sheet falls back to its built-in title; periodAsksThenStores
    // shows the case in which a Hint replaces it.
    QCOMPARE(sheet->header()->titleLabel()->text(), QString("Выберете дату"));
    QCOMPARE(sheet->calendar()->pickedStart(), std::optional<QDate>(QDate(2023, 2, 1)));
    QCOMPARE(sheet->calendar()->minimumDate(), QDate(1970, 1, 1));
    // The upper limit moves with the clock: it is the first of January fifty years after the
    // current year, so the expected value is computed and not written out.
    QCOMPARE(sheet->calendar()->maximumDate(), QDate(QDate::currentDate().year() + 50, 1, 1));
    // For a single date one pick is enough: it closes the sheet and stores the date as day, month
    // and year in the form that fieldDate() reads back.
    sheet->pick(QDate(2024, 3, 5));
    QVERIFY(sheet->isFinished());
    QCOMPARE(f.form().fields().editorValues.value("born"), QString("05.03.2024"));
    QTRY_COMPARE(events().size(), 1);
    QVERIFY(events()[0].query.endsWith("&Text=05.03.2024"));
    QCOMPARE(events()[0].header("Tag"), QByteArray("0"));
}

// Follows a period from start to end: ask what dialog the type needs, ask for the stored range by
// the field's tag, show it, take two days, store them, replace the tag with the one in the reply,
// and finally send the form event.
void TestFieldEditor::periodAsksThenStores()
{
    f.server->on("GET", "/mobile~ablutils/GetDialogParams",
                 FakeReply::json(R"({"CLSID":"{3D16C8B0-9C78-474C-9D3D-10112A3F96A6}"})"));
    f.server->on("GET", "/mobile~ABLUtils/GetDateRange",
                 FakeReply::json(R"({"StartDate":"10.01.2024","EndDate":"20.01.2024"})"));
    f.server->on("GET", "/mobile~ABLUtils/SetDateRange", FakeReply::json(R"({"Value":"T42","Text":"март"})"));
    CustomFormField *w = editor({{"EditStyle", "кнопка"},
                                 {"TypeName", "КалендарныйПериод"},
                                 {"Name", "per"},
                                 {"ObjType", "Период"},
                                 {"Hint", "Период"}},
                                "");
    // The tag kept in the form identifies the stored period. It is sent as the value header of
    // GetDateRange and is replaced by T42 once the new range has been saved.
    f.form().fields().editorTags.insert("per", "T1");
    QCoro::waitFor(w->tap());
    // A guarded pointer, because the sheet may be deleted after it finishes, and the test still
    // asks about it after an event loop has run.
    QPointer<DateSheet> sheet = top<DateSheet>();
    QVERIFY(sheet);
    QCOMPARE(sheet->mode(), DateSheet::Mode::Range);
    QCOMPARE(sheet->header()->titleLabel()->text(), QString("Период"));
    QCOMPARE(sheet->calendar()->pickedStart(), std::optional<QDate>(QDate(2024, 1, 10)));
    QCOMPARE(sheet->calendar()->pickedEnd(), std::optional<QDate>(QDate(2024, 1, 20)));
    // The whole list of paths is compared, so the test fixes the order of the two questions and
    // also that nothing else was sent before the sheet opened.
    QList<QByteArray> paths;
    for (const RecordedRequest &r : f.server->requests())
        paths << r.path;
    QCOMPARE(paths, QList<QByteArray>({"/mobile~ablutils/GetDialogParams", "/mobile~ABLUtils/GetDateRange"}));
    const RecordedRequest ask = f.server->requests()[0];
    QCOMPARE(ask.header("ObjType"), QByteArray("Период"));
    QCOMPARE(ask.header("ObjRef"), QByteArray("0"));
    // ObjType and ObjRef travel as headers, and the query stays empty. The reference is "0" here,
    // unlike the "undefined" that the object list request sends.
    QCOMPARE(ask.query, QByteArray());
    QCOMPARE(f.server->requests()[1].header("value"), QByteArray("T1"));

    // One day picks nothing yet; the second completes the range.
    sheet->pick(QDate(2024, 3, 15));
    QCOMPARE(f.server->requests().size(), 2);
    // The second day lies before the first on purpose. The range is put in order before it is
    // sent, so picking the 15th and then the 1st gives a StartDate of 01.03.2024 and an EndDate of
    // 15.03.2024.
    sheet->pick(QDate(2024, 3, 1));
    // From the second pick until the reply the sheet accepts no more days. Without that, the pick
    // on the next line could begin another range while this one is being saved.
    QVERIFY(!sheet->takesPicks());
    sheet->pick(QDate(2024, 3, 20)); // refused while storing
    // The form event is the last step of the chain, so once it has arrived the tag, the value and
    // the SetDateRange request can be checked without further waiting.
    QTRY_COMPARE(events().size(), 1);
    QVERIFY(!sheet || sheet->isFinished()); // a finished sheet may be deleted already
    const QList<RecordedRequest> set = f.server->requestsTo("/mobile~ABLUtils/SetDateRange");
    QCOMPARE(set.size(), 1);
    QCOMPARE(set[0].header("StartDate"), QByteArray("01.03.2024"));
    QCOMPARE(set[0].header("EndDate"), QByteArray("15.03.2024"));
    QCOMPARE(f.form().fields().editorTags.value("per"), QString("T42"));
    // The text is made from the two dates and not from the Text in the reply, which was a month's
    // name. The same text goes out with the event.
    QCOMPARE(f.form().fields().editorValues.value("per"), QString("с 01.03.2024 по 15.03.2024"));
    QCOMPARE(events()[0].header("Tag"), QByteArray("T42"));
    QCOMPARE(queryValue(events()[0], "Text"), QByteArray("с 01.03.2024 по 15.03.2024"));
    QVERIFY(!events()[0].hasHeader("Checked"));
}

void TestFieldEditor::periodWithOwnTag()
{
    // Not a date range: no second request, the sheet opens on today.
    f.server->on("GET", "/mobile~ablutils/GetDialogParams",
                 FakeReply::json(R"({"CLSID":"{3d16c8b0-9c78-474c-9d3d-10112a3f96a6}"})"));
    CustomFormField *w =
        editor({{"EditStyle", "кнопка"}, {"TypeName", "КалендарныйПериод"}, {"Name", "per"}, {"Tag", "55"}}, "");
    f.form().fields().editorTags.insert("per", "T1");
    QCoro::waitFor(w->tap());
    auto *sheet = top<DateSheet>();
    QVERIFY(sheet);
    QCOMPARE(sheet->header()->titleLabel()->text(), QString("Выберете период"));
    // With no stored range to show, both ends of the selection are set to today, so the sheet
    // opens with a complete range and not with an empty one.
    QCOMPARE(sheet->calendar()->pickedStart(), std::optional<QDate>(QDate::currentDate()));
    QCOMPARE(sheet->calendar()->pickedEnd(), std::optional<QDate>(QDate::currentDate()));
    QCOMPARE(f.server->requests().size(), 1);
    // Closed after one day: nothing stored or sent.
    sheet->pick(QDate(2024, 3, 1));
    // Closing with a single day picked must discard it. The request count is still 1 after the
    // queued work has run, so neither the store request nor the form event went out.
    sheet->done();
    QCoreApplication::processEvents();
    QCOMPARE(f.server->requests().size(), 1);
    QCOMPARE(f.form().fields().editorValues.value("per"), QString());
}

void TestFieldEditor::periodStoreFailureShowsError()
{
    // An empty object names no dialog, so the sheet opens without a second question and the test
    // reaches the store request directly.
    f.server->on("GET", "/mobile~ablutils/GetDialogParams", FakeReply::json("{}"));
    f.server->on("GET", "/mobile~ABLUtils/SetDateRange", FakeReply::json("not json"));
    // The spy is set up before the tap, because a signal emitted earlier would be lost. The two
    // arguments it records are the title and the sentence shown to the user.
    QSignalSpy errors(&f.form().session(), &FormSession::messageRequested);
    CustomFormField *w = editor({{"EditStyle", "кнопка"}, {"TypeName", "КалендарныйПериод"}, {"Name", "per"}},
                                "с 01.01.2024 по 02.01.2024");
    f.form().fields().editorTags.insert("per", "T1");
    QCoro::waitFor(w->tap());
    auto *sheet = top<DateSheet>();
    QVERIFY(sheet);
    sheet->pick(QDate(2024, 3, 1));
    sheet->pick(QDate(2024, 3, 2));
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors[0][0].toString(), QString("Ошибка"));
    // A plain sentence; the parser's words stay in the last reply.
    QCOMPARE(errors[0][1].toString(), QString("Не удалось сохранить период."));
    QVERIFY(!f.form().session().lastReply().isEmpty());
    // After a failed store the sheet stays open and takes days again, so the user can retry. The
    // old tag and the old text are still in place, which means they may be replaced only after the
    // reply has been read successfully.
    QVERIFY(!sheet->isFinished());
    QVERIFY(sheet->takesPicks());
    QCOMPARE(f.form().fields().editorTags.value("per"), QString("T1"));
    QCOMPARE(f.form().fields().editorValues.value("per"), QString("с 01.01.2024 по 02.01.2024"));
    QVERIFY(events().isEmpty());
}

void TestFieldEditor::periodQuestionFailureOpensToday_data()
{
    QTest::addColumn<QByteArray>("params"); // GetDialogParams' body; "" answers status 500 with no body
    QTest::addColumn<QByteArray>("range");  // GetDateRange's body
    const QByteArray dateRange = R"({"CLSID":"{3D16C8B0-9C78-474C-9D3D-10112A3F96A6}"})";
    QTest::newRow("GetDialogParams not JSON") << QByteArray("<html>") << QByteArray();
    QTest::newRow("GetDialogParams status 500, no body") << QByteArray() << QByteArray();
    QTest::newRow("GetDateRange not JSON") << dateRange << QByteArray("<html>");
    // This reply is valid JSON with a number where a date text belongs, so it gets past the parser
    // and fails later, when the members are read. Both stages must end in the same fallback.
    QTest::newRow("GetDateRange dates not texts") << dateRange << QByteArray(R"({"StartDate":1,"EndDate":2})");
}

// Setting a period does not depend on reading the stored one: the sheet opens on today.
void TestFieldEditor::periodQuestionFailureOpensToday()
{
    QFETCH(QByteArray, params);
    QFETCH(QByteArray, range);
    // An empty body in the table is turned into status 500, so one column can describe both a bad
    // body and a failed request.
    f.server->on("GET", "/mobile~ablutils/GetDialogParams",
                 params.isEmpty() ? FakeReply::json("", 500) : FakeReply::json(params));
    if (!range.isEmpty())
        f.server->on("GET", "/mobile~ABLUtils/GetDateRange", FakeReply::json(range));
    QSignalSpy errors(&f.form().session(), &FormSession::messageRequested);
    CustomFormField *w = editor({{"EditStyle", "кнопка"}, {"TypeName", "КалендарныйПериод"}, {"Hint", "Период"}}, "");
    QCoro::waitFor(w->tap());
    auto *sheet = top<DateSheet>();
    QVERIFY(sheet);
    QCOMPARE(sheet->mode(), DateSheet::Mode::Range);
    QCOMPARE(sheet->calendar()->pickedStart(), std::optional<QDate>(QDate::currentDate()));
    QCOMPARE(sheet->calendar()->pickedEnd(), std::optional<QDate>(QDate::currentDate()));
    // Failing to read the old period shows no message, in contrast to failing to store a new one
    // in periodStoreFailureShowsError. What went wrong is kept in the session's last reply
    // instead.
    QCOMPARE(errors.size(), 0);
    QVERIFY(!f.form().session().lastReply().isEmpty()); // the details
    QVERIFY(!f.context->load().isBlocked());
}

void TestFieldEditor::pickListSearch_data()
{
    QTest::addColumn<QString>("pickList");
    QTest::addColumn<bool>("search");
    QTest::addColumn<int>("tiles");
    QTest::newRow("7 entries") << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7" << false << 7;
    // The search field appears from eight entries on, so these first two rows stand on either side
    // of the limit.
    QTest::newRow("8 entries") << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8" << true << 8;
    // Empty lines are dropped before the entries are counted. Eight lines with one of them empty
    // leave seven tiles, which is below the limit, so there is no search field.
    QTest::newRow("8 lines, one empty") << "1\r\n2\r\n\r\n4\r\n5\r\n6\r\n7\r\n8" << false << 7;
}

void TestFieldEditor::pickListSearch()
{
    QFETCH(QString, pickList);
    QFETCH(bool, search);
    QFETCH(int, tiles);
    // The Hint holds an ampersand, and the title must show it as it stands. The plain text format
    // checked below also keeps a Hint from being read as rich text.
    CustomFormField *w = editor({{"EditStyle", "список"}, {"PickList", pickList}, {"Hint", "Выбор & ещё"}});
    QCoro::waitFor(w->tap());
    auto *picker = top<ListPickerDialog>();
    QVERIFY(picker);
    QCOMPARE(picker->titleLabel()->text(), QString("Выбор & ещё"));
    QCOMPARE(picker->titleLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(picker->searchField() != nullptr, search);
    QCOMPARE(picker->rows()->rowCount(), tiles);
}

void TestFieldEditor::pickListFiltersAndSendsTagOne()
{
    // Eight entries, so that the picker has a search field. One name is in capitals to check that
    // case is ignored, and the first contains both letters of the search text but not side by
    // side, so it must not match.
    const QString list = "Москва\r\nКазань\r\nКАЛУГА\r\nОмск\r\nПермь\r\nТула\r\nОрёл\r\nСочи";
    CustomFormField *w = editor({{"EditStyle", "список"}, {"PickList", list}, {"Name", "city"}});
    QCoro::waitFor(w->tap());
    auto *picker = top<ListPickerDialog>();
    QVERIFY(picker && picker->searchField());
    picker->searchField()->setText("ка");
    QCOMPARE(picker->shownTexts(), QStringList({"Казань", "КАЛУГА"}));
    picker->searchField()->setText("щщ");
    QVERIFY(picker->shownTexts().isEmpty());
    // The search field stays when nothing matches. If it went away with the rows, the user could
    // not change the text any more.
    QVERIFY(picker->searchField()->isVisible());
    picker->searchField()->setText("");
    QCOMPARE(picker->shownTexts().size(), 8);
    picker->searchField()->setText("ка");
    QCoreApplication::processEvents();
    // The field hears of the pick once, at the pick.
    int notified = 0;
    // Serves as the context of the connection. It is declared after the counter and is therefore
    // destroyed first, which cuts the connection before the captured variable is gone.
    QObject counting;
    connect(&f.form().fields(), &FormFields::changed, &counting, [&notified] { ++notified; });
    // The row number refers to the filtered list: with "ка" typed, row 1 is the second match and
    // not the second of the eight entries.
    QVERIFY(tapRow(picker->rows(), 1));
    QCOMPARE(notified, 1);
    QVERIFY(picker->isFinished());
    QCOMPARE(f.form().fields().editorValues.value("city"), QString("КАЛУГА"));
    QTRY_COMPARE(events().size(), 1);
    // Entries from a PickList have no identifiers of their own and are sent with the tag 1. Lists
    // loaded from the server send the id of the chosen item instead.
    QCOMPARE(events()[0].header("Tag"), QByteArray("1"));
    QCOMPARE(queryValue(events()[0], "Text"), QByteArray("КАЛУГА"));
}

// A keystroke in the search hides and shows rows: the rows that stay are the
// same rows, and none is made again.
void TestFieldEditor::pickListSearchKeepsTheRows()
{
    QStringList entries;
    for (int i = 0; i < 40; ++i)
        entries << QString("Пункт %1").arg(i);
    CustomFormField *w = editor({{"EditStyle", "список"}, {"PickList", entries.join("\r\n")}, {"Name", "p"}});
    QCoro::waitFor(w->tap());
    auto *picker = top<ListPickerDialog>();
    QVERIFY(picker && picker->searchField());
    RowListView *rows = picker->rows();
    QCOMPARE(rows->rowCount(), 40);
    // The accessible object serves as the row's identity. Comparing the pointer later shows
    // whether it is still the same row, which comparing the text could not.
    QAccessibleInterface *thirteen = rowAccessible(rows, 13);
    QCOMPARE(thirteen->role(), QAccessible::ListItem);
    QCOMPARE(thirteen->text(QAccessible::Name), QString("Пункт 13"));
    // Of the numbers 0 to 39, thirteen contain a 3: 3, 13, 23 and 30 to 39. The entry with 13
    // therefore moves from row 13 to row 1 and has to keep its accessible object while doing so.
    QTest::keyClicks(picker->searchField(), "3");
    const QStringList shown = picker->shownTexts();
    QCOMPARE(rows->rowCount(), shown.size());
    QVERIFY(shown.contains("Пункт 13") && !shown.contains("Пункт 12"));
    // The key joins the id and the text with a separator character. Entries of a PickList share
    // the id 1, so the text is what tells their keys apart.
    QCOMPARE(rows->keyAt(shown.indexOf("Пункт 13")), QString("1\x1eПункт 13"));
    QCOMPARE(rowAccessible(rows, int(shown.indexOf("Пункт 13"))), thirteen);
    QTest::keyClick(picker->searchField(), Qt::Key_Backspace);
    QCOMPARE(rows->rowCount(), 40);
    QCOMPARE(rowAccessible(rows, 13), thirteen);
    // A full reset would show the right texts as well, but it would make the rows again. The count
    // proves that rows were added and removed one by one.
    QCOMPARE(rows->resetCount(), 0);
    // A notification that changes nothing about the list keeps it as it is.
    emit f.context->imageButton().changed();
    QCOMPARE(rowAccessible(rows, 13), thirteen);
    QTest::keyClicks(picker->searchField(), "13");
    QVERIFY(tapRow(rows, 0));
    QCOMPARE(f.form().fields().editorValues.value("p"), QString("Пункт 13"));
}

void TestFieldEditor::longEntriesWrapWithinTheTile_data()
{
    QTest::addColumn<bool>("address");
    QTest::newRow("pick list") << false;
    QTest::newRow("address") << true;
}

// A long entry wraps within its tile and shows every word; a short one keeps
// its height of 60 beside it.
void TestFieldEditor::longEntriesWrapWithinTheTile()
{
    QFETCH(bool, address);
    const QString longText = "Общество с ограниченной ответственностью «Северо-Западная торгово-промышленная "
                             "компания по поставкам оборудования», г. Санкт-Петербург, ул. Большая Морская, д. 47";
    RowListView *rows = nullptr;
    if (address) {
        CustomFormField *w = panel({{"Name", "adr"}}, "");
        QCoro::waitFor(w->tap());
        auto *dialog = top<DropdownAddresDialog>();
        QVERIFY(dialog);
        // The suggestions are set after the dialog has opened and then announced by the signal,
        // just as a search reply would fill the list.
        f.context->param().addresses = {number("1", longText), number("2", "Тула")};
        emit f.context->param().changed();
        rows = dialog->rows();
    } else {
        CustomFormField *w = editor({{"EditStyle", "список"}, {"PickList", longText + "\r\nТула"}, {"Name", "p"}});
        QCoro::waitFor(w->tap());
        auto *picker = top<ListPickerDialog>();
        QVERIFY(picker);
        rows = picker->rows();
    }
    QCOMPARE(rows->rowCount(), 2);
    QTRY_VERIFY(rows->rowRect(0).width() > 0);
    // Row heights are measured after the rows appear, so the test waits for a width first and then
    // for the measuring to end. Reading the heights earlier could give values that are not final.
    QTRY_VERIFY(!rows->measuring());
    QVERIFY(rows->rowRect(0).height() > 60);
    QCOMPARE(rows->rowRect(1).height(), 60);
    // Address tiles have a fixed width of 250, and the list reports it in its tileWidth property.
    // For a pick list the property is 0 and the tile is as wide as its row.
    const int tileWidth = address ? 250 : rows->rowRect(0).width();
    QCOMPARE(rows->property("tileWidth").toInt(), address ? 250 : 0);
    QFont font = rows->font();
    font.setPixelSize(15);
    // Repeats the wrapping with a 15 pixel font and 16 less than the tile's width, which is 234
    // for an address. This checks the lines themselves, since the row's height shows merely that
    // there is more than one.
    const QStringList lines = picker_kit::wrapLines(longText, font, tileWidth - 16);
    QVERIFY(lines.size() > 1);
    for (const QString &line : lines)
        QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= tileWidth - 16, qPrintable(line));
    // Every character of the text is on some line.
    QCOMPARE(lines.join(QString()).remove(' '), QString(longText).remove(' '));
}

void TestFieldEditor::classifierListRequestAndPick()
{
    // Builds eight items with the ids 100 to 107, enough for the search field to appear. The item
    // at index 4 has a text of its own, so picking it must send the tag 104.
    QByteArray items = "{\"Items\":{";
    for (int i = 0; i < 8; ++i)
        items += (i ? "," : "") + QByteArray("\"item") + QByteArray::number(i) + "\":{\"id\":\"" +
                 QByteArray::number(100 + i) + "\",\"text\":\"" +
                 (i == 4 ? "Ветеран труда" : "Пункт " + QByteArray::number(i)) + "\"}";
    items += "}}";
    // The list and the form event share one path, so the route tells them apart by et=list in the
    // query and answers anything else as usual.
    f.server->on("GET", "/mobile~forms/ElementEvent", [this, items](const RecordedRequest &r) {
        if (r.query.contains("et=list"))
            return FakeReply::json(items);
        return f.plainReply();
    });
    // The path has a space and a slash, and the field's name below has an ampersand. Each of them
    // must arrive percent-encoded, or the server would split the query in the wrong place.
    f.form().modals().path = "a b/c";
    f.form().session().veskWebSrv = "srv1";
    QSignalSpy busy(&f.context->load(), &LoadModel::changed);
    CustomFormField *w = editor(
        {{"EditStyle", "список"}, {"OnDropDownList", "xHandleClassifier"}, {"Name", "Кат&1"}, {"Hint", "Категория"}});
    QCoro::waitFor(w->tap());
    // Two changes are one block and one unblock around the request, and both have happened by the
    // time the tap is over.
    QCOMPARE(busy.size(), 2);
    QVERIFY(!f.context->load().isBlocked());
    const RecordedRequest list = f.server->requests().at(0);
    QCOMPARE(list.path, QByteArray("/mobile~forms/ElementEvent"));
    // The raw query is compared because both the order of its parameters and their encoding are
    // fixed here: the ampersand becomes %26, the space %20 and the slash %2F. The licence
    // identifier is part of this query and must not be repeated as a header, which the next line
    // checks.
    QCOMPARE(list.query, "LicGUID=" + f.form().session().licGUID.toUtf8() +
                             "&Name=%D0%9A%D0%B0%D1%82%261&Path=a%20b%2Fc&et=list&List=1");
    QVERIFY(!list.hasHeader("LicGUID"));
    QCOMPARE(sessionOrder(list), QList<QByteArray>({"content-type", "veskwebsrv"}));
    QCOMPARE(list.header("VeskWebSrv"), QByteArray("srv1"));
    auto *picker = top<ListPickerDialog>();
    QVERIFY(picker && picker->searchField());
    QCOMPARE(f.context->imageButton().items().size(), 8);
    picker->searchField()->setText("ветеран");
    QCOMPARE(picker->shownTexts(), QStringList({"Ветеран труда"}));
    QVERIFY(tapRow(picker->rows(), 0));
    // The first of the two is the request that loaded the list; the second is the event for the
    // pick.
    QTRY_COMPARE(events().size(), 2);
    QCOMPARE(events()[1].header("Tag"), QByteArray("104"));
    QCOMPARE(queryValue(events()[1], "Text"), QByteArray("Ветеран труда"));
    QCOMPARE(f.form().fields().editorValues.value("Кат&1"), QString("Ветеран труда"));
}

void TestFieldEditor::classifierFailureShowsError()
{
    // Valid JSON in which Items is a number, so the failure comes from the shape of the reply and
    // not from its syntax.
    f.server->on("GET", "/mobile~forms/ElementEvent", FakeReply::json("{\"Items\": 5}"));
    QSignalSpy errors(&f.form().session(), &FormSession::messageRequested);
    CustomFormField *w = editor({{"EditStyle", "список"}, {"OnDropDownList", "HandleClassifier"}});
    QCoro::waitFor(w->tap());
    // No waiting is needed, because the error is reported before the awaited tap ends. After it
    // there must be no half-filled picker on screen, and the form must be unlocked.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0][1].toString(), QString("Не удалось загрузить список."));
    QVERIFY(!f.form().session().lastReply().isEmpty());
    QVERIFY(!f.nav->topOverlay());
    QVERIFY(!f.context->load().isBlocked());
}

void TestFieldEditor::objectValuesRequestAndPick()
{
    // An item may be an object with an id or just a text. The plain one in the middle must keep
    // its place between the two others.
    f.server->on("GET", "/mobile~clsbook/GetObjectValues",
                 FakeReply::json(R"({"Items":[{"id":"1","text":"Нет"},"Простая",{"id":"3","text":"Налоговая"}]})"));
    Item old;
    old.id = "9";
    old.text = "старое";
    // Puts a value from an earlier list into the model. It must be gone from the picker
    // afterwards, so the reply replaces the values and does not add to them.
    f.form().fields().objectValues = {old};
    CustomFormField *w = editor({{"EditStyle", "список,кнопка"}, {"ObjType", "Льготы"}, {"Name", "ben"}});
    QCoro::waitFor(w->tap());
    const RecordedRequest r = f.server->requests().at(0);
    QCOMPARE(r.target(), QByteArray("/mobile~clsbook/GetObjectValues"));
    QCOMPARE(r.header("ObjType"), QByteArray("Льготы"));
    QCOMPARE(r.header("ObjRef"), QByteArray("undefined"));
    QCOMPARE(sessionOrder(r), QList<QByteArray>({"licguid", "content-type", "objtype", "objref"}));
    auto *picker = top<ListPickerDialog>();
    QVERIFY(picker);
    QVERIFY(!picker->searchField());
    QCOMPARE(picker->shownTexts(), QStringList({"Нет", "Простая", "Налоговая"}));
    QCOMPARE(picker->rows()->property("tileWidth").toInt(), 250);
    QCOMPARE(picker->rows()->rowRect(0).height(), 60);
    // Row 2 is the third item, whose id is 3. The event's tag comes from that id and not from the
    // row number.
    QVERIFY(tapRow(picker->rows(), 2));
    QTRY_COMPARE(events().size(), 1);
    QCOMPARE(events()[0].header("Tag"), QByteArray("3"));
    QCOMPARE(f.form().fields().editorValues.value("ben"), QString("Налоговая"));
}

void TestFieldEditor::pickerClosedBesideSendsNothing()
{
    CustomFormField *w = editor({{"EditStyle", "список"}, {"PickList", "a\r\nb"}, {"Name", "x"}}, "old");
    QCoro::waitFor(w->tap());
    auto *picker = top<ListPickerDialog>();
    QVERIFY(picker);
    // A point in the picker's corner, outside its list, which counts as closing without a choice.
    // The old value has to survive, and the server must have heard nothing at all.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(2, 2));
    QTRY_VERIFY(!f.nav->topOverlay());
    QCOMPARE(f.form().fields().editorValues.value("x"), QString("old"));
    QVERIFY(f.server->requests().isEmpty());
}

void TestFieldEditor::stepPicker_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sent"); // "" sends nothing
    // An empty value is treated as 0 when the dialog opens, so the first press of plus sends 1.
    QTest::newRow("empty opens on 0, plus") << "" << 1 << "0"
                                            << "1";
    QTest::newRow("minus from 0") << "0" << -1 << "0"
                                  << "-1";
    QTest::newRow("12 plus") << "12" << 1 << "12"
                             << "13";
    // A value that is not a whole number is shown as it is, and pressing plus neither changes nor
    // sends it. Reading it as 0 would overwrite the user's text.
    QTest::newRow("a date is left alone") << "01.02.2024" << 1 << "01.02.2024"
                                          << "";
    QTest::newRow("up to the 64-bit maximum") << "9223372036854775806" << 1 << "9223372036854775806"
                                              << "9223372036854775807";
    // The step is refused when the result would not fit into 64 bits; the value neither wraps
    // around to a negative number nor changes. The row above ends exactly on the maximum and is
    // still allowed.
    QTest::newRow("64-bit maximum plus one refused") << "9223372036854775807" << 1 << "9223372036854775807"
                                                     << "";
    QTest::newRow("64-bit minimum minus one refused") << "-9223372036854775808" << -1 << "-9223372036854775808"
                                                      << "";
}

// The dialog shows the model's value: a reload while it is open shows at once,
// and the next press steps from it.
void TestFieldEditor::stepPickerFollowsTheModel()
{
    CustomFormField *w = editor({{"EditStyle", "спин"}, {"Name", "n"}, {"Hint", "Количество"}}, "4");
    QCoro::waitFor(w->tap());
    auto *dialog = top<IncrementDialogForm>();
    QVERIFY(dialog);
    QCOMPARE(dialog->shownValue(), QString("4"));
    // setEditorValue() stores and notifies in one call, so the open dialog shows the 10 at once.
    // The press below must then give 11; a dialog that had kept the 4 it opened with would send 5.
    f.form().fields().setEditorValue("n", "10");
    QCOMPARE(dialog->shownValue(), QString("10"));
    dialog->plusButton()->click();
    QTRY_COMPARE(events().size(), 1);
    QCOMPARE(queryValue(events()[0], "Text"), QByteArray("11"));
    // Waited for, because a step is announced to listeners after the reply, as stepPicker checks
    // in detail.
    QTRY_COMPARE(dialog->shownValue(), QString("11"));
    // A screen reader hears the number as a spin box named by the field.
    auto *value = dialog->findChild<QLabel *>("stepValue");
    // A missing label gives a null interface here and a failed check on the next line, not a
    // crash.
    QAccessibleInterface *spin = value ? QAccessible::queryAccessibleInterface(value) : nullptr;
    QVERIFY(spin && spin->valueInterface());
    QCOMPARE(spin->role(), QAccessible::SpinBox);
    QCOMPARE(spin->text(QAccessible::Name), QString("Количество"));
    QCOMPARE(spin->valueInterface()->currentValue().toDouble(), 11.0);
}

void TestFieldEditor::stepPicker()
{
    // Beyond the arithmetic, this test fixes the order of a step: store the value, send the event,
    // handle the reply, then notify once.
    QFETCH(QString, value);
    QFETCH(int, delta);
    QFETCH(QString, shown);
    QFETCH(QString, sent);
    CustomFormField *w = editor({{"EditStyle", "спин"}, {"Name", "n"}, {"Hint", "Количество"}}, value);
    QCoro::waitFor(w->tap());
    auto *dialog = top<IncrementDialogForm>();
    QVERIFY(dialog);
    QCOMPARE(dialog->shownValue(), shown);
    // The value is written before the event is sent; listeners hear of it
    // after the reply.
    int notified = 0;
    QObject counting;
    connect(&f.form().fields(), &FormFields::changed, &counting, [&notified] { ++notified; });
    QString valueAtRequest;
    // Starts at -1 so that a route that was never called cannot be mistaken for one called before
    // any notification, which is the 0 expected below.
    int notifiedAtRequest = -1;
    // The route runs while the request is being answered and records what the model held at that
    // moment. It captures local variables by reference, so it must not outlive this function.
    f.server->on("GET", "/mobile~forms/ElementEvent", [&](const RecordedRequest &) {
        valueAtRequest = f.form().fields().editorValues.value("n");
        notifiedAtRequest = notified;
        return f.plainReply();
    });
    // Puts back a route without references to the locals. A guard is used because the checks
    // return from the function early when they fail, and it is declared after the captured
    // variables, so it runs before they are destroyed.
    const auto unroute = qScopeGuard([this] {
        f.server->on("GET", "/mobile~forms/ElementEvent", [this](const RecordedRequest &) { return f.plainReply(); });
    });
    (delta > 0 ? dialog->plusButton() : dialog->minusButton())->click();
    // A refused step leaves no trace: no request, no change of the stored value and no
    // notification.
    if (sent.isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(events().isEmpty());
        QCOMPARE(f.form().fields().editorValues.value("n"), value);
        QCOMPARE(notified, 0);
        return;
    }
    QCOMPARE(f.form().fields().editorValues.value("n"), sent);
    // One notification for the value, once the reply was handled.
    QTRY_COMPARE(notified, 1);
    QCOMPARE(valueAtRequest, sent);
    QCOMPARE(notifiedAtRequest, 0);
    QTRY_COMPARE(events().size(), 1);
    QCOMPARE(events()[0].header("Tag"), QByteArray("0"));
    QCOMPARE(queryValue(events()[0], "Text"), sent.toUtf8());
    QTRY_COMPARE(dialog->shownValue(), sent);
    // The dialog stays open after a step, so the user can go on pressing without opening it again.
    QVERIFY(!dialog->isFinished());
}

void TestFieldEditor::addressSearchFromThreeCharacters()
{
    f.server->on("GET", "/mobile~kladr/LazyList",
                 FakeReply::json(R"({"Items":{"item0":{"id":"7","text":"ул. Мира, 1"}}})"));
    // The address model sends its requests on its own and needs the server's address, the
    // session's identifier and the HTTP client. They are set before the picker opens and the first
    // search goes out.
    f.context->param().url = f.server->baseUrl();
    f.context->param().licGUID = f.form().session().licGUID;
    f.context->param().http = f.form().session().http;
    // A suggestion left from an earlier search. Opening the picker must clear it, which the row
    // count of 0 below confirms.
    f.context->param().addresses = {number("1", "старое")};
    CustomFormField *w = panel({{"Name", "adr"}}, "ул. Ленина");
    QCoro::waitFor(w->tap());
    auto *dialog = top<DropdownAddresDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->searchField()->text(), QString("ул. Ленина"));
    QCOMPARE(dialog->rows()->rowCount(), 0);
    // The field opens holding the current address, so it is emptied first; otherwise the typed
    // characters would be added to a text that is already long enough to search for.
    dialog->searchField()->clear();
    QTest::keyClicks(dialog->searchField(), "a&");
    QCoreApplication::processEvents();
    // This covers two things: two typed characters are not enough for a search, and opening the
    // picker with the long address already in the field did not start one either.
    QVERIFY(f.server->requests().isEmpty());
    QTest::keyClicks(dialog->searchField(), "#");
    QTRY_COMPARE(dialog->rows()->rowCount(), 1);
    const RecordedRequest r = f.server->requests().at(0);
    // The three characters were chosen so that two of them need encoding: the ampersand and the
    // hash sign would otherwise end the parameter or the whole query.
    QCOMPARE(r.target(), QByteArray("/mobile~kladr/LazyList?Text=a%26%23"));
    QCOMPARE(r.header("smart"), QByteArray("1"));
    QCOMPARE(r.header("ZHT"), QByteArray("1"));
    QCOMPARE(sessionOrder(r), QList<QByteArray>({"licguid", "content-type", "smart", "zht"}));
    // Back to two characters: nothing sent, results kept.
    QTest::keyClick(dialog->searchField(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    QCOMPARE(f.server->requests().size(), 1);
    QCOMPARE(dialog->rows()->rowCount(), 1);
}

void TestFieldEditor::addressOlderReplyDropped()
{
    ParamModel &param = f.context->param();
    param.url = f.server->baseUrl();
    param.http = f.form().session().http;
    // The route answers with the text it was asked for, so the suggestion itself tells which of
    // the two searches filled the list.
    f.server->on("GET", "/mobile~kladr/LazyList", [](const RecordedRequest &r) {
        const QByteArray text = queryValue(r, "Text");
        FakeReply reply = FakeReply::json("{\"Items\":{\"item0\":{\"id\":\"1\",\"text\":\"" + text + "\"}}}");
        if (text == "abc")
            reply.delayMs = 400; // the older text answers last
        return reply;
    });
    // Both searches are started before either is awaited, so they overlap. The newer is then
    // awaited first, although the older was sent first.
    auto older = param.getLazyList("abc");
    auto newer = param.getLazyList("abcd");
    QCoro::waitFor(std::move(newer));
    QCOMPARE(param.addresses.size(), 1);
    QCOMPARE(param.addresses[0].text, QString("abcd"));
    // The loading flag covers all searches under way. The newer reply alone must not clear it, and
    // the late reply has to clear it although its suggestions are dropped.
    QVERIFY(param.loading); // the older one is still under way
    QCoro::waitFor(std::move(older));
    QCOMPARE(param.addresses[0].text, QString("abcd"));
    QVERIFY(!param.loading);
}

// Follows a pick through its three requests: AssignAddress turns the suggestion's id into the
// current address, SetAddress stores that for the project, and the form event reports it with the
// same identifier as its tag.
void TestFieldEditor::addressPickAssignsAndSends()
{
    ParamModel &param = f.context->param();
    param.url = f.server->baseUrl();
    param.licGUID = f.form().session().licGUID;
    param.http = f.form().session().http;
    f.server->on("GET", "/mobile~kladr/AssignAddress", FakeReply::json(R"({"Current":"A 7"})"));
    f.server->on("GET", "/mobile~project/SetAddress", FakeReply::json("{}"));
    CustomFormField *w = panel({{"Name", "adr"}}, "старое");
    QCoro::waitFor(w->tap());
    auto *dialog = top<DropdownAddresDialog>();
    QVERIFY(dialog);
    param.addresses = {number("7", "ул. Мира, 1")};
    emit param.changed();
    QCOMPARE(dialog->rows()->rowCount(), 1);
    // Calls the coroutine behind a tap on the row, so the test can wait for its end and not for a
    // signal.
    QCoro::waitFor(dialog->choose(0));
    QVERIFY(dialog->isFinished());
    QCOMPARE(f.form().fields().editorValues.value("adr"), QString("ул. Мира, 1"));
    QTRY_COMPARE(events().size(), 1);
    QList<QByteArray> targets;
    for (const RecordedRequest &r : f.server->requests())
        targets << r.target();
    // Fixes the order of the requests and the encoding of the identifier, whose space becomes %20.
    // The event names the field but does not carry the new text.
    QCOMPARE(targets, QList<QByteArray>({"/mobile~kladr/AssignAddress", "/mobile~project/SetAddress?Type=0&ID=A%207",
                                         "/mobile~forms/ElementEvent?Name=adr"}));
    const RecordedRequest assign = f.server->requests()[0];
    QCOMPARE(assign.header("ObjRef"), QByteArray("0"));
    QCOMPARE(assign.header("Key"), QByteArray("7"));
    QCOMPARE(assign.header("dv"), QByteArray("0"));
    const RecordedRequest event = events()[0];
    QCOMPARE(event.header("Tag"), QByteArray("A 7"));
    // The header has to be present and empty. Presence is tested separately, because comparing the
    // value alone could not tell an empty header from a missing one.
    QVERIFY(event.hasHeader("Path"));
    QCOMPARE(event.header("Path"), QByteArray());
    QCOMPARE(event.header("ZHT"), QByteArray("1"));
    QVERIFY(!event.hasHeader("SectionID"));
    QVERIFY(!event.hasHeader("Checked"));
    QVERIFY(!event.hasHeader("Size"));
}

// A reply without "Current" is no failure: the text is stored and the event
// goes out with an empty tag, not with an ID left by another address.
void TestFieldEditor::addressWithoutCurrentSendsEmptyTag()
{
    ParamModel &param = f.context->param();
    param.url = f.server->baseUrl();
    param.http = f.form().session().http;
    // An identifier left by an earlier address. The pick must not send it on, yet it stays in the
    // model unchanged, so the code has to tell its own reply's value from this stored one.
    param.current = "prev";
    f.server->on("GET", "/mobile~kladr/AssignAddress", FakeReply::json(R"({"Other":"1"})"));
    f.server->on("GET", "/mobile~project/SetAddress", FakeReply::json("{}"));
    CustomFormField *w = panel({{"Name", "adr"}}, "старое");
    QCoro::waitFor(w->tap());
    auto *dialog = top<DropdownAddresDialog>();
    param.addresses = {number("7", "ул. Мира, 1")};
    emit param.changed();
    QCoro::waitFor(dialog->choose(0));
    QVERIFY(dialog->isFinished());
    QTRY_COMPARE(events().size(), 1);
    // The second request is SetAddress, and its ID parameter is left out altogether when the reply
    // names no current address.
    QCOMPARE(f.server->requests()[1].target(), QByteArray("/mobile~project/SetAddress?Type=0"));
    QCOMPARE(param.current, QString("prev"));
    QCOMPARE(f.form().fields().editorValues.value("adr"), QString("ул. Мира, 1"));
    QVERIFY(events()[0].hasHeader("Tag"));
    QCOMPARE(events()[0].header("Tag"), QByteArray());
    QVERIFY(!param.loading);
}

void TestFieldEditor::addressAssignFailureShowsError_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("drop");
    QTest::newRow("not JSON") << QByteArray("<html>") << false;
    // A number where a text belongs. This is an error, unlike a missing member, which
    // addressWithoutCurrentSendsEmptyTag treats as an ordinary reply.
    QTest::newRow("Current no text") << QByteArray(R"({"Current":5})") << false;
    QTest::newRow("connection dropped") << QByteArray() << true;
}

void TestFieldEditor::addressAssignFailureShowsError()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, drop);
    ParamModel &param = f.context->param();
    param.url = f.server->baseUrl();
    param.http = f.form().session().http;
    FakeReply answer = FakeReply::json(reply);
    // For the last row the body is empty and the connection breaks, so the same checks also cover
    // a failure below the level of HTTP.
    answer.drop = drop;
    f.server->on("GET", "/mobile~kladr/AssignAddress", answer);
    f.server->on("GET", "/mobile~project/SetAddress", FakeReply::json("{}"));
    QSignalSpy errors(&f.form().session(), &FormSession::messageRequested);
    CustomFormField *w = panel({{"Name", "adr"}}, "старое");
    QCoro::waitFor(w->tap());
    auto *dialog = top<DropdownAddresDialog>();
    param.addresses = {number("7", "ул. Мира, 1")};
    emit param.changed();
    QCoro::waitFor(dialog->choose(0));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0][0].toString(), QString("Ошибка"));
    QCOMPARE(errors[0][1].toString(), QString("Не удалось выбрать адрес. Повторите попытку."));
    // The picker stays for another pick; nothing is stored or sent.
    QVERIFY(!dialog->isFinished());
    QCOMPARE(f.form().fields().editorValues.value("adr"), QString("старое"));
    QVERIFY(events().isEmpty());
    // The flag is cleared on the failing path too; a picker left open with the flag set would go
    // on showing its progress sign.
    QVERIFY(!param.loading);
}

// A search answered after its picker closed leaves the next picker empty.
void TestFieldEditor::addressReplyForAClosedPickerDropped()
{
    ParamModel &param = f.context->param();
    param.url = f.server->baseUrl();
    param.http = f.form().session().http;
    FakeReply slow = FakeReply::json(R"({"Items":{"item0":{"id":"7","text":"ул. Мира, 1"}}})");
    // The delay leaves time to close the first picker and open the second before the answer
    // arrives.
    slow.delayMs = 300;
    f.server->on("GET", "/mobile~kladr/LazyList", slow);
    CustomFormField *w = panel({{"Name", "adr"}}, "");
    QCoro::waitFor(w->tap());
    auto *first = top<DropdownAddresDialog>();
    QVERIFY(first);
    QTest::keyClicks(first->searchField(), "Mir");
    // The picker is closed just after the server has received the search, so there is certain to
    // be a reply on its way without a picker to take it.
    QTRY_COMPARE(f.server->requests().size(), 1);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(2, 2));
    QTRY_VERIFY(!f.nav->topOverlay());
    QCoro::waitFor(w->tap());
    auto *second = top<DropdownAddresDialog>();
    QVERIFY(second && second != first);
    // The end of loading marks the moment when the late reply has been dealt with. Checking the
    // empty list before that would prove nothing.
    QTRY_VERIFY(!param.loading);
    QVERIFY(param.addresses.isEmpty());
    QCOMPARE(second->rows()->rowCount(), 0);
    // The open picker's own search still fills it.
    QTest::keyClicks(second->searchField(), "Mir");
    QTRY_COMPARE(second->rows()->rowCount(), 1);
}

void TestFieldEditor::addressSpinner()
{
    CustomFormField *w = panel({{"Name", "adr"}}, "");
    QCoro::waitFor(w->tap());
    auto *dialog = top<DropdownAddresDialog>();
    ParamModel &param = f.context->param();
    // The flag is a plain member, so setting it tells nobody; the signal after it makes the dialog
    // look again.
    param.loading = true;
    emit param.changed();
    QVERIFY(dialog->showsProgress());
    // While the whole form is blocked the dialog hides its own progress sign, although the search
    // is still marked as loading, so that two of them are not shown at once.
    f.context->load().blocked();
    QVERIFY(!dialog->showsProgress());
    f.context->load().unblocked();
    param.loading = false;
    emit param.changed();
    QVERIFY(!dialog->showsProgress());
}

// Feeds the view a page that refers to a server picture, a local file, a style sheet, a script and
// a link, and checks that none of them leads to a request or brings in foreign text.
void TestFieldEditor::htmlViewLoadsNothing()
{
    // The picture really exists on the fake server, so a request for it would be answered and
    // recorded. Its absence from the record is then due to the view and not to a missing route.
    f.server->on("GET", "/pic.png", FakeReply::bytes("png", "image/png"));
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("<b>secret</b>");
    // Brings the text out of the write buffer, so that the file on disk has the content that must
    // not show up in the view.
    file.flush();
    const QString base = f.server->baseUrl();
    const QString html = "<p>Памятка</p><img src=\"" + base + "/pic.png\"><img src=\"" +
                         QUrl::fromLocalFile(file.fileName()).toString() + "\"><link rel=\"stylesheet\" href=\"" +
                         base +
                         "/style.css\">"
                         "<script>window.location='" +
                         base + "/run'</script><a href=\"" + base + "/go\">ссылка</a>";
    CustomFormField *w = panel({{"Name", "note"}, {"content", html}, {"ReadOnly", "0"}}, "");
    QCOMPARE(w->style(), CustomFormField::Style::Html);
    HtmlShow *view = w->htmlView();
    QVERIFY(view);
    view->grab(); // lays out and draws, asking for the pictures
    // Keys reach no link either.
    view->setFocus();
    // Tab could move the focus to the link and Return would then follow it. The wait afterwards
    // lets a request started that way reach the server's record.
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVERIFY(view->toPlainText().contains("Памятка"));
    QVERIFY(!view->toPlainText().contains("window.location"));
    QVERIFY(!view->toPlainText().contains("secret"));
    // The list of refused addresses shows that the document did ask for both pictures and was
    // turned down. Without it, an empty request record might just mean that nothing had been drawn
    // yet.
    const QList<QUrl> refused = view->refusingDocument()->refused();
    QVERIFY(refused.contains(QUrl(base + "/pic.png")));
    QVERIFY(refused.contains(QUrl::fromLocalFile(file.fileName())));
    QVERIFY(f.server->requests().isEmpty());
    // The box is as wide as the field, the view 50 wider.
    QCOMPARE(w->box().width(), 200.0);
    QCOMPARE(view->width(), 250);
}

void TestFieldEditor::htmlPanelScrolls_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<bool>("opensDialog");
    QTest::newRow("wheel down scrolls the text") << "wheel down" << true << false;
    QTest::newRow("wheel up at the top moves nothing") << "wheel up" << false << false;
    QTest::newRow("a drag scrolls the text and is no tap") << "drag" << true << false;
    QTest::newRow("a tap still opens the text dialog") << "tap" << false << true;
}

void TestFieldEditor::htmlPanelScrolls()
{
    QFETCH(QString, gesture);
    QFETCH(bool, scrolled);
    QFETCH(bool, opensDialog);
    QString html;
    // Sixty paragraphs are far more than fit into a height of 120, so there is something to
    // scroll. The wait below makes sure the layout knows it before the gesture starts.
    for (int i = 0; i < 60; ++i)
        html += "<p>Строка " + QString::number(i) + "</p>";
    CustomFormField *w = panel({{"Name", "note"}, {"content", html}, {"ReadOnly", "0"}, {"Height", "120"}});
    QScrollBar *bar = w->htmlView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    if (gesture.startsWith("wheel")) {
        // Delivered where the mouse is, as the window would.
        const QPoint at(50, 30);
        // The event goes to the child under the pointer, as the window system would deliver it,
        // and to the field itself if there is none. The position is converted to that widget's
        // coordinates.
        QWidget *under = w->childAt(at) ? w->childAt(at) : w;
        const QPoint local = under->mapFrom(w, at);
        QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, gesture == "wheel down" ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A wheel the system sends goes on to the parents that want it.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(under, &wheel);
    } else if (gesture == "drag") {
        // The drag goes up from y 100 over 60 to 20, 80 pixels in all, with the button held. The
        // release is on the field as well, so it is the distance that must keep it from counting
        // as a tap.
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(50, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 60), w->mapToGlobal(QPointF(50, 60)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QMouseEvent further(QEvent::MouseMove, QPointF(50, 20), w->mapToGlobal(QPointF(50, 20)), Qt::NoButton,
                            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &further);
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(50, 20));
    } else {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(50, 30));
    }
    QCOMPARE(bar->value() > 0, scrolled);
    // The dialog is waited for just where one is expected. The queued work is then run in each
    // row, so a dialog that should not open has had its chance to appear before the final
    // comparison.
    if (opensDialog)
        QTRY_VERIFY(top<TextDialog>());
    QCoreApplication::processEvents();
    QCOMPARE(top<TextDialog>() != nullptr, opensDialog);
    QVERIFY(events().isEmpty());
}

void TestFieldEditor::longHtmlIsReadOnAWorker()
{
    const QString base = f.server->baseUrl();
    QString html = "<p>Начало</p><img src=\"" + base + "/pic.png\">";
    // Repeats a paragraph until the text is longer than the limit for reading in place, which
    // sends it to a worker. The limit is taken from the class, so the test holds if its value
    // changes.
    while (html.size() <= HtmlShow::kInlineChars)
        html += "<p>Арендатор вносит плату до пятого числа каждого месяца.</p>";
    html += "<p>Конец</p>";
    CustomFormField *w = panel({{"Name", "note"}, {"content", html}, {"ReadOnly", "0"}, {"Height", "120"}});
    HtmlShow *view = w->htmlView();
    // Loading has already begun when the constructor and show() are done, and the circle is there
    // from the start, so the user never sees an empty panel without a sign of work.
    QVERIFY(view->isLoading());
    auto *circle = w->findChild<ProgressCircle *>("htmlLoading");
    QVERIFY(circle && circle->isVisible());
    QSignalSpy ready(view, &HtmlShow::documentReady);
    QVERIFY(ready.wait(20000));
    QVERIFY(!view->isLoading());
    // The first and the last paragraph are both checked, so a document that was cut short on its
    // way from the worker would be noticed.
    QVERIFY(view->toPlainText().startsWith("Начало"));
    QVERIFY(view->toPlainText().endsWith("Конец"));
    QVERIFY(!w->findChild<ProgressCircle *>("htmlLoading"));
    view->grab();
    QCoreApplication::processEvents();
    // The rule that nothing is loaded must hold for a document made on a worker too, so the
    // refusal is checked again here after drawing.
    QVERIFY(view->refusingDocument()->refused().contains(QUrl(base + "/pic.png")));
    QVERIFY(f.server->requests().isEmpty());
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
}

// Sizes that come while a long text is read on a worker: one read at a
// time, and the document shown is laid out for the last size.
void TestFieldEditor::resizedWhileReading()
{
    QString html;
    // Four times the limit makes the reading long enough for the sizes below to arrive while it is
    // still going on.
    while (html.size() <= 4 * HtmlShow::kInlineChars)
        html += "<p>Арендатор вносит плату до пятого числа каждого месяца.</p>";
    CustomFormField *w = panel({{"Name", "note"}, {"content", html}, {"ReadOnly", "0"}, {"Height", "120"}});
    HtmlShow *view = w->htmlView();
    QSignalSpy ready(view, &HtmlShow::documentReady);
    // The first read starts once the view has its size.
    QCoreApplication::processEvents();
    QVERIFY(view->isLoading());
    // Six widths in a row, from 300 down to 200. If each started a reading of its own, several
    // would run at once and several documents would be announced.
    for (int width = 300; width >= 200; width -= 20)
        view->resize(width, view->height());
    QVERIFY(ready.wait(20000));
    QVERIFY(!view->isLoading());
    // Nothing more is read once the last size is in.
    QTRY_COMPARE(HtmlShow::readingPool()->activeThreadCount(), 0);
    QCoreApplication::processEvents();
    // One announcement for six sizes: results for sizes that are already out of date are not shown
    // on the way.
    QCOMPARE(ready.size(), 1);
    // Drawn on this thread with what the reading thread laid out.
    view->grab();
    const int width = view->contentsRect().width();
    const qreal textWidth = view->refusingDocument()->textWidth();
    // The layout width may leave room for the scroll bar or not, so both are accepted. A width
    // belonging to one of the earlier sizes would fail, and the message then shows both numbers.
    QVERIFY2(textWidth == width || textWidth == width - view->verticalScrollBar()->sizeHint().width(),
             qPrintable(QStringLiteral("%1 for %2").arg(textWidth).arg(width)));
    QVERIFY(view->toPlainText().startsWith(u"Арендатор"));
}

void TestFieldEditor::fieldGoneBeforeItsHtml()
{
    QString html;
    // Twice as long as in the resizing test, so that the worker is still busy when the field is
    // deleted.
    while (html.size() <= 8 * HtmlShow::kInlineChars)
        html += "<p>Арендатор вносит плату до пятого числа каждого месяца.</p>";
    QPointer<CustomFormField> w = panel({{"Name", "note"}, {"content", html}, {"ReadOnly", "0"}});
    QVERIFY(w->htmlView()->isLoading());
    // Deletes the field while its document is still being read. The worker must not touch the
    // widget afterwards, and the finished document has nobody left to hand it to.
    delete w;
    // The read document nobody took goes away with no crash and no leak.
    QTRY_COMPARE(HtmlShow::readingPool()->activeThreadCount(), 0);
    // In the order the event loop takes them: what the document's move to
    // this thread queued, then the deletions.
    QCoreApplication::sendPostedEvents();
    // Deferred deletions have to be asked for by name: outside the event loop in which they were
    // posted, the ordinary processing of events leaves them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY(!w);
}

void TestFieldEditor::longHtmlComesLaidOut()
{
    // The record is filled by hand and given straight to the view, without a field around it, so
    // the test controls the view's size exactly.
    FSectionPanel panel;
    while (panel.content.size() <= 4 * HtmlShow::kInlineChars)
        panel.content += "<p>Арендатор вносит плату до пятого числа каждого месяца.</p>";
    panel.content += "<p>Конец</p>";
    HtmlShow view(panel);
    view.resize(250, 120);
    view.show();
    QVERIFY(view.isLoading());
    QSignalSpy ready(&view, &HtmlShow::documentReady);
    QVERIFY(ready.wait(20000));
    // Handed over whole, laid out to its last line at the width of the view
    // (less its scroll bar): nothing is left to lay out on this thread.
    auto laidOutAt = [&view](int width) {
        const QTextDocument *document = view.refusingDocument();
        // The last block has lines only if the layout reached the end of the text. Together with
        // the thread and the width, this tells a finished layout from one that would still have to
        // be done while drawing.
        const QTextLayout *last = document->lastBlock().layout();
        return document->thread() == view.thread() && int(document->textWidth()) == width && last &&
               last->lineCount() > 0;
    };
    // The size hint is used because the scroll bar may not be visible yet, and its actual width
    // could not be relied on at this point.
    const int bar = view.verticalScrollBar()->sizeHint().width();
    QVERIFY(laidOutAt(view.width() - bar));
    QTRY_VERIFY(view.verticalScrollBar()->isVisible());
    QCOMPARE(view.viewport()->width(), view.width() - bar);
    // Kept for the comparison at the end: at a smaller width the same text needs more lines, so
    // the range of the scroll bar has to grow.
    const int before = view.verticalScrollBar()->maximum();
    QVERIFY(before > 0);
    QVERIFY(view.toPlainText().endsWith("Конец"));

    // A narrower view takes a new document laid out at its width.
    view.resize(170, 120);
    QVERIFY(view.isLoading());
    // The same spy is used for the second document; wait() returns at a new emission, so the
    // announcement of the first one does not satisfy it.
    QVERIFY(ready.wait(20000));
    QVERIFY(!view.isLoading());
    QVERIFY(laidOutAt(view.width() - bar));
    QVERIFY(view.verticalScrollBar()->maximum() > before);
}

// Supplies main() with a QApplication, which the widgets need. The include after it is required
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFieldEditor)
#include "tst_field_editor.moc"
