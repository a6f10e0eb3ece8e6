#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QDate>

#include <optional>

class ThemeModel;

// The client's calendar, one look wherever a day is picked: digits at size
// 20, the month bar in the background colour with the home back arrow (and
// its mirror) for the months, the month and year buttons in the text colour
// with a light tint of the primary colour under the pointer, and the month
// menu's arrow centred beside the month's name. It draws the picked day, or a
// range's two ends, in the primary colour and the days between in its shade
// 500; today is ringed; nothing is drawn as picked until a day is picked.
// The day the arrow keys reach is framed while the grid has focus.
class ThemedCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit ThemedCalendar(QWidget *parent = nullptr);
    ~ThemedCalendar() override;

    // Takes the theme's colours for the cells, the bar and the arrows.
    void applyTheme(const ThemeModel &theme);
    void setPicked(std::optional<QDate> start, std::optional<QDate> end = std::nullopt);
    std::optional<QDate> pickedStart() const { return m_start; }
    std::optional<QDate> pickedEnd() const { return m_end; }
    // Whether the keyboard's day (the selected date) is drawn marked: while
    // the grid of days has focus.
    bool keyDayShown() const;
    // A day as the screen reader says it: "четверг, 17 декабря 2026".
    static QString dayInWords(QDate date);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeChevron();
    // The grid of days describes the keyboard's day, so a screen reader says
    // it on every arrow.
    void tellKeyDay();

    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    QColor m_endColor;
    QColor m_onEndColor;
    QColor m_betweenColor;
    QColor m_textColor;
    QColor m_mutedColor;
    QColor m_weekendColor;
    QWidget *m_chevron = nullptr;
};
