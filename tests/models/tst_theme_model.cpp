/*
 * Tests the colours and title style of the three themes, the contrast of their texts, the storing
 * and loading of the choice, and the seasonal snow. The settings are the state shared between
 * models: a test acts out a restart by making a new model that loads what an earlier one stored.
 * They are cleared before every test function and data row. The snow tests replace the model's
 * clock before loading, so the results don't depend on the day of the run.
 */
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "platform/app_settings.h"
#include "models/theme_model.h"
#include "support/contrast.h"
#include "support/test_env.h"

namespace {
QColor argb(QRgb v) { return QColor::fromRgba(v); }
// The fallback text lets a test tell a missing key from a stored empty text.
QString stored(const char *key) { return AppSettings::value(QString::fromLatin1(key), QStringLiteral("<none>")); }
// A null string removes the key, while an empty one is stored as a value. loadTheme_data() needs
// both, because they lead to different themes.
void store(const char *key, const QString &v)
{
    if (v.isNull())
        AppSettings::remove(QString::fromLatin1(key));
    else
        AppSettings::setValue(QString::fromLatin1(key), v);
}
using ThemeColour = std::function<QColor(const ThemeModel &)>;
} // namespace

class TestThemeModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // QTest calls this before each data row as well, so a code stored by one row can't reach the
    // next.
    void init() { QSettings().clear(); }

    void swatches();
    void startsStandart();
    void colourTable_data();
    void colourTable();
    void standartKeepsShadeAndOutline();
    void textContrast_data();
    void textContrast();
    void changeThemeStoresAndNotifies();
    void loadTheme_data();
    void loadTheme();
    void chosenThemeSurvivesARestart();
    void snowSeason_data();
    void snowSeason();
    void snowSeasonIsNeverSetBack();
    void snowSwitch();
};

void TestThemeModel::swatches()
{
    QCOMPARE(softBlueColor.base, argb(0xFF6B93F5));
    QCOMPARE(beigeColor.base, argb(0xFFDCD8CB));
    const int keys[] = {50, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    // The alphas are tenths of 255, rounded up at the half: the fifth is 127.5, which gives 128 or
    // 0x80.
    const int alphas[] = {0x1A, 0x33, 0x4D, 0x66, 0x80, 0x99, 0xB3, 0xCC, 0xE6, 0xFF};
    // The names differ only in case: softbluecolor is checked for its ten entries, softBlueColor
    // for its base and shade().
    QCOMPARE(softbluecolor.size(), 10);
    QCOMPARE(beigecolor.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // The alpha goes into the top byte above an unchanged RGB part. For key 500 it is 0x99, so
        // the blue shade is 0x996B93F5.
        QCOMPARE(softBlueColor.shade(keys[i]).rgba(), (QRgb(alphas[i]) << 24) | 0x6B93F5u);
        QCOMPARE(beigeColor.shade(keys[i]).rgba(), (QRgb(alphas[i]) << 24) | 0xDCD8CBu);
    }
}

void TestThemeModel::startsStandart()
{
    ThemeModel t;
    QCOMPARE(t.themeType(), ThemeType::standart);
    QCOMPARE(t.primarySwatch(), beigeColor);
    // White holds for a fresh model only. Going back to standart from another theme doesn't
    // restore it, see standartKeepsShadeAndOutline().
    QCOMPARE(t.shadeColor(), argb(0xFFFFFFFF));
    QCOMPARE(t.outlineColor(), argb(0xFFFFFFFF));
    QCOMPARE(t.snowVisible(), false);
    // Enabled alone doesn't show snow; the season has to be set as well, and that happens in
    // loadSnowTheme().
    QCOMPARE(t.snowEnabled(), true);
    QCOMPARE(t.snowSeen(), false);
    QCOMPARE(t.snowSeason(), false);
    QCOMPARE(t.appBarElevation(), 4.0);
}

void TestThemeModel::colourTable_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<bool>("blueSwatch");
    // background, text, accent, fill, border, grey, appBar, titleColour
    QTest::addColumn<QList<QRgb>>("colours");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<double>("titleSize");
    QTest::addColumn<int>("titleWeight");

    QTest::newRow("standart") << 0 << false << QList<QRgb>{0xFFFFFFFF, 0xFF41516B, 0xFF41516B, 0xFFFFFFFF,
                                                           0xFFAAB2C5, 0xFFE0E0E0, 0xFFDCD8CB, 0xFF000000}
                              << 4.0 << 20.0 << 400;
    QTest::newRow("light") << 1 << true << QList<QRgb>{0xFFFFFFFF, 0xFF41516B, 0xFF41516B, 0xFFFFFFFF,
                                                       0xFFAAB2C5, 0xFFE0E0E0, 0xFFFFFFFF, 0xFF5B86F0}
                           << 0.0 << 22.0 << 600;
    QTest::newRow("dark") << 2 << true << QList<QRgb>{0xFF34425F, 0xFFFFFFFF, 0xFFAAB2C5, 0xFF3D4F75,
                                                      0xFF3D4F75, 0xFF3D4F75, 0xFF34425F, 0xFF6B93F5}
                          << 0.0 << 22.0 << 600;
}

