/*
 * Checks what the client settles at start-up: the notification request, the font, the first
 * location, the command line's answer, the models, the palette and the window's identity. The
 * static helpers of MyApp are fed plain values, so those tests build no client. The tests that do
 * build it make an AppContext, a MainWindow on it and a MyApp on both, then call build() before
 * they look at a result. build() sets the locale, font and palette of the whole application, so
 * tests that run later in the process inherit them.
 */
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QTest>

#include <QCoroTask>

#include "models/app_context.h"
#include "app/main_window.h"
#include "app/my_app.h"
#include "models/load_model.h"
#include "models/theme_model.h"
#include "platform/notification_permission.h"
#include "support/test_env.h"

// Qt Test runs these slots in the order declared, initTestCase() first and once. A slot ending in
// _data fills the table for its namesake, which then runs once per row.
class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void notificationPermission_data();
    void notificationPermission();
    void desktopHasNothingToAsk();
    void fontFamily_data();
    void fontFamily();
    void initialLocation_data();
    void initialLocation();
    void helpAndVersion_data();
    void helpAndVersion();
    void modelsAreMadeOnFirstUseAndKept();
    void buildSetsLocaleFontAndTheme();
    void identityMatchesTheDesktopEntry();
    void themeChangeRepaintsTheWindow();
    void themePaletteFollowsTheColourTable();
};

void TestStartUp::notificationPermission_data()
{
    QTest::addColumn<bool>("denied");
    QTest::addColumn<int>("requests");
    QTest::newRow("granted: nothing asked") << false << 0;
    QTest::newRow("denied: asked once") << true << 1;
}

void TestStartUp::notificationPermission()
{
    QFETCH(bool, denied);
    QFETCH(int, requests);
    // The permission starts in the row's status and counts the requests it gets, so asking twice
    // when denied fails as surely as not asking.
    MemoryNotificationPermission permission(denied ? NotificationPermission::Status::Denied
                                                   : NotificationPermission::Status::Granted);
    // The request has no answer here: start-up must finish without one.
    QCoro::waitFor(askNotificationPermission(&permission));
    QCOMPARE(permission.requests(), requests);
}

void TestStartUp::desktopHasNothingToAsk()
{
    DesktopNotificationPermission desktop;
    QCOMPARE(QCoro::waitFor(desktop.status()), NotificationPermission::Status::Granted);
    QCoro::waitFor(askNotificationPermission(&desktop));
    // A null permission is accepted too: the test passes when the task simply ends.
    QCoro::waitFor(askNotificationPermission(nullptr));
}

void TestStartUp::fontFamily_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("PTSans itself") << QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("PTSans")} << "PTSans";
    // "PT Sans Caption" comes first and begins with the wanted name, so matching by prefix would
    // pick the wrong family.
    QTest::newRow("Debian's PT Sans") << QStringList{QStringLiteral("PT Sans Caption"), QStringLiteral("PT Sans"),
                                                     QStringLiteral("PT Serif")}
                                      << "PT Sans";
    // "PT Sans" is listed first here, so the choice follows a fixed preference and not the order
    // of the list.
    QTest::newRow("prefers PTSans") << QStringList{QStringLiteral("PT Sans"), QStringLiteral("PTSans")} << "PTSans";
    // An empty answer means no family fits; buildSetsLocaleFontAndTheme() skips its font check on
    // it.
    QTest::newRow("none: keep the default") << QStringList{QStringLiteral("DejaVu Sans")} << "";
}

void TestStartUp::fontFamily()
{
    QFETCH(QStringList, families);
    QFETCH(QString, chosen);
    QCOMPARE(MyApp::chooseFontFamily(families), chosen);
}

