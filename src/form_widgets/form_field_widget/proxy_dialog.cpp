/*
 * Shows and edits the session's proxy setting in a bottom sheet, with the authorization model as
 * the source of what is displayed. Opening the sheet draws it once from the model, then loads the
 * stored setting into the fields. The switch and the save button both copy the fields into the
 * model, store them and have the HTTP client built again; a refused setting is rolled back in the
 * model. Both paths end in rebuild(), which redraws from the model and never touches the typed
 * text. One busy flag keeps the two from overlapping.
 */
#include "form_widgets/form_field_widget/proxy_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/sheet_kit.h"
#include "models/authorization_model.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

namespace proxy_dialog {

namespace {

// A field with its name above it and as its hint.
QWidget *namedField(const QString &name, QLineEdit *edit)
{
    // The box starts without a parent; the layout it is added to adopts it, and the box in turn
    // adopts the label and the edit. The buddy and the accessible name tie the visible label to
    // the field for keyboard and screen reader.
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *label = new QLabel(name);
    label->setObjectName(QStringLiteral("proxyFieldLabel"));
    label->setBuddy(edit);
    edit->setPlaceholderText(name);
    edit->setAccessibleName(name);
    edit->setMinimumHeight(40);
    v->addWidget(label);
    v->addWidget(edit);
    return box;
}

} // namespace

// Members are initialised in the order the class declares them, and m_state is taken from
// m_header, so m_header must stay declared before it. The other widgets are made without a parent
// and get one when their layouts are added below.
ButtonsContainerWidget::ButtonsContainerWidget(AppContext *app, const QString &serverAddress, QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_serverAddress(serverAddress),
      m_header(new SheetHeader(this, QString(), 16)), m_state(m_header->titleLabel()), m_address(new QLabel),
      m_switch(new QPushButton), m_form(new QWidget),
      m_editButton(new QPushButton(QStringLiteral("Добавить/изменить прокси"))), m_host(new QLineEdit),
      m_port(new QLineEdit), m_login(new QLineEdit), m_password(new QLineEdit)
{
    setObjectName(QStringLiteral("proxyDialog"));
    setDismissible(true);
    // About 0.86. The decimal literals matter: 620 / 720 in integers would give 0.
    setHeightFactor(620.0 / 720.0);
    m_header->setDragToClose(true);
    m_state->setObjectName(QStringLiteral("proxyState"));
    // Named by its state line, its heading.
    accessibility::setTitle(this, m_state);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addSpacing(25);

    // Three equal stretches share the free width, so the address and the switch stay evenly spaced
    // whatever the address's length.
    auto *line = new QHBoxLayout;
    line->setContentsMargins(25, 0, 0, 0);
    m_address->setObjectName(QStringLiteral("proxyAddress"));
    m_switch->setObjectName(QStringLiteral("proxySwitch"));
    m_switch->setMinimumHeight(36);
    line->addStretch(1);
    line->addWidget(m_address);
    line->addStretch(1);
    line->addWidget(m_switch);
    line->addStretch(1);
    layout->addLayout(line);
    layout->addSpacing(20);

    m_host->setObjectName(QStringLiteral("proxyHost"));
    m_port->setObjectName(QStringLiteral("proxyPort"));
    m_login->setObjectName(QStringLiteral("proxyLogin"));
    m_password->setObjectName(QStringLiteral("proxyPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_form->setObjectName(QStringLiteral("proxyForm"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(20, 0, 20, 0);
    form->setSpacing(15);
    auto *hostPort = new QHBoxLayout;
    hostPort->setSpacing(10);
    // Stretch 2 to 1: with 300 pixels to share, the host gets about 200 and the port 100.
    hostPort->addWidget(namedField(QStringLiteral("Хост"), m_host), 2);
    hostPort->addWidget(namedField(QStringLiteral("Порт"), m_port), 1);
    form->addLayout(hostPort);
    form->addWidget(namedField(QStringLiteral("Логин"), m_login));
    form->addWidget(namedField(QStringLiteral("Пароль"), m_password));
    auto *saveButton = new QPushButton(QStringLiteral("Сохранить прокси"));
    // This button is no member; rebuild() finds it by this name to style it, so the two must
    // change together.
    saveButton->setObjectName(QStringLiteral("proxySave"));
    saveButton->setMinimumHeight(44);
    form->addWidget(saveButton);
    layout->addWidget(m_form);

    m_editButton->setObjectName(QStringLiteral("proxyEdit"));
    m_editButton->setMinimumHeight(44);
    auto *editRow = new QHBoxLayout;
    editRow->setContentsMargins(20, 0, 20, 0);
    editRow->addWidget(m_editButton);
    layout->addLayout(editRow);
    layout->addStretch(1);

    // The handlers start coroutines and drop the returned task. The coroutine runs on by itself,
    // which is why toggle() and save() check after each wait that the sheet still exists.
    connect(m_switch, &QPushButton::clicked, this, [this] { toggle(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_editButton, &QPushButton::clicked, this, [this] {
        m_isEdit = true;
        rebuild();
        // The button has gone with the form shown: the keyboard goes on at its first field.
        m_host->setFocus(Qt::OtherFocusReason);
    });
    // Each model change redraws the sheet, including changes made elsewhere. With the sheet as
    // receiver the connections end when it is destroyed.
    connect(&app->authorization(), &AuthorizationModel::changed, this, &ButtonsContainerWidget::rebuild);
    connect(&app->theme(), &ThemeModel::changed, this, &ButtonsContainerWidget::rebuild);
    // The first rebuild fills the sheet from what the model holds now; loadData() redraws once the
    // stored setting has arrived.
    rebuild();
    loadData();
}

// With the proxy on, host "h" and port "8080" give "Прокси h:8080 подключен". With it off, host
// and port are ignored.
QString ButtonsContainerWidget::stateText(bool isOn, const QString &host, const QString &port)
{
    return isOn ? QStringLiteral("Прокси ") + host + u':' + port + QStringLiteral(" подключен")
                : QStringLiteral("Прокси не подключен");
}

// Both the sheet and the app context may go away while the load is pending, so they are held as
// guarded pointers and checked again before any member is used.
QCoro::Task<> ButtonsContainerWidget::loadData()
{
    QPointer<ButtonsContainerWidget> self(this);
    QPointer<AppContext> app = m_app;
    if (!app)
        co_return;
    co_await app->authorization().loadProxy();
    if (!self || !app)
        co_return;
    // The reference is taken after the wait and no further wait follows, so it is not held across
    // a suspension.
    const ProxyData &p = app->authorization().proxyData;
    m_host->setText(p.host);
    m_port->setText(p.port);
    m_login->setText(p.login);
    m_password->setText(p.password);
    // Set before the signal, so that a listener of loaded() already finds isLoaded() true.
    m_loaded = true;
    rebuild();
    emit loaded();
}

// Copies the fields into the model in memory only, exactly as typed; store() does the saving. isOn
// is left alone, as toggle() alone changes it.
void ButtonsContainerWidget::saveData()
{
    ProxyData &p = m_app->authorization().proxyData;
    p.host = m_host->text();
    p.port = m_port->text();
    p.login = m_login->text();
    p.password = m_password->text();
}

// Saves what the model now holds and gives true only if the setting was stored, the client was
// built and the sheet still exists. The caller changes the model first and passes the former data
// in before, held by value so that it outlives the waits.
QCoro::Task<bool> ButtonsContainerWidget::store(ProxyData before)
{
    QPointer<ButtonsContainerWidget> self(this);
    QPointer<AppContext> app = m_app;
    // A refused setting (a port that is not a number) is reported by the
    // session model and leaves the client and the setting as they were; the
    // fields keep what was typed, to be corrected.
    const Result<> stored = co_await app->authorization().saveProxy();
    // The rollback depends on the app alone, not on the sheet: the model must not keep a refused
    // setting even if the sheet was closed meanwhile.
    if (!stored && app)
        app->authorization().proxyData = before;
    if (!stored || !self || !app)
        co_return false;
    // Passes the sheet itself, hence the check of self just above. A failure here returns false
    // without a rollback, since the setting has been stored by then.
    const Result<> built = co_await app->authorization().createHttpClient(this);
    co_return built.ok() && self;
}

// Flips the proxy on or off and stores the fields' current text along with it. The result of
// store() is not needed: after a refusal the model holds the former data again, and rebuild()
// shows that.
QCoro::Task<> ButtonsContainerWidget::toggle()
{
    if (!m_app || m_busy)
        co_return;
    QPointer<ButtonsContainerWidget> self(this);
    m_busy = true;
    // Must be copied before the flip, or a rollback would restore the new state.
    const ProxyData before = m_app->authorization().proxyData;
    m_app->authorization().proxyData.isOn = !m_app->authorization().proxyData.isOn;
    saveData();
    co_await store(before);
    // m_busy is a member, so it may be touched only if the sheet survived the wait.
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
    // Tells that the attempt is over, not that it succeeded; it follows a refusal too.
    emit saved();
}

QCoro::Task<> ButtonsContainerWidget::save()
{
    if (!m_app || m_busy)
        co_return;
    QPointer<ButtonsContainerWidget> self(this);
    m_busy = true;
    const ProxyData before = m_app->authorization().proxyData;
    saveData();
    const bool ok = co_await store(before);
    if (!self)
        co_return;
    m_busy = false;
    // The form closes only on success. Otherwise it stays open with the typed text, which
    // rebuild() leaves in place.
    if (ok)
        m_isEdit = false;
    rebuild();
    emit saved();
}

// Redraws state line, address, switch, visibility and colours from the model and the theme. It may
// run at any moment through the changed signals, so it must not write to the edit fields: that
// would wipe what the user is typing.
void ButtonsContainerWidget::rebuild()
{
    if (!m_app)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    const ProxyData &p = m_app->authorization().proxyData;
    m_header->setColors(c);
    m_state->setText(stateText(p.isOn, p.host, p.port));
    m_address->setText(p.host + u':' + p.port);
    m_switch->setText(p.isOn ? QStringLiteral("Выключить") : QStringLiteral("Включить"));
    // The address line is no stop of its own: the switch beside it says it.
    m_switch->setAccessibleDescription(QStringLiteral("Адрес прокси ") + m_address->text());
    // The form and the edit button exclude each other: exactly one of them is shown, by m_isEdit.
    m_form->setVisible(m_isEdit);
    m_editButton->setVisible(!m_isEdit);
    // darker(115) divides the colour's brightness by 1.15, so a value of 230 becomes 200 while the
    // button is pressed.
    const QString button = QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                          " padding: 6px 14px; font-size: 16px; font-weight: 500; }"
                                          " QPushButton:pressed { background: %3; }")
                               .arg(cssColor(c.primary), cssColor(c.onPrimary), cssColor(c.primary.darker(115)));
    styleSheetPanel(this, c,
                    QStringLiteral(" #proxyAddress { color: %1; font-size: 18px; font-weight: 500; }"
                                   " #proxyFieldLabel { color: %1; font-size: 13px; }"
                                   " QLineEdit { background: %2; color: %1; border: 1px solid %3;"
                                   " border-radius: 4px; padding: 4px 8px; font-size: 16px; }")
                        .arg(cssColor(c.text), cssColor(c.fill), cssColor(c.primary)));
    for (QPushButton *b : {m_switch, m_editButton, panel()->findChild<QPushButton *>(QStringLiteral("proxySave"))})
        if (b)
            b->setStyleSheet(button);
}

} // namespace proxy_dialog

// The navigator is the sheet's parent. Without a navigator or an app nothing is opened and the
// result is null, on which proxyDialog() completes at once.
proxy_dialog::ButtonsContainerWidget *openProxyDialog(Navigator *navigator, AppContext *app,
                                                      const QString &serverAddress)
{
    if (!navigator || !app)
        return nullptr;
    auto *sheet = new proxy_dialog::ButtonsContainerWidget(app, serverAddress, navigator);
    navigator->open(sheet);
    return sheet;
}

QCoro::Task<> proxyDialog(Navigator *navigator, AppContext *app, QString serverAddress)
{
    auto *sheet = openProxyDialog(navigator, app, serverAddress);
    if (!sheet)
        co_return;
    co_await sheet->result();
}
