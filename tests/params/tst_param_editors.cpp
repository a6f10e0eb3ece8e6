// The parameter dialog page and its editors on screen: the row of each
// "EditStyle", the calendar with its day numbers, the switch, the list and
// step dialogs, and what each sends.

#undef QT_NO_CAST_FROM_ASCII

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include "ui/app_bar_button.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrlQuery>

#include <cstdlib>
#include <ctime>

#include "params_fixture.h"
#include "models/theme_model.h"
#include "params_widget/calendar_field.h"
#include "params_widget/ellipsis_field.h"
#include "params_widget/param_field_box.h"
#include "params_widget/param_icon_button.h"
#include "params_widget/param_switch.h"
#include "section/param_dialog.h"
#include "section/form_drawer.h"
#include "ui/alert_dialog.h"
#include "ui/progress_circle.h"

namespace {

// Opens the page for a dialog of these parameters and waits for its rows.
ParamDialog *openDialog(ParamsFixture &f, const QList<QJsonObject> &items)
{
    // Queued before the command runs, since the page asks for its parameters as part of opening.
    // If no page comes up, or its answer button is not visible within 5 seconds, the caller gets
    // null and has to check for it.
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply(items));
    f.run(commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}}));
    auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
    // Shown and laid out, so a click lands on its buttons.
    if (page && !QTest::qWaitFor(
                    [page] {
                        // A visible button can still have no width before the layout has run, so
                        // both are required.
                        return page->chooseButton() && page->chooseButton()->isVisible() &&
                               page->chooseButton()->width() > 0;
                    },
                    5000))
        return nullptr;
    return page;
}

// Spells a row as one string so that a test can compare it whole. The buttons are named in a fixed
// order, whatever their place on screen: style 13 reads "ellipsis switch step list". Any other
// widget gives "?".
QString describe(QWidget *row)
{
    if (qobject_cast<CalendarField *>(row))
        return "calendar";
    auto *e = qobject_cast<EllipsisField *>(row);
    if (!e)
        return "?";
    QStringList parts{"ellipsis"};
    if (e->switchButton())
        parts << "switch";
    if (e->stepButton())
        parts << "step";
    if (e->ellipsisButton())
        parts << "dots";
    if (e->dropDownButton())
        parts << "list";
    return parts.join(' ');
}

// With no request sent the index is -1, and value() then returns a default request in place of
// reading outside the list.
RecordedRequest lastProperty(ParamsFixture &f)
{
    return f.to("/mobile~programs/setParamProperty").value(f.to("/mobile~programs/setParamProperty").size() - 1);
}

// The value travels in the query of the address, not in a header, and is decoded fully so that
// Cyrillic text compares as written. A missing "Value" reads as an empty string, the same as an
// empty one.
QString valueOf(const RecordedRequest &r)
{
    return QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("Value", QUrl::FullyDecoded);
}

} // namespace

// Most tests here open the page with openDialog, act on its widgets and then read what reached the
// server. The date and indent tests call the functions directly and need no server. A check that
// nothing more was sent comes after settle(), so that late requests are counted.
class TestParamEditors : public QObject {
    Q_OBJECT
private slots:
    void rowByEditStyle_data();
    void rowByEditStyle();
    void rowsKeepDialogOrder();
    void emptyAndLoadingPage();
    void dayNumber_data();
    void dayNumber();
    void openingDate_data();
    void openingDate();
    void calendarChoiceStoredAndSent();
    void calendarClosedSendsNothing();
    void switchSeededAndSent();
    void switchRowFollowsTheModel_data();
    void switchRowFollowsTheModel();
    void chooseAfterPendingChanges_data();
    void chooseAfterPendingChanges();
    void listDialogPickSent();
    void listDialogWithoutValues();
    void stepDialog();
    void stepDialogFollowsTheModel();
    void indentByLevel_data();
    void indentByLevel();
    void drawerEntries_data();
    void drawerEntries();
    void reloadKeepsScrollPlace();
};

// The last column is the width of the icon buttons at 35 pixels each. The switch is not among
// them: style 13 has a switch, a step and a list button, yet its area is 2 * 35 = 70.
void TestParamEditors::rowByEditStyle_data()
{
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("buttonArea");
    QTest::newRow("2 calendar") << "2"
                                << "calendar" << 0;
    QTest::newRow("0 plain ellipsis") << "0"
                                      << "ellipsis" << 0;
    QTest::newRow("32 none") << "32"
                             << "" << 0;
    QTest::newRow("13 switch with step and drop-down") << "13"
                                                       << "ellipsis switch step list" << 70;
    QTest::newRow("16 dots") << "16"
                             << "ellipsis dots" << 35;
    QTest::newRow("25 step, dots, list") << "25"
                                         << "ellipsis step dots list" << 105;
}

