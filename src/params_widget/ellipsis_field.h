#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "json_models/dialog_params_model.h"

class AppContext;
class AlertDialog;
class Navigator;
class ParamFieldBox;
class ParamIconButton;
class ParamSwitch;

// The value row of every non-date parameter: the value in a read-only field,
// with, by the bits of "EditStyle", a switch before it (4) and after it a step
// button (8), an ellipsis button (16) and a drop-down button (1). Every change
// is stored in the parameter model and sent at once.
class EllipsisField final : public QWidget {
    Q_OBJECT
public:
    EllipsisField(AppContext *context, const DialogItems &item, QWidget *parent = nullptr);

    const DialogItems &item() const { return m_item; }
    ParamFieldBox *box() const { return m_box; }
    ParamSwitch *switchButton() const { return m_switch; }
    ParamIconButton *stepButton() const { return m_step; }
    ParamIconButton *ellipsisButton() const { return m_ellipsis; }
    ParamIconButton *dropDownButton() const { return m_dropDown; }
    int buttonCount() const { return m_buttonCount; }
    bool switchOn() const { return m_switchOn; }

    // The bits of an "EditStyle" text; 0 for a text that is no whole number.
    static qint64 styleBits(const QString &editStyle);

    void setSwitchOn(bool on);
    // Loads the parameter's values, then opens the list dialog.
    QCoro::Task<> openList();

private:
    void refresh();

    QPointer<AppContext> m_context;
    DialogItems m_item;
    qint64 m_bits;
    int m_buttonCount = 0;
    bool m_switchOn = false;
    ParamFieldBox *m_box;
    ParamSwitch *m_switch = nullptr;
    ParamIconButton *m_step = nullptr;
    ParamIconButton *m_ellipsis = nullptr;
    ParamIconButton *m_dropDown = nullptr;
};

// "Список": the values the server gave for the parameter; a choice is stored
// and sent, and closes the dialog. Opened over the navigator's top page.
AlertDialog *dropdownDialog(Navigator *navigator, AppContext *context, const DialogItems &item);
// "Инкремент": a value that steps up or down by one with each press.
AlertDialog *incrementDialog(Navigator *navigator, AppContext *context, const DialogItems &item);
