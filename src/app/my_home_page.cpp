/*
 * Builds the start screen: an app bar, one of two sign-in screens with falling snow behind it, and
 * the settings drawer. rebuild() is the centre: theme changes, the loaders, the mode switch and
 * the sign-in screens call it, and it reads vornaMode from the authorization model, swaps the
 * screen if the mode changed, refills an open drawer and places everything. No sign-in screen is
 * made until loadThemeData() has read the stored mode. fillDrawer() can run any number of times on
 * the same drawer, updating its entries from the models. The snow is a separate widget moved by
 * its own timer.
 */
#include "app/my_home_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "platform/app_settings.h"
#include "platform/file_dialog.h"
#include "ui/accessibility.h"
#include "ui/drawer_builder.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"
#include "authorization/authorization.h"
#include "ui/signin_app_bar.h"
#include "ui/toggle_switch.h"
#include "ui/widget_kit.h"
#include "authorization/vorna_auth.h"
#include "data_parsers/logger.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "form_widgets/form_field_widget/barcode_dialog.h"
#include "form_widgets/form_field_widget/device_dialog.h"
#include "form_widgets/form_field_widget/nfc_dialog.h"
#include "form_widgets/form_field_widget/push_token.h"
#include "form_widgets/test_scroll.h"
#include "quorvit/ui/certificate_page.h"
#include "section/deep_link_section.h"
#include "statement_widget/segment_theme.h"
#include "statement_widget/show_admin.h"