void TestParamEditors::rowByEditStyle()
{
    QFETCH(QString, editStyle);
    QFETCH(QString, row);
    QFETCH(int, buttonArea);
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("1", editStyle, "")});
    QVERIFY(page);
    const QList<QWidget *> rows = page->editorRows();
    // Style 32 yields no row at all, not an empty one, so the test ends there.
    QCOMPARE(rows.size(), row.isEmpty() ? 0 : 1);
    if (row.isEmpty())
        return;
    QCOMPARE(describe(rows[0]), row);
    if (auto *e = qobject_cast<EllipsisField *>(rows[0])) {
        // The width is checked from two sides: the count the field reports, and the sum of the
        // real buttons below, where a missing button is a null pointer and adds nothing.
        QCOMPARE(e->buttonCount() * 35, buttonArea);
        int width = 0;
        for (ParamIconButton *b : {e->stepButton(), e->ellipsisButton(), e->dropDownButton()})
            width += b ? b->width() : 0;
        QCOMPARE(width, buttonArea);
        // Shown read-only: typing is not offered.
        QVERIFY(e->box()->edit()->isReadOnly());
    }
}

// Four parameters give three rows: the third, of style 32, is skipped and the one after it closes
// up.
void TestParamEditors::rowsKeepDialogOrder()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("1", "0"), param("2", "2"), param("3", "32"), param("4", "5")});
    QVERIFY(page);
    QStringList got;
    for (QWidget *w : page->editorRows())
        got << describe(w);
    QCOMPARE(got, (QStringList{"ellipsis", "calendar", "ellipsis switch list"}));
    QCOMPARE(page->titleLabel()->text(), QString("Отчёт"));
    QCOMPARE(page->chooseButton()->text(), QString("Выбрать"));
    QCOMPARE(page->cancelButton()->text(), QString("Отмена"));
    // Each answer button is three times as wide as a gap.
    QTRY_VERIFY(page->chooseButton()->width() > 0);
    // The page is nine units wide: two buttons of three units each leave three units for the gaps.
    // The tolerance of 2 pixels covers the whole-number division; a width of 400 gives a unit of
    // 44 and a button near 132.
    const int unit = page->width() / 9;
    QVERIFY(qAbs(page->chooseButton()->width() - 3 * unit) <= 2);
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// Does not use openDialog, which waits for the answer button: this test has to look at the page
// while the reply is still out, and the dialog never loads.
void TestParamEditors::emptyAndLoadingPage()
{
    ParamsFixture f;
    FakeReply slow = FakeReply::json("{}"); // no required keys: the dialog does not load
    slow.delayMs = 300;
    f.remote.queue("/mobile~programs/GetParamDialog", slow);
    f.run(commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}}));
    auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
    QVERIFY(page);
    QVERIFY(page->loadingIndicator()->isVisible());
    QVERIFY(!page->emptyLabel()->isVisible());
    // The reply comes after 300 ms; then the message takes the place of the indicator, and the
    // area of the rows stays hidden.
    QTRY_VERIFY(page->emptyLabel()->isVisible());
    QCOMPARE(page->emptyLabel()->text(), QString("Ошибка загрузки или мобильная форма отсутствует"));
    QVERIFY(!page->loadingIndicator()->isVisible());
    QVERIFY(!page->scrollArea()->isVisible());
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
}

// Days are counted from 1899-12-30, which is 0, so 1900-01-01 is 2. An empty zone means the test
// runs in whatever zone the machine has.
void TestParamEditors::dayNumber_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("1899-12-30") << QDate(1899, 12, 30) << qint64(0) << QByteArray();
    QTest::newRow("1900-01-01") << QDate(1900, 1, 1) << qint64(2) << QByteArray();
    QTest::newRow("2000-02-29") << QDate(2000, 2, 29) << qint64(36585) << QByteArray();
    QTest::newRow("2024-01-01") << QDate(2024, 1, 1) << qint64(45292) << QByteArray();
    // In Berlin the clocks go forward on this day, which makes it an hour short. The count must
    // not notice: 45292 for 1 January plus 90 days is 45382.
    QTest::newRow("2024-03-31 in a summer-time zone")
        << QDate(2024, 3, 31) << qint64(45382) << QByteArray("Europe/Berlin");
}

