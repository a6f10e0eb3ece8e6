/*
 * Sign-in screen for a chosen server: it fills its fields from the stored record, loads the
 * configuration list and signs in with what was typed. m_user is the shared record: loading and
 * server choice write it, saveData copies the inputs into it, and rebuild draws from it. The slow
 * steps are coroutines that outlive a single event, so they hold a QPointer to the screen and stop
 * when it is gone. A server or region choice cancels the sign-in under way and raises
 * m_serverChoice, by which onEnter notices that its connection check is out of date.
 */
#include "authorization/vorna_auth.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "platform/app_settings.h"
#include "ui/navigator.h"
#include "authorization/field_screens/server_addres.h"
#include "authorization/signin_flow.h"
#include "authorization/home.h"
#include "section/form_section.h"
#include "ui/link_button.h"
#include "ui/progress_button.h"
#include "ui/signin_field.h"
#include "ui/widget_kit.h"
#include "models/stored_records.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "platform/uuid.h"
#include "statement_widget/show_error.h"
#include "ui/keyboard_focus.h"

VornaAuth::VornaAuth(AppContext *context, QWidget *parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("VornaAuth"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    scroll->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("vornaBox"));
    box->setStyleSheet(QStringLiteral("QWidget#vornaBox{background:transparent;}"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(30, 24, 30, 20);
    col->setSpacing(14);

    m_serverLink = new LinkButton(box);
    m_serverLink->setObjectName(QStringLiteral("serverLink"));
    col->addWidget(m_serverLink);
    connect(m_serverLink, &QAbstractButton::clicked, this, [this] { awaitReturnValueFrom(); });
    m_connectTo = new QLabel(box);
    m_connectTo->setAlignment(Qt::AlignCenter);
    m_connectTo->setTextFormat(Qt::RichText);
    col->addWidget(m_connectTo);

    m_config = new CompletionField(QStringLiteral("Конфигурация"), box);
    m_login = new CompletionField(QStringLiteral("Логин"), box);
    m_password = new SigninField(QStringLiteral("Пароль"), true, box);
    m_workplace = new CompletionField(QStringLiteral("Рабочее место"), box);
    AuthorizationModel *auth = &m_ctx->authorization();
    // The sources read the model's lists when they are called instead of copying them here, so a
    // list fetched later is picked up without setting the source again.
    m_config->setSource([auth] { return auth->configList; });
    m_login->setSource([auth] { return auth->userList; });
    m_workplace->setSource([auth] { return auth->workplaceList; });
    col->addWidget(m_config);
    col->addWidget(m_login);
    col->addWidget(m_password);
    col->addWidget(m_workplace);
    connect(m_password, &SigninField::eyeToggled, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        m_password->setTextHidden(m_passwordHidden);
    });
    // Focus marks the list stale and the next tap fetches it. Focus followed by three taps
    // therefore sends one request, and coming back to the field allows another.
    connect(m_login, &CompletionField::focused, this, [this] { m_userListStale = true; });
    connect(m_workplace, &CompletionField::focused, this, [this] { m_workplaceListStale = true; });
    connect(m_login, &CompletionField::tapped, this, [this] {
        if (!m_userListStale)
            return;
        m_userListStale = false;
        m_ctx->authorization().getUserList(m_user.url, configInput());
    });
    connect(m_workplace, &CompletionField::tapped, this, [this] {
        if (!m_workplaceListStale)
            return;
        m_workplaceListStale = false;
        // The request carries the configuration and login as typed at the moment of the tap, not
        // those in the stored record.
        m_ctx->authorization().getWorkplaceList(m_user.url, configInput(), loginInput());
    });

    col->addSpacing(6);
    m_enter = new ProgressButton(QStringLiteral("Войти"), box);
    m_enter->setFixedSize(200, 50);
    keyboard_focus::setDefaultButton(m_enter);
    col->addWidget(m_enter, 0, Qt::AlignHCenter);
    connect(m_enter, &QPushButton::clicked, this, [this] { onEnter(); });

    m_changeLink = new LinkButton(box);
    m_changeLink->setObjectName(QStringLiteral("changeRegionLink"));
    col->addWidget(m_changeLink);
    connect(m_changeLink, &QAbstractButton::clicked, this, [this] { awaitReturnValueFromNextScreen(); });
    col->addStretch();
    scroll->setWidget(box);
    outer->addWidget(scroll);

    // The button mirrors the model's loading flag, so it also shows work that was not started by a
    // click here.
    connect(auth, &AuthorizationModel::changed, this, [this] { m_enter->setBusy(m_ctx->authorization().loading); });
    connect(&m_ctx->theme(), &ThemeModel::changed, this, &VornaAuth::rebuild);
    // The first drawing uses a still empty record and shows "..." for the server name; loadData
    // calls rebuild again once the stored record is in.
    rebuild();
    loadHttpClient();
}

VornaAuth::~VornaAuth()
{
    // Closing the screen ends a sign-in still under way, which would otherwise go on for a screen
    // that no longer exists.
    if (m_ctx)
        m_ctx->authorization().cancelSignIn();
}

Navigator *VornaAuth::navigator() const { return navigatorOf(m_ctx); }
QString VornaAuth::loginInput() const { return m_login->field()->text(); }
QString VornaAuth::passwordInput() const { return m_password->text(); }
QString VornaAuth::configInput() const { return m_config->field()->text(); }
QString VornaAuth::workplaceInput() const { return m_workplace->field()->text(); }

// Redraws colours, link texts, server name and busy state from the theme, m_user and the model. It
// leaves the typed text alone, so it can run at any moment, for instance on a theme change halfway
// through typing.
void VornaAuth::rebuild()
{
    const ThemeColors p = signinPalette(m_ctx);
    for (LinkButton *b : {m_serverLink, m_changeLink}) {
        QFont f = b->font();
        f.setPixelSize(16);
        b->setFont(f);
    }
    // The first part in black and the second in blue, as the two links read.
    m_serverLink->setHtml(QStringLiteral("<span style='color:%1'>Введите параметры для подключения к </span>"
                                         "<span style='color:#2196F3'>серверу</span>")
                              .arg(p.themeType == 2 ? p.text.name() : QStringLiteral("#000000")),
                          QStringLiteral("Введите параметры для подключения к серверу"));
    // The label is rich text, so the name is escaped for it: a name like A&B would otherwise be
    // read as markup. The accessible name below is plain text and takes the name unescaped.
    const QString name = m_user.serverName.isEmpty() ? QStringLiteral("...") : m_user.serverName.toHtmlEscaped();
    // Both values go into one arg call, which replaces them in a single pass; a server name that
    // itself contains %1 stays as it is.
    m_connectTo->setText(QStringLiteral("<span style='color:%1;font-size:16px'>Подключение к <b>%2</b></span>")
                             .arg(p.text.name(), name));
    m_connectTo->setAccessibleName(QStringLiteral("Подключение к ") +
                                   (m_user.serverName.isEmpty() ? QStringLiteral("...") : m_user.serverName));
    // The line is no stop of its own: the link that chooses the server says it.
    m_serverLink->setAccessibleDescription(m_connectTo->accessibleName());
    for (CompletionField *f : {m_config, m_login, m_workplace})
        f->applyPalette(p);
    m_password->applyPalette(p);
    m_password->setTextHidden(m_passwordHidden);
    m_enter->setStyleSheet(raisedButtonStyle(p));
    m_enter->setSpinnerColor(p.themeType == 0 ? QColor(0x41516B) : QColor(Qt::white));
    m_enter->setBusy(m_ctx->authorization().loading);
    m_changeLink->setHtml(
        QStringLiteral("<span style='color:%1'>Поменять регион<br> Ворна</span>").arg(p.accent.name()),
        QStringLiteral("Поменять регион\n Ворна"));
}

// The steps depend on their order: the record supplies the server, the proxy is loaded before the
// client is created, and the client exists before the configuration list is requested. After a
// wait the screen may be gone, so self is tested before a member is used again.
QCoro::Task<> VornaAuth::loadHttpClient()
{
    QPointer<VornaAuth> self(this);
    co_await loadData();
    if (!self)
        co_return;
    AuthorizationModel *auth = &m_ctx->authorization();
    // The stored proxy first, as on the region road.
    co_await auth->loadProxy();
    if (!self)
        co_return;
    co_await auth->createHttpClient(this);
    if (!self)
        co_return;
    co_await auth->getConfigList(m_user);
}

QCoro::Task<> VornaAuth::loadData()
{
    QPointer<VornaAuth> self(this);
    auto stored = co_await StoredRecords::loadUser(StoredRecords::kUserDataMob);
    if (!self)
        co_return;
    if (stored) {
        m_user = *stored;
        // The store refused the read: the empty password field is explained.
        if (!stored->passwordUnread.isEmpty())
            show_error::showError(navigator(), stored->passwordUnread);
    }
    // With no stored record these lines write the values m_user already had. Text typed while the
    // read was running is replaced.
    m_login->field()->setText(m_user.login);
    m_password->setText(m_user.password);
    m_config->field()->setText(m_user.configName);
    m_workplace->field()->setText(m_user.workplace);
    rebuild();
}

QCoro::Task<> VornaAuth::saveData()
{
    QPointer<VornaAuth> self(this);
    m_user.login = loginInput();
    m_user.password = passwordInput();
    m_user.configName = configInput();
    m_user.workplace = workplaceInput();
    // The save works on its own copy, so a server chosen during the wait changes neither what is
    // stored nor the password test after it.
    const User user = m_user;
    AppSettings::setValue(QStringLiteral("vorna_auth"), QStringLiteral("1"));
    const StoreResult<> stored = co_await StoredRecords::saveUser(StoredRecords::kUserDataMob, user);
    if (!self)
        co_return;
    // A failed save is reported when there was a password to lose; with an empty password it
    // passes silently.
    if (!stored && !user.password.isEmpty())
        show_error::showError(navigator(), StoredRecords::passwordNotStored(stored.failureOf()));
    rebuild();
}

QCoro::Task<> VornaAuth::awaitReturnValueFrom()
{
    QPointer<VornaAuth> self(this);
    Navigator *nav = navigator();
    if (!nav)
        co_return;
    auto *page = new ServerAddres(m_ctx);
    const QVariant result = co_await nav->push(page);
    if (!self)
        co_return;
    // Leaving the page without a choice gives a result that holds no VornaRegion, and then the
    // server, the client and a running sign-in stay as they were.
    if (result.canConvert<VornaRegion>()) {
        const VornaRegion server = result.value<VornaRegion>();
        // Another server ends what was under way for the last one.
        m_ctx->authorization().cancelSignIn();
        // onEnter remembers this number before its connection check. If it noted 3 and a server is
        // picked meanwhile, it finds 4 and drops the attempt instead of signing in to the new
        // server unasked.
        ++m_serverChoice;
        m_user.url = server.host;
        m_user.serverName = server.name;
        co_await m_ctx->authorization().createHttpClient(this);
        if (!self)
            co_return;
        // Not awaited, so the new server name is drawn without waiting for the list.
        m_ctx->authorization().getConfigList(m_user);
    }
    rebuild();
}

QCoro::Task<> VornaAuth::awaitReturnValueFromNextScreen()
{
    QPointer<VornaAuth> self(this);
    const std::optional<Region> region = co_await signin_flow::chooseRegion(m_ctx, m_user.url);
    if (!self)
        co_return;
    if (region) {
        AuthorizationModel *auth = &m_ctx->authorization();
        auth->cancelSignIn();
        ++m_serverChoice;
        // The mode is set before either signal goes out, so a slot that reads it sees the new
        // value.
        auth->vornaMode = region->vorna == u"1";
        if (auth->vornaMode)
            emit startScreenRebuild();
        else
            emit regionChosen(*region);
        // A slot of either signal may delete this screen during the emit, so self is tested before
        // it is handed to createHttpClient.
        if (!self)
            co_return;
        VornaAuth *context = self.data();
        co_await auth->createHttpClient(context);
    }
    if (self)
        rebuild();
}

// The user is taken by value: the coroutine keeps its own copy even if m_user changes while the
// request runs.
QCoro::Task<> VornaAuth::authorizationVorna(User user) { co_await m_ctx->authorization().getUserInfo(this, user); }

// Runs one sign-in attempt: input checks, saving, connection check, the request itself, then the
// page that follows. The two early refusals, no server and already busy, change nothing and emit
// no signInFinished; later endings emit it as long as the screen still exists.
QCoro::Task<> VornaAuth::onEnter()
{
    QPointer<VornaAuth> self(this);
    AppContext *app = m_ctx;
    AuthorizationModel *auth = &app->authorization();
    if (m_user.url.isEmpty()) {
        show_error::showError(navigator(), QStringLiteral("Не указан сервер!"));
        co_return;
    }
    // m_checking covers the connection check started below and loading covers the model's own
    // work, so a second click in either phase is ignored.
    if (auth->loading || m_checking)
        co_return;
    auth->licGUID = uuidV1();
    saveData(); // copies the inputs into the record before its first wait
    // Sections of an earlier session are cleared before the new attempt, so they can't mix with
    // those of this one.
    app->form().sections().clearSections();
    app->form().sections().clearSectionID();
    m_checking = true;
    const quint64 choice = m_serverChoice;
    const bool online = co_await signin_flow::checkOnline(app);
    if (!self)
        co_return;
    // Reset before the result is looked at, so a failed check leaves the button usable for another
    // try.
    m_checking = false;
    if (!online || choice != m_serverChoice) {
        emit signInFinished();
        co_return;
    }
    // m_user holds the inputs as saveData took them at the click; text edited during the check is
    // not part of this attempt.
    co_await authorizationVorna(m_user);
    if (!self)
        co_return;
    if (signin_flow::startSession(app, this)) {
        Navigator *nav = navigator();
        if (nav) {
            // With one section, or with mobileWorkplace set, there is nothing to choose, so
            // section 0 opens directly. Three sections without mobileWorkplace lead to the home
            // screen.
            if (auth->sections.size() == 1 || auth->mobileWorkplace) {
                const PendingResult closed = nav->push(new FormSection(app, 0));
                // The push result is kept and awaited after the signal; awaiting it first would
                // hold signInFinished back until the section page closes.
                emit signInFinished();
                co_await closed;
                // The section page opened directly ends the session when it goes.
                if (app)
                    app->authorization().getRequestLeave();
                // Returning here keeps the signal at the end from being emitted a second time.
                co_return;
            }
            nav->push(new Home(app, FormData::empty()));
        }
    }
    // Reached when no session started, when there is no navigator, or once the home screen has
    // been pushed; its closing is not waited for.
    if (self)
        emit signInFinished();
}