MyHomePage::MyHomePage(AppContext *context, FormData formData, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_formData(std::move(formData)),
      m_bar(new SigninAppBar(QStringLiteral("Личный кабинет"), this)), m_body(new QWidget(this)),
      m_snow(new SnowWidget(m_body))
{
    setObjectName(QStringLiteral("MyHomePage"));
    QAbstractButton *menu = m_bar->setLeading(SigninGlyph::Menu, QStringLiteral("Меню настроек"));
    connect(menu, &QAbstractButton::clicked, this, [this] { openDrawer(); });
    m_body->setObjectName(QStringLiteral("startBody"));
    // Outside the Vorna mode the body covers the whole page, so it has to lie under the bar or it
    // would take the bar's clicks.
    m_body->lower();
    m_bar->raise();

    connect(&m_ctx->theme(), &ThemeModel::changed, this, &MyHomePage::rebuild);
    // The switches decide just what the drawer offers, so the sign-in screen is left alone.
    connect(&m_ctx->form().switches(), &FormSwitches::changed, this, [this] {
        if (m_drawer)
            fillDrawer(m_drawer);
    });
    // Shows the bar only, as the stored mode is still unread.
    rebuild();

    // None of these three suspends, so they finish within the constructor: after the first one the
    // mode is known and the sign-in screen exists.
    loadThemeData();
    deviceInfoGet();
    versionGet();
}

MyHomePage::~MyHomePage() = default;

// The Authorization on show gets the new request at once; one made later by rebuild() takes it
// from m_formData. An equal request changes nothing and emits nothing.
void MyHomePage::setFormData(const FormData &formData)
{
    if (formData == m_formData)
        return;
    m_formData = formData;
    if (m_authorization)
        m_authorization->setFormData(formData);
    emit formDataChanged();
}

Navigator *MyHomePage::navigator() const { return navigatorOf(m_ctx); }

QVariantMap MyHomePage::readDeviceInfo()
{
    QVariantMap info;
    info.insert(QStringLiteral("computerName"), QSysInfo::machineHostName());
    info.insert(QStringLiteral("productName"), QSysInfo::prettyProductName());
    info.insert(QStringLiteral("kernelType"), QSysInfo::kernelType());
    info.insert(QStringLiteral("kernelVersion"), QSysInfo::kernelVersion());
    info.insert(QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture());
    return info;
}

QCoro::Task<> MyHomePage::loadThemeData()
{
    // The theme before the snow settings.
    m_ctx->theme().loadTheme();
    m_ctx->theme().loadSnowTheme();
    // Just a stored "1" turns the Vorna mode on; a missing entry reads as "{}" and leaves it off.
    const QString mode = AppSettings::value(QStringLiteral("vorna_auth"), QStringLiteral("{}"));
    m_ctx->authorization().vornaMode = mode == u"1";
    // Set before rebuild(), which makes no sign-in screen without it.
    m_themeLoaded = true;
    rebuild();
    co_return;
}

QCoro::Task<> MyHomePage::deviceInfoGet()
{
    m_deviceInfo = readDeviceInfo();
    m_ctx->authorization().deviceInfo = m_deviceInfo;
    m_ctx->authorization().computerName = QString();
    // Whoever removes the splash connects after construction.
    QTimer::singleShot(0, this, &MyHomePage::deviceInfoRead);
    co_return;
}

QCoro::Task<> MyHomePage::versionGet()
{
    m_appVersion = QCoreApplication::applicationVersion();
    m_ctx->authorization().appVersion = m_appVersion;
    rebuild();
    co_return;
}

// Can be called at any time and repeatedly: a screen is made only when the mode asks for the other
// kind, so a mere theme change keeps the present one with its state.
void MyHomePage::rebuild()
{
    const ThemeColors p = signinPalette(m_ctx);
    const bool vorna = m_ctx->authorization().vornaMode;
    m_bar->setTitle(vorna ? QStringLiteral("Ворна") : QStringLiteral("Личный кабинет"));
    m_bar->applyPalette(p);
    // Outside the Vorna mode the body reaches up behind the app bar.
    m_bar->setTransparent(false);

    // The body waits for the stored mode before it shows a sign-in screen.
    if (m_themeLoaded) {
        // The keyboard was in the screen being replaced: the new one takes it
        // where its keyboard starts (else it would fall to no control, and a
        // screen reader would say nothing of the new screen).
        QWidget *focus = QApplication::focusWidget();
        // Asked before the swap, because hiding the old screen moves the keyboard focus away from
        // it.
        const bool keysInScreen = focus && ((m_authorization && m_authorization->isAncestorOf(focus)) ||
                                            (m_vorna && m_vorna->isAncestorOf(focus)));
        QWidget *made = nullptr;
        // The screen being replaced may be inside its own signal: it goes later.
        auto retire = [](QWidget *w) {
            if (!w)
                return;
            w->hide();
            w->deleteLater();
        };
        if (vorna && !m_vorna) {
            retire(m_authorization);
            // Cleared at once: deleteLater() leaves the object alive until the event loop runs,
            // and a switch back before then would take the hidden screen for a live one.
            m_authorization = nullptr;
            m_vorna = new VornaAuth(m_ctx, m_body);
            connect(m_vorna, &VornaAuth::startScreenRebuild, this, &MyHomePage::rebuild);
            // The region reaches an Authorization only if vornaMode is already off when this
            // signal comes. With the mode still on, rebuild() makes no new screen and drops the
            // region.
            connect(m_vorna, &VornaAuth::regionChosen, this, [this](const Region &region) {
                m_pickedRegion = region;
                rebuild();
            });
            m_vorna->show();
            made = m_vorna;
        } else if (!vorna && !m_authorization) {
            retire(m_vorna);
            m_vorna = nullptr;
            m_authorization = new Authorization(m_ctx, m_formData, m_body);
            connect(m_authorization, &Authorization::startScreenRebuild, this, &MyHomePage::rebuild);
            // The region picked on the own-server screen is the one signed in to.
            if (m_pickedRegion)
                m_authorization->takeRegion(*m_pickedRegion);
            m_authorization->show();
            made = m_authorization;
        }
        // Good for one rebuild, so that an old choice is not handed to an Authorization made later
        // for another reason.
        m_pickedRegion.reset();
        if (made && keysInScreen)
            keyboard_focus::focusInitial(made, this);
    }
    m_snow->setVisible(m_ctx->theme().snowVisible());
    m_snow->setRunning(m_snow->isVisible());
    // The snow shares m_body with the sign-in screen and has to stay behind it.
    m_snow->lower();
    if (m_drawer)
        fillDrawer(m_drawer);
    // A screen made just now has no geometry yet, and no resize event need follow to give it one.
    placeBody();
    update();
}

void MyHomePage::placeBody()
{
    const bool vorna = m_ctx->authorization().vornaMode;
    m_bar->setGeometry(0, 0, width(), m_bar->height());
    // On a page of 410 by 720 with a bar 56 high, the Vorna body starts at y = 56 and is 664 high;
    // otherwise it takes all 720 and runs on behind the bar.
    m_body->setGeometry(vorna ? QRect(0, m_bar->height(), width(), height() - m_bar->height()) : rect());
    m_snow->setGeometry(m_body->rect());
    for (QWidget *w : {static_cast<QWidget *>(m_authorization.data()), static_cast<QWidget *>(m_vorna.data())})
        if (w)
            w->setGeometry(m_body->rect());
    m_bar->raise();
}

void MyHomePage::resizeEvent(QResizeEvent *) { placeBody(); }

void MyHomePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), signinPalette(m_ctx).background);
}