void TestThemeModel::colourTable()
{
    QFETCH(int, theme);
    QFETCH(bool, blueSwatch);
    QFETCH(QList<QRgb>, colours);
    QFETCH(double, elevation);
    QFETCH(double, titleSize);
    QFETCH(int, titleWeight);

    ThemeModel t;
    QSignalSpy changed(&t, &ThemeModel::changed);
    // The rows carry the number of the theme: 0 standart, 1 light, 2 dark. The same numbers are
    // written to the settings, so reordering the enum would change the meaning of saved choices.
    t.setChange(ThemeType(theme));
    QCOMPARE(changed.count(), 0); // setChange neither notifies nor stores
    QCOMPARE(stored(AppSettings::kThemeKey), QStringLiteral("<none>"));
    QCOMPARE(t.themeType(), ThemeType(theme));
    QCOMPARE(t.primarySwatch(), blueSwatch ? softBlueColor : beigeColor);
    // The indexes follow the order named at the "colours" column. A colour inserted in the middle
    // of a row shifts every check after it.
    QCOMPARE(t.backgroundColor(), argb(colours[0]));
    QCOMPARE(t.textColor(), argb(colours[1]));
    QCOMPARE(t.accentColor(), argb(colours[2]));
    QCOMPARE(t.fillColor(), argb(colours[3]));
    QCOMPARE(t.borderColor(), argb(colours[4]));
    QCOMPARE(t.greyColor(), argb(colours[5]));
    QCOMPARE(t.appBarColor(), argb(colours[6]));
    QCOMPARE(t.appBarTitleStyle().color, argb(colours[7]));
    QCOMPARE(t.appBarElevation(), elevation);
    QCOMPARE(t.appBarTitleStyle().fontSize, titleSize);
    QCOMPARE(t.appBarTitleStyle().fontWeight, titleWeight);
}

void TestThemeModel::standartKeepsShadeAndOutline()
{
    ThemeModel t;
    t.setChange(ThemeType::light);
    QCOMPARE(t.shadeColor(), argb(0xFFDCDCDC));
    QCOMPARE(t.outlineColor(), argb(0xFFAAB2C5));
    t.setChange(ThemeType::dark);
    QCOMPARE(t.shadeColor(), argb(0xFF34425F));
    QCOMPARE(t.outlineColor(), argb(0xFF3D4F75));
    // Standart sets its own background and text but leaves these two colours as the previous theme
    // had them. Coming from dark they are 0xFF34425F and 0xFF3D4F75; the order of the calls above
    // is therefore part of the test.
    t.setChange(ThemeType::standart);
    QCOMPARE(t.shadeColor(), argb(0xFF34425F));
    QCOMPARE(t.outlineColor(), argb(0xFF3D4F75));
    QCOMPARE(t.backgroundColor(), argb(0xFFFFFFFF));
    QCOMPARE(t.textColor(), argb(0xFF41516B));
}

// Every text colour of a theme against the fill it is drawn on: 4.5 : 1,
// 3 : 1 for text of 18 px and more.
void TestThemeModel::textContrast_data()
{
    QTest::addColumn<int>("theme");
    // A row holds functions instead of colours, because the colours are known only after
    // textContrast() has set the theme on its own model.
    QTest::addColumn<ThemeColour>("text");
    QTest::addColumn<ThemeColour>("fill");
    QTest::addColumn<double>("least");

    const ThemeColour text = [](const ThemeModel &t) { return t.textColor(); };
    const ThemeColour accent = [](const ThemeModel &t) { return t.accentColor(); };
    const ThemeColour background = [](const ThemeModel &t) { return t.backgroundColor(); };
    const ThemeColour fill = [](const ThemeModel &t) { return t.fillColor(); };
    const ThemeColour primary = [](const ThemeModel &t) { return t.primarySwatch().base; };
    const ThemeColour onPrimary = [](const ThemeModel &t) { return t.onPrimaryColor(); };
    const ThemeColour weekend = [](const ThemeModel &t) { return t.weekendColor(); };
    const ThemeColour title = [](const ThemeModel &t) { return t.appBarTitleStyle().color; };
    const ThemeColour appBar = [](const ThemeModel &t) { return t.appBarColor(); };
    const char *names[] = {"standart", "light", "dark"};
    for (int theme = 0; theme < 3; ++theme) {
        // Adds one row named after theme and use, such as "dark: text in a field". Six uses in
        // three themes make 18 rows.
        auto row = [&](const char *what, const ThemeColour &fg, const ThemeColour &bg, double least) {
            QTest::addRow("%s: %s", names[theme], what) << theme << fg << bg << least;
        };
        row("text on the background", text, background, 4.5);
        row("text in a field", text, fill, 4.5);
        row("accent text on the background", accent, background, 4.5);
        row("raised button and chosen segment", onPrimary, primary, 4.5);
        row("calendar weekend", weekend, background, 4.5);
        // The titles are 20 or 22 px in colourTable_data(), so the lower limit applies. The light
        // one, 0xFF5B86F0 on white, has about 3.4 : 1 by the WCAG formula and would fail at 4.5; a
        // title made smaller than 18 px would need a darker colour.
        row("app bar title (20 px and more)", title, appBar, 3.0);
    }
}

