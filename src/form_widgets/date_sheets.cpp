/*
 * Reads the text of a date field, lets the user pick a day or a period in a bottom sheet, and
 * writes the choice back to the form. getDate() and getRangeDate() open a DateSheet over the
 * navigator, and mouse and keyboard picks in its calendar both arrive in pick(). A single day is
 * written and sent at once; a period is gathered over two picks and handed to storeRange(), a
 * coroutine that waits for the server before it sends the event and closes the sheet. m_rangeStart
 * holds the first day between the picks, and m_storing blocks further ones during the wait.
 */
#include "form_widgets/date_sheets.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include "models/app_context.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "models/form_model.h"
#include "models/theme_model.h"

namespace {
const QColor kTitleColor(0xFF424242);

// Exactly n ASCII digits. The check comes before toInt(), which would also take a sign or a
// leading blank, so "+5" is refused as a day.
bool digits(QStringView s, int n)
{
    if (s.size() != n)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
} // namespace

QString sheetDateText(QDate date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

std::optional<QDate> fieldDate(const QString &value)
{
    // "05.03" has two parts and gives today, "5.3.2024" fails the two-digit test and gives
    // nothing, and "31.02.2024" passes the digit tests but is refused by isValid().
    const QStringList parts = value.split(u'.');
    if (parts.size() != 3)
        return QDate::currentDate();
    const QString &d = parts[0];
    const QString &m = parts[1];
    const QString &y = parts[2];
    if (!digits(y, 4) || !digits(m, 2) || !digits(d, 2))
        return std::nullopt;
    const QDate date(y.toInt(), m.toInt(), d.toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

FieldCalendar::FieldCalendar(QWidget *parent) : ThemedCalendar(parent)
{
    setObjectName(QStringLiteral("fieldCalendar"));
    setMinimumDate(QDate(1970, 1, 1));
    setMaximumDate(QDate(QDate::currentDate().year() + 50, 1, 1));
}

// The calendar is made without a parent; the layouts below put it into the column and the column
// into the panel, which then own it. A null app still gives a sheet, but restyle() returns at once
// and pick() takes nothing.
DateSheet::DateSheet(AppContext *app, FSectionEditor editor, Mode mode, QList<std::optional<QDate>> initial,
                     QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_editor(std::move(editor)), m_mode(mode),
      m_header(new SheetHeader(this, QString(), 20)), m_calendar(new FieldCalendar)
{
    setObjectName(mode == Mode::Day ? QStringLiteral("getDate") : QStringLiteral("getRangeDate"));
    setDismissible(true);
    m_header->setDragToClose(true);
    const QString title = !m_editor.hint.isEmpty() ? m_editor.hint.toString()
                          : mode == Mode::Day      ? QStringLiteral("Выберете дату")
                                                   : QStringLiteral("Выберете период");
    // Set before the text, so that a hint holding markup is shown as written and not read as rich
    // text.
    m_header->titleLabel()->setTextFormat(Qt::PlainText);
    m_header->titleLabel()->setText(title);

    auto *column = new QWidget;
    column->setFixedHeight(450);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_calendar, 1);
    keyboard_focus::reachCalendarBar(m_calendar);
    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);

    // QList::value() gives an empty optional past the end of the list, so a shorter list means no
    // picked day.
    const std::optional<QDate> start = initial.value(0);
    const std::optional<QDate> end = mode == Mode::Range ? initial.value(1) : std::nullopt;
    m_calendar->setPicked(start, end);
    if (start && start->isValid()) {
        m_calendar->setCurrentPage(start->year(), start->month());
        // The arrow keys start from the picked day.
        m_calendar->setSelectedDate(*start);
    }
    // clicked comes from the mouse, activated from Enter on the selected day.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateSheet::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateSheet::pick);
    if (app)
        connect(&app->theme(), &ThemeModel::changed, this, &DateSheet::restyle);
    restyle();
}

void DateSheet::restyle()
{
    if (!m_app)
        return;
    const ThemeModel &theme = m_app->theme();
    const ThemeColors c = ThemeColors::of(theme);
    styleSheetPanel(this, c);
    m_header->setColors(c);
    m_header->titleLabel()->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(cssColor(kTitleColor)));
    m_calendar->applyTheme(theme);
}

void DateSheet::pick(QDate day)
{
    // Picks are dropped while a period is being stored, or a second storeRange() could run beside
    // the first, and once the sheet is finished, or one sheet could send two events.
    if (!m_app || m_storing || isFinished() || !day.isValid())
        return;
    FormModel &form = m_app->form();
    if (m_mode == Mode::Day) {
        m_calendar->setPicked(day);
        const QString text = sheetDateText(day);
        // The field shows the new date at once, before the server answers.
        form.fields().setEditorValue(m_editor.name, text);
        // The reply opens over the navigator: the sheet is gone by then.
        form.sections().elementEvent(m_editor.name, form.sections().sectionID, QStringLiteral("0"), m_editor,
                                     QStringLiteral("2"), text, navigatorOf(m_app));
        done();
        return;
    }
    if (!m_rangeStart) {
        m_rangeStart = day;
        m_calendar->setPicked(day);
        return;
    }
    // The days may be picked in either order: 20.03.2024 and then 05.03.2024 gives 05.03 to 20.03.
    // The same day twice is a period of one day.
    const QDate start = qMin(*m_rangeStart, day);
    const QDate end = qMax(*m_rangeStart, day);
    // Cleared before storing, so after a failure the next pick starts a new period.
    m_rangeStart.reset();
    m_calendar->setPicked(start, end);
    storeRange(start, end);
}

QCoro::Task<> DateSheet::storeRange(QDate start, QDate end)
{
    // The sheet and the context may both go away during the wait, so they are held by guarded
    // pointers and the other values are copied into the coroutine. Nothing after co_await may
    // touch a member without checking self.
    QPointer<DateSheet> self(this);
    QPointer<AppContext> app = m_app;
    const FSectionEditor editor = m_editor;
    const QString d1 = sheetDateText(start);
    const QString d2 = sheetDateText(end);
    const QString text = QStringLiteral("с ") + d1 + QStringLiteral(" по ") + d2;
    FormModel &form = app->form();
    // value() cannot tell a missing entry from an empty one, so hadValue is read as well: a
    // failure then removes an entry that was not there before. Both must be read before the new
    // text goes in.
    const QString before = form.fields().editorValues.value(editor.name);
    const bool hadValue = form.fields().editorValues.contains(editor.name);
    form.fields().setEditorValue(editor.name, text);
    m_storing = true;
    const Result<QString> tag = co_await form.fields().setDateRange(d1, d2);
    if (!app)
        co_return;
    FormModel &model = app->form();
    if (!tag) {
        // The server did not take the period: the field keeps what it had.
        if (hadValue) {
            model.fields().setEditorValue(editor.name, before);
        } else {
            model.fields().removeEditorValue(editor.name);
        }
        // The details stay in the last reply text.
        model.showError(QStringLiteral("Не удалось сохранить период."),
                        self ? static_cast<QObject *>(self.data()) : navigatorOf(app));
        if (self) {
            self->m_storing = false;
            self->m_calendar->setPicked(std::nullopt);
        }
        co_return;
    }
    // The tag from the server is stored in the form first, then the event carries the same tag.
    model.fields().setEditorTag(editor.name, *tag);
    model.sections().elementEvent(editor.name, model.sections().sectionID, *tag, editor, QStringLiteral("2"), text,
                                  navigatorOf(app));
    if (self) {
        self->m_storing = false;
        self->done();
    }
}

namespace {
// Returns null when the context has no navigator, so callers must check the result. The navigator
// is the sheet's parent.
DateSheet *openSheet(AppContext *app, const FSectionEditor &editor, DateSheet::Mode mode,
                     QList<std::optional<QDate>> initial)
{
    Navigator *nav = navigatorOf(app);
    if (!nav)
        return nullptr;
    auto *sheet = new DateSheet(app, editor, mode, std::move(initial), nav);
    nav->open(sheet);
    return sheet;
}
} // namespace

DateSheet *getDate(AppContext *app, const FSectionEditor &editor, std::optional<QDate> initial)
{
    return openSheet(app, editor, DateSheet::Mode::Day, {initial});
}

DateSheet *getRangeDate(AppContext *app, const FSectionEditor &editor, std::optional<QDate> start,
                        std::optional<QDate> end)
{
    return openSheet(app, editor, DateSheet::Mode::Range, {start, end});
}