void TestParamEditors::dayNumber()
{
    QFETCH(QDate, day);
    QFETCH(qint64, number);
    QFETCH(QByteArray, zone);
    // The time zone belongs to the whole process, so the old setting is kept and put back for the
    // tests that follow.
    const QByteArray before = qgetenv("TZ");
    if (!zone.isEmpty()) {
        qputenv("TZ", zone);
        // The C library reads TZ again only when told to; the same call is needed after the old
        // value is restored.
        tzset();
        // Makes sure the zone really took effect: at noon on that day Berlin is two hours, 7200
        // seconds, ahead of UTC. Otherwise the row would pass without testing summer time.
        QVERIFY(QDateTime(QDate(2024, 3, 31), QTime(12, 0)).offsetFromUtc() == 7200);
    }
    QCOMPARE(CalendarField::objRefGenerate(day), number);
    if (!zone.isEmpty()) {
        // A null array means TZ was not set, which differs from set but empty, so it is removed
        // again and not set to "".
        if (before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        tzset();
    }
}

// Three outcomes are kept apart: a proper date opens at that date, a text that is empty or has no
// dots opens at today, and a text with dots that is no valid date gives none.
void TestParamEditors::openingDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("opens"); // invalid: no date
    // A fixed "today" keeps the test independent of the clock. It must stay equal to the date that
    // openingDate() passes in.
    const QDate today(2026, 12, 16);
    QTest::newRow("a date text") << "31.12.2023" << QDate(2023, 12, 31);
    QTest::newRow("empty: today") << "" << today;
    QTest::newRow("no dots: today") << "2024-01-01" << today;
    QTest::newRow("one digit day: no date") << "1.1.2024" << QDate();
    QTest::newRow("no such day") << "31.02.2024" << QDate();
}

void TestParamEditors::openingDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, opens);
    const auto got = CalendarField::openingDate(text, QDate(2026, 12, 16));
    // A missing result is turned into an invalid QDate, which is how the table writes "no date".
    QCOMPARE(got.value_or(QDate()), opens);
}

// Follows one chosen date from the calendar to the model, the row and the request, and checks that
// choosing it twice sends it once.
void TestParamEditors::calendarChoiceStoredAndSent()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("3", "2", "31.12.2023", "Дата отчёта")});
    QVERIFY(page);
    // value(0) gives null when the page has no rows, and the cast passes null on, so the check
    // below catches both a missing row and one of another kind.
    auto *field = qobject_cast<CalendarField *>(page->editorRows().value(0));
    QVERIFY(field);
    QCOMPARE(field->box()->edit()->text(), QString("31.12.2023"));
    QTest::mouseClick(field->calendarButton(), Qt::LeftButton);
    Overlay *sheet = f.nav.topOverlay();
    QVERIFY(sheet);
    auto *calendar = sheet->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    // The calendar opens on the date the row already holds.
    QCOMPARE(calendar->selectedDate(), QDate(2023, 12, 31));
    QVERIFY(sheet->findChild<QLabel *>("calendarTitle"));
    QCOMPARE(sheet->findChild<QLabel *>("calendarTitle")->text(), QString("Дата отчёта"));
    // Weekends in the theme's readable colour, not the toolkit's red.
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        QCOMPARE(calendar->weekdayTextFormat(day).foreground().color(), f.app.theme().weekendColor());

    // The calendar's signals are raised directly, so the test does not depend on where a day is
    // drawn in the grid.
    emit calendar->clicked(QDate(2024, 1, 1));
    emit calendar->activated(QDate(2024, 1, 1)); // the double click's second report
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    QCOMPARE(f.params().valueOf("3"), QString("01.01.2024"));
    QCOMPARE(field->box()->edit()->text(), QString("01.01.2024"));
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty"));
    f.settle();
    // Counted only after settle(), so that a request caused by the second signal would have shown
    // up.
    QCOMPARE(f.to("/mobile~programs/setParamProperty").size(), 1);
    const RecordedRequest r = lastProperty(f);
    QCOMPARE(r.header("ID"), QByteArray("3"));
    // The date goes out in two forms: the day number in this header, the same 45292 as in
    // dayNumber_data, and the text "01.01.2024" in the query.
    QCOMPARE(r.header("ObjRef"), QByteArray("45292"));
    QCOMPARE(valueOf(r), QString("01.01.2024"));
    QCOMPARE(r.header("TextChanged"), QByteArray("0"));
    QCOMPARE(r.header("CheckState"), QByteArray("0"));
    QVERIFY(!r.hasHeader("ListIndex"));
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// Closes the calendar in two ways, by its back button and by a click beside it. Neither may store
// or send a date.
void TestParamEditors::calendarClosedSendsNothing()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("3", "2", "")});
    QVERIFY(page);
    auto *field = qobject_cast<CalendarField *>(page->editorRows().value(0));
    QVERIFY(field);
    Overlay *sheet = field->openCalendar();
    QVERIFY(sheet);
    // With an empty value the calendar shows today, but that is only where it opens: the parameter
    // is still empty at the end.
    QCOMPARE(sheet->findChild<QCalendarWidget *>()->selectedDate(), QDate::currentDate());
    auto *back = sheet->findChild<ParamIconButton *>("calendarBack");
    QVERIFY(back);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    field->openCalendar();
    QTest::mouseClick(f.nav.topOverlay(), Qt::LeftButton, {}, QPoint(5, 5)); // beside the sheet
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    f.settle();
    QVERIFY(f.to("/mobile~programs/setParamProperty").isEmpty());
    QCOMPARE(f.params().valueOf("3"), QString());
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// Only "0" starts as off; "1", an empty value and any other text start as on. A value of "0", "1"
// or "" follows the switch, while a text such as "Центральный" stays and only the state changes.
void TestParamEditors::switchRowFollowsTheModel_data()
{
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("value");   // the parameter's "Value"
    QTest::addColumn<QString>("checked"); // the state Space turns the switch to
    QTest::addColumn<QString>("shown");   // what the row's value then reads
    QTest::newRow("off, turned on") << "13"
                                    << "0"
                                    << "1"
                                    << "1";
    QTest::newRow("on, turned off") << "4"
                                    << "1"
                                    << "0"
                                    << "0";
    QTest::newRow("empty is on, turned off") << "4"
                                             << ""
                                             << "0"
                                             << "0";
    QTest::newRow("a text of its own stays") << "5"
                                             << "Центральный"
                                             << "0"
                                             << "Центральный";
}

