#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

#include "json_models/form_elements/form_section_editor.h"
#include "json_models/item_list_model.h"
#include "ui/alert_dialog.h"

class AppContext;
class QLineEdit;
class RowListView;

// The list pickers of a list field: the editor's "Hint" as the title, an
// optional search field, and one tile per entry in a column 300 high (painted
// rows kept by entry: a search hides and shows rows, it rebuilds none). A tap on
// a tile stores its text as the field's value, starts the element event (with
// the context the picker was opened with), notifies the form model and
// closes; a tap beside the dialog closes it with nothing stored or sent.
class ListPickerDialog final : public AlertDialog {
    Q_OBJECT
public:
    enum class Source {
        PickList,     // FormFields::pickList, shown through ImageButtonModel::options; tag "1"
        ObjectValues, // FormFields::objectValues; tag the entry's id
        ElementList,  // the classifier list, shown through ImageButtonModel::items; tag the entry's id
    };

    ListPickerDialog(AppContext *app, QWidget *context, FSectionEditor editor, Source source,
                     ItemListModel elementList = {}, QWidget *parent = nullptr);

    Source source() const { return m_source; }
    QLineEdit *searchField() const { return m_search; } // null when not offered
    // The tiles; null where an empty text stands instead.
    RowListView *rows() const { return m_rows; }
    // The texts on show, in order.
    QStringList shownTexts() const;
    // What a tap on the shown entry i does.
    void choose(int i);

private:
    struct Entry {
        QString id;
        QString text;
    };
    QList<Entry> shownEntries() const;
    int fullCount() const;
    void search(const QString &text);
    void refresh();
    void restyle();

    QPointer<AppContext> m_app;
    QPointer<QWidget> m_context;
    FSectionEditor m_editor;
    Source m_source;
    ItemListModel m_elementList;
    QLineEdit *m_search = nullptr;
    QWidget *m_empty = nullptr;
    RowListView *m_rows = nullptr;
    QList<Entry> m_shown; // the entries the rows show
};

// The pick list of the editor: FormFields::pickList and ImageButtonModel::options
// are set by the opener. Returns the dialog once it is shown.
ListPickerDialog *dropdownDialogForm(AppContext *app, QWidget *context, const FSectionEditor &editor);
// FormFields::objectValues, loaded by the opener.
ListPickerDialog *dropdownDialogGetobject(AppContext *app, QWidget *context, const FSectionEditor &editor);
// The loaded classifier list; ImageButtonModel::items is set by the opener.
ListPickerDialog *dropdownElementList(AppContext *app, QWidget *context, const ItemListModel &list,
                                      const FSectionEditor &editor);
