#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>

#include <optional>

#include "ui/navigator.h"
#include "json_models/form_elements/form_section_editor.h"

class AppContext;
class SheetHeader;

// The calendar of the date and period sheets: days from 1 January 1970 to
// 1 January fifty years on, today marked. It draws the picked day, or a
// range's two ends in the primary colour and the days between in its shade
// 500; nothing is drawn as picked until a day is picked. The day the arrow
// keys reach is framed while the grid has focus.
class FieldCalendar final : public QCalendarWidget {
    Q_OBJECT
public:
    explicit FieldCalendar(QWidget *parent = nullptr);

    void setColors(const QColor &end, const QColor &between, const QColor &text, const QColor &muted,
                   const QColor &background);
    void setPicked(std::optional<QDate> start, std::optional<QDate> end = std::nullopt);
    std::optional<QDate> pickedStart() const { return m_start; }
    std::optional<QDate> pickedEnd() const { return m_end; }

    // Whether the keyboard's day (the selected date) is drawn marked: while
    // the grid of days has focus.
    bool keyDayShown() const;

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    QColor m_endColor;
    QColor m_betweenColor;
    QColor m_textColor;
    QColor m_mutedColor;
    QColor m_background;
};

// The bottom sheet of a date field (one day) or a period field (a range).
class DateSheet final : public Overlay {
    Q_OBJECT
public:
    enum class Mode { Day, Range };

    DateSheet(AppContext *app, FSectionEditor editor, Mode mode, QList<std::optional<QDate>> initial,
              QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    FieldCalendar *calendar() const { return m_calendar; }
    SheetHeader *header() const { return m_header; }
    // Whether the calendar takes picks (not while the period is being stored).
    bool takesPicks() const { return !m_storing; }

    // A tap on a day; the range sheet acts once it holds two days.
    void pick(QDate day);

private:
    QCoro::Task<> storeRange(QDate start, QDate end);
    void restyle();

    QPointer<AppContext> m_app;
    FSectionEditor m_editor;
    Mode m_mode;
    SheetHeader *m_header;
    FieldCalendar *m_calendar;
    std::optional<QDate> m_rangeStart;
    bool m_storing = false;
};

// Dates as the sheets write them: "05.03.2024".
QString sheetDateText(QDate date);
// A value "d.m.y" as a date: three parts read as an ISO date (two-digit day
// and month, four-digit year); a text of another number of parts is today;
// three parts that are no such date give nothing.
std::optional<QDate> fieldDate(const QString &value);

// Open the sheets over the window's top page and return them.
DateSheet *getDate(AppContext *app, const FSectionEditor &editor, std::optional<QDate> initial);
DateSheet *getRangeDate(AppContext *app, const FSectionEditor &editor, std::optional<QDate> start,
                        std::optional<QDate> end);