void TestThemeModel::textContrast()
{
    QFETCH(int, theme);
    QFETCH(ThemeColour, text);
    QFETCH(ThemeColour, fill);
    QFETCH(double, least);
    ThemeModel t;
    t.setChange(ThemeType(theme));
    // The colours are read here, after setChange(), so they belong to the theme of the row.
    const double ratio = contrastRatio(text(t), fill(t));
    QVERIFY2(ratio >= least,
             qPrintable(QStringLiteral("%1 on %2: %3 : 1").arg(text(t).name(), fill(t).name()).arg(ratio, 0, 'f', 2)));
}

void TestThemeModel::changeThemeStoresAndNotifies()
{
    ThemeModel t;
    QSignalSpy changed(&t, &ThemeModel::changed);
    t.changeTheme(ThemeType::dark);
    QCOMPARE(t.themeType(), ThemeType::dark);
    QCOMPARE(stored(AppSettings::kThemeKey), QStringLiteral("2"));
    QCOMPARE(changed.count(), 2); // once changed, once stored
    t.changeTheme(ThemeType::standart);
    // The default theme is written as "0" too; its key is not removed.
    QCOMPARE(stored(AppSettings::kThemeKey), QStringLiteral("0"));
}

void TestThemeModel::loadTheme_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<int>("after");
    // A missing key means standart, whatever theme was set before. The unreadable values below
    // leave the current theme alone instead.
    QTest::newRow("nothing stored") << 2 << QString() << 0;
    QTest::newRow("0") << 2 << "0" << 0;
    QTest::newRow("1") << 0 << "1" << 1;
    QTest::newRow("2") << 0 << "2" << 2;
    // 3 is the first number past dark, the last theme.
    QTest::newRow("out of range keeps the theme") << 1 << "3" << 1;
    QTest::newRow("garbage keeps the theme") << 2 << "dark" << 2;
    // The key exists here with an empty text, so the theme stays 1; without the key it would
    // become 0.
    QTest::newRow("empty keeps the theme") << 1 << "" << 1;
}

void TestThemeModel::loadTheme()
{
    QFETCH(int, before);
    QFETCH(QString, stored);
    QFETCH(int, after);
    // Must come before loadTheme(), which reads the settings. The fetched variable hides the
    // helper stored() in this function.
    store(AppSettings::kThemeKey, stored);
    ThemeModel t;
    t.setChange(ThemeType(before));
    QSignalSpy changed(&t, &ThemeModel::changed);
    t.loadTheme();
    QCOMPARE(t.themeType(), ThemeType(after));
    // The colours are compared with those of a model set directly, so a load that changed only the
    // type and left the old colours would fail.
    ThemeModel reference;
    reference.setChange(ThemeType(after));
    QCOMPARE(t.backgroundColor(), reference.backgroundColor());
    QCOMPARE(t.appBarColor(), reference.appBarColor());
    // One signal comes in every row, also where the theme is kept.
    QCOMPARE(changed.count(), 1);
}

void TestThemeModel::chosenThemeSurvivesARestart()
{
    {
        // The block destroys the first model before the next one is made, so the choice can pass
        // only through the settings.
        ThemeModel t;
        t.changeTheme(ThemeType::light);
    }
    ThemeModel next;
    next.loadTheme();
    QCOMPARE(next.themeType(), ThemeType::light);
    QCOMPARE(next.primarySwatch(), softBlueColor);
}

