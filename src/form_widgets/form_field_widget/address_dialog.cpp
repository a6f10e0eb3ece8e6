#include "form_widgets/form_field_widget/address_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "form_widgets/form_field_widget/picker_kit.h"
#include "ui/progress_circle.h"
#include "models/form_model.h"
#include "models/load_model.h"
#include "models/param_model.h"
#include "models/theme_model.h"

namespace {
constexpr int kSearchFrom = 3;
} // namespace

DropdownAddresDialog::DropdownAddresDialog(AppContext *app, QWidget *context, FSectionPanel panel, QWidget *parent)
    : AlertDialog(QStringLiteral("Начните вводить адрес"), parent), m_app(app), m_context(context),
      m_panel(std::move(panel)), m_field(new QLineEdit), m_content(new QStackedWidget), m_progress(new ProgressCircle),
      m_scroll(new QScrollArea)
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
    m_field->setText(app->form().editorValues.value(m_panel.name));
    layout->addWidget(m_field);
    layout->addSpacing(10);

    m_content->setFixedHeight(300);
    auto *progressArea = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressArea);
    progressLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_content->addWidget(progressArea);
    m_scroll->setObjectName(QStringLiteral("addressList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("addressColumn"));
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(4, 4, 4, 4);
    m_column->setSpacing(10);
    m_scroll->setWidget(column);
    m_content->addWidget(m_scroll);
    layout->addWidget(m_content);
    setContent(body);

    // Connected after the starting text is in, so opening searches nothing.
    connect(m_field, &QLineEdit::textEdited, this, &DropdownAddresDialog::typed);
    connect(&app->form(), &FormModel::changed, this, &DropdownAddresDialog::rebuild);
    connect(&app->load(), &LoadModel::changed, this, &DropdownAddresDialog::rebuild);
    connect(&app->theme(), &ThemeModel::changed, this, &DropdownAddresDialog::rebuild);
    connect(&app->param(), &ParamModel::changed, this, &DropdownAddresDialog::rebuild);
    rebuild();
}

bool DropdownAddresDialog::showsProgress() const { return m_content->currentIndex() == 0; }

void DropdownAddresDialog::typed(const QString &text)
{
    if (!m_app || text.size() < kSearchFrom)
        return;
    m_app->param().getLazyList(text);
}

void DropdownAddresDialog::rebuild()
{
    if (!m_app)
        return;
    const ThemeModel &theme = m_app->theme();
    setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
    picker_kit::paintArea(m_scroll, theme);
    picker_kit::styleField(m_field, theme, false);
    m_progress->setColor(theme.primarySwatch().base);

    const ParamModel &param = m_app->param();
    const bool progress = param.loading && !m_app->load().isBlocked();
    m_content->setCurrentIndex(progress ? 0 : 1);
    if (progress)
        return;
    picker_kit::clearTiles(m_tiles, m_column);
    for (int i = 0; i < param.addresses.size(); ++i) {
        QPushButton *t = picker_kit::tile(param.addresses[i].text, theme);
        t->setFixedSize(250, 60);
        connect(t, &QPushButton::clicked, this, [this, i] { choose(i); });
        m_column->addWidget(t, 0, Qt::AlignHCenter);
        m_tiles << t;
    }
    m_column->addStretch(1);
}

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
    const bool assigned = co_await app->param().getAssignAddress(entry.id);
    if (!self || !app)
        co_return;
    m_assigning = false;
    if (!assigned) {
        // The field keeps its value; the user may pick again.
        logger().i(QStringLiteral("address: no address assigned, no event sent"));
        co_return;
    }
    FormModel &form = app->form();
    form.editorValues.insert(name, entry.text);
    form.elementEventAddress(name, app->param().current, context.data());
    done();
}

DropdownAddresDialog *dropdownAddresDialog(AppContext *app, QWidget *context, const FSectionPanel &panel)
{
    Navigator *nav = navigatorOf(app);
    if (!nav)
        return nullptr;
    auto *dialog = new DropdownAddresDialog(app, context, panel, nav);
    nav->open(dialog);
    return dialog;
}
