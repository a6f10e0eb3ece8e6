#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include "json_models/form_elements/form_section_panel.h"
#include "json_models/item_list_model.h"
#include "ui/alert_dialog.h"

class AppContext;
class ProgressCircle;
class QLineEdit;
class QStackedWidget;
class RowListView;

// The address search of an address panel: typing three characters or more
// searches (ParamModel::getLazyList), a tap on a match assigns it, stores its
// text and sends the panel's address event with the assigned ID ("" when the
// server named none), then closes; a failed assignment shows an error and
// leaves the picker open. A tap beside the dialog closes it with nothing
// stored or sent. Searches answered after it closed fill nothing.
class DropdownAddresDialog final : public AlertDialog {
    Q_OBJECT
public:
    DropdownAddresDialog(AppContext *app, QWidget *context, FSectionPanel panel, QWidget *parent = nullptr);
    ~DropdownAddresDialog() override;

    QLineEdit *searchField() const { return m_field; }
    // The matches, one tile each, the whole address wrapped in it.
    RowListView *rows() const { return m_rows; }
    bool showsProgress() const;

    // A tap on match i; completes when the assignment has been answered.
    QCoro::Task<> choose(int i);

private:
    void typed(const QString &text);
    void refresh();
    void restyle();

    QPointer<AppContext> m_app;
    QPointer<QWidget> m_context;
    FSectionPanel m_panel;
    QLineEdit *m_field;
    QStackedWidget *m_content;
    ProgressCircle *m_progress;
    RowListView *m_rows;
    QList<ItemNumber> m_shown; // the matches the rows show
    int m_picker = 0;          // this picker's number for the address searches
    bool m_assigning = false;
};

// Opens the address search over the window's top page; the opener has
// emptied ParamModel::addresses. Returns the dialog.
DropdownAddresDialog *dropdownAddresDialog(AppContext *app, QWidget *context, const FSectionPanel &panel);
