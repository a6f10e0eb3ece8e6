/*
 * Holds the colours of the current theme and the state of the snow animation, and tells listeners
 * through changed() to read them again. setChange fills the colour members; changeTheme and
 * loadTheme wrap it with storing or reading the theme's code. The snow has four flags, of which
 * only enabled and seen are stored, packed into one number; season and visible are worked out at
 * run time. ThemeColors::of copies the colours out for code that builds style sheets.
 */
#include "models/theme_model.h"

#include "platform/app_settings.h"

namespace {
// Each shade has the base's red, green and blue and differs only in alpha, which replaces the
// alpha of argb. Entry i has opacity (i + 1) / 10: key 50 gets 0x1A = 26, about 0.1 of 255, key
// 200 gets 0x4D = 77, about 0.3, and key 900 is opaque. The two arrays must stay the same length
// as the loop.
QMap<int, QColor> shadesOf(QRgb argb)
{
    static constexpr int keys[] = {50, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    static constexpr int alphas[] = {0x1A, 0x33, 0x4D, 0x66, 0x80, 0x99, 0xB3, 0xCC, 0xE6, 0xFF};
    QMap<int, QColor> out;
    for (int i = 0; i < 10; ++i) {
        QColor c = QColor::fromRgba(argb);
        c.setAlpha(alphas[i]);
        out.insert(keys[i], c);
    }
    return out;
}

// Keeps the alpha byte of 0xAARRGGBB; the plain QColor(QRgb) constructor would ignore it and give
// an opaque colour.
QColor argb(QRgb v) { return QColor::fromRgba(v); }
} // namespace

// The maps must stay above the swatches that copy them: globals of one source file are initialised
// in the order of their definitions, so a swatch placed first would copy an empty map.
const QMap<int, QColor> softbluecolor = shadesOf(0xFF6B93F5);
const QMap<int, QColor> beigecolor = shadesOf(0xFFDCD8CB);
const ColorSwatch softBlueColor{argb(0xFF6B93F5), softbluecolor};
const ColorSwatch beigeColor{argb(0xFFDCD8CB), beigecolor};

ColorSwatch ColorSwatch::fromBase(QRgb v) { return ColorSwatch{argb(v), shadesOf(v)}; }

// Changes only size and weight; the family and the rest come from base. The size is in pixels, so
// it does not follow the screen's point scaling.
QFont TextStyle::font(QFont base) const
{
    base.setPixelSize(qRound(fontSize));
    base.setWeight(QFont::Weight(fontWeight));
    return base;
}

// Starts in the standart theme without reading the store; loadTheme brings in the saved one. Shade
// and outline get white first because setChange leaves them alone for this theme.
ThemeModel::ThemeModel(AppContext *context, QObject *parent)
    : QObject(parent), m_context(context), m_shadeColor(argb(0xFFFFFFFF)), m_outlineColor(argb(0xFFFFFFFF)),
      m_clock([] { return QDate::currentDate(); })
{
    setChange(ThemeType::standart);
}

void ThemeModel::setChange(ThemeType theme)
{
    m_themeType = theme;
    switch (theme) {
    case ThemeType::standart:
        m_primarySwatch = beigeColor;
        m_backgroundColor = argb(0xFFFFFFFF);
        m_textColor = argb(0xFF41516B);
        m_accentColor = argb(0xFF41516B);
        m_fillColor = argb(0xFFFFFFFF);
        m_borderColor = argb(0xFFAAB2C5);
        m_greyColor = argb(0xFFE0E0E0);
        m_onPrimaryColor = argb(0xFF41516B);
        m_weekendColor = argb(0xFFC62828);
        // shadeColor and outlineColor keep what the theme before set.
        m_appBarColor = beigeColor.base;
        m_appBarElevation = 4;
        m_appBarTitleStyle = TextStyle{argb(0xFF000000), 20, 400};
        break;
    case ThemeType::light:
        m_primarySwatch = softBlueColor;
        m_backgroundColor = argb(0xFFFFFFFF);
        m_textColor = argb(0xFF41516B);
        m_accentColor = argb(0xFF41516B);
        m_fillColor = argb(0xFFFFFFFF);
        m_borderColor = argb(0xFFAAB2C5);
        m_greyColor = argb(0xFFE0E0E0);
        m_shadeColor = argb(0xFFDCDCDC);
        m_outlineColor = argb(0xFFAAB2C5);
        // White on the soft blue reads at 2.95 : 1: a dark ink instead.
        m_onPrimaryColor = argb(0xFF172338);
        m_weekendColor = argb(0xFFC62828);
        m_appBarColor = argb(0xFFFFFFFF);
        m_appBarElevation = 0;
        // The soft blue on white is 2.95 : 1, under the 3 : 1 of large text.
        m_appBarTitleStyle = TextStyle{argb(0xFF5B86F0), 22, 600};
        break;
    case ThemeType::dark:
        m_primarySwatch = softBlueColor;
        m_backgroundColor = argb(0xFF34425F);
        m_textColor = argb(0xFFFFFFFF);
        m_accentColor = argb(0xFFAAB2C5);
        m_fillColor = argb(0xFF3D4F75);
        m_borderColor = argb(0xFF3D4F75);
        m_greyColor = argb(0xFF3D4F75);
        m_shadeColor = argb(0xFF34425F);
        m_outlineColor = argb(0xFF3D4F75);
        m_onPrimaryColor = argb(0xFF172338);
        m_weekendColor = argb(0xFFFF9E9E);
        m_appBarColor = argb(0xFF34425F);
        m_appBarElevation = 0;
        m_appBarTitleStyle = TextStyle{softBlueColor.base, 22, 600};
        break;
    }
}

// setChange comes first because saveTheme stores m_themeType. Both saveTheme and this method emit
// changed(), so a listener runs twice for one switch of theme.
void ThemeModel::changeTheme(ThemeType theme)
{
    setChange(theme);
    saveTheme();
    emit changed();
}

void ThemeModel::saveTheme()
{
    AppSettings::setValueInBackground(QString::fromLatin1(AppSettings::kThemeKey), QString::number(int(m_themeType)));
    emit changed();
}

void ThemeModel::loadTheme()
{
    const QString code = AppSettings::value(QString::fromLatin1(AppSettings::kThemeKey), QStringLiteral("0"));
    if (code == u"0")
        m_themeType = ThemeType::standart;
    else if (code == u"1")
        m_themeType = ThemeType::light;
    else if (code == u"2")
        m_themeType = ThemeType::dark;
    // Also runs for an unknown code, which then just applies the current theme's colours again.
    setChange(m_themeType);
    emit changed();
}

// Reads the stored switch, applies the season rule and stores the result. In December or January,
// code "1" (off, seen) keeps the snow hidden and is stored as "1" again. In other months that same
// code becomes on and not seen, stored as "2".
void ThemeModel::loadSnowTheme()
{
    // An empty clock function would throw when called, so the system date stands in for it.
    const int month = m_clock ? m_clock().month() : QDate::currentDate().month();
    if (month == 12 || month == 1)
        m_snowSeason = true;

    // The default "4" is a code saveSnowTheme cannot write, since its largest is 2 + 1 = 3. It
    // means nothing is stored yet and reads like "2": on, not yet seen.
    const QString code = AppSettings::value(QString::fromLatin1(AppSettings::kSnowThemeKey), QStringLiteral("4"));
    if (code == u"0") {
        m_snowEnabled = false;
        m_snowSeen = false;
    } else if (code == u"1") {
        m_snowEnabled = false;
        m_snowSeen = true;
    } else if (code == u"2" || code == u"4") {
        m_snowEnabled = true;
        m_snowSeen = false;
    } else if (code == u"3") {
        m_snowEnabled = true;
        m_snowSeen = true;
    }

    if (m_snowSeason) {
        m_snowSeen = true;
        if (m_snowEnabled)
            m_snowVisible = true;
    } else {
        // Switched off in one season, on again for the next.
        m_snowSeen = false;
        m_snowEnabled = true;
    }
    emit changed();
    saveSnowTheme();
}

// Expects setSnowEnabled() to have been called first. The switch decides alone here: the season is
// not asked, so the snow can be shown in any month.
void ThemeModel::changeSnowTheme()
{
    m_snowVisible = m_snowEnabled;
    saveSnowTheme();
}

void ThemeModel::saveSnowTheme()
{
    // Enabled is the twos and seen the ones: on and not seen gives 2, off and seen gives 1. The
    // branches in loadSnowTheme undo this, so both must change together.
    const int code = 2 * int(m_snowEnabled) + int(m_snowSeen);
    AppSettings::setValueInBackground(QString::fromLatin1(AppSettings::kSnowThemeKey), QString::number(code));
    emit changed();
}

// A copy taken at one moment: it does not follow a later theme change, so take a new one after
// changed(). The title's size is rounded to whole pixels.
ThemeColors ThemeColors::of(const ThemeModel &theme)
{
    ThemeColors c;
    c.themeType = int(theme.themeType());
    c.primary = theme.primarySwatch().base;
    c.background = theme.backgroundColor();
    c.text = theme.textColor();
    c.accent = theme.accentColor();
    c.fill = theme.fillColor();
    c.border = theme.borderColor();
    c.grey = theme.greyColor();
    c.onPrimary = theme.onPrimaryColor();
    c.weekend = theme.weekendColor();
    c.appBar = theme.appBarColor();
    c.appBarElevation = theme.appBarElevation();
    const TextStyle title = theme.appBarTitleStyle();
    c.titleColor = title.color;
    c.titleSize = qRound(title.fontSize);
    c.titleWeight = QFont::Weight(title.fontWeight);
    return c;
}

// name() without the format would drop the alpha. The shade 100 of the soft blue gives
// "#336b93f5", alpha first, the order in which Qt style sheets read eight digits.
QString cssColor(const QColor &c) { return c.name(QColor::HexArgb); }