// Space on the switch: the switch, the value beside it and what is sent all
// read what the model holds, before and after the server's answer.
void TestParamEditors::switchRowFollowsTheModel()
{
    QFETCH(QString, editStyle);
    QFETCH(QString, value);
    QFETCH(QString, checked);
    QFETCH(QString, shown);
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("7", editStyle, value, "Отправить копию")});
    QVERIFY(page);
    auto *field = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    QVERIFY(field && field->switchButton());
    QCOMPARE(field->box()->edit()->text(), value);
    // Space reaches the switch only when it has the focus.
    field->switchButton()->setFocus();
    QTest::keyClick(field->switchButton(), Qt::Key_Space);
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty"));
    f.settle();
    QCOMPARE(f.params().switchOf("7"), checked);
    QCOMPARE(field->switchButton()->isChecked(), checked == "1");
    QCOMPARE(f.params().valueOf("7"), shown);
    QCOMPARE(field->box()->edit()->text(), f.params().valueOf("7"));
    QCOMPARE(lastProperty(f).header("CheckState"), checked.toUtf8());
    // A change of the switch sends its state in the CheckState header and leaves the value empty,
    // even where the row shows a text.
    QCOMPARE(valueOf(lastProperty(f)), QString());

    // A reload the server asks for shows its values.
    f.remote.queue("/mobile~programs/setParamProperty", R"({"NeedRefresh":"1"})");
    // "NeedRefresh" in the answer to a change makes the page load the dialog again, and this is
    // what it gets. The value "5" differs from all the starting values, so it can come only from
    // the reload.
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("7", editStyle, "5", "Отправить копию")}));
    const int version = f.params().rowsVersion;
    QTest::keyClick(field->switchButton(), Qt::Key_Space);
    QTRY_VERIFY(f.params().rowsVersion != version);
    f.settle();
    // The row is looked up again because a reload may have built new widgets, and the old pointer
    // would then be of no use.
    field = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    QVERIFY(field);
    QTRY_COMPARE(field->box()->edit()->text(), QStringLiteral("5"));
    QCOMPARE(f.params().valueOf("7"), QStringLiteral("5"));
    // The second Space undoes the first, and the reload keeps that state. In the first case the
    // switch goes off, on, off and stays off, although a switch seeded from "5" would be on.
    QCOMPARE(field->switchButton()->isChecked(), checked != "1");
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// The second reply also sets off a reload, so the answer has to be held back properly in that case
// too.
void TestParamEditors::chooseAfterPendingChanges_data()
{
    QTest::addColumn<QByteArray>("reply"); // setParamProperty's slow reply
    QTest::newRow("plain answer") << QByteArray("{}");
    QTest::newRow("answer asking for a reload") << QByteArray(R"({"NeedRefresh":"1"})");
}

