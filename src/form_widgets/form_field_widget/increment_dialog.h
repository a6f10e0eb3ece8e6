#pragma once

#include <QCoroTask>
#include <QPointer>

#include "json_models/form_elements/form_section_editor.h"
#include "ui/alert_dialog.h"

class AppContext;
class QLabel;
class QToolButton;

// The step picker of a whole-number field: minus, the value, plus. Each press
// changes the field's value by one, stores it and sends it as the element
// event; a value that is no whole number is shown and left alone. A tap beside
// the dialog closes it.
class IncrementDialogForm final : public AlertDialog {
    Q_OBJECT
public:
    IncrementDialogForm(AppContext *app, FSectionEditor editor, QWidget *parent = nullptr);

    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QString shownValue() const;

    // One press: +1 or -1. Completes when the event's reply has been handled.
    QCoro::Task<> step(int delta);

private:
    void redraw();

    QPointer<AppContext> m_app;
    FSectionEditor m_editor;
    QToolButton *m_minus;
    QLabel *m_value;
    QToolButton *m_plus;
};

// Opens the step picker over the window's top page and returns it.
IncrementDialogForm *incrementDialogForm(AppContext *app, const FSectionEditor &editor);
