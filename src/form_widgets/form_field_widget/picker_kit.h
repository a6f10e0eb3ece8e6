#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class RowListView;
class ThemeModel;

// Pieces the field pickers share: the painted entry tiles and the search field.
namespace picker_kit {

// A one-line field filled with the fill colour, outlined with radius 10,
// text and cursor in the accent colour; withSearchIcon adds the search icon.
void styleField(QLineEdit *field, const ThemeModel &theme, bool withSearchIcon);
// A magnifier in the colour (no picture file of its own).
QIcon searchIcon(const QColor &color);

// The colours of the painted tiles.
struct TileColors {
    QColor base;    // the primary swatch
    QColor pressed; // its shade 500
    QColor text;
    QColor background;
    static TileColors of(const ThemeModel &theme);
};
// Makes the list paint its rows as tiles: a raised surface with radius 5 and
// the entry's text centred, wrapped within the tile (every line of it shown),
// at least 60 high, 10 apart. width 0 spans the list's width; otherwise the
// tiles are that wide and centred. The text of row i comes from text(i).
void setUpTiles(RowListView *list, std::function<QString(int)> text, std::function<TileColors()> colors, int width = 0);
// The tile's text broken into lines at the width (word boundaries, or
// anywhere in a word longer than the line).
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines = 0);

} // namespace picker_kit
