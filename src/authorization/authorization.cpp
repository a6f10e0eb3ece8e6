/*
 * Runs the sign-in screen as a stack of two views: the region list while m_user.url is empty, the
 * login form once it is set. The constructor builds both views and starts two independent
 * coroutines, one reading the stored user, the other preparing the HTTP client and then loading
 * the regions. These steps change m_user, the screen's flags or the shared AuthorizationModel, and
 * rebuild derives the visible state from them. A chosen region passes through selectRegion, and a
 * successful sign-in leads to Home. Coroutines hold a QPointer to the screen, because it may be
 * destroyed while they are suspended.
 */
#include "authorization/authorization.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "platform/app_settings.h"
#include "ui/navigator.h"
#include "ui/shown_rebuild.h"
#include "authorization/create_account.h"
#include "authorization/home.h"
#include "authorization/signin_flow.h"
#include "ui/card_button.h"
#include "ui/link_button.h"
#include "ui/progress_button.h"
#include "ui/signin_field.h"
#include "ui/spinner.h"
#include "ui/widget_kit.h"
#include "data_parsers/logger.h"
#include "form_widgets/form_field_widget/esia_dialog.h"
#include "form_widgets/form_field_widget/proxy_dialog.h"
#include "models/stored_records.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "statement_widget/show_error.h"
#include "ui/keyboard_focus.h"
#include "ui/accessibility.h"

// Kept at global scope because Q_INIT_RESOURCE can't be used inside a namespace. The call
// registers resources that would otherwise stay unavailable when they are linked from a static
// library.
static void initSigninResources() { Q_INIT_RESOURCE(signin); }

namespace {
// For text placed into the HTML of a link: a server name with "<" or "&" then shows those
// characters instead of being read as markup.
QString esc(const QString &s) { return s.toHtmlEscaped(); }
} // namespace

