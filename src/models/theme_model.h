#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QMap>
#include <QObject>

#include <functional>

class AppContext;

// The three colour themes; their positions are the stored codes.
enum class ThemeType { standart = 0, light = 1, dark = 2 };

// A base colour with its ten shades 50..900 (the base at opacity 0.1..1.0).
struct ColorSwatch {
    QColor base;
    QMap<int, QColor> shades;

    static ColorSwatch fromBase(QRgb argb);
    // The shade under a key of 50, 100, ..., 900; the base colour for any other key.
    QColor shade(int key) const { return shades.value(key, base); }
    bool operator==(const ColorSwatch &o) const { return base == o.base && shades == o.shades; }
};

extern const QMap<int, QColor> softbluecolor;
extern const QMap<int, QColor> beigecolor;
extern const ColorSwatch softBlueColor;
extern const ColorSwatch beigeColor;

struct TextStyle {
    QColor color;
    double fontSize = 14;
    int fontWeight = 400; // 100..900, as QFont::Weight counts
    QFont font(QFont base = QFont()) const;
    bool operator==(const TextStyle &) const = default;
};

// The client's colour set and the switches of the seasonal snow animation.
// The chosen theme and the snow switch are kept in the preference store.
class ThemeModel final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDate()>;

    explicit ThemeModel(AppContext *context = nullptr, QObject *parent = nullptr);

    const ColorSwatch &primarySwatch() const { return m_primarySwatch; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor textColor() const { return m_textColor; }
    QColor accentColor() const { return m_accentColor; }
    QColor fillColor() const { return m_fillColor; }
    QColor borderColor() const { return m_borderColor; }
    QColor greyColor() const { return m_greyColor; }
    QColor shadeColor() const { return m_shadeColor; }
    QColor outlineColor() const { return m_outlineColor; }
    // Text drawn on the primary swatch's colour (raised buttons, the chosen
    // segment, the palette's button text) and the calendar's weekend days:
    // both chosen to read at 4.5 : 1 on what they are drawn on.
    QColor onPrimaryColor() const { return m_onPrimaryColor; }
    QColor weekendColor() const { return m_weekendColor; }
    ThemeType themeType() const { return m_themeType; }
    bool snowVisible() const { return m_snowVisible; }
    bool snowEnabled() const { return m_snowEnabled; }
    bool snowSeen() const { return m_snowSeen; }
    bool snowSeason() const { return m_snowSeason; }
    QColor appBarColor() const { return m_appBarColor; }
    double appBarElevation() const { return m_appBarElevation; }
    TextStyle appBarTitleStyle() const { return m_appBarTitleStyle; }

    // The user's snow switch; changeSnowTheme() then shows or hides and stores it.
    void setSnowEnabled(bool on) { m_snowEnabled = on; }

    // Sets the theme and its colours; neither stores nor notifies.
    void setChange(ThemeType theme);
    // Applies a theme, stores it and notifies.
    void changeTheme(ThemeType theme);
    // Stores the current theme's code under "vorna_theme" and notifies.
    void saveTheme();
    // Takes the stored theme (a code out of range keeps the current one), applies it, notifies.
    void loadTheme();

    // The snow season rule, run once at each start of the start screen.
    void loadSnowTheme();
    // Shows or hides the snow after the switch changed, then stores it.
    void changeSnowTheme();
    // Stores 2 x snowEnabled + snowSeen under "vorna_snow_theme" and notifies.
    void saveSnowTheme();

    // Today's date for the snow season (tests set December or January).
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void changed();

private:
    AppContext *m_context;
    ColorSwatch m_primarySwatch;
    QColor m_backgroundColor;
    QColor m_textColor;
    QColor m_accentColor;
    QColor m_fillColor;
    QColor m_borderColor;
    QColor m_greyColor;
    QColor m_shadeColor;
    QColor m_outlineColor;
    QColor m_onPrimaryColor;
    QColor m_weekendColor;
    ThemeType m_themeType = ThemeType::standart;
    bool m_snowVisible = false;
    bool m_snowEnabled = true;
    bool m_snowSeen = false;
    bool m_snowSeason = false;
    QColor m_appBarColor;
    double m_appBarElevation = 4;
    TextStyle m_appBarTitleStyle;
    Clock m_clock;
};

// The current theme's colours as the screens paint them into style sheets.
struct ThemeColors {
    int themeType = 0; // 0 standart, 1 light, 2 dark
    QColor primary;    // primary swatch
    QColor background;
    QColor text;
    QColor accent;
    QColor fill;
    QColor border;
    QColor grey;
    QColor onPrimary; // text on the primary colour
    QColor weekend;   // the calendar's weekend days
    QColor appBar;
    double appBarElevation = 4;
    QColor titleColor; // app-bar title
    int titleSize = 20;
    QFont::Weight titleWeight = QFont::Normal;

    static ThemeColors of(const ThemeModel &theme);
};

// "#aarrggbb" for style sheets.
QString cssColor(const QColor &c);
