/*
 * Lets the user pick an address for a form panel. Text typed into the field starts a search in
 * ParamModel, and each change signal of that model or of LoadModel runs refresh, which shows the
 * progress indicator or the matches. A tap runs choose, which waits for the server to assign the
 * address, then updates the form and closes the dialog. The picker number taken in the constructor
 * goes with each search and is given back on closing.
 */
#include "form_widgets/form_field_widget/address_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "form_widgets/form_field_widget/picker_kit.h"
#include "form_widgets/form_field_widget/row_list_view.h"
#include "ui/progress_circle.h"
#include "models/form_model.h"
#include "models/load_model.h"
#include "models/param_model.h"
#include "models/theme_model.h"

namespace {
constexpr int kSearchFrom = 3;
} // namespace

// app must not be null, for the constructor uses it unchecked; later methods test m_app because
// the context may be gone before the dialog.
DropdownAddresDialog::DropdownAddresDialog(AppContext *app, QWidget *context, FSectionPanel panel, QWidget *parent)
    : AlertDialog(QStringLiteral("Начните вводить адрес"), parent), m_app(app), m_context(context),
      m_panel(std::move(panel)), m_field(new QLineEdit), m_content(new QStackedWidget), m_progress(new ProgressCircle),
      m_rows(new RowListView)
{
    setObjectName(QStringLiteral("dropdownAddresDialog"));
    setDismissible(true);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The dialog is 500 wide where the window allows.
    layout->addItem(new QSpacerItem(500, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    m_field->setObjectName(QStringLiteral("addressSearch"));
    m_field->setAccessibleName(QStringLiteral("Адрес"));
    m_field->setMaximumWidth(500);
    m_field->setText(app->form().fields().editorValues.value(m_panel.name));
    layout->addWidget(m_field);
    layout->addSpacing(10);

    m_content->setFixedHeight(300);
    auto *progressArea = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressArea);
    progressLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    // Added first, so it has index 0 and the rows index 1; refresh and showsProgress rely on that
    // order.
    m_content->addWidget(progressArea);
    m_rows->setObjectName(QStringLiteral("addressList"));
    m_rows->setAccessibleName(QStringLiteral("Адреса"));
    picker_kit::setUpTiles(
        m_rows, [this](int i) { return i < m_shown.size() ? m_shown.at(i).text : QString(); },
        [this] { return m_app ? picker_kit::TileColors::of(m_app->theme()) : picker_kit::TileColors{}; }, 250);
    connect(m_rows, &RowListView::rowTapped, this, [this](int i) { choose(i); });
    m_content->addWidget(m_rows);
    layout->addWidget(m_content);
    setContent(body);

    m_picker = app->param().openAddressPicker();
    // Connected after the starting text is in, so opening searches nothing.
    connect(m_field, &QLineEdit::textEdited, this, &DropdownAddresDialog::typed);
    connect(&app->load(), &LoadModel::changed, this, &DropdownAddresDialog::refresh);
    connect(&app->theme(), &ThemeModel::changed, this, &DropdownAddresDialog::restyle);
    connect(&app->param(), &ParamModel::changed, this, &DropdownAddresDialog::refresh);
    // Closed, its searches still under way fill no later picker.
    connect(this, &Overlay::finished, this, [this] {
        if (m_app)
            m_app->param().closeAddressPicker(m_picker);
    });
    restyle();
    refresh();
}

// Covers a dialog deleted without the finished signal, whose handler makes the same call.
DropdownAddresDialog::~DropdownAddresDialog()
{
    if (m_app)
        m_app->param().closeAddressPicker(m_picker);
}

bool DropdownAddresDialog::showsProgress() const { return m_content->currentIndex() == 0; }

void DropdownAddresDialog::typed(const QString &text)
{
    // Shorter text starts no search and clears nothing: when three letters are cut back to two,
    // the matches for the three stay.
    if (!m_app || text.size() < kSearchFrom)
        return;
    m_app->param().getLazyList(text, m_picker);
}

void DropdownAddresDialog::restyle()
{
    if (!m_app)
        return;
    const ThemeModel &theme = m_app->theme();
    setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
    QPalette pal = m_rows->viewport()->palette();
    pal.setColor(QPalette::Window, theme.backgroundColor());
    m_rows->viewport()->setPalette(pal);
    m_rows->viewport()->setAutoFillBackground(true);
    picker_kit::styleField(m_field, theme, false);
    m_progress->setColor(theme.primarySwatch().base);
    // The tiles get their colours through the callback set up in the constructor, so the rows need
    // only be redrawn here.
    m_rows->repaintRows();
}

void DropdownAddresDialog::refresh()
{
    if (!m_app)
        return;
    const ParamModel &param = m_app->param();
    const bool progress = param.loading && !m_app->load().isBlocked();
    m_content->setCurrentIndex(progress ? 0 : 1);
    if (progress)
        return;
    // Replaced before the keys are set, since the row text callback reads from it.
    m_shown = param.addresses;
    QStringList keys;
    keys.reserve(m_shown.size());
    // A key changes when the ID or the text does. The separator keeps ID 1 with text 23 apart from
    // ID 12 with text 3, which would both read 123.
    for (const ItemNumber &a : m_shown)
        keys << a.id + u'\x1e' + a.text;
    m_rows->setKeys(keys);
}

// The address and the panel's name are copied before the wait, since the list may be replaced or
// the dialog deleted meanwhile. m_assigning drops further taps until the reply is in, and is reset
// before the result is looked at, so a failure leaves the picker usable. The form's value is set
// before the event is sent, and the dialog closes last.
QCoro::Task<> DropdownAddresDialog::choose(int i)
{
    QPointer<DropdownAddresDialog> self(this);
    if (!m_app || m_assigning || i < 0 || i >= m_app->param().addresses.size())
        co_return;
    QPointer<AppContext> app = m_app;
    const ItemNumber entry = app->param().addresses[i];
    const QString name = m_panel.name;
    QPointer<QWidget> context = m_context;
    m_assigning = true;
    const Result<QString> assigned = co_await app->param().getAssignAddress(entry.id);
    if (!self || !app)
        co_return;
    m_assigning = false;
    FormModel &form = app->form();
    if (!assigned.ok()) {
        // The field keeps its value; the user may pick again.
        logger().e(QStringLiteral("address: not assigned: ") + assigned.error());
        form.session().setLastReply(assigned.error());
        form.showError(QStringLiteral("Не удалось выбрать адрес. Повторите попытку."), context.data());
        co_return;
    }
    form.fields().setEditorValue(name, entry.text);
    // Without an ID from the server the event carries none.
    form.sections().elementEventAddress(name, assigned.value(), context.data());
    done();
}

// The navigator is the dialog's parent, so the caller gets a pointer it does not own, or null when
// there is no navigator.
DropdownAddresDialog *dropdownAddresDialog(AppContext *app, QWidget *context, const FSectionPanel &panel)
{
    Navigator *nav = navigatorOf(app);
    if (!nav)
        return nullptr;
    auto *dialog = new DropdownAddresDialog(app, context, panel, nav);
    nav->open(dialog);
    return dialog;
}