void TestStartUp::initialLocation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("location");
    QTest::newRow("none") << QStringList{QStringLiteral("lk-client")} << "/";
    QTest::newRow("deep link") << QStringList{QStringLiteral("lk-client"), QStringLiteral("/appload/Prog7/Type2/Doc15")}
                               << "/appload/Prog7/Type2/Doc15";
    // The path is third here: taking whatever follows the program's name would give "--verbose" as
    // the location.
    QTest::newRow("options skipped") << QStringList{QStringLiteral("lk-client"), QStringLiteral("--verbose"),
                                                    QStringLiteral("/appload/testlink1")}
                                     << "/appload/testlink1";
}

void TestStartUp::initialLocation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, location);
    QCOMPARE(MyApp::initialLocation(arguments), location);
}

void TestStartUp::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("starts"); // the answer's first words; "" when the client starts
    const QString help = QStringLiteral("Использование: lk-client");
    const QString version = QStringLiteral("lk-client 9.8.7\n");
    QTest::newRow("--help") << QStringList{QStringLiteral("lk-client"), QStringLiteral("--help")} << help;
    QTest::newRow("-h") << QStringList{QStringLiteral("lk-client"), QStringLiteral("-h")} << help;
    QTest::newRow("--version") << QStringList{QStringLiteral("lk-client"), QStringLiteral("--version")} << version;
    // The option counts wherever it stands, and wins over the link before it.
    QTest::newRow("-v after a link") << QStringList{QStringLiteral("lk-client"), QStringLiteral("/appload/testlink1"),
                                                    QStringLiteral("-v")}
                                     << version;
    QTest::newRow("a deep link starts the client")
        << QStringList{QStringLiteral("lk-client"), QStringLiteral("/appload/Prog7/Type2/Doc15")} << QString();
    QTest::newRow("no arguments") << QStringList{QStringLiteral("lk-client")} << QString();
    // "--helpme" begins with "--help", so options have to match as whole words.
    QTest::newRow("a word like an option is no option")
        << QStringList{QStringLiteral("lk-client"), QStringLiteral("--helpme")} << QString();
}

void TestStartUp::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, starts);
    const std::optional<QString> answer = MyApp::commandLineAnswer(arguments, QStringLiteral("9.8.7"));
    // Whether there is an answer is compared first: every string starts with "", so an unwanted
    // answer would pass the check below.
    QCOMPARE(answer.has_value(), !starts.isEmpty());
    if (answer)
        QVERIFY2(answer->startsWith(starts), qPrintable(*answer));
}

void TestStartUp::modelsAreMadeOnFirstUseAndKept()
{
    AppContext context;
    QVERIFY(context.createdModels().isEmpty());
    ThemeModel *theme = &context.theme();
    QCOMPARE(&context.theme(), theme);
    LoadModel *load = &context.load();
    QCOMPARE(&context.load(), load);
    // Names are listed in order of first use. The exact list also shows that the repeated calls
    // added nothing and that neither model brought in another.
    QCOMPARE(context.createdModels(), (QStringList{QStringLiteral("ThemeModel"), QStringLiteral("LoadModel")}));
}

void TestStartUp::buildSetsLocaleFontAndTheme()
{
    // Declared first and so destroyed last: the window and the app are both given its address.
    AppContext context;
    MainWindow window(&context);
    MyApp app(&context, &window);
    app.build();
    QCOMPARE(QLocale().language(), QLocale::Russian);
    QCOMPARE(window.locale().language(), QLocale::Russian);
    // Without Qt's Russian catalogue translate() returns the source text, so the check is made
    // only where the file is installed.
    if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
        QVERIFY(QCoreApplication::translate("QLineEdit", "&Copy") != QStringLiteral("&Copy"));
    const QString family = MyApp::chooseFontFamily(QFontDatabase::families());
    if (!family.isEmpty())
        QCOMPARE(QApplication::font().family(), family);
    QCOMPARE(QApplication::palette().color(QPalette::Window), context.theme().backgroundColor());
    // The window's palette is polled, as it may follow only once events are processed. The text
    // colour after it is read once, which relies on both colours arriving together.
    QTRY_COMPARE(window.palette().color(QPalette::Window), context.theme().backgroundColor());
    QCOMPARE(window.palette().color(QPalette::WindowText), context.theme().textColor());
}