// The code written back is 2 for enabled plus 1 for seen: 3 is on and seen, 1 is off and seen, 2
// is on and not seen. Among the months tested, December and January are in season. Snow is visible
// when it is both in season and enabled.
void TestThemeModel::snowSeason_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<bool>("season");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("storedAfter");

    QTest::newRow("first start in December") << 12 << QString() << true << true << true << true << "3";
    QTest::newRow("first start in January") << 1 << QString() << true << true << true << true << "3";
    QTest::newRow("first start in March") << 3 << QString() << false << true << false << false << "2";
    QTest::newRow("January, switched off and seen") << 1 << "1" << true << false << true << false << "1";
    // Loading in season marks the snow as seen but respects the switch, so 0 becomes 1 and nothing
    // is shown.
    QTest::newRow("December, switched off, not seen") << 12 << "0" << true << false << true << false << "1";
    // Loading out of season turns the switch on and clears seen, so 1 becomes 2. That is how
    // switching off lasts for one season only.
    QTest::newRow("February, switched off: on again") << 2 << "1" << false << true << false << false << "2";
    QTest::newRow("November, on and seen") << 11 << "3" << false << true << false << false << "2";
    QTest::newRow("December, on and seen") << 12 << "3" << true << true << true << true << "3";
    // 4 is accepted when read, but it is written back as 3.
    QTest::newRow("December, 4 is on") << 12 << "4" << true << true << true << true << "3";
    // The code is ignored and the fresh model's values stay, enabled and not seen. December then
    // sets seen, which gives 2 + 1 = 3.
    QTest::newRow("December, unknown code keeps defaults") << 12 << "9" << true << true << true << true << "3";
    QTest::newRow("July, unknown code") << 7 << "x" << false << true << false << false << "2";
}

void TestThemeModel::snowSeason()
{
    QFETCH(int, month);
    QFETCH(QString, stored);
    QFETCH(bool, season);
    QFETCH(bool, enabled);
    QFETCH(bool, seen);
    QFETCH(bool, visible);
    QFETCH(QString, storedAfter);

    store(AppSettings::kSnowThemeKey, stored);
    ThemeModel t;
    // The clock has to be set before loadSnowTheme(), which takes the season from it.
    t.setClock([month] { return QDate(2026, month, 15); });
    QSignalSpy changed(&t, &ThemeModel::changed);
    t.loadSnowTheme();
    QCOMPARE(t.snowSeason(), season);
    QCOMPARE(t.snowEnabled(), enabled);
    QCOMPARE(t.snowSeen(), seen);
    QCOMPARE(t.snowVisible(), visible);
    // The fetched variable stored hides the helper of that name, so the helper needs the leading
    // colons.
    QCOMPARE(::stored(AppSettings::kSnowThemeKey), storedAfter);
    QCOMPARE(changed.count(), 2); // the rule, then the store
}

void TestThemeModel::snowSeasonIsNeverSetBack()
{
    ThemeModel t;
    int month = 12;
    // Captured by reference, so that the later assignment to month reaches the clock the model
    // already holds. The second load must use the same model, since a new one starts with
    // snowSeason() false.
    t.setClock([&month] { return QDate(2026, month, 31); });
    t.loadSnowTheme();
    QVERIFY(t.snowSeason());
    month = 2;
    t.loadSnowTheme();
    QVERIFY(t.snowSeason());
}

void TestThemeModel::snowSwitch()
{
    ThemeModel t;
    t.setClock([] { return QDate(2026, 12, 1); });
    t.loadSnowTheme();
    QVERIFY(t.snowVisible());
    // Attached after the load, whose own two signals would otherwise be counted.
    QSignalSpy changed(&t, &ThemeModel::changed);

    t.setSnowEnabled(false);
    t.changeSnowTheme();
    QVERIFY(!t.snowVisible());
    QCOMPARE(stored(AppSettings::kSnowThemeKey), QStringLiteral("1"));
    // The setter and changeSnowTheme() give one signal between them.
    QCOMPARE(changed.count(), 1);

    t.setSnowEnabled(true);
    t.changeSnowTheme();
    QVERIFY(t.snowVisible());
    // On and still seen: 2 + 1. Switching doesn't clear the seen mark.
    QCOMPARE(stored(AppSettings::kSnowThemeKey), QStringLiteral("3"));

    // Off for the rest of this season only.
    t.setSnowEnabled(false);
    t.changeSnowTheme();
    // The three models below share the settings and must load in this order. January finds 1 and
    // keeps the snow off, March is out of season and stores 2, and December finds that 2 and shows
    // snow again.
    ThemeModel january;
    january.setClock([] { return QDate(2027, 1, 10); });
    january.loadSnowTheme();
    QVERIFY(!january.snowVisible());
    ThemeModel march;
    march.setClock([] { return QDate(2027, 3, 1); });
    march.loadSnowTheme();
    // The switch is on again although nobody called setSnowEnabled(); the load out of season did
    // it.
    QVERIFY(march.snowEnabled());
    ThemeModel december;
    december.setClock([] { return QDate(2027, 12, 1); });
    december.loadSnowTheme();
    QVERIFY(december.snowVisible());
}

// The class is declared in this source file, so the moc output has to be included below for its
// meta-object code to be compiled.
QTEST_MAIN(TestThemeModel)
#include "tst_theme_model.moc"
