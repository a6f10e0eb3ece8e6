/*
 * Builds a bottom sheet with three masked password fields and a button, and hands the typed texts
 * to the form model when the button is clicked. Edits of the new password or its confirmation run
 * check(), which recomputes m_disabled and the button's look; the click handler reads the same
 * flag. Theme changes and eye clicks both go through rebuild(), which derives colours, icons and
 * spoken names from the current state. Of the two free functions, one opens the sheet and returns
 * it at once, the other waits for its result.
 */
#include "form_widgets/form_field_widget/change_password.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/sheet_kit.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"
#include "ui/keyboard_focus.h"

// The edits and the button start without a parent. They get one when their layouts are attached to
// a widget, so a control added here has to reach a layout too.
ChangePasswordWidget::ChangePasswordWidget(AppContext *app, Navigator *navigator, QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_navigator(navigator),
      m_header(new SheetHeader(this, QStringLiteral("Смена пароля"), 18)), m_current(new QLineEdit),
      m_new(new QLineEdit), m_confirm(new QLineEdit), m_change(new QPushButton(QStringLiteral("Изменить")))
{
    setObjectName(QStringLiteral("showChangePassword"));
    setDismissible(true);
    setHeightFactor(620.0 / 720.0);
    m_header->setDragToClose(true);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addSpacing(50);
    m_current->setObjectName(QStringLiteral("currentPassword"));
    m_new->setObjectName(QStringLiteral("newPassword"));
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    layout->addWidget(field(QStringLiteral("Текущий Пароль"), m_current), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(field(QStringLiteral("Новый Пароль"), m_new), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(field(QStringLiteral("Подтвержение"), m_confirm), 0, Qt::AlignHCenter);
    layout->addSpacing(50);
    m_change->setObjectName(QStringLiteral("changePasswordButton"));
    m_change->setFixedSize(200, 50);
    keyboard_focus::setDefaultButton(m_change);
    // Until the two new texts match the button is drawn and read as
    // unavailable but stays a Tab stop, so that it can be found; it does
    // nothing then.
    // The role before the name: a name set first makes Qt's own interface.
    accessibility::setRole(m_change, QAccessible::Button);
    m_change->setAccessibleName(m_change->text());
    // No text has changed yet, so the first state is set by hand: both texts are empty and the
    // button starts as unavailable.
    check();
    layout->addWidget(m_change, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // The current password is not watched: it takes no part in the check and is sent as typed.
    connect(m_new, &QLineEdit::textChanged, this, &ChangePasswordWidget::check);
    connect(m_confirm, &QLineEdit::textChanged, this, &ChangePasswordWidget::check);
    connect(m_change, &QPushButton::clicked, this, [this] {
        // The button is never disabled for Qt, so clicks still arrive while it looks unavailable
        // and are turned away here. m_app is a guarded pointer that turns null if the context is
        // destroyed.
        if (m_disabled || !m_app)
            return;
        // The engine shows the server's answer; the sheet keeps its texts.
        m_app->form().changePassword(this, m_new->text(), m_current->text());
    });
    // Dereferences app directly, so the constructor needs a non-null one; openChangePassword()
    // checks that first.
    connect(&app->theme(), &ThemeModel::changed, this, &ChangePasswordWidget::rebuild);
    // Has to follow the calls of field(): the eyes have no icon or accessible name until this
    // walks m_eyes.
    rebuild();
}

// Puts the edit and its eye button into a fixed frame and returns the frame for the caller to lay
// out. The hint is also the accessible name, because no separate label exists.
QWidget *ChangePasswordWidget::field(const QString &hint, QLineEdit *edit)
{
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("passwordFrame"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setFixedSize(300, 50);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 0, 4, 0);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(hint);
    edit->setEchoMode(QLineEdit::Password);
    edit->setFrame(false);
    row->addWidget(edit, 1);
    auto *eye = new QToolButton;
    eye->setObjectName(QStringLiteral("passwordEye"));
    eye->setAutoRaise(true);
    eye->setIconSize(QSize(24, 24));
    connect(eye, &QToolButton::clicked, this, [this, edit] {
        // The echo mode itself is the shown or hidden state, with no flag beside it. rebuild()
        // then reads it back to pick the icon and the name.
        edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        rebuild();
    });
    // Ties the eye to its edit for rebuild(). It is stored as QObject * and must be read back as
    // that same type before the cast.
    eye->setProperty("field", QVariant::fromValue<QObject *>(edit));
    m_eyes << eye;
    row->addWidget(eye);
    return frame;
}

void ChangePasswordWidget::check()
{
    // "abc" with "ab" leaves the button unavailable, "abc" twice makes it available, and two empty
    // texts match but still count as unavailable.
    m_disabled = !(m_confirm->text() == m_new->text() && !m_confirm->text().isEmpty());
    accessibility::setState(m_change, m_disabled ? accessibility::Unavailable : 0u);
    // Qt does not reapply a style sheet's property selector when the property changes, hence the
    // unpolish and polish. The comparison skips that work on keystrokes that leave the state as it
    // was; a property not yet set reads as false.
    if (m_change->property("unavailable").toBool() != m_disabled) {
        m_change->setProperty("unavailable", m_disabled);
        m_change->style()->unpolish(m_change);
        m_change->style()->polish(m_change);
    }
}

void ChangePasswordWidget::rebuild()
{
    if (!m_app)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    m_header->setColors(c);
    // One arg() call fills %1 to %8 in order, so a new colour needs both a number and a place in
    // the list. The [unavailable="true"] rule is more specific than the plain button rule and so
    // wins over it.
    styleSheetPanel(this, c,
                    QStringLiteral(" #passwordFrame { background: %1; border: 1px solid %2; border-radius: 4px; }"
                                   " QLineEdit { background: transparent; color: %3; font-size: 16px; }"
                                   " QToolButton { border: none; background: transparent; border-radius: 16px; }"
                                   " QToolButton:pressed { background: %4; }"
                                   " #changePasswordButton { background: %5; color: %6; border: none;"
                                   " border-radius: 6px; font-size: 16px; font-weight: 500; }"
                                   " #changePasswordButton[unavailable=\"true\"] { background: %7; color: %8; }")
                        .arg(cssColor(c.fill), cssColor(c.border), cssColor(c.accent), cssColor(c.background),
                             cssColor(c.primary), cssColor(c.onPrimary), cssColor(c.grey),
                             cssColor(c.themeType == 2 ? c.accent : QColor(0x9e, 0x9e, 0x9e))));
    // The icon and name tell what a click will do, not the present state: a masked field offers to
    // show the password, a readable one to hide it.
    for (QToolButton *eye : m_eyes) {
        auto *edit = qobject_cast<QLineEdit *>(eye->property("field").value<QObject *>());
        const bool hidden = edit && edit->echoMode() == QLineEdit::Password;
        eye->setIcon(homeIcon(hidden ? QStringLiteral("eye") : QStringLiteral("eye_off"), c.accent));
        eye->setAccessibleName(hidden ? QStringLiteral("Показать пароль") : QStringLiteral("Скрыть пароль"));
        eye->setToolTip(eye->accessibleName());
    }
}

ChangePasswordWidget *openChangePassword(Navigator *navigator, AppContext *app)
{
    if (!navigator || !app)
        return nullptr;
    // Made inside the navigator, so its style sheet is not lost to a reparenting.
    auto *sheet = new ChangePasswordWidget(app, navigator, navigator);
    navigator->open(sheet);
    return sheet;
}

// Finishes at once if the sheet could not be opened. Nothing touches the sheet after the wait, as
// it may be gone by then.
QCoro::Task<> showChangePassword(Navigator *navigator, AppContext *app)
{
    auto *sheet = openChangePassword(navigator, app);
    if (!sheet)
        co_return;
    co_await sheet->result();
}