// Null when there is no navigator to open on. The drawer is filled before it opens, so it does not
// first appear empty.
Overlay *MyHomePage::openDrawer()
{
    Navigator *nav = navigator();
    if (!nav)
        return nullptr;
    auto *drawer = new Overlay(Overlay::Kind::Drawer);
    drawer->setObjectName(QStringLiteral("startDrawer"));
    m_drawer = drawer;
    fillDrawer(drawer);
    nav->open(drawer, this);
    return drawer;
}

// Runs for a new drawer and again whenever the models change while it is open. The functions given
// to entry() hold what is fixed for a widget's life; whatever depends on theme, mode or version is
// set after entry() returns, so that it also reaches widgets kept from an earlier fill.
void MyHomePage::fillDrawer(Overlay *drawer)
{
    const ThemeColors p = signinPalette(m_ctx);
    QWidget *panel = drawer->panel();
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, p.background);
    panel->setPalette(pal);
    // The entries follow the models; those that stay are updated in place.
    DrawerBuilder *outer = DrawerBuilder::of(panel, [](QWidget *w) {
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 12);
        l->setSpacing(4);
        return l;
    });
    const QString textCss = QStringLiteral("color:%1;background:transparent;").arg(p.text.name());
    const bool admin = m_ctx->form().switches().adminMode;
    const bool vorna = m_ctx->authorization().vornaMode;
    outer->begin();

    auto *header = outer->entry<QWidget>(QStringLiteral("drawerHeader"), [&] {
        auto *h = new QWidget(panel);
        // Lets the style sheet set below paint the background of this plain widget.
        h->setAttribute(Qt::WA_StyledBackground);
        auto *hl = new QVBoxLayout(h);
        hl->setContentsMargins(16, 20, 16, 12);
        auto *version = new QLabel(h);
        version->setObjectName(QStringLiteral("drawerVersion"));
        // The version heads the drawer's top: heard as the keyboard enters it.
        accessibility::setHeading(h, version);
        hl->addWidget(version);
        auto *hrow = new QHBoxLayout;
        auto *menuTitle = new QLabel(QStringLiteral("Меню настроек"), h);
        menuTitle->setObjectName(QStringLiteral("drawerTitle"));
        accessibility::setTitle(drawer, menuTitle);
        QFont mf = menuTitle->font();
        mf.setPixelSize(20);
        menuTitle->setFont(mf);
        hrow->addWidget(menuTitle, 1);
        auto *dev = glyphButton(SigninGlyph::DeveloperSettings, QStringLiteral("Режим разработчика"), p.text, 28, h);
        dev->setObjectName(QStringLiteral("drawerAdmin"));
        connect(dev, &QPushButton::clicked, this, [this] { onDeveloper(); });
        hrow->addWidget(dev);
        hl->addLayout(hrow);
        return h;
    });
    DrawerBuilder::restyle(header, QStringLiteral("QWidget#drawerHeader{background:%1;}").arg(p.primary.name()));
    // Looked up by name, since a header kept from an earlier fill did not run the function above
    // and left no local pointers.
    auto *version = header->findChild<QLabel *>(QStringLiteral("drawerVersion"));
    version->setText(QStringLiteral("Версия ") + m_appVersion);
    DrawerBuilder::restyle(version, textCss);
    DrawerBuilder::restyle(header->findChild<QLabel *>(QStringLiteral("drawerTitle")), textCss);
    auto *dev = header->findChild<QPushButton *>(QStringLiteral("drawerAdmin"));
    // The icon is drawn in the text colour, so a theme change needs a new one.
    dev->setIcon(signinIcon(SigninGlyph::DeveloperSettings, p.text, 28));

    auto *content = outer->entry<QWidget>(
        QStringLiteral("drawerContent"), [&] { return new QWidget(panel); }, 1);
    outer->finish();

    // The content has a builder of its own, so its rows can come and go without touching the
    // header.
    DrawerBuilder *cb = DrawerBuilder::of(content, [](QWidget *w) {
        auto *cl = new QVBoxLayout(w);
        cl->setContentsMargins(16, 8, 16, 0);
        cl->setSpacing(6);
        return cl;
    });
    cb->begin();
    // The theme choice is offered outside the Vorna mode only.
    if (!vorna) {
        auto *heading = cb->entry<QLabel>(QStringLiteral("drawerThemeHeading"), [&] {
            auto *h = new QLabel(QStringLiteral("Тема приложения"), content);
            QFont f = h->font();
            f.setPixelSize(16);
            h->setFont(f);
            return h;
        });
        DrawerBuilder::restyle(heading, textCss);
        cb->entry<SegmentTheme>(QStringLiteral("drawerTheme"), [&] { return new SegmentTheme(m_ctx, content); });
    }
    cb->addSpacing(10);
    const QColor switchOff(0xBDBDBD);
    if (admin) {
        auto *mode = cb->entry<ToggleSwitch>(QStringLiteral("modeSwitch"), [&] {
            auto *s = new ToggleSwitch(QString(), content);
            // Connected to clicked and not toggled: the setChecked() below runs at each fill and
            // would emit toggled, flipping the mode without the user.
            connect(s, &QAbstractButton::clicked, this, [this] {
                // Not stored: the next start takes the mode from "vorna_auth".
                m_ctx->authorization().vornaMode = !m_ctx->authorization().vornaMode;
                // Swaps the sign-in screen and refills this drawer, which brings the switch's text
                // and state in line.
                rebuild();
            });
            return s;
        });
        // The label names the mode that is on, not the one a click leads to.
        mode->setText(vorna ? QStringLiteral("ворна") : QStringLiteral("лк"));
        mode->setChecked(vorna);
        mode->setColors(p.text, p.primary, switchOff);
    }
    if (m_ctx->theme().snowSeason()) {
        // Offered in the snow season only. A click flips the value held by the model, not the
        // button's own state.
        auto *snow = cb->entry<ToggleSwitch>(QStringLiteral("snowSwitch"), [&] {
            auto *s = new ToggleSwitch(QStringLiteral("Анимация снега"), content);
            connect(s, &QAbstractButton::clicked, this, [this] {
                ThemeModel &theme = m_ctx->theme();
                theme.setSnowEnabled(!theme.snowEnabled());
                theme.changeSnowTheme();
            });
            return s;
        });
        snow->setChecked(m_ctx->theme().snowEnabled());
        snow->setColors(p.text, p.primary, switchOff);
    }
    if (admin) {
        const QString itemCss =
            QStringLiteral("QPushButton{text-align:left;border:none;background:transparent;color:%1;"
                           "font-size:15px;padding:8px 4px;}")
                .arg(p.text.name());
        // The functions that make widgets run within this call and may capture locals by
        // reference; the click actions outlive it, so each holds just this.
        auto item = [&](const QString &name, SigninGlyph g, const QString &text, auto action) {
            auto *b = cb->entry<QPushButton>(name, [&] {
                auto *made = new QPushButton(text, content);
                made->setCursor(Qt::PointingHandCursor);
                connect(made, &QPushButton::clicked, this, action);
                return made;
            });
            b->setIcon(signinIcon(g, p.text));
            DrawerBuilder::restyle(b, itemCss);
        };
        item(QStringLiteral("drawerCertificates"), SigninGlyph::Lock, QStringLiteral("Мои сертификаты"),
             [this] { onCertificates(); });
        item(QStringLiteral("drawerDevice"), SigninGlyph::Device, QStringLiteral("Информация"),
             [this] { ::deviceDialog(navigator(), m_ctx, m_deviceInfo); });
        item(QStringLiteral("drawerPushToken"), SigninGlyph::Info, QStringLiteral("PushToken"), [this] {
            rebuild();
            ::showPushToken(navigator(), m_ctx);
        });
        item(QStringLiteral("drawerDeepLink"), SigninGlyph::Link, QStringLiteral("DeepLink"), [this] {
            // The test page takes the keyboard: the drawer closes first.
            if (m_drawer)
                m_drawer->done();
            if (Navigator *nav = navigator())
                nav->push(new DeepLinkSection(QStringLiteral("test")));
        });
        item(QStringLiteral("drawerBarcode"), SigninGlyph::Barcode, QStringLiteral("Сканер штрихкода"),
             [this] { onBarcode(); });
        item(QStringLiteral("drawerNfc"), SigninGlyph::Nfc, QStringLiteral("Сканер nfc"),
             [this] { ::nfcDialog(navigator(), m_ctx); });
        item(QStringLiteral("drawerScroll"), SigninGlyph::Pin, QStringLiteral("scroll"),
             [this] { ::testScroll(navigator()); });
        auto *pick = cb->entry<QPushButton>(
            QStringLiteral("drawerFilePick"),
            [&] {
                auto *b = new QPushButton(QStringLiteral("File pick"), content);
                connect(b, &QPushButton::clicked, this, [this] {
                    // The chosen files are not used; the dialog is waited on without
                    // a nested event loop.
                    auto *dialog = new QFileDialog(this);
                    dialog->setFileMode(QFileDialog::ExistingFiles);
                    runFileDialog(dialog);
                });
                return b;
            },
            0, Qt::AlignLeft);
        DrawerBuilder::restyle(pick, raisedButtonStyle(p));
    }
    // Takes up the spare height, keeping the entries together at the top.
    cb->addStretch();
    cb->finish();
}