Authorization::Authorization(AppContext *context, FormData formData, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_formData(std::move(formData)), m_stack(new QStackedWidget(this))
{
    // Must precede buildSignInView, which loads its button icon from ":/signin/".
    initSigninResources();
    setObjectName(QStringLiteral("Authorization"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);
    // The order fixes the page numbers: the list becomes page 0 and the form page 1, and rebuild
    // and applyPalette address them by those numbers. Both must exist before the first rebuild,
    // which touches widgets of either page.
    buildListView();
    buildSignInView();

    AuthorizationModel &auth = m_ctx->authorization();
    // A change in the model refreshes only the busy state of the button here; a new region list is
    // drawn by the rebuild in loadRegion.
    connect(&auth, &AuthorizationModel::changed, this, [this] { m_enter->setBusy(m_ctx->authorization().loading); });
    // Covered by the pages above it, the screen catches up when it shows again.
    auto *whenShown = new ShownRebuild(this, [this] { rebuild(); });
    connect(&m_ctx->theme(), &ThemeModel::changed, whenShown, &ShownRebuild::request);
    connect(&m_ctx->form().switches(), &FormSwitches::changed, whenShown, &ShownRebuild::request);
    rebuild();

    // Neither task is awaited, so the two loads overlap and may finish in either order.
    // m_userLoaded and m_regionListLoaded record their progress separately.
    loadData();
    start();
}

// The region list is requested only after the proxy has been loaded and the client created, since
// the request depends on both.
QCoro::Task<> Authorization::start()
{
    QPointer<Authorization> self(this);
    co_await loadHttpClient();
    if (!self)
        co_return;
    co_await loadRegion();
}

Authorization::~Authorization()
{
    // Leaving the screen ends a sign-in still under way.
    if (m_ctx)
        m_ctx->authorization().cancelSignIn();
}

// Until the stored user has been read, the region is only set aside: loadData replaces the whole
// of m_user and would overwrite a region applied earlier. loadData then applies the one set aside,
// and a second call before that replaces the first.
void Authorization::takeRegion(Region region)
{
    if (!m_userLoaded) {
        m_takenRegion = std::move(region);
        return;
    }
    selectRegion(std::move(region));
}

Navigator *Authorization::navigator() const { return navigatorOf(m_ctx); }

void Authorization::buildListView()
{
    // Created without a parent; the stack takes ownership when the page is added at the end.
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    // The spinner and the scroll area share this page, and rebuild shows one or the other.
    m_spinner = new Spinner(page);
    l->addStretch();
    l->addWidget(m_spinner, 0, Qt::AlignCenter);
    l->addStretch();

    m_listScroll = new QScrollArea(page);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listBox = new QWidget;
    m_listLayout = new QVBoxLayout(m_listBox);
    m_listLayout->setContentsMargins(16, 72, 16, 16);
    m_listLayout->setSpacing(10);
    m_listHeading = new QLabel(m_listBox);
    m_listHeading->setAlignment(Qt::AlignCenter);
    m_listHeading->setWordWrap(true);
    m_listLayout->addWidget(m_listHeading);
    accessibility::setHeading(page, m_listHeading);
    // Without a list the user can try again, also through a proxy.
    m_retry = new QPushButton(QStringLiteral("Повторить"), m_listBox);
    m_retry->setObjectName(QStringLiteral("regionListRetry"));
    m_retry->setFixedSize(200, 50);
    m_listLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    connect(m_retry, &QPushButton::clicked, this, [this] { reloadRegions(); });
    m_proxyLink = new LinkButton(m_listBox);
    m_proxyLink->setObjectName(QStringLiteral("regionListProxy"));
    m_listLayout->addWidget(m_proxyLink);
    connect(m_proxyLink, &QAbstractButton::clicked, this, [this] { onProxySettings(); });
    m_listLayout->addStretch();
    m_listScroll->setWidget(m_listBox);
    l->addWidget(m_listScroll, 1);
    m_stack->addWidget(page);
}

void Authorization::buildSignInView()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_signIn = new QWidget;
    m_signIn->setObjectName(QStringLiteral("signInView"));
    auto *col = new QVBoxLayout(m_signIn);
    col->setContentsMargins(30, 72, 30, 20);
    col->setSpacing(0);
    col->addStretch();

    m_versionLine = new LinkButton(m_signIn);
    m_versionLine->setObjectName(QStringLiteral("versionLine"));
    col->addWidget(m_versionLine);
    connect(m_versionLine, &QAbstractButton::clicked, this, [this] { onUpdate(); });

    col->addSpacing(20);
    m_esiaButton = new QPushButton(QStringLiteral("Войти через Госуслуги"), m_signIn);
    m_esiaButton->setObjectName(QStringLiteral("esiaButton"));
    m_esiaButton->setIcon(QIcon(QStringLiteral(":/signin/gos.svg")));
    m_esiaButton->setIconSize(QSize(36, 36));
    m_esiaButton->setMinimumHeight(50);
    m_esiaButton->setCursor(Qt::PointingHandCursor);
    col->addWidget(m_esiaButton);
    connect(m_esiaButton, &QPushButton::clicked, this, [this] { onEsia(); });

    // Both fields and the button sit in one container, so rebuild can hide them together for a
    // region without password sign-in.
    m_loginBlock = new QWidget(m_signIn);
    auto *lb = new QVBoxLayout(m_loginBlock);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->setSpacing(0);
    lb->addSpacing(20);
    m_login = new SigninField(QStringLiteral("Логин"), false, m_loginBlock);
    lb->addWidget(m_login);
    lb->addSpacing(16);
    m_password = new SigninField(QStringLiteral("Пароль"), true, m_loginBlock);
    lb->addWidget(m_password);
    lb->addSpacing(24);
    m_enter = new ProgressButton(QStringLiteral("Войти"), m_loginBlock);
    m_enter->setFixedSize(200, 50);
    keyboard_focus::setDefaultButton(m_enter);
    lb->addWidget(m_enter, 0, Qt::AlignHCenter);
    col->addWidget(m_loginBlock);
    // textEdited reports only the user's typing, not setText, so filling the fields in rebuild
    // doesn't write back into m_user.
    connect(m_login, &QLineEdit::textEdited, this, [this](const QString &t) { m_user.login = t; });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &t) { m_user.password = t; });
    // The hidden state lives in this screen, not just in the field, so that applyPalette can apply
    // it again after restyling.
    connect(m_password, &SigninField::eyeToggled, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        m_password->setTextHidden(m_passwordHidden);
    });
    connect(m_enter, &QPushButton::clicked, this, [this] { onEnter(); });

    col->addSpacing(20);
    m_registerLink = new LinkButton(m_signIn);
    m_registerLink->setObjectName(QStringLiteral("registerLink"));
    col->addWidget(m_registerLink);
    connect(m_registerLink, &QAbstractButton::clicked, this, &Authorization::onRegister);

    col->addSpacing(20);
    m_changeLink = new LinkButton(m_signIn);
    m_changeLink->setObjectName(QStringLiteral("changeRegionLink"));
    col->addWidget(m_changeLink);
    connect(m_changeLink, &QAbstractButton::clicked, this, [this] { awaitReturnValueFromNextScreen(); });
    col->addStretch();

    scroll->setWidget(m_signIn);
    m_stack->addWidget(scroll);
}

