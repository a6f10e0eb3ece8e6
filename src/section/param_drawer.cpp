/*
 * Builds the column of a side drawer from the form, parameter and theme models. open() creates the
 * overlay and fills it. Later changes of state go back to fill(), which throws the whole column
 * away and lays it out anew, so a pointer to one of its widgets does not outlive the next call.
 * What survives a refill is kept in the models and in the GUID flag. The GUID line and the
 * switches queue their refill, since it deletes the widget whose signal is being handled.
 */
#include "section/param_drawer.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/param_model.h"
#include "models/theme_model.h"
#include "params_widget/param_icon_button.h"
#include "params_widget/param_switch.h"
#include "statement_widget/show_admin.h"

namespace {
const QString kBlankGuidLine = QStringLiteral("           ");

QString css(const QColor &c) { return c.name(QColor::HexArgb); }

// Holds both objects weakly and by value, because the coroutine outlives the call that started it
// and either object may be destroyed while the question is open. The answer is stored as it comes,
// so false also turns developer mode off.
QCoro::Task<> askAdminTask(QPointer<AppContext> context, QPointer<ParamDrawer> drawer)
{
    if (!context)
        co_return;
    const bool answer = co_await showAdmin(navigatorOf(context), context);
    // Checked again because the context may have gone during the wait.
    if (!context)
        co_return;
    // The page redraws; the form model is not told.
    context->form().adminMode = answer;
    // The answer counts even if the drawer has gone with its page. If only the overlay has gone,
    // fill() returns by itself.
    if (drawer)
        drawer->fill();
}
} // namespace

void DoubleTapLabel::mouseDoubleClickEvent(QMouseEvent *e)
{
    emit doubleTapped();
    // Accepting the event keeps the double click from travelling on to the parent widget.
    e->accept();
}

ParamDrawer::ParamDrawer(AppContext *context, QWidget *page) : QObject(page), m_context(context), m_page(page) {}

Overlay *ParamDrawer::open()
{
    if (!m_context || !navigatorOf(m_context))
        return nullptr;
    // An overlay still open is returned as it stands, without a refill. A finished one is replaced
    // even if its object has not been deleted yet.
    if (m_overlay && !m_overlay->isFinished())
        return m_overlay;
    m_overlay = new Overlay(Overlay::Kind::Drawer);
    m_overlay->setObjectName(QStringLiteral("paramDrawer"));
    // Filled before it is opened, so the panel already has its column when the navigator takes it.
    fill();
    navigatorOf(m_context)->open(m_overlay, m_page);
    return m_overlay;
}

void ParamDrawer::askAdmin() { askAdminTask(m_context, this); }