// The click handler does not wait for this: the coroutine goes on by itself when the dialog is
// answered.
QCoro::Task<> MyHomePage::onDeveloper()
{
    // The page can be destroyed while the dialog is open, so members are touched after the wait
    // only if it still exists.
    QPointer<MyHomePage> self(this);
    Navigator *nav = navigator();
    const bool yes = co_await ::showAdmin(nav, m_ctx);
    if (!self)
        co_return;
    // The answer is applied both ways: a false one turns the admin mode off even where it was on.
    m_ctx->form().switches().setAdminMode(yes);
    rebuild();
}

QCoro::Task<> MyHomePage::onCertificates()
{
    if (Navigator *nav = navigatorOf(m_ctx)) {
        logger().i(QStringLiteral("certificates page"));
        openCertificatePage(nav);
    }
    co_return;
}

QCoro::Task<> MyHomePage::onBarcode()
{
    Navigator *nav = navigator();
    // Only locals are used after the wait, so the page may be gone by then. A dialog that ends
    // without a code gives an empty string, which is not logged.
    const std::optional<QString> scanned = co_await ::barcodeDialog(nav, m_ctx);
    const QString code = scanned.value_or(QString());
    if (!code.isEmpty())
        logger().e(code);
}

// ---------------------------------------------------------------- snow

