/*
 * A dialog row that shows a date and lets the user pick another from a bottom sheet. What it shows
 * comes from ParamModel: refresh reads the value again after each change of the model or the
 * theme. openCalendar builds the sheet around the date on show, and a click on a day goes to
 * choose, which writes the day to the model as text and as a day number and then closes the sheet.
 * m_sheet links the row to its sheet, so that a second click on the button finds the open one.
 */
#include "params_widget/calendar_field.h"

#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "models/app_context.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"
#include "ui/themed_calendar.h"
#include "models/param_model.h"
#include "models/theme_model.h"
#include "params_widget/param_field_box.h"
#include "params_widget/param_icon_button.h"

CalendarField::CalendarField(AppContext *context, const DialogItems &item, QWidget *parent)
    : QWidget(parent), m_context(context), m_item(item), m_box(new ParamFieldBox(item.name, item.level, this)),
      m_button(new ParamIconButton(ParamIconButton::Icon::Calendar, QStringLiteral("Выбрать дату")))
{
    setObjectName(QStringLiteral("CalendarField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box);
    m_box->after()->addSpacing(10);
    m_button->setFixedSize(32, 32);
    // Told apart from the dialog's other date buttons by its field.
    m_button->setAccessibleName(QStringLiteral("Выбрать дату: ") + item.name);
    m_box->after()->addWidget(m_button);
    m_box->after()->addSpacing(10);
    connect(m_button, &QAbstractButton::clicked, this, [this] { openCalendar(); });
    // Without a context the row is still built, but it stays unfilled and its button does nothing,
    // as refresh and openCalendar return at once.
    if (m_context) {
        connect(&m_context->param(), &ParamModel::changed, this, &CalendarField::refresh);
        connect(&m_context->theme(), &ThemeModel::changed, this, &CalendarField::refresh);
    }
    refresh();
}

// A row rebuilt by a reload takes its open sheet with it.
CalendarField::~CalendarField()
{
    if (m_sheet)
        m_sheet->done();
}

// 30 December 1899 is 0, as in OLE Automation dates, so 1 January 1900 gives 2 and 1 January 2000
// gives 36526. Earlier days give negative numbers.
qint64 CalendarField::objRefGenerate(const QDate &day) { return QDate(1899, 12, 30).daysTo(day); }

// 5 March 2024 gives "05.03.2024". The leading zeros matter: openingDate turns this text into an
// ISO date, which needs two digits for day and month.
QString CalendarField::dateText(const QDate &day)
{
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

// "05.03.2024" is turned round to "2024-03-05" and read as ISO. An empty text splits into one part
// and gives today. "31.02.2024" and "5.3.2024" have three parts but do not read as ISO dates, so
// they give nothing.
std::optional<QDate> CalendarField::openingDate(const QString &text, const QDate &today)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return today;
    const QDate day = QDate::fromString(parts.at(2) + u'-' + parts.at(1) + u'-' + parts.at(0), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

void CalendarField::refresh()
{
    if (!m_context)
        return;
    const ThemeModel &theme = m_context->theme();
    m_box->setText(m_context->param().valueOf(m_item.iD));
    m_box->setColors(theme.accentColor(), theme.textColor(), theme.backgroundColor(), ParamFieldBox::borderFor(theme));
    m_button->setColor(ParamIconButton::readableOn(theme.primarySwatch().base, theme.backgroundColor()));
}

// Returns null without a context or navigator, and the sheet already open when there is one.
Overlay *CalendarField::openCalendar()
{
    if (!m_context || !navigatorOf(m_context))
        return nullptr;
    // The pointer clears itself once the sheet is deleted; isFinished() covers the time between
    // closing and deletion, when a new sheet may be opened.
    if (m_sheet && !m_sheet->isFinished())
        return m_sheet;
    const ThemeModel &theme = m_context->theme();
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet);
    sheet->setObjectName(QStringLiteral("calendarSheet"));
    QWidget *panel = sheet->panel();
    // 450 high, as a share of the window.
    const int windowHeight = std::max(1, navigatorOf(m_context)->height());
    // A window 900 high gives 0.5; one of 300 would give 1.5 and is held at the full height. The
    // lower bound of 1 on the window height prevents a division by zero.
    sheet->setHeightFactor(std::min(1.0, 450.0 / windowHeight));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#overlayPanel { background: %1; }"
                                        "#calendarBand { background: %2; border-top-left-radius: 20px;"
                                        " border-top-right-radius: 20px; }"
                                        "#calendarTitle { color: %3; font-size: 20px; }")
                             .arg(theme.backgroundColor().name(QColor::HexArgb),
                                  theme.primarySwatch().base.name(QColor::HexArgb),
                                  theme.textColor().name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("calendarBand"));
    band->setAttribute(Qt::WA_StyledBackground, true);
    band->setFixedHeight(50);
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(4, 0, 0, 0);
    auto *back = new ParamIconButton(ParamIconButton::Icon::Back, QStringLiteral("Назад"));
    back->setObjectName(QStringLiteral("calendarBack"));
    back->setIconSize(30);
    back->setFixedSize(44, 44);
    back->setColor(theme.textColor());
    bandRow->addWidget(back);
    auto *title = new QLabel(m_item.name);
    title->setObjectName(QStringLiteral("calendarTitle"));
    // The name comes with the dialog's data; as plain text, a "<" in it is shown and not taken for
    // markup.
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    bandRow->addWidget(title, 1);
    bandRow->addSpacing(70);
    column->addWidget(band);

    // The form's date sheets' calendar, in the same look.
    auto *calendar = new ThemedCalendar;
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->applyTheme(theme);
    keyboard_focus::reachCalendarBar(calendar);
    const auto opening = openingDate(m_box->edit()->text(), QDate::currentDate());
    // No date to select: the current month, nothing chosen yet.
    calendar->setSelectedDate(opening.value_or(QDate::currentDate()));
    // An empty field has today as its opening date, so today is passed as picked too; nothing is
    // passed only for three parts that make no date.
    calendar->setPicked(opening);
    column->addWidget(calendar, 1);

    QPointer<Overlay> guard(sheet);
    connect(back, &QAbstractButton::clicked, sheet, [guard] {
        if (guard)
            guard->done();
    });
    // A double click reports the day twice: only the first choice counts.
    auto pick = [this, guard](const QDate &day) {
        if (guard && !guard->isFinished())
            choose(day);
    };
    // Qt reports a mouse click through clicked, and a double click or the Enter key through
    // activated, so both are needed. With this as the receiver, the connections end with the row
    // and choose cannot run on a deleted one.
    connect(calendar, &QCalendarWidget::clicked, this, pick);
    connect(calendar, &QCalendarWidget::activated, this, pick);
    // Set before the sheet opens, so that choose and the destructor can already close it.
    m_sheet = sheet;
    navigatorOf(m_context)->open(sheet);
    return sheet;
}

// Works without an open sheet as well. An invalid day is turned away here, since objRefGenerate
// would make it 0, the number of a real day.
void CalendarField::choose(const QDate &day)
{
    if (!m_context || !day.isValid())
        return;
    ParamModel &param = m_context->param();
    const QString text = dateText(day);
    param.setValue(m_item.iD, text);
    m_box->setText(text);
    // Carries the day in both forms: 1 January 2000 goes as "36526" with the text "01.01.2000".
    // The model and the box already hold the text by now.
    param.setParamProperty(m_item.iD, QString::number(objRefGenerate(day)), text, QString(), QStringLiteral("0"),
                           QStringLiteral("0"));
    if (m_sheet)
        m_sheet->done();
}