void ParamDrawer::fill()
{
    if (!m_overlay || !m_context)
        return;
    QWidget *panel = m_overlay->panel();
    // Only direct children are deleted, as each takes its own descendants with it. A recursive
    // search would list those too and delete them twice.
    qDeleteAll(panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // A widget keeps the layout it has, so the old one must go before a new one can be installed
    // on the panel.
    delete panel->layout();

    FormModel &form = m_context->form();
    const ThemeModel &theme = m_context->theme();
    const QColor primary = theme.primarySwatch().base;
    panel->setAutoFillBackground(false);
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // The colours are written as #AARRGGBB so that the alpha survives. The pressed and focused
    // background is the primary colour at alpha 90 of 255, about 35%: a primary of #2196F3 would
    // give #5a2196f3.
    panel->setStyleSheet(QStringLiteral("#overlayPanel { background: %1; }"
                                        " QLabel { color: %2; }"
                                        " #drawerHeader { border-bottom: 1px solid %3; }"
                                        " QPushButton { text-align: left; padding: 10px 16px; border: none;"
                                        " color: %2; font-size: 16px; background: transparent; }"
                                        " QPushButton:pressed, QPushButton:focus { background: %4; }")
                             .arg(css(theme.backgroundColor()), css(theme.textColor()), css(theme.borderColor()),
                                  css(QColor(primary.red(), primary.green(), primary.blue(), 90))));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("drawerHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(16, 24, 8, 12);
    hl->setSpacing(8);
    // The session GUID is offered only in developer mode, as in the home drawer.
    const bool guidShown = m_showLicGuid && form.adminMode;
    // The blank line keeps a label in place to double tap while the GUID is hidden. The flag flips
    // outside developer mode too, with nothing to see: one double tap there, then developer mode
    // turned on, and the refill shows the GUID.
    auto *guid = new DoubleTapLabel(guidShown ? m_context->param().licGUID : kBlankGuidLine);
    guid->setObjectName(QStringLiteral("drawerGuid"));
    guid->setTextFormat(Qt::PlainText);
    guid->setWordWrap(true);
    guid->setMinimumHeight(24);
    guid->setAccessibleName(guid->text());
    connect(guid, &DoubleTapLabel::doubleTapped, this, [this] {
        m_showLicGuid = !m_showLicGuid;
        // Out of the label's own handler before it is replaced.
        QMetaObject::invokeMethod(this, &ParamDrawer::fill, Qt::QueuedConnection);
    });
    hl->addWidget(guid);
    auto *settingsRow = new QHBoxLayout;
    auto *settingsLabel = new DoubleTapLabel(QStringLiteral("Меню настроек"));
    settingsLabel->setObjectName(QStringLiteral("drawerSettings"));
    settingsLabel->setStyleSheet(QStringLiteral("font-size: 18px;"));
    // Connected directly, unlike the GUID line: the refill comes only after the question has been
    // answered.
    connect(settingsLabel, &DoubleTapLabel::doubleTapped, this, &ParamDrawer::askAdmin);
    settingsRow->addWidget(settingsLabel, 1);
    auto *settings = new ParamIconButton(ParamIconButton::Icon::Settings, QStringLiteral("Режим разработчика"));
    settings->setObjectName(QStringLiteral("drawerAdmin"));
    settings->setColor(theme.textColor());
    settings->setIconSize(26);
    connect(settings, &QAbstractButton::clicked, this, &ParamDrawer::askAdmin);
    settingsRow->addWidget(settings);
    hl->addLayout(settingsRow);
    layout->addWidget(header);
    layout->addSpacing(10);

    auto *exit = new QPushButton(QStringLiteral("Выйти"));
    exit->setObjectName(QStringLiteral("drawerExit"));
    exit->setIcon(QIcon(ParamIconButton::pixmap(ParamIconButton::Icon::Logout, theme.textColor(), 24)));
    exit->setIconSize(QSize(24, 24));
    exit->setCursor(Qt::PointingHandCursor);
    connect(exit, &QPushButton::clicked, this, [this] {
        // Back to the first route; the page closes and answers "Отмена".
        if (m_context)
            m_context->authorization().logout();
    });
    layout->addWidget(exit);

    if (form.adminMode) {
        // Adds one labelled switch row. The outer lambda borrows the locals of fill() and is used
        // only while fill() runs. The click handler outlives that, so it captures just the drawer
        // and the member pointer, by value.
        auto flag = [&](const QString &text, bool on, const char *name, bool FormModel::*field) {
            auto *row = new QWidget;
            auto *rl = new QHBoxLayout(row);
            rl->setContentsMargins(16, 4, 12, 4);
            auto *label = new QLabel(text);
            label->setWordWrap(true);
            label->setStyleSheet(QStringLiteral("font-size: 15px;"));
            rl->addWidget(label, 1);
            auto *toggle = new ParamSwitch(text);
            toggle->setObjectName(QString::fromLatin1(name));
            toggle->setChecked(on);
            toggle->setActiveColor(ParamIconButton::readableOn(primary, theme.backgroundColor()));
            rl->addWidget(toggle);
            connect(toggle, &QAbstractButton::clicked, this, [this, field] {
                if (!m_context)
                    return;
                FormModel &model = m_context->form();
                // The new value is the opposite of what the model holds now, not the state of the
                // switch. The queued refill then sets the switch from the model.
                model.setSwitch(field, !(model.*field));
                QMetaObject::invokeMethod(this, &ParamDrawer::fill, Qt::QueuedConnection);
            });
            layout->addWidget(row);
        };
        flag(QStringLiteral("Показать рамки у меток"), form.showLabelFrames, "drawerLabelFrames",
             &FormModel::showLabelFrames);
        flag(QStringLiteral("Масштабировать ширину под экран"), form.scaleToScreen, "drawerScaleToScreen",
             &FormModel::scaleToScreen);
        // The label gets the reply as it is at this moment, and a later one appears only with the
        // next refill. Plain text format shows any markup in it literally.
        auto *reply = new QLabel(form.lastReply);
        reply->setObjectName(QStringLiteral("drawerLastReply"));
        reply->setTextFormat(Qt::PlainText);
        reply->setWordWrap(true);
        reply->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        reply->setContentsMargins(16, 8, 16, 8);
        reply->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        reply->setAccessibleName(QStringLiteral("Последний ответ"));
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("drawerReplyScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The label follows the width of the viewport, so long lines wrap and the horizontal
        // scroll bar can stay off.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setWidget(reply);
        layout->addWidget(scroll, 1);
    } else {
        // Takes up the spare height, as the reply area does in developer mode, and so keeps the
        // header and the exit button at the top.
        layout->addStretch(1);
    }
}