// Sets colours and fonts on both pages, shown or not, so switching pages needs no restyling. The
// backgrounds are transparent to let what lies behind the screen show through; the viewports are
// included because a scroll area's content is painted on them.
void Authorization::applyPalette()
{
    const ThemeColors p = signinPalette(m_ctx);
    const QString transparent = QStringLiteral("background:transparent;");
    const QList<QWidget *> clear = {m_stack, m_listBox, m_signIn, m_listScroll->viewport()};
    for (QWidget *w : clear)
        w->setStyleSheet(transparent);
    // The form's scroll area isn't kept in a member, so it is fetched by its page number.
    if (auto *sa = qobject_cast<QScrollArea *>(m_stack->widget(1))) {
        sa->viewport()->setStyleSheet(transparent);
        sa->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    }
    m_listScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    m_spinner->setColor(p.primary);
    QFont hf = m_listHeading->font();
    hf.setPixelSize(20);
    m_listHeading->setFont(hf);
    m_listHeading->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(p.text.name()));
    // The cast holds because rebuild puts only CardButton objects into m_regionCards.
    for (QPushButton *c : std::as_const(m_regionCards))
        static_cast<CardButton *>(c)->applyPalette(p, 16);
    m_login->applyPalette(p);
    m_password->applyPalette(p);
    m_password->setTextHidden(m_passwordHidden);
    m_enter->setStyleSheet(raisedButtonStyle(p));
    m_retry->setStyleSheet(raisedButtonStyle(p));
    m_enter->setSpinnerColor(p.themeType == 0 ? QColor(0x41516B) : QColor(Qt::white));
    m_esiaButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                       "font-size:16px;padding:6px 12px;}")
            .arg(p.fill.name(), p.text.name(), p.border.name()));
    for (LinkButton *b : {m_versionLine, m_registerLink, m_changeLink, m_proxyLink}) {
        QFont f = b->font();
        f.setPixelSize(16);
        b->setFont(f);
    }
}

// Brings both text and visibility in line with the current state, and can be called repeatedly. An
// empty m_user.url selects the list and returns early, leaving the form's texts as they were until
// a region is set.
void Authorization::rebuild()
{
    applyPalette();
    const ThemeColors p = signinPalette(m_ctx);
    AuthorizationModel &auth = m_ctx->authorization();
    const bool admin = m_ctx && m_ctx->form().switches().adminMode;
    if (m_user.url.isEmpty()) {
        m_stack->setCurrentIndex(0);
        m_spinner->setVisible(!m_regionListLoaded);
        m_listScroll->setVisible(m_regionListLoaded);
        // A named cause (the certificate, the proxy) in place of the connection to check.
        m_listHeading->setText(!auth.regions.isEmpty() ? QStringLiteral("Укажите регион")
                               : auth.regionListCause.isEmpty()
                                   ? QStringLiteral("Ошибка загрузки списка регионов, проверьте интернет соединение")
                                   : QStringLiteral("Ошибка загрузки списка регионов. ") + auth.regionListCause);
        // Retry and the proxy link appear only when there are no regions, along with the error
        // heading. During a load they are out of sight anyway, since their scroll area is hidden.
        m_retry->setVisible(auth.regions.isEmpty());
        m_proxyLink->setVisible(auth.regions.isEmpty());
        m_proxyLink->setHtml(
            QStringLiteral("<span style='color:%1'><u>Настройки прокси</u></span>").arg(p.accent.name()),
            QStringLiteral("Настройки прокси"));
        discardWidgets(m_regionCards);
        // Cards go between the proxy link and the closing stretch. With the heading at 0, retry at
        // 1 and the link at 2, the first card is inserted at 3, the next at 4, and the stretch
        // moves down each time.
        int at = m_listLayout->indexOf(m_proxyLink) + 1;
        // Every region gets a card, whatever its hidden and os_block values.
        for (const Region &region : std::as_const(auth.regions)) {
            auto *card = new CardButton(region.name, m_listBox);
            card->applyPalette(p, 16);
            m_listLayout->insertWidget(at++, card);
            m_regionCards.append(card);
            card->show();
            // The region is captured by value, so the card doesn't depend on the model's list
            // staying unchanged while it is on screen.
            connect(card, &QPushButton::clicked, this, [this, region] { selectRegion(region); });
        }
        return;
    }
    m_stack->setCurrentIndex(1);
    const QString link = p.accent.name();
    m_versionLine->setVisible(!auth.versionOk);
    // The multi-argument arg replaces all placeholders in one pass, so a "%1" inside an inserted
    // text would not be substituted again.
    m_versionLine->setHtml(QStringLiteral(
                               "<span style='color:%1'>%2<span style='color:#2196F3;text-decoration:underline'>"
                               "обновитесь</span>%3</span>")
                               .arg(link,
                                    esc(QStringLiteral("Текущая версия приложения ") + auth.appVersion +
                                        QStringLiteral(" устарела, пожалуйста ")),
                                    esc(QStringLiteral(" до новой версии "))),
                           QStringLiteral("Текущая версия приложения ") + auth.appVersion +
                               QStringLiteral(" устарела, пожалуйста обновитесь до новой версии "));
    // "1" offers both ways to sign in, "2" only the Gosuslugi button, and other values, empty
    // included, only login and password. Admin mode shows both in each case.
    const QString g = m_user.gosuslugi;
    m_esiaButton->setVisible(g == u"1" || g == u"2" || admin);
    const bool loginShown = g != u"2" || admin;
    m_loginBlock->setVisible(loginShown);
    m_registerLink->setVisible(loginShown);
    m_registerLink->setHtml(
        QStringLiteral("<span style='color:%1'>Нет учётной записи? <u>Зарегистрируйтесь</u></span>").arg(link),
        QStringLiteral("Нет учётной записи? Зарегистрируйтесь"));
    m_changeLink->setHtml(
        QStringLiteral("<span style='color:%1'>Поменять регион<br>%2</span>").arg(link, esc(m_user.serverName)),
        QStringLiteral("Поменять регион\n") + m_user.serverName);
    // Set only on a difference: setText moves the cursor to the end and clears the undo history,
    // which would disturb someone typing during a rebuild.
    if (m_login->text() != m_user.login)
        m_login->setText(m_user.login);
    if (m_password->text() != m_user.password)
        m_password->setText(m_user.password);
    m_enter->setBusy(auth.loading);
}

