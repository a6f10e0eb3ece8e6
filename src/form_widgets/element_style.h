#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QWidget;

class ThemeModel;
class QWidget;
class AppContext;

// Placement, colour and font rules shared by the element widgets. Every
// property is the text the server sent; these helpers parse it at each build.
class QScrollBar;

namespace element_style {

// Coordinates and sizes are held within this many pixels either way, so a
// box always converts to whole pixels.
inline constexpr double kMaxCoordinate = 1'000'000;
// The largest font pixel size an element asks for.
inline constexpr int kMaxFontPixels = 1000;

// A decimal text ("12", "12.5", "-3") held within +-kMaxCoordinate; nullopt
// for anything else, "NaN", "inf" and what overflows included.
std::optional<double> number(const QString &text);
// number() with a fallback for texts that are no number.
double numberOr(const QString &text, double fallback);

// Width of the window's drawing area that holds the widget, in logical
// pixels; before the widget is in a window, the navigator's window, else 410.
double windowWidth(const QWidget *widget, AppContext *context);
double windowHeight(const QWidget *widget, AppContext *context);

// The element's box by the anchor rule: "Left" moves by extra unless anchored
// "лево"; "Width" stretches by extra when anchored both "лево" and "право".
QRectF anchoredBox(const QString &anchors, const QString &left, const QString &top, const QString &width,
                   const QString &height, double extra);

// Own colour: colorParse of the text; nullopt when it is no colour.
std::optional<QColor> ownColor(const QString &text);
// Outside the standard theme "000:128:255" reads as "107:147:245".
QString blueSubstitution(const ThemeModel &theme, const QString &text);
// Text colour by painting: the own "Font-color" in the standard theme or for a
// native colour; else "нет" own / inverted (dark), "темным" accent, other text colour.
QColor textColorByPainting(const ThemeModel &theme, const QString &fontColor, const QString &painting,
                           bool blueSubstitute);
// Background by painting: "светлым" the fill colour, else the background colour.
QColor backgroundByPainting(const ThemeModel &theme, const QString &painting);

// The base font with the "Font-style" words and a pixel size (1 to
// kMaxFontPixels; 1 for a size that is not finite).
QFont elementFont(QFont base, const QString &fontStyle, double pixelSize);

bool isStandard(const ThemeModel &theme);

// The width of a one-line text in the font, as QFontMetricsF gives it; kept
// per font and text, for captions that repeat across elements and rebuilds.
double textAdvance(const QFont &font, const QString &text);

// Sets the sheet only when it differs: setting one restyles every child, and
// a page with thousands of elements is rebuilt on each notification.
void setStyleSheetIfNew(QWidget *widget, const QString &sheet);

// Fills the widget's background with the colour through its palette. Pages use
// this for the areas that hold element widgets: a style sheet there would put
// every element under the style sheet style, which polishes and draws slower.
void fillBackground(QWidget *widget, const QColor &colour);

// The thin, theme-neutral vertical scroll bar of the form pages, set on the
// scroll bar itself.
void styleScrollBar(QScrollBar *bar);
// The same look through one style object that all such bars share: a bar
// with a sheet of its own parses and polishes it, which costs many plain
// widgets for each of the hundreds of small scroll views a form may hold.
void shareThinScrollBarStyle(QScrollBar *bar);

} // namespace element_style
