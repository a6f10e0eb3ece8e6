/*
 * Offers a list of texts in a dialog and stores the tapped one in a form field. The entries come
 * from the form's pick list, its object values or a list handed in by the caller. For the first
 * and last of these the rows are the filtered entries held by the image button model, which must
 * be filled before the dialog opens. Typing in the search field makes that model filter again, and
 * its change signal leads to refresh(), which hands the new rows to the view. A tap runs choose(),
 * which sends the element event, stores the text and closes the dialog.
 */
#include "form_widgets/form_field_widget/list_pickers.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "form_widgets/form_field_widget/picker_kit.h"
#include "form_widgets/form_field_widget/row_list_view.h"
#include "json_models/params_items.h"
#include "models/form_model.h"
#include "models/image_button_model.h"
#include "models/theme_model.h"

namespace {
// More entries than this offer the search field.
constexpr int kSearchAbove = 7;
} // namespace

// `app` must not be null here, since the constructor uses it unchecked. The other methods test
// m_app, because the context can go away while the dialog is open.
ListPickerDialog::ListPickerDialog(AppContext *app, QWidget *context, FSectionEditor editor, Source source,
                                   ItemListModel elementList, QWidget *parent)
    : AlertDialog(editor.hint, parent), m_app(app), m_context(context), m_editor(std::move(editor)), m_source(source),
      m_elementList(std::move(elementList))
{
    setObjectName(QStringLiteral("listPicker"));
    setDismissible(true);
    titleLabel()->setTextFormat(Qt::PlainText);
    titleLabel()->setText(m_editor.hint);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The list is 500 wide where the window allows.
    layout->addItem(new QSpacerItem(500, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    // The count is that of the unfiltered list, so a filter left in the model cannot hide the
    // field: 7 entries open without it, 8 with it. Object values never get one, as search() has no
    // filter for them.
    if (m_source != Source::ObjectValues && fullCount() > kSearchAbove) {
        if (m_source == Source::ElementList)
            layout->addSpacing(10);
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("pickerSearch"));
        m_search->setAccessibleName(QStringLiteral("Поиск"));
        connect(m_search, &QLineEdit::textChanged, this, &ListPickerDialog::search);
        layout->addWidget(m_search);
        layout->addSpacing(10);
    }
    // The pick list and the object values show an empty text instead of an
    // empty column; the classifier list always shows the column.
    const bool emptyText = (m_source == Source::PickList && app->form().fields().pickList.isEmpty()) ||
                           (m_source == Source::ObjectValues && app->form().fields().objectValues.isEmpty());
    // Decided once, on opening: either m_empty or m_rows is created and the other is not. Code
    // that touches the rows later has to test m_rows first.
    if (emptyText) {
        m_empty = new QLabel;
        m_empty->setObjectName(QStringLiteral("pickerEmpty"));
        layout->addWidget(m_empty);
    } else {
        m_rows = new RowListView;
        m_rows->setObjectName(QStringLiteral("pickerList"));
        m_rows->setAccessibleName(m_editor.hint);
        m_rows->setFixedHeight(300);
        // The object values' tiles are 250 wide; the others span the list.
        picker_kit::setUpTiles(
            m_rows, [this](int i) { return i < m_shown.size() ? m_shown.at(i).text : QString(); },
            [this] { return m_app ? picker_kit::TileColors::of(m_app->theme()) : picker_kit::TileColors{}; },
            m_source == Source::ObjectValues ? 250 : 0);
        connect(m_rows, &RowListView::rowTapped, this, &ListPickerDialog::choose);
        layout->addWidget(m_rows);
    }
    setContent(content);

    // Object values are read straight from the form fields, so changes in the image button model
    // do not concern them.
    if (m_source != Source::ObjectValues)
        connect(&app->imageButton(), &ImageButtonModel::changed, this, &ListPickerDialog::refresh);
    connect(&app->theme(), &ThemeModel::changed, this, &ListPickerDialog::restyle);
    restyle();
    refresh();
}

int ListPickerDialog::fullCount() const
{
    if (!m_app)
        return 0;
    switch (m_source) {
    case Source::PickList:
        return int(m_app->form().fields().pickList.size());
    case Source::ObjectValues:
        return int(m_app->form().fields().objectValues.size());
    case Source::ElementList:
        return int(m_elementList.Items.size());
    }
    return 0;
}

// Built anew from the models at each call, so an index is good only for the list it was taken
// from. Pick-list options are plain texts without an id; they all carry "1", which choose() then
// sends as the id.
QList<ListPickerDialog::Entry> ListPickerDialog::shownEntries() const
{
    QList<Entry> out;
    if (!m_app)
        return out;
    switch (m_source) {
    case Source::PickList:
        for (const QString &t : m_app->imageButton().options())
            out.append({QStringLiteral("1"), t});
        break;
    case Source::ObjectValues:
        for (const Item &i : m_app->form().fields().objectValues)
            out.append({i.id, i.text});
        break;
    case Source::ElementList:
        for (const ItemNumber &i : m_app->imageButton().items())
            out.append({i.id, i.text});
        break;
    }
    return out;
}

QStringList ListPickerDialog::shownTexts() const
{
    QStringList out;
    for (const Entry &e : shownEntries())
        out << e.text;
    return out;
}

// Filters the full list at each change of the text, not the last result, so deleting a letter can
// bring entries back. The rows are not touched here; they follow through the model's change
// signal.
void ListPickerDialog::search(const QString &text)
{
    if (!m_app)
        return;
    if (m_source == Source::PickList)
        m_app->imageButton().filterOptions(m_app->form().fields().pickList, text);
    else if (m_source == Source::ElementList)
        m_app->imageButton().filterItems(m_elementList.Items, text);
}

void ListPickerDialog::restyle()
{
    if (!m_app)
        return;
    const ThemeModel &theme = m_app->theme();
    setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
    if (m_rows) {
        // The viewport fills itself with its palette's Window colour only when auto-fill is on, so
        // both settings are needed. The tiles fetch their colours from the theme through the
        // callback given at set-up, and a repaint is enough for them.
        QPalette pal = m_rows->viewport()->palette();
        pal.setColor(QPalette::Window, theme.backgroundColor());
        m_rows->viewport()->setPalette(pal);
        m_rows->viewport()->setAutoFillBackground(true);
        m_rows->repaintRows();
    }
    if (m_search)
        picker_kit::styleField(m_search, theme, true);
}

void ListPickerDialog::refresh()
{
    if (!m_rows || !m_app)
        return;
    // Replaced before the keys are set, because the view's text callback looks up rows by index in
    // m_shown.
    m_shown = shownEntries();
    QStringList keys;
    keys.reserve(m_shown.size());
    // The id alone cannot tell pick-list rows apart, as they share "1", so the text is part of the
    // key. The separator keeps id "1" with text "23" distinct from id "12" with text "3".
    for (const Entry &e : m_shown)
        keys << e.id + u'\x1e' + e.text;
    m_rows->setKeys(keys);
}

void ListPickerDialog::choose(int i)
{
    // A local copy, so `entry` stays valid even if the calls below lead to a refresh() that
    // replaces m_shown. The isFinished() test keeps a further tap on a closed dialog from sending
    // a second event.
    const QList<Entry> entries = shownEntries();
    if (!m_app || i < 0 || i >= entries.size() || isFinished())
        return;
    const Entry &entry = entries[i];
    FormModel &form = m_app->form();
    // Started, not awaited: its reply opens over the page the picker came from.
    // Nothing it does before its request reads the editor values.
    form.sections().elementEvent(m_editor.name, form.sections().sectionID, entry.id, m_editor, QStringLiteral("2"),
                                 entry.text, m_context.data());
    // The field receives only the text; the id goes out with the event above.
    form.fields().setEditorValue(m_editor.name, entry.text);
    done();
}

namespace {
// Returns null when the app has no navigator. The dialog takes its own copy of `list`, so the
// caller's may go once this returns; the sources that read from the form leave it empty.
ListPickerDialog *openPicker(AppContext *app, QWidget *context, const FSectionEditor &editor,
                             ListPickerDialog::Source source, const ItemListModel &list = {})
{
    Navigator *nav = navigatorOf(app);
    if (!nav)
        return nullptr;
    auto *dialog = new ListPickerDialog(app, context, editor, source, list, nav);
    nav->open(dialog);
    return dialog;
}
} // namespace

ListPickerDialog *dropdownDialogForm(AppContext *app, QWidget *context, const FSectionEditor &editor)
{
    return openPicker(app, context, editor, ListPickerDialog::Source::PickList);
}

// The form's object values must be in place before this call, since whether rows or the empty text
// appear is settled on opening.
ListPickerDialog *dropdownDialogGetobject(AppContext *app, QWidget *context, const FSectionEditor &editor)
{
    return openPicker(app, context, editor, ListPickerDialog::Source::ObjectValues);
}

// `list` is the full set that search() filters and whose size decides on the search field. The
// rows themselves come from the image button model's items, so the two should hold the same
// entries at the start.
ListPickerDialog *dropdownElementList(AppContext *app, QWidget *context, const ItemListModel &list,
                                      const FSectionEditor &editor)
{
    return openPicker(app, context, editor, ListPickerDialog::Source::ElementList, list);
}
