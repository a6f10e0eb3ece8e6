/*
 * Restyles Qt's calendar by reaching into its inner widgets by object name and painting the day
 * cells itself. The constructor hooks the month button and the grid of days; a lookup that finds
 * nothing just leaves that feature out. applyTheme and setPicked store colours and dates, then ask
 * for a repaint, and paintCell reads them back for each day. The event filter keeps the month
 * arrow in place and redraws the cells when focus moves, since the keyboard's frame depends on it.
 */
#include "ui/themed_calendar.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QToolButton>

#include <tuple>

#include "models/theme_model.h"
#include "ui/accessibility.h"
#include "ui/sheet_kit.h"

namespace {

// The month menu's arrow: a chevron in the button's text colour, drawn over
// the button's right end (the style's indicator sits on the text's baseline).
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("calendarMonthArrow"));
        // Clicks on the arrow must reach the month button under it, which opens the menu.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(12, 12);
    }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath path;
        path.moveTo(2, 4);
        path.lineTo(6, 8);
        path.lineTo(10, 4);
        p.drawPath(path);
    }

private:
    QColor m_color;
};

// Width kept free at the month button's right end: the 12 px arrow and a 4 px margin. The style
// sheet's padding and placeChevron both use it, so the name and the arrow stay apart.
constexpr int kChevronRoom = 16;

} // namespace

ThemedCalendar::ThemedCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setFirstDayOfWeek(Qt::Monday);
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    QFont f = font();
    f.setPixelSize(20);
    setFont(f);
    if (auto *month = findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))) {
        // Child of the button: it is deleted with it and positioned in its coordinates.
        m_chevron = new Chevron(month);
        month->installEventFilter(this);
    }
    // The day the arrow keys move to is marked while the grid has the keys.
    if (auto *days = findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"))) {
        days->installEventFilter(this);
        // Read as one control that says the keyboard's day in words: Qt's
        // own cells say only the day's number, never its weekday or month.
        accessibility::setRole(days, QAccessible::Table);
        days->setAccessibleName(QStringLiteral("Календарь"));
        // The grid is the connection's context, so the connection ends when the grid is destroyed.
        connect(this, &QCalendarWidget::selectionChanged, days, [this] { tellKeyDay(); });
        // No selection change has happened yet, so the first day's description is set by hand.
        tellKeyDay();
    }
}

// Uses a fixed Russian locale, so the words do not depend on the system's language.
QString ThemedCalendar::dayInWords(QDate date)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date, QStringLiteral("dddd, d MMMM yyyy"));
}

void ThemedCalendar::tellKeyDay()
{
    auto *days = findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    if (!days)
        return;
    const QString text = dayInWords(selectedDate());
    // An unchanged text is not set again, which spares the accessibility layer a needless change
    // notice.
    if (days->accessibleDescription() != text)
        days->setAccessibleDescription(text);
}

ThemedCalendar::~ThemedCalendar()
{
    // Qt 6.4.2: a date typed on the grid of days opens QCalendarWidget's date
    // entry, whose validator only the entry's own end frees (Return, Escape
    // or its delay); a calendar that goes before then leaks it. The entry's
    // keeper is told Escape itself (it passes on nothing, and does nothing
    // when no entry is open).
    auto *days = findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    if (!days)
        return;
    for (QObject *child : children()) {
        // Matched by class name because the class is private to Qt and has no public header to
        // cast with.
        if (qstrcmp(child->metaObject()->className(), "QCalendarTextNavigator") != 0)
            continue;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Called directly, while the children still exist: the base destructor deletes them only
        // after this body ends.
        child->eventFilter(days, &escape);
    }
}

bool ThemedCalendar::keyDayShown() const
{
    const auto *days = findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    return days && days->hasFocus();
}

