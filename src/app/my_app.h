#pragma once

#include <optional>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>

#include <functional>

#include "models/form_data.h"
#include "app/router.h"

class AppContext;
class MainWindow;
class MyHomePage;
class ThemeModel;
class QTranslator;

// The application object: title, locale, font and theme colours of the one
// window, and the router that turns each location into pages on the navigator.
class MyApp final : public QObject {
    Q_OBJECT
public:
    explicit MyApp(AppContext *context, MainWindow *window, QObject *parent = nullptr);
    ~MyApp() override;

    // Applies title, locale, font and theme (and follows the theme from then
    // on), then shows the first location.
    void build(const QString &initialLocation = QStringLiteral("/"));

    // A location from the platform: the first one or a deep link arriving later.
    void go(const QString &location);
    QString location() const { return m_location; }

    // The one live start screen (the root page), or null.
    MyHomePage *startScreen() const;

    // Whether the home screen has loaded; bound to the session model's flag.
    // Until bound, it is never open.
    void setHomeOpenedSource(std::function<bool()> source) { m_homeOpened = std::move(source); }

    // The desktop entry's name ("lk-client") and the window icon (the
    // installed one, else the copy built in), which task bars and Wayland
    // compositors match: set before the first window shows.
    static void setIdentity();
    // "PTSans" when installed, else PT Sans under its usual family name, else "".
    static QString chooseFontFamily(const QStringList &families);
    // The theme's colours on top of a base palette.
    static QPalette themePalette(const ThemeModel &theme, const QPalette &base);
    static QPalette blend(const QPalette &from, const QPalette &to, double t);
    // The first argument that is no option, else "/".
    static QString initialLocation(const QStringList &arguments);
    // What "--help" (or "-h") and "--version" (or "-v") print before the
    // client exits; nothing for any other command line, whose first argument
    // stays the deep link.
    static std::optional<QString> commandLineAnswer(const QStringList &arguments, const QString &version);

    static constexpr int kThemeAnimationMs = 200;

signals:
    // A deep link while the home screen is open: start the program
    // (FormModals::execABLProgramDeepLink with an empty notification ID, the
    // program, document and type IDs), not awaited; the pages stay as they are.
    void deepLinkProgramStart(const FormData &request);
    void locationChanged(const QString &location);

private:
    void apply(const RouteResult &result);
    void applyLocale();
    void applyFont();
    void applyTheme(bool animated);
    void watchSettings();

    AppContext *m_context;
    QPointer<MainWindow> m_window;
    QPointer<MyHomePage> m_startScreen;
    QString m_location;
    std::function<bool()> m_homeOpened;
    QTranslator *m_translator = nullptr;
    QVariantAnimation m_themeAnimation;
    QPalette m_fromPalette;
    QPalette m_toPalette;
};