// "Выбрать" right after a change: the server hears the answer only once the
// change has been answered, so it never runs the report without it.
void TestParamEditors::chooseAfterPendingChanges()
{
    QFETCH(QByteArray, reply);
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("1", "4", "1")});
    QVERIFY(page);
    auto *field = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    QVERIFY(field && field->switchButton());
    FakeReply slow = FakeReply::json(reply);
    // The delay keeps the change unanswered while "Выбрать" is clicked.
    slow.delayMs = 300;
    f.remote.queue("/mobile~programs/setParamProperty", slow);
    // Three states are needed: unset if no answer ever came, true if the change was still open,
    // false if it was done. Comparing with false in an optional also fails when the answer is
    // missing.
    std::optional<bool> changeOpenAtAnswer;
    // A handler and not a queued reply, since the open requests have to be counted at the moment
    // the answer reaches the server. Afterwards the count would be zero either way.
    f.remote.server.on("POST", "/mobile~project/ResumeRequest", [&](const RecordedRequest &) {
        changeOpenAtAnswer = httpRequestsUnderWay(QStringLiteral("/mobile~programs/setParamProperty")) > 0;
        return FakeReply::json("{}");
    });
    QTest::mouseClick(field->switchButton(), Qt::LeftButton);
    // Without this wait the answer might be clicked before the change is on its way, and the test
    // would not cover the overlap.
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty"));
    QTest::mouseClick(page->chooseButton(), Qt::LeftButton);
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(changeOpenAtAnswer, std::optional<bool>(false));
    // Choosing sends "1" as the result.
    QCOMPARE(f.answers(), QList<QByteArray>{R"({"Result":"1"})"});
    QCOMPARE(f.nav.pageCount(), 1);
}

// Checks the starting state of two switches and that each sends its own id and state.
void TestParamEditors::switchSeededAndSent()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("1", "4", ""), param("2", "13", "0")});
    QVERIFY(page);
    auto *on = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    auto *off = qobject_cast<EllipsisField *>(page->editorRows().value(1));
    QVERIFY(on && off);
    // "" is not "0": on.
    QVERIFY(on->switchButton()->isChecked());
    QVERIFY(!off->switchButton()->isChecked());
    QTest::mouseClick(on->switchButton(), Qt::LeftButton);
    QVERIFY(!on->switchButton()->isChecked());
    QCOMPARE(f.params().switchOf("1"), QString("0"));
    // The first change must arrive before the second is made. Otherwise the two could come in
    // either order and sent[0] might belong to parameter 2.
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty"));
    QTest::mouseClick(off->switchButton(), Qt::LeftButton);
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty", 2));
    f.settle();
    const QList<RecordedRequest> sent = f.to("/mobile~programs/setParamProperty");
    QCOMPARE(sent[0].header("ID"), QByteArray("1"));
    QCOMPARE(sent[0].header("CheckState"), QByteArray("0"));
    QCOMPARE(sent[1].header("ID"), QByteArray("2"));
    QCOMPARE(sent[1].header("CheckState"), QByteArray("1"));
    // A change of a switch is neither a pick from a list nor a typed text: the reference is 0, the
    // text flag is 0, the value is empty and there is no list index.
    for (const RecordedRequest &r : sent) {
        QCOMPARE(r.header("ObjRef"), QByteArray("0"));
        QCOMPARE(r.header("TextChanged"), QByteArray("0"));
        QVERIFY(!r.hasHeader("ListIndex"));
        QCOMPARE(valueOf(r), QString());
    }
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