// Without a stored record m_user keeps its initial values. The flag is set in either case, so a
// region handed over later is applied at once.
QCoro::Task<> Authorization::loadData()
{
    QPointer<Authorization> self(this);
    auto stored = co_await StoredRecords::loadUser(StoredRecords::kUserData);
    if (!self)
        co_return;
    if (stored) {
        m_user = *stored;
        // The store refused the read: the empty password field is explained.
        if (!stored->passwordUnread.isEmpty())
            show_error::showError(navigator(), stored->passwordUnread);
    }
    m_userLoaded = true;
    if (m_takenRegion) {
        // The parked region is taken out before it is applied, so it can't be applied twice. It
        // overrides the stored region but keeps the stored login and password, and selectRegion
        // does the redraw itself.
        Region region = *std::exchange(m_takenRegion, std::nullopt);
        selectRegion(std::move(region));
        co_return;
    }
    rebuild();
}

QCoro::Task<> Authorization::loadRegion()
{
    QPointer<Authorization> self(this);
    co_await m_ctx->authorization().requestGetHost(this);
    if (!self)
        co_return;
    // Set when the request ends, whether or not it brought regions; rebuild recognises a failure
    // by the empty list.
    m_regionListLoaded = true;
    rebuild();
}

QCoro::Task<> Authorization::reloadRegions()
{
    // One load at a time.
    if (!m_regionListLoaded)
        co_return;
    // The cleared flag turns repeated clicks away and brings back the spinner until loadRegion
    // sets it again. It is also false during the first load, so a reload can't overlap that one
    // either.
    m_regionListLoaded = false;
    rebuild();
    co_await loadRegion();
}

QCoro::Task<> Authorization::onProxySettings()
{
    QPointer<Authorization> self(this);
    Navigator *nav = navigator();
    // The url is checked again after the dialog because a region may have been set while it was
    // open, for example through takeRegion; the list is then no longer on screen.
    co_await proxyDialog(nav, m_ctx, m_user.url);
    // The sheet rebuilt the client with what it stored: the list goes through it.
    if (self && m_user.url.isEmpty())
        co_await reloadRegions();
}

QCoro::Task<> Authorization::loadHttpClient()
{
    QPointer<Authorization> self(this);
    AuthorizationModel *auth = &m_ctx->authorization();
    co_await auth->loadProxy();
    if (!self)
        co_return;
    co_await auth->createHttpClient(this);
}

