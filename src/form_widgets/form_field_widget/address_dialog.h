#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include "json_models/form_elements/form_section_panel.h"
#include "ui/alert_dialog.h"

class AppContext;
class ProgressCircle;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The address search of an address panel: typing three characters or more
// searches (ParamModel::getLazyList), a tap on a match assigns it and sends the
// panel's address event with the assigned ID, then closes. A tap beside the
// dialog closes it with nothing stored or sent.
class DropdownAddresDialog final : public AlertDialog {
    Q_OBJECT
public:
    DropdownAddresDialog(AppContext *app, QWidget *context, FSectionPanel panel, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_field; }
    QList<QPushButton *> tiles() const { return m_tiles; }
    bool showsProgress() const;

    // A tap on match i; completes when the assignment has been answered.
    QCoro::Task<> choose(int i);

private:
    void typed(const QString &text);
    void rebuild();

    QPointer<AppContext> m_app;
    QPointer<QWidget> m_context;
    FSectionPanel m_panel;
    QLineEdit *m_field;
    QStackedWidget *m_content;
    ProgressCircle *m_progress;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QList<QPushButton *> m_tiles;
    bool m_assigning = false;
};

// Opens the address search over the window's top page; the opener has
// emptied ParamModel::addresses. Returns the dialog.
DropdownAddresDialog *dropdownAddresDialog(AppContext *app, QWidget *context, const FSectionPanel &panel);