void TestParamEditors::listDialogPickSent()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("4", "1", "Москва")});
    QVERIFY(page);
    auto *field = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    QVERIFY(field && field->dropDownButton());
    // The items come in two forms, objects with an id and a bare string. Both must show as a
    // value, which makes three, and the bare one must still count towards the list index.
    f.remote.queue("/mobile~programs/GetParamValues",
                   R"({"Items":[{"id":"1","text":"Москва"},"Тверь",{"id":"17","text":"Псков"}]})");
    QTest::mouseClick(field->dropDownButton(), Qt::LeftButton);
    // The list is shown after its values were fetched, so the dialog is not there right after the
    // click.
    QTRY_VERIFY(qobject_cast<AlertDialog *>(f.nav.topOverlay()));
    auto *dialog = qobject_cast<AlertDialog *>(f.nav.topOverlay());
    QCOMPARE(dialog->titleLabel()->text(), QString("Список"));
    // The dialog has no answer buttons: tapping a value both chooses it and closes the list.
    QVERIFY(dialog->buttons().isEmpty());
    const QList<QPushButton *> values = dialog->findChildren<QPushButton *>("dropdownValue");
    QCOMPARE(values.size(), 3);
    QCOMPARE(values[2]->text(), QString("Псков"));
    QCOMPARE(values[2]->size(), QSize(200, 70));
    QCOMPARE(f.to("/mobile~programs/GetParamValues").value(0).header("ID"), QByteArray("4"));
    QTest::mouseClick(values[2], Qt::LeftButton);
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    QCOMPARE(field->box()->edit()->text(), QString("Псков"));
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty"));
    f.settle();
    const RecordedRequest r = lastProperty(f);
    QCOMPARE(r.header("ID"), QByteArray("4"));
    // "Псков" is sent by the id it came with, 17, while ListIndex further down is its place
    // counted from zero, 2.
    QCOMPARE(r.header("ObjRef"), QByteArray("17"));
    QCOMPARE(valueOf(r), QString("Псков"));
    QCOMPARE(r.header("ListIndex"), QByteArray("2"));
    QCOMPARE(r.header("TextChanged"), QByteArray("0"));
    QCOMPARE(r.header("CheckState"), QByteArray("0"));
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// When the values cannot be loaded the list still opens, only empty, and closing it changes
// nothing.
void TestParamEditors::listDialogWithoutValues()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("4", "1", "")});
    QVERIFY(page);
    auto *field = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    f.remote.queue("/mobile~programs/GetParamValues", FakeReply::json("oops", 500));
    QTest::mouseClick(field->dropDownButton(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<AlertDialog *>(f.nav.topOverlay()));
    auto *dialog = qobject_cast<AlertDialog *>(f.nav.topOverlay());
    QVERIFY(dialog->findChildren<QPushButton *>("dropdownValue").isEmpty());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    f.settle();
    QVERIFY(f.to("/mobile~programs/setParamProperty").isEmpty());
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// The dialog shows the model's value (a reload while it is open shows at once),
// and a step beyond the whole-number range is refused.
void TestParamEditors::stepDialogFollowsTheModel()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("5", "8", "4")});
    QVERIFY(page);
    auto *field = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    QVERIFY(field && field->stepButton());
    QTest::mouseClick(field->stepButton(), Qt::LeftButton);
    auto *dialog = qobject_cast<AlertDialog *>(f.nav.topOverlay());
    QVERIFY(dialog);
    auto *value = dialog->findChild<QLabel *>("incrementValue");
    auto *plus = dialog->findChild<ParamIconButton *>("incrementPlus");
    // A click needs the button laid out, and the dialog has just opened.
    QTRY_VERIFY(plus->width() > 0);
    QCOMPARE(value->text(), QString("4"));
    auto *minus = dialog->findChild<ParamIconButton *>("incrementMinus");
    // The number is no stop of its own: the step buttons say it, as their
    // description, which a screen reader reads out when it changes.
    QCOMPARE(plus->accessibleDescription(), QString("4"));
    // Writes to the model directly, as a reload would. The dialog follows at once, and this alone
    // sends nothing to the server.
    f.params().updateValue("5", "10");
    QCOMPARE(value->text(), QString("10"));
    QCOMPARE(plus->accessibleDescription(), QString("10"));
    QTest::mouseClick(plus, Qt::LeftButton);
    QCOMPARE(value->text(), QString("11"));
    QCOMPARE(plus->accessibleDescription(), QString("11"));
    QCOMPARE(minus->accessibleDescription(), QString("11"));
    // A screen reader hears the number as the value of a spin box.
    QAccessibleInterface *spin = QAccessible::queryAccessibleInterface(value);
    // The label is asked for its value interface, which a plain text label does not offer.
    QVERIFY(spin && spin->valueInterface());
    QCOMPARE(spin->role(), QAccessible::SpinBox);
    QCOMPARE(spin->valueInterface()->currentValue().toDouble(), 11.0);
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty"));
    f.settle();
    // The largest signed 64-bit number, so one more cannot be held. The click on plus must leave
    // the text and the model as they are.
    f.params().updateValue("5", "9223372036854775807");
    QTest::mouseClick(plus, Qt::LeftButton);
    QCOMPARE(value->text(), QString("9223372036854775807"));
    QCOMPARE(f.params().valueOf("5"), QString("9223372036854775807"));
    f.settle();
    const QList<RecordedRequest> sent = f.to("/mobile~programs/setParamProperty");
    // Only the step from 10 to 11 was sent: neither the two direct writes nor the refused step
    // made a request.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(valueOf(sent[0]), QString("11"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// Starts from an empty value and steps up once and down twice, so the number passes through 1 and
