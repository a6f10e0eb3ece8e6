/*
 * Gives the application its locale, font and palette and turns locations into pages on the
 * window's navigator. build() settles the look first and then calls go(), which asks Router for a
 * result that apply() carries out: it either emits a program start and leaves the pages alone, or
 * keeps one start screen as the root and puts a test page over it. Later theme changes pass
 * through applyTheme(), which runs the animation between two stored palettes. The notice about an
 * unwritable settings file is registered outside this object, so the destructor takes it back.
 */
#include "app/my_app.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "form_widgets/overlay_scroll_bar.h"
#include "models/app_context.h"
#include "app/main_window.h"
#include "app/my_home_page.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "models/theme_model.h"
#include "platform/app_settings.h"
#include "statement_widget/show_error.h"
#include "section/deep_link_section.h"

namespace {
// The roles blend() mixes, the same ones themePalette() sets. A role set there but not listed here
// would jump to its new colour at the first animation step.
constexpr QPalette::ColorRole kThemedRoles[] = {
    QPalette::Window,
    QPalette::WindowText,
    QPalette::Base,
    QPalette::AlternateBase,
    QPalette::Text,
    QPalette::Button,
    QPalette::ButtonText,
    QPalette::Highlight,
    QPalette::HighlightedText,
    QPalette::Link,
    QPalette::ToolTipBase,
    QPalette::ToolTipText,
    QPalette::PlaceholderText,
    QPalette::Mid,
};

// Linear in each channel, alpha included: a red of 0.2 going to 0.6 is 0.3 at t = 0.25.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

MyApp::MyApp(AppContext *context, MainWindow *window, QObject *parent)
    : QObject(parent), m_context(context), m_window(window), m_homeOpened([] { return false; })
{
    m_themeAnimation.setDuration(kThemeAnimationMs);
    m_themeAnimation.setEasingCurve(QEasingCurve::Linear);
    m_themeAnimation.setStartValue(0.0);
    m_themeAnimation.setEndValue(1.0);
    // Each step is mixed from the two stored ends, not from the palette on show, so rounding does
    // not add up.
    connect(&m_themeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { QApplication::setPalette(blend(m_fromPalette, m_toPalette, v.toDouble())); });
    // Ends on the exact target, since mixed colours have passed through float channels and
    // applyTheme() compares palettes for equality.
    connect(&m_themeAnimation, &QVariantAnimation::finished, this, [this] { QApplication::setPalette(m_toPalette); });
}

// The registered notice captures this object; a write refused later must not call into it.
MyApp::~MyApp() { AppSettings::setUnwritableNotice({}); }

// Stays outside any namespace: Q_INIT_RESOURCE declares the resource's init function in the scope
// around it, and a namespace would change the name the linker looks for.
static void initAppResources() { Q_INIT_RESOURCE(app); }

void MyApp::setIdentity()
{
    initAppResources(); // the icon of a client that was never installed
    QGuiApplication::setDesktopFileName(QStringLiteral("lk-client"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("lk-client"), QIcon(QStringLiteral(":/app/lk-client.svg"))));
}

void MyApp::build(const QString &initialLocation)
{
    if (m_window)
        m_window->setWindowTitle(QStringLiteral("Личный кабинет"));
    // Locale, font and palette are settled before go() makes the first page, as widgets take the
    // default locale when they are made.
    applyLocale();
    applyFont();
    OverlayScrollBar::useEverywhere();
    applyTheme(false);
    connect(&m_context->theme(), &ThemeModel::changed, this, [this] { applyTheme(true); });
    watchSettings();
    go(initialLocation);
}

// A settings file that cannot be written is told once, at start or at the
// first write it refuses.
void MyApp::watchSettings()
{
    // A guarded copy for the notice: the window may be gone by the time a queued call runs.
    QPointer<MainWindow> window = m_window;
    const QString text = QStringLiteral("Не удаётся записать файл настроек «%1»: выбранные настройки "
                                        "не сохранятся после выхода из приложения.")
                             .arg(AppSettings::fileName());
    // The refused write may come from any thread; the dialog opens on the UI thread.
    AppSettings::setUnwritableNotice([this, window, text] {
        // Runs at once on this object's own thread and is queued from another; a queued call is
        // dropped if this object is deleted first.
        QMetaObject::invokeMethod(
            this,
            [window, text] {
                if (window)
                    show_error::showError(window->navigator(), text);
            },
            Qt::AutoConnection);
    });
    // Asked after the notice is registered, so a failure known at start has a receiver.
    if (!AppSettings::writable())
        AppSettings::noteUnwritable();
}

void MyApp::go(const QString &location)
{
    const bool homeOpened = m_homeOpened && m_homeOpened();
    const RouteResult result = Router::resolve(location, homeOpened);
    logger().i(QStringLiteral("route ") + result.redirects.join(QStringLiteral(" -> ")));
    apply(result);
}

// Also null while the screen is alive but another page has become the root; apply() then makes a
// new one.
MyHomePage *MyApp::startScreen() const
{
    if (!m_window || !m_startScreen || m_window->navigator()->rootPage() != m_startScreen)
        return nullptr;
    return m_startScreen;
}

void MyApp::apply(const RouteResult &result)
{
    const QString previous = m_location;
    m_location = result.location;

    // The same link arriving twice starts the program twice, while locationChanged is emitted just
    // for a changed location.
    if (result.programStart) {
        // The home screen is open: the program starts and the pages stay.
        emit deepLinkProgramStart(*result.programStart);
        if (previous != m_location)
            emit locationChanged(m_location);
        return;
    }
    if (!m_window)
        return;

    Navigator *nav = m_window->navigator();
    // A request belongs to the start screen alone; below a test page the start screen is made with
    // an empty one.
    const FormData request = result.page == RouteResult::Page::StartScreen ? result.formData : FormData::empty();
    MyHomePage *home = startScreen();
    const bool moved = previous != m_location;
    // Made for a test page too, so that there is a root to return to when the test page closes.
    if (!home) {
        home = new MyHomePage(m_context, request);
        m_startScreen = home;
        // Connecting after construction is early enough, because the signal is sent from the event
        // loop and not from the constructor.
        connect(home, &MyHomePage::deviceInfoRead, m_window.data(), &MainWindow::removeSplash);
        nav->setRoot(home);
    } else if (moved) {
        // One start screen at a time: a new request is shown on the one there is.
        nav->popToRoot();
        home->setFormData(request);
    }

    if (result.page == RouteResult::Page::TestPage) {
        auto *top = qobject_cast<DeepLinkSection *>(nav->topPage());
        // Two pages means the start screen with the section directly on it. The same link arriving
        // again leaves that section alone, and opens it anew if it was closed or covered by
        // another page.
        const bool shown = nav->pageCount() == 2 && top && top->itemId() == result.itemId;
        if (!shown) {
            nav->popToRoot();
            nav->push(new DeepLinkSection(result.itemId));
        }
    }
    // Emitted last, so listeners find the pages already changed.
    if (moved)
        emit locationChanged(m_location);
}

void MyApp::applyLocale()
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(ru);
    // Widgets made before keep the locale they were made with.
    if (m_window)
        m_window->setLocale(ru);
    // A translator that loaded is installed once; after a failed load the pointer is still null
    // and a later call tries again.
    if (m_translator)
        return;
    // The toolkit's own Russian texts; none installed leaves them in English.
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        m_translator = translator;
    } else {
        delete translator;
    }
}