void ThemedCalendar::applyTheme(const ThemeModel &theme)
{
    const QColor background = theme.backgroundColor();
    m_textColor = theme.textColor();
    m_mutedColor = theme.themeType() == ThemeType::dark ? QColor(0xFF757575) : QColor(0xFF9E9E9E);
    m_weekendColor = theme.weekendColor();
    m_endColor = theme.primarySwatch().base;
    m_betweenColor = theme.primarySwatch().shade(500);
    // The picked day's digits in the ink made for the primary colour.
    m_onEndColor = theme.onPrimaryColor();
    // Under the pointer: a light tint of the primary colour on the background.
    const QColor primary = theme.primarySwatch().base;
    // Mixes 70% background with 30% primary, channel by channel: a background red of 1.0 and a
    // primary red of 0.2 give 0.7 + 0.06 = 0.76.
    const QColor hover = QColor::fromRgbF(float(background.redF() * 0.7 + primary.redF() * 0.3),
                                          float(background.greenF() * 0.7 + primary.greenF() * 0.3),
                                          float(background.blueF() * 0.7 + primary.blueF() * 0.3));
    const QString text = cssColor(m_textColor);
    const QString css =
        QStringLiteral("QWidget#qt_calendar_navigationbar { background: %1; }"
                       "QToolButton { color: %2; background: transparent; border: none; border-radius: 4px;"
                       " font-size: 18px; padding: 4px 6px; }"
                       "QToolButton:hover, QToolButton:pressed { color: %2; background: %3; }"
                       "QToolButton#qt_calendar_monthbutton { padding-right: %4px; }"
                       "QToolButton#qt_calendar_monthbutton::menu-indicator { image: none; width: 0; }"
                       "QSpinBox { color: %2; background: %1; font-size: 18px; }"
                       "QAbstractItemView { background: %1; color: %2; selection-background-color: transparent;"
                       " selection-color: %2; }")
            .arg(cssColor(background), text, cssColor(hover))
            .arg(kChevronRoom + 6);
    // Setting a style sheet makes Qt restyle the widget and its children, so an identical one is
    // skipped.
    if (styleSheet() != css)
        setStyleSheet(css);
    // The weekday names; the weekend's in the theme's readable weekend colour.
    QTextCharFormat weekday;
    weekday.setForeground(m_textColor);
    weekday.setBackground(background);
    QTextCharFormat weekend = weekday;
    weekend.setForeground(m_weekendColor);
    // Qt numbers the days from Monday = 1 to Sunday = 7, so the comparison picks 6 and 7 as the
    // weekend.
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d)
        setWeekdayTextFormat(Qt::DayOfWeek(d), d >= Qt::Saturday ? weekend : weekday);
    QTextCharFormat head;
    head.setForeground(m_mutedColor);
    head.setBackground(background);
    setHeaderTextFormat(head);
    // The month arrows in the text colour, named for screen readers.
    for (const auto &[name, label, mirrored] : {std::tuple{"qt_calendar_prevmonth", "Предыдущий месяц", false},
                                                std::tuple{"qt_calendar_nextmonth", "Следующий месяц", true}}) {
        if (auto *arrow = findChild<QToolButton *>(QLatin1StringView(name))) {
            QPixmap pm = homePixmap(QStringLiteral("back"), m_textColor, 24);
            // One picture serves both arrows: a horizontal scale of -1 flips it to point forward.
            if (mirrored)
                pm = pm.transformed(QTransform().scale(-1, 1));
            arrow->setIcon(QIcon(pm));
            arrow->setIconSize(QSize(24, 24));
            arrow->setAccessibleName(QString::fromUtf8(label));
        }
    }
    // The member is a plain QWidget pointer because Chevron is local to this source file. The
    // constructor is the one place that sets it, always to a Chevron, so the cast holds.
    if (m_chevron)
        static_cast<Chevron *>(m_chevron)->setColor(m_textColor);
    // The new font size and padding can change the button's size, so the arrow is placed again
    // after the style sheet.
    placeChevron();
    updateCells();
}

// Stores the days as given, without ordering them: with no end, or an end before the start, no day
// counts as between and just the given ends are circled. The calendar's selected date, which the
// keyboard moves, is left alone.
void ThemedCalendar::setPicked(std::optional<QDate> start, std::optional<QDate> end)
{
    m_start = start;
    m_end = end;
    updateCells();
}

// Watches the month button and the grid of days. Every event still goes on to the base class,
// whose own filtering of its inner widgets depends on it.
bool ThemedCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (m_chevron && watched == m_chevron->parent() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeChevron();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        updateCells();
    return QCalendarWidget::eventFilter(watched, event);
}

void ThemedCalendar::placeChevron()
{
    if (!m_chevron)
        return;
    const QWidget *month = m_chevron->parentWidget();
    // Centred vertically, at the right end: in a 100 × 30 button the arrow goes to x = 84, y = 9
    // and ends 4 px before the edge.
    m_chevron->move(month->width() - kChevronRoom, (month->height() - m_chevron->height()) / 2);
}

// Draws the whole cell without the base class. The order matters: range strip, then circle or
// today's ring, then the keyboard's frame, then the digits, so that nothing covers the number.
void ThemedCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    // The painter is lent by the caller, so its pen, brush, font and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    const bool enabled = date >= minimumDate() && date <= maximumDate();
    const QRectF cell = QRectF(rect).adjusted(2, 2, -2, -2);
    const double side = qMin(cell.width(), cell.height());
    // The largest centred square gives a true circle: a 50 × 40 cell shrinks to 46 × 36, so the
    // circle is 36 across.
    const QRectF round(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);

    const bool isStart = m_start && date == *m_start;
    const bool isEnd = m_end && date == *m_end;
    // Both comparisons are strict: a range from the 10th to the 13th shades the 11th and 12th, and
    // the ends get circles.
    const bool between = m_start && m_end && date > *m_start && date < *m_end;
    const bool weekend = date.dayOfWeek() >= Qt::Saturday;
    // Being outside the shown month or the allowed range wins over being a weekend. A picked end
    // replaces this colour below.
    QColor text = !(inMonth && enabled) ? m_mutedColor : weekend ? m_weekendColor : m_textColor;
    // Runs the full width of the cell so that neighbouring days join into one strip; just the top
    // and bottom are inset.
    if (between)
        painter->fillRect(QRectF(rect).adjusted(0, 4, 0, -4), m_betweenColor);
    if (isStart || isEnd) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_endColor);
        painter->drawEllipse(round);
        text = m_onEndColor;
    } else if (date == QDate::currentDate()) {
        painter->setPen(QPen(m_endColor, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(round.adjusted(1, 1, -1, -1));
    }
    if (date == selectedDate() && keyDayShown()) {
        painter->setPen(QPen(m_textColor, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    painter->setPen(text);
    painter->setFont(font());
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}