// Takes the region by value, since a reference could dangle once the coroutine is suspended. Only
// the region's fields of m_user change, so a login and password already typed survive. The choice
// isn't saved here; onEnter stores it with the rest of m_user.
QCoro::Task<> Authorization::selectRegion(Region region)
{
    QPointer<Authorization> self(this);
    // Another region ends what was under way for the last one.
    m_ctx->authorization().cancelSignIn();
    m_user.url = region.host;
    m_user.serverName = region.name;
    m_user.gosuslugi = region.gosuslugi;
    m_user.version = region.version;
    AuthorizationModel &auth = m_ctx->authorization();
    // Set before startScreenRebuild is emitted, so that a receiver choosing the screen already
    // sees the new mode.
    auth.vornaMode = region.vorna == u"1";
    if (m_ctx)
        m_ctx->theme().changeTheme(ThemeType::standart);
    // Directly connected slots run inside the emit and may replace this screen, hence the check
    // right after it although nothing was awaited.
    emit startScreenRebuild();
    if (!self)
        co_return;
    co_await auth.createHttpClient(this);
    if (!self)
        co_return;
    rebuild();
}

// A cancelled choice comes back as nullopt and leaves the region unchanged. The second check is
// needed because selectRegion can end with this screen gone.
QCoro::Task<> Authorization::awaitReturnValueFromNextScreen()
{
    QPointer<Authorization> self(this);
    const std::optional<Region> region = co_await signin_flow::chooseRegion(m_ctx, m_user.url);
    if (!self)
        co_return;
    if (region)
        co_await selectRegion(*region);
    if (self)
        rebuild();
}

QCoro::Task<> Authorization::authorization(User user) { co_await m_ctx->authorization().requestGetToken(this, user); }

QCoro::Task<> Authorization::saveData()
{
    QPointer<Authorization> self(this);
    // Works on a copy, so typing during the write doesn't alter what is being stored.
    const User user = m_user;
    // Written before the first suspension, so it is already in place when onEnter, which doesn't
    // wait for this task, goes on to request the token.
    AppSettings::setValue(QStringLiteral("vorna_auth"), QStringLiteral("0"));
    const StoreResult<> stored = co_await StoredRecords::saveUser(StoredRecords::kUserData, user);
    if (!self)
        co_return;
    // A failed write is reported only when there was a password to keep; with an empty one it
    // passes silently.
    if (!stored && !user.password.isEmpty())
        show_error::showError(navigator(), StoredRecords::passwordNotStored(stored.failureOf()));
    rebuild();
}

QCoro::Task<> Authorization::onEnter()
{
    QPointer<Authorization> self(this);
    AuthorizationModel &auth = m_ctx->authorization();
    if (m_user.url.isEmpty()) {
        show_error::showError(navigator(), QStringLiteral("Не указан регион!"));
        co_return;
    }
    // Turns away a second press while a sign-in is already running.
    if (auth.loading)
        co_return;
    // Not awaited: the sign-in doesn't wait for the store, and the entered data is saved even if
    // the server then refuses it.
    saveData();
    m_ctx->form().sections().clearSections();
    co_await authorization(m_user);
    if (!self)
        co_return;
    // The token request returns nothing here, so the answer of startSession decides: on false the
    // user stays on this screen with the fields intact.
    if (signin_flow::startSession(m_ctx, this)) {
        if (Navigator *nav = navigator())
            nav->push(new Home(m_ctx, m_formData));
    }
}

QCoro::Task<> Authorization::onEsia()
{
    QPointer<Authorization> self(this);
    // The flag covers only the connection check, during which a second click is ignored. It is
    // cleared before the result is examined, so the button works again after an offline answer.
    if (m_connectionCheck)
        co_return;
    m_connectionCheck = true;
    const bool online = co_await signin_flow::checkOnline(m_ctx);
    if (!self)
        co_return;
    m_connectionCheck = false;
    if (!online)
        co_return;
    // m_user supplies the current region, and openHome is passed along as the function to continue
    // with.
    co_await gosuslugiDialog(m_ctx, this, m_user, signin_flow::openHome);
}

QCoro::Task<> Authorization::onUpdate()
{
    QPointer<Authorization> self(this);
    Navigator *nav = navigator();
    const bool yes = co_await showLinkMessage(nav);
    if (!self || !yes)
        co_return;
    // openUrl returns false when the system can't open the link, and the user is then told so.
    if (!QDesktopServices::openUrl(QUrl(AppSettings::storeUrl())))
        show_error::showError(navigator(), QStringLiteral("Не получилось перейти по ссылке в рустор"));
}

// Registration needs the region's server address, so it stops with a message while none is set.
// The new page gets only that address, not the login typed here.
void Authorization::onRegister()
{
    if (m_user.url.isEmpty()) {
        show_error::showError(navigator(), QStringLiteral("Не указан регион!"));
        return;
    }
    if (Navigator *nav = navigator())
        nav->push(new CreateAccount(m_ctx, m_user.url));
}