// Task bars and Wayland compositors find the desktop entry by the desktop
// file name (and its Icon=); the window shows the client's icon even when the
// client was never installed.
void TestStartUp::identityMatchesTheDesktopEntry()
{
    MyApp::setIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("lk-client"));
    QFile entry(QStringLiteral(LK_TEST_DATA_DIR "/../../dist/lk-client.desktop.in"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray lines = entry.readAll();
    // The line breaks on both sides pin the whole line: "Icon=lk-client-old" or a key that merely
    // ends in "Icon" would not match.
    QVERIFY(lines.contains("\nIcon=lk-client\n"));
    QVERIFY(lines.contains("\nStartupWMClass=lk-client\n"));
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    const QImage drawn = icon.pixmap(QSize(48, 48)).toImage();
    QVERIFY(!drawn.isNull());
    const QImage svg =
        QIcon(QStringLiteral(LK_TEST_DATA_DIR "/../../dist/lk-client.svg")).pixmap(QSize(48, 48)).toImage();
    // Icons loaded separately have different cache keys, so the drawn pixels are compared, in one
    // format because images of different formats can compare unequal.
    QCOMPARE(drawn.convertToFormat(QImage::Format_ARGB32), svg.convertToFormat(QImage::Format_ARGB32));
    AppContext context;
    MainWindow window(&context);
    // Here the key does serve: the window must carry the very icon set on the application, without
    // build() being called.
    QCOMPARE(window.windowIcon().cacheKey(), icon.cacheKey());
}

void TestStartUp::themeChangeRepaintsTheWindow()
{
    AppContext context;
    MainWindow window(&context);
    MyApp app(&context, &window);
    app.build();
    window.show();
    QTRY_COMPARE(window.palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFFFF));

    context.theme().changeTheme(ThemeType::dark);
    // The new colours need not be there when changeTheme() returns, so they are waited for.
    QTRY_COMPARE(window.palette().color(QPalette::Window), QColor::fromRgba(0xFF34425F));
    QTRY_COMPARE(window.palette().color(QPalette::Text), QColor::fromRgba(0xFFFFFFFF));
    QCOMPARE(window.palette().color(QPalette::Base), QColor::fromRgba(0xFF3D4F75));

    // The way back is checked as well, to catch a dark colour that stays behind.
    context.theme().changeTheme(ThemeType::light);
    QTRY_COMPARE(window.palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFFFF));
    QTRY_COMPARE(window.palette().color(QPalette::Button), softBlueColor.base);
}

void TestStartUp::themePaletteFollowsTheColourTable()
{
    ThemeModel theme;
    theme.setChange(ThemeType::dark);
    const QPalette p = MyApp::themePalette(theme, QPalette());
    QCOMPARE(p.color(QPalette::Window), theme.backgroundColor());
    QCOMPARE(p.color(QPalette::Text), theme.textColor());
    QCOMPARE(p.color(QPalette::Base), theme.fillColor());
    QCOMPARE(p.color(QPalette::Link), theme.accentColor());
    QCOMPARE(p.color(QPalette::Highlight), QColor::fromRgba(0xFF2196F3));

    // Half way through the change the colours lie between the two.
    ThemeModel light;
    const QPalette from = MyApp::themePalette(light, QPalette());
    const QPalette mid = MyApp::blend(from, p, 0.5);
    const QColor m = mid.color(QPalette::Window);
    // Red goes from 255 in the light theme to 0x34, which is 52, so half way is about 153. The
    // strict bounds reject a blend that returns either end.
    QVERIFY(m.red() < 255 && m.red() > 0x34);
    // The ends must be exact, or a finished change would leave the window slightly off its theme's
    // colour.
    QCOMPARE(MyApp::blend(from, p, 1.0).color(QPalette::Window), p.color(QPalette::Window));
    QCOMPARE(MyApp::blend(from, p, 0.0).color(QPalette::Window), from.color(QPalette::Window));
}

QTEST_MAIN(TestStartUp)
#include "tst_start_up.moc"
