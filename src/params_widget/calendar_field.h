#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "json_models/dialog_params_model.h"

class AppContext;
class Overlay;
class ParamFieldBox;
class ParamIconButton;

// The date row of a parameter dialog: the value as a date text and a button
// that opens a calendar sheet; a chosen day is stored and sent at once.
class CalendarField final : public QWidget {
    Q_OBJECT
public:
    CalendarField(AppContext *context, const DialogItems &item, QWidget *parent = nullptr);
    ~CalendarField() override;

    const DialogItems &item() const { return m_item; }
    ParamFieldBox *box() const { return m_box; }
    ParamIconButton *calendarButton() const { return m_button; }

    // Whole calendar days from 30 December 1899 (the day number sent as "ObjRef").
    static qint64 objRefGenerate(const QDate &day);
    // "dd.MM.y": day and month of two digits, the year in full.
    static QString dateText(const QDate &day);
    // The day a field text opens the calendar on: "dd.MM.yyyy" read as a date;
    // today for a text that is not three parts; nothing for three parts that
    // make no date.
    static std::optional<QDate> openingDate(const QString &text, const QDate &today);

    // Opens the calendar sheet over the window and returns it.
    Overlay *openCalendar();
    // What choosing a day in the sheet does.
    void choose(const QDate &day);

private:
    void refresh();

    QPointer<AppContext> m_context;
    DialogItems m_item;
    ParamFieldBox *m_box;
    ParamIconButton *m_button;
    QPointer<Overlay> m_sheet;
};