SnowWidget::SnowWidget(QWidget *parent) : QWidget(parent), m_flakes(25), m_timer(new QTimer(this))
{
    // The widget covers the whole body; clicks have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("snow"));
    // 25 steps a second. A speed of 0.8 to 2.8 pixels a step is thus 20 to 70 pixels a second, and
    // a phase step of 0.05 makes one full sway in about 126 steps, or 5 seconds.
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        for (Flake &f : m_flakes) {
            f.y += f.speed;
            f.phase += 0.05;
            // y is the text baseline and flakes are at most 21 pixels tall, so by this point one
            // has left the bottom edge and can start again at the top.
            if (f.y > height() + 20)
                seed(f, false);
        }
        update();
    });
    // The first flakes are spread over the height; otherwise they would all come down from the top
    // edge together.
    for (Flake &f : m_flakes)
        seed(f, true);
}

void SnowWidget::seed(Flake &f, bool anywhere)
{
    auto *rng = QRandomGenerator::global();
    // The constructor seeds before any layout, when the widget's own size says nothing yet; 410 by
    // 720 is the full window size and serves as the minimum.
    const int w = std::max(width(), 410), h = std::max(height(), 720);
    f.x = rng->bounded(w);
    // A flake that starts again does so just above the top edge, out of sight, and drifts in.
    f.y = anywhere ? rng->bounded(h) : -20.0;
    f.speed = 0.8 + rng->bounded(2.0);
    f.drift = 5 + rng->bounded(15.0);
    f.size = 10 + rng->bounded(12);
    // A random point in the sway, so that the flakes do not swing in step.
    f.phase = rng->bounded(6.28);
}

void SnowWidget::setRunning(bool on)
{
    // Starting a running timer just restarts its interval, so rebuild() may call this each time.
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

// Flakes keep their places on a resize; each takes the new width when it is next seeded.
void SnowWidget::resizeEvent(QResizeEvent *) {}

void SnowWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(0x2196F3));
    QFont f = font();
    for (const Flake &flake : m_flakes) {
        f.setPixelSize(int(flake.size));
        p.setFont(f);
        // The sway is added while drawing and x itself stays put: with x = 100 and drift = 10 the
        // flake swings between 90 and 110.
        p.drawText(QPointF(flake.x + std::sin(flake.phase) * flake.drift, flake.y), QStringLiteral("❊"));
    }
}
