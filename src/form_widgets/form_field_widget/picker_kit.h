#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ThemeModel;

// Pieces the field pickers share: the raised entry tile and the search field.
namespace picker_kit {

// A raised tile in the primary colour with the entry's text centred (plain text).
QPushButton *tile(const QString &text, const ThemeModel &theme, QWidget *parent = nullptr);
// Restyles a tile for the current theme.
void styleTile(QPushButton *tile, const ThemeModel &theme);
// A one-line field filled with the fill colour, outlined with radius 10,
// text and cursor in the accent colour; withSearchIcon adds the search icon.
void styleField(QLineEdit *field, const ThemeModel &theme, bool withSearchIcon);
// Empties the column; the tiles go later, since a rebuild may run inside a
// tile's own click.
void clearTiles(QList<QPushButton *> &tiles, QVBoxLayout *column);
// The scroll area's viewport and column in the dialog's background colour.
void paintArea(QScrollArea *area, const ThemeModel &theme);
// A magnifier in the colour (no picture file of its own).
QIcon searchIcon(const QColor &color);

} // namespace picker_kit