void MyApp::applyFont()
{
    const QString family = chooseFontFamily(QFontDatabase::families());
    if (family.isEmpty())
        return;
    // Starts from the current font, so size and weight stay and just the family changes.
    QFont f = QApplication::font();
    f.setFamilies({family});
    QApplication::setFont(f);
}

void MyApp::applyTheme(bool animated)
{
    // Built over the palette in use, which keeps the roles the theme does not set.
    const QPalette target = themePalette(m_context->theme(), QApplication::palette());
    // A change during a running animation stops it midway; the half-mixed palette then becomes the
    // new starting point, so the colours do not jump.
    m_themeAnimation.stop();
    if (!animated) {
        QApplication::setPalette(target);
        return;
    }
    if (target == QApplication::palette())
        return;
    m_fromPalette = QApplication::palette();
    m_toPalette = target;
    m_themeAnimation.start();
}

QString MyApp::chooseFontFamily(const QStringList &families)
{
    // The wanted names are the outer loop, so the order of the installed families does not matter:
    // for "PT Sans", "ptsans" the answer is "ptsans", in its installed spelling.
    for (const QString &wanted : {QStringLiteral("PTSans"), QStringLiteral("PT Sans")})
        for (const QString &f : families)
            if (f.compare(wanted, Qt::CaseInsensitive) == 0)
                return f;
    return {};
}

QPalette MyApp::themePalette(const ThemeModel &theme, const QPalette &base)
{
    QPalette p = base;
    const QColor text = theme.textColor();
    p.setColor(QPalette::Window, theme.backgroundColor());
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, theme.fillColor());
    p.setColor(QPalette::AlternateBase, theme.greyColor());
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, theme.primarySwatch().base);
    // Buttons are filled with the swatch colour: their text is the ink made for it.
    p.setColor(QPalette::ButtonText, theme.onPrimaryColor());
    // Text selection.
    p.setColor(QPalette::Highlight, QColor::fromRgba(0xFF2196F3));
    p.setColor(QPalette::HighlightedText, QColor::fromRgba(0xFFFFFFFF));
    p.setColor(QPalette::Link, theme.accentColor());
    p.setColor(QPalette::ToolTipBase, theme.backgroundColor());
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Mid, theme.borderColor());
    QColor placeholder = theme.accentColor();
    placeholder.setAlphaF(0.6f);
    p.setColor(QPalette::PlaceholderText, placeholder);
    QColor disabled = text;
    disabled.setAlphaF(0.38f);
    // Comes after the general colours: setColor() without a group writes the disabled group as
    // well and would overwrite these.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

QPalette MyApp::blend(const QPalette &from, const QPalette &to, double t)
{
    // Starting from the target gives roles outside kThemedRoles their final colour at once.
    QPalette p = to;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole r : kThemedRoles)
            p.setColor(g, r, mix(from.color(g, r), to.color(g, r), t));
    return p;
}

std::optional<QString> MyApp::commandLineAnswer(const QStringList &arguments, const QString &version)
{
    // Argument 0 is the program's name. The first option recognised decides, wherever it stands:
    // "-v --help" answers with the version. Other arguments are passed over.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == u"--help" || a == u"-h")
            return QStringLiteral("Использование: lk-client [ссылка]\n"
                                  "Личный кабинет: вход на сервер, разделы сервера и его формы.\n\n"
                                  "  ссылка          /appload/Prog<программа>/Type<тип>/Doc<документ> — "
                                  "запустить программу сервера после входа\n"
                                  "  -h, --help      показать эту справку и выйти\n"
                                  "  -v, --version   показать версию и выйти\n");
        if (a == u"--version" || a == u"-v")
            return QStringLiteral("lk-client ") + version + u'\n';
    }
    return std::nullopt;
}

QString MyApp::initialLocation(const QStringList &arguments)
{
    // Options are skipped without regard to values: in "-x a /b" the location is "a".
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments.at(i).startsWith(u'-'))
            return arguments.at(i);
    return QStringLiteral("/");
}
