#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

#include "data_parsers/logger.h"

// Base address of a server host: "http://" for a host with a port, else "https://".
QString urlHttp(const QString &host);
// Whether the text is a host with an optional port, as an own server's
// address is typed: a name (letters, digits, "-", dot-separated labels; no
// character that another one stands for), a dotted-decimal IPv4 address in
// its plain form or a bracketed IPv6 address, then ":" and a port 1-65535.
// No scheme, path, user or blanks; every accepted text makes a URL.
bool isServerHost(const QString &text);

// Style words of the form description. Every comparison is exact: case
// counts and nothing is trimmed. Pure functions; an error is an empty optional.

// The six shape kinds, in the order the shape drawing selects on.
enum class ShapeType { rectangle, square, roundRectangle, roundSquare, ellipse, circle };

// Colour word or decimal "R:G:B" triple as the integer "ff" + hex(R) + hex(G) +
// hex(B); a part above 255 makes it wider than 32 bits. Empty for an unknown
// word or a malformed triple.
std::optional<quint64> colorParseValue(const QString &text);
// The same as a colour: the low 32 bits as AARRGGBB.
std::optional<QColor> colorParse(const QString &text);
// Whether a "Font-color" value is drawn from its own text outside the standard theme.
bool nativeColor(const QString &text);
// Each of red, green and blue becomes 255 minus itself; opaque pure blue
// becomes light sky blue instead.
QColor invertColor(const QColor &color);
// "Painting" of buttons and gradient panels: the theme's fill colour for
// "светлым", its background colour for anything else.
QColor colorBackgroundParse(const QColor &fillColor, const QColor &backgroundColor, const QString &painting);
template <class Theme>
QColor colorBackgroundParse(const Theme &theme, const QString &painting)
{
    return colorBackgroundParse(QColor(theme.fillColor()), QColor(theme.backgroundColor()), painting);
}

// "Font-style": one of seven exact word combinations, else none.
std::optional<QFont::Weight> fontWeightParse(const QString &fontStyle); // Bold or none
std::optional<QFont::Style> fontStyleParse(const QString &fontStyle);   // StyleItalic or none
bool decorationParse(const QString &fontStyle);                         // underline

// Anchors: only "лево" and "право" count.
double anchorLeft(const QString &anchors, double left, double extra);
double anchorWidth(const QString &anchors, double width, double extra);
double anchorWidthParents(const QString &anchors, const QString &containerAnchors, double width, double extra);

// Corner radii of a gradient panel, circular or zero.
struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;
    bool operator==(const CornerRadii &) const = default;
};
// A panel's corners from its "FrameEdges" and "Radius"; empty when a corner
// is named and the radius is not a number.
std::optional<CornerRadii> panelParserRadius(const QString &frameEdges, const QString &radius);

// "BrushStyle": filled when it contains "сплошной" or "сплошная".
bool brushStyleParse(const QString &text);
// "ShapeType": an unknown word gives rectangle.
ShapeType shapeTypeParse(const QString &text);