// 0 to -1.
void TestParamEditors::stepDialog()
{
    ParamsFixture f;
    ParamDialog *page = openDialog(f, {param("5", "8", "")});
    QVERIFY(page);
    auto *field = qobject_cast<EllipsisField *>(page->editorRows().value(0));
    QVERIFY(field && field->stepButton());
    QTest::mouseClick(field->stepButton(), Qt::LeftButton);
    auto *dialog = qobject_cast<AlertDialog *>(f.nav.topOverlay());
    QVERIFY(dialog);
    QCOMPARE(dialog->titleLabel()->text(), QString("Инкремент"));
    auto *value = dialog->findChild<QLabel *>("incrementValue");
    QTRY_VERIFY(dialog->findChild<ParamIconButton *>("incrementPlus")->width() > 0);
    // An empty value counts as 0, and the row behind the dialog shows that 0 as soon as the dialog
    // is open.
    QCOMPARE(value->text(), QString("0"));
    QCOMPARE(field->box()->edit()->text(), QString("0"));
    QTest::mouseClick(dialog->findChild<ParamIconButton *>("incrementPlus"), Qt::LeftButton);
    QCOMPARE(value->text(), QString("1"));
    QCOMPARE(field->box()->edit()->text(), QString("1"));
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty"));
    auto *minus = dialog->findChild<ParamIconButton *>("incrementMinus");
    QTest::mouseClick(minus, Qt::LeftButton);
    QTest::mouseClick(minus, Qt::LeftButton);
    QCOMPARE(value->text(), QString("-1"));
    // Three clicks make three requests; changes are not gathered into one.
    QVERIFY(f.remote.waitFor("/mobile~programs/setParamProperty", 3));
    f.settle();
    const QList<RecordedRequest> sent = f.to("/mobile~programs/setParamProperty");
    QStringList values;
    for (const RecordedRequest &r : sent) {
        values << valueOf(r);
        QCOMPARE(r.header("ObjRef"), QByteArray("0"));
        // Here the text flag is 1, unlike a date, a switch or a pick from the list, which send 0.
        QCOMPARE(r.header("TextChanged"), QByteArray("1"));
        QCOMPARE(r.header("CheckState"), QByteArray("0"));
        QVERIFY(!r.hasHeader("ListIndex"));
    }
    // Each change goes on a connection of its own: they may arrive in any order.
    values.sort();
    // Sorted as text, where "-" comes before the digits, so "-1" is first.
    QCOMPARE(values, (QStringList{"-1", "0", "1"}));
    // It stays open until closed beside it.
    QCOMPARE(f.nav.topOverlay(), dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

// The indent is 20 pixels plus 20 for each level, and a level may be a fraction: 2.5 gives 20 + 50
// = 70. A text that is no number counts as level 0.
void TestParamEditors::indentByLevel_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("indent");
    QTest::newRow("0") << "0" << 20;
    QTest::newRow("1") << "1" << 40;
    QTest::newRow("2.5") << "2.5" << 70;
    QTest::newRow("not a number") << "второй" << 20;
}

void TestParamEditors::indentByLevel()
{
    QFETCH(QString, level);
    QFETCH(int, indent);
    QCOMPARE(ParamFieldBox::indentFor(level), indent);
    ParamFieldBox box("Имя", level);
    // Checks that the box really uses the computed indent. Only the left side depends on the
    // level; the right margin stays at 20.
    QCOMPARE(box.layout()->contentsMargins().left(), indent);
    QCOMPARE(box.layout()->contentsMargins().right(), 20);
}

void TestParamEditors::drawerEntries_data()
{
    QTest::addColumn<bool>("developer");
    QTest::newRow("developer mode off") << false;
    QTest::newRow("developer mode on") << true;
}

// The exit entry is there in both modes, while the two layout switches and the last reply appear
// only for a developer.
void TestParamEditors::drawerEntries()
{
    QFETCH(bool, developer);
    ParamsFixture f;
    // Set before the page and its drawer are opened, since the mode decides which entries the
    // drawer gets.
    f.form().switches().adminMode = developer;
    f.form().session().setLastReply("{\"Caption\":\"Отчёт\"}");
    ParamDialog *page = openDialog(f, {param("1", "0")});
    QVERIFY(page);
    QTest::mouseClick(page->drawerButton(), Qt::LeftButton);
    Overlay *drawer = page->drawer()->overlay();
    QVERIFY(drawer && f.nav.topOverlay() == drawer);
    QVERIFY(drawer->findChild<QPushButton *>("drawerExit"));
    QCOMPARE(drawer->findChild<QPushButton *>("drawerExit")->text(), QString("Выйти"));
    QVERIFY(!drawer->findChild<QWidget *>("drawerCertificates"));
    // findChild gives null for an entry that was not created, so this checks that it is absent and
    // not merely hidden.
    QCOMPARE(bool(drawer->findChild<QCheckBox *>("drawerLabelFramesSwitch")), developer);
    QCOMPARE(bool(drawer->findChild<QCheckBox *>("drawerScaleWidthSwitch")), developer);
    QCOMPARE(bool(drawer->findChild<QPlainTextEdit *>("drawerLastReply")), developer);

    // The session GUID only in developer mode, after a double tap.
    auto *guid = drawer->findChild<QLabel *>("drawerGuid");
    QVERIFY(guid);
    // Eleven spaces stand in for the GUID until it is asked for, so the line exists and can be
    // tapped. Outside developer mode a double tap leaves them as they are.
    QCOMPARE(guid->text(), QString(11, ' '));
    QTest::mouseDClick(guid, Qt::LeftButton);
    // The same line shows it.
    QTRY_COMPARE(drawer->findChild<QLabel *>("drawerGuid")->text(),
                 developer ? QString::fromLatin1(kParamGuid) : QString(11, ' '));
    QCOMPARE(drawer->findChild<QLabel *>("drawerGuid"), guid);

    if (developer) {
        // Compared with what the session holds now and not with the text set above, which the
        // replies to opening the page may have replaced.
        QCOMPARE(drawer->findChild<QPlainTextEdit *>("drawerLastReply")->toPlainText(), f.form().session().lastReply());
        QSignalSpy changed(&f.form().switches(), &FormSwitches::changed);
        auto *frames = drawer->findChild<QCheckBox *>("drawerLabelFramesSwitch");
        // The click needs the switch laid out in its row and on top at its centre,
        // not merely some width (a widget not laid out yet has a default size).
        QTRY_VERIFY(frames->isVisible() && frames->size() == frames->sizeHint() &&
                    drawer->childAt(frames->mapTo(drawer, frames->rect().center())) == frames);
        // The state is read first, so the test holds whichever way the switch starts.
        const bool before = f.form().switches().showLabelFrames;
        QTest::mouseClick(frames, Qt::LeftButton);
        QCOMPARE(f.form().switches().showLabelFrames, !before);
        QVERIFY(changed.size() >= 1);
        // Looked up again, so the check also holds if the drawer rebuilds its entries after the
        // change.
        QTRY_COMPARE(drawer->findChild<QCheckBox *>("drawerLabelFramesSwitch")->isChecked(), !before);
    }
    // The drawer lies over the page and has to go before the page's own button is clicked.
    drawer->done();
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

void TestParamEditors::reloadKeepsScrollPlace()
{
    ParamsFixture f;
    QList<QJsonObject> items;
    // Twelve rows make the page scroll. The last is a switch, style 4, because the change that
    // sets off the reload must be made from the bottom of the page.
    for (int i = 1; i <= 12; ++i)
        items << param(QString::number(i), i == 12 ? "4" : "0", "1");
    ParamDialog *page = openDialog(f, items);
    QVERIFY(page);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 200);
    // The page lays itself out again once the loading indicator has gone: the
    // rows then have the whole body below the app bar.
    QScrollArea *scroll = page->scrollArea();
    // The offset is worth comparing only when the layout has settled. Read earlier, the maximum
    // could still change and the place at the bottom with it.
    QTRY_COMPARE(scroll->geometry().bottom(), page->rect().bottom());
    QTRY_COMPARE(bar->maximum(), scroll->widget()->height() - scroll->viewport()->height());
    bar->setValue(bar->maximum());
    const int offset = bar->value();
    const int version = f.params().rowsVersion;
    f.remote.queue("/mobile~programs/setParamProperty", R"({"NeedRefresh":"1"})");
    // The same rows come back, so the page keeps its height, under another title that shows when
    // the reload has reached the page.
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply(items, "Снова"));
    auto *last = qobject_cast<EllipsisField *>(page->editorRows().last());
    QVERIFY(last && last->switchButton());
    QTest::mouseClick(last->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(f.params().rowsVersion != version);
    QTRY_COMPARE(page->titleLabel()->text(), QString("Снова"));
    // The offset was above 200, so a page that jumped to the top after the reload would fail. The
    // check is repeated because the new rows need a layout before the old place can be reached.
    QTRY_COMPARE(bar->value(), offset);
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

QTEST_MAIN(TestParamEditors)
#include "tst_param_editors.moc"
