/*
 * Shows the rows of a parameter dialog and passes the user's answer to the parameter model. The
 * constructor asks the model for the dialog and names itself as the receiver; rebuild() then
 * follows the model's signals and shows either the rows, a spinner or a message. buildRows()
 * replaces the row widgets when the model's row version has changed, and refocus() gives the
 * keyboard focus back afterwards. The page ends through an answer button or through close().
 */
#include "section/param_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "ui/app_bar_button.h"
#include "ui/keyboard_focus.h"
#include "form_widgets/element_style.h"
#include "ui/progress_circle.h"
#include "models/param_model.h"
#include "models/theme_model.h"
#include "params_widget/calendar_field.h"
#include "params_widget/ellipsis_field.h"
#include "section/form_drawer.h"
#include "section/page_app_bar.h"

// The signals are connected before getParamDialogs() is called, so a change announced during that
// call is not missed. The closing rebuild() draws whatever state the model is in by then.
ParamDialog::ParamDialog(AppContext *context, QString sectionID, QString path, QString requestID, QWidget *parent)
    : QWidget(parent), m_context(context), m_sectionID(std::move(sectionID)), m_path(std::move(path)),
      m_requestID(std::move(requestID)), m_appBar(new QFrame(this)),
      m_back(new AppBarButton(AppBarButton::Icon::Back, QStringLiteral("Назад"), m_appBar)),
      m_title(new QLabel(m_appBar)), m_scroll(new QScrollArea(this)), m_content(new QWidget),
      m_rows(new QVBoxLayout(m_content)),
      m_empty(new QLabel(QStringLiteral("Ошибка загрузки или мобильная форма отсутствует"), this)),
      m_loading(new ProgressCircle(this)), m_drawer(new FormDrawer(context, FormDrawer::Page::Param, this))
{
    setObjectName(QStringLiteral("ParamDialog"));
    // The page must be able to take the focus itself: buildRows() parks it here while the rows are
    // replaced.
    setFocusPolicy(Qt::StrongFocus);
    QHBoxLayout *bar = page_app_bar::setUp(m_appBar, m_back, m_title);
    m_title->setObjectName(QStringLiteral("paramTitle"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(m_title, 1);
    m_menu = m_drawer->menuButton();
    bar->addWidget(m_menu);

    m_scroll->setObjectName(QStringLiteral("paramScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows' layout sets the content's height, and the content follows the viewport's width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_content);
    m_content->setObjectName(QStringLiteral("paramRows"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_empty->setObjectName(QStringLiteral("paramEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_loading->setObjectName(QStringLiteral("paramLoading"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_appBar);
    // The scroll area, the message and the spinner box have the same stretch, and rebuild() shows
    // one of them at a time, so the visible one fills the space below the bar.
    column->addWidget(m_scroll, 1);
    column->addWidget(m_empty, 1);
    // In a box of its own, so that it takes no room while hidden.
    m_loadingBox = new QWidget(this);
    auto *spinnerRow = new QVBoxLayout(m_loadingBox);
    spinnerRow->addWidget(m_loading, 0, Qt::AlignCenter);
    column->addWidget(m_loadingBox, 1);

    connect(m_back, &QAbstractButton::clicked, this, &ParamDialog::close);
    if (m_context) {
        connect(&m_context->param(), &ParamModel::changed, this, &ParamDialog::rebuild);
        connect(&m_context->theme(), &ThemeModel::changed, this, &ParamDialog::rebuild);
        // The page passes itself along; rebuild() compares it with param.element to tell whether
        // the model's state belongs to this page.
        m_context->param().getParamDialogs(m_sectionID, m_path, m_requestID, this);
    }
    rebuild();
}

// Reached from the back arrow and from Escape. It sends no answer of its own.
void ParamDialog::close()
{
    // The parameter model answers "Отмена" once the page has left the stack.
    if (m_context && navigatorOf(m_context))
        navigatorOf(m_context)->removePage(this);
}

// A key press that the focused control does not accept travels up to its parents, so Escape works
// from within the rows too. Accepting it keeps it from going further up.
void ParamDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ParamDialog::rebuild()
{
    if (!m_context)
        return;
    const ParamModel &param = m_context->param();
    const ThemeModel &theme = m_context->theme();
    const bool standard = theme.themeType() == ThemeType::standart;

    page_app_bar::paint(theme, m_appBar, m_back, m_title);
    // The title stays blank while the model holds another dialog's caption.
    m_title->setText(param.element == this ? param.caption : QString());
    m_title->setAccessibleName(m_title->text());
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_scroll), m_scroll->viewport(), m_content})
        element_style::fillBackground(w, theme.backgroundColor());
    element_style::styleScrollBar(m_scroll->verticalScrollBar());
    element_style::setStyleSheetIfNew(m_empty, QStringLiteral("color: %1; font-size: 16px; padding: 20px;")
                                                   .arg(theme.textColor().name(QColor::HexArgb)));
    m_loading->setColor(theme.primarySwatch().base);
    const QColor buttonText = standard ? QColor(Qt::black) : theme.onPrimaryColor();
    element_style::setStyleSheetIfNew(m_content,
                                      QStringLiteral("#paramAnswer { background: %1; color: %2; border: none;"
                                                     " border-radius: 4px; font-size: 14px; min-height: 36px; }"
                                                     "#paramAnswer:pressed { background: %3; }")
                                          .arg(theme.primarySwatch().base.name(QColor::HexArgb),
                                               buttonText.name(QColor::HexArgb),
                                               theme.primarySwatch().base.darker(115).name(QColor::HexArgb)));

    // Rows of another dialog are never shown here.
    const bool mine = param.element == this;
    // Rows are made anew only for a new version. A theme change leaves the version as it is, so
    // the editors and the focus in them survive the redraw.
    if (mine && m_builtVersion != param.rowsVersion)
        buildRows();
    const bool hasRows = mine && !param.rows.isEmpty();
    // Exactly one of three states results. Existing rows stay visible even while a reload runs;
    // without rows the spinner shows if the model is loading or busy with another dialog;
    // otherwise the message shows.
    const bool loading = !hasRows && (!mine || param.dialogLoading);
    m_scroll->setVisible(hasRows);
    m_loading->setVisible(loading);
    m_loadingBox->setVisible(loading);
    m_empty->setVisible(!hasRows && !loading);
}

void ParamDialog::buildRows()
{
    const ParamModel &param = m_context->param();
    m_builtVersion = param.rowsVersion;
    // Emptied before the old editors are handed over for deletion, so the list keeps no pointers
    // to them.
    m_editors.clear();
    // A control of the old rows that has the keys (a switch whose change
    // reloads the dialog) hands them on to its like in the new rows.
    QWidget *focused = QApplication::focusWidget();
    std::optional<FocusKey> kept;
    if (focused && m_content->isAncestorOf(focused)) {
        // Notes the control by its traits, with its position among the focusable controls as a
        // fallback for refocus().
        kept = FocusKey{focused->metaObject()->className(), focused->objectName(), focused->accessibleName(),
                        int(focusables(m_content).indexOf(focused))};
        // Hiding a focused control would make Qt move the focus elsewhere. Parked on the page, it
        // also lets refocus() see whether the user has moved it since.
        setFocus(Qt::OtherFocusReason);
    }
    // Spacers and the final stretch have no widget, just an item to delete. Widgets are hidden at
    // once but deleted later, because the rebuild may have been set off by a signal from one of
    // them, which still has to return.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const ParamRow &row : param.rows) {
        switch (row.kind) {
        case ParamRow::Kind::Spacer:
            m_rows->addSpacing(row.height);
            break;
        case ParamRow::Kind::Calendar: {
            auto *field = new CalendarField(m_context, row.item);
            m_rows->addWidget(field);
            m_editors << field;
            break;
        }
        case ParamRow::Kind::Ellipsis: {
            auto *field = new EllipsisField(m_context, row.item);
            m_rows->addWidget(field);
            m_editors << field;
            break;
        }
        case ParamRow::Kind::Buttons: {
            auto *buttons = new QWidget;
            buttons->setObjectName(QStringLiteral("paramButtons"));
            auto *line = new QHBoxLayout(buttons);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            auto answerButton = [this](const QString &text, const QString &value) {
                auto *b = new QPushButton(text);
                b->setObjectName(QStringLiteral("paramAnswer"));
                b->setAccessibleName(text);
                b->setCursor(Qt::PointingHandCursor);
                // With the widths ignored, the stretches 1, 3, 1, 3, 1 alone divide the line: at
                // 900 pixels each button gets 300 and each gap 100.
                b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
                // The model answers and removes this page; nothing here runs after it.
                QPointer<AppContext> app(m_context);
                QPointer<ParamDialog> page(this);
                connect(b, &QPushButton::clicked, b, [app, page, value] {
                    if (app && page)
                        app->param().answer(page, value);
                });
                return b;
            };
            m_choose = answerButton(QStringLiteral("Выбрать"), QStringLiteral("1"));
            m_cancel = answerButton(QStringLiteral("Отмена"), QString());
            line->addStretch(1);
            line->addWidget(m_choose, 3);
            line->addStretch(1);
            line->addWidget(m_cancel, 3);
            line->addStretch(1);
            m_rows->addWidget(buttons);
            break;
        }
        }
    }
    // Keeps the rows at the top when they are lower than the viewport. The loop above removes it
    // again at the next build.
    m_rows->addStretch(1);
    // The new rows show once the layout has placed them.
    if (kept)
        QMetaObject::invokeMethod(
            this, [this, key = *kept] { refocus(key); }, Qt::QueuedConnection);
}

// Lists the visible controls that Tab can reach; those that take the focus by click alone are left
// out. Old rows awaiting deletion are hidden and so do not count. The stored position makes sense
// only against a list made by this same function.
QList<QWidget *> ParamDialog::focusables(QWidget *rows)
{
    QList<QWidget *> out;
    for (QWidget *w : rows->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
            out << w;
    return out;
}

// Runs queued after buildRows(), since a control that is not yet shown would be missing from
// focusables().
void ParamDialog::refocus(const FocusKey &key)
{
    // Only while the page itself still holds the keys it was given.
    if (QApplication::focusWidget() != this)
        return;
    const QList<QWidget *> now = focusables(m_content);
    QWidget *target = nullptr;
    // All three traits must agree; among equal controls the first one wins.
    for (QWidget *w : now)
        if (w->metaObject()->className() == key.className && w->objectName() == key.id &&
            w->accessibleName() == key.name) {
            target = w;
            break;
        }
    // With no like control, the old position decides, limited to the new list: position 4 among 3
    // controls becomes 2. A position of -1 means that the old control was not in the list, and the
    // focus then stays on the page.
    if (!target && key.index >= 0 && !now.isEmpty())
        target = now.value(std::min(key.index, int(now.size()) - 1));
    if (target && target->isVisible()) {
        target->setFocus(Qt::OtherFocusReason);
        keyboard_focus::ensureVisible(target);
    }
}
