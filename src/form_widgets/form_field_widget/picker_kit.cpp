/*
 * Gives the pickers their common look: a themed text field with an optional search icon, and lists
 * of tiles painted on a RowListView. setUpTiles installs callbacks that measure and paint a row.
 * Both break the text with wrapLines, using the same font and width, so the height given to a row
 * fits the lines later drawn in it. Texts and colours are asked for at each use and not stored
 * here.
 */
#include "form_widgets/form_field_widget/picker_kit.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include "form_widgets/form_field_widget/row_list_view.h"
#include "models/theme_model.h"

namespace picker_kit {

QIcon searchIcon(const QColor &color)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(8, 8, 24, 24));
    // The ring has its centre at (20, 20) and a radius of 12. The handle starts about 14 from the
    // centre, where the 5 wide stroke of the ring ends, so the two join without a gap.
    p.drawLine(QPointF(30, 30), QPointF(41, 41));
    return QIcon(pm);
}

void styleField(QLineEdit *field, const ThemeModel &theme, bool withSearchIcon)
{
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 10px; padding: 8px 10px; font-size: 16px; }")
            .arg(cssColor(theme.fillColor()), cssColor(theme.accentColor()), cssColor(theme.borderColor())));
    // The cursor takes the text colour.
    QPalette pal = field->palette();
    pal.setColor(QPalette::Text, theme.accentColor());
    field->setPalette(pal);
    if (!withSearchIcon)
        return;
    // Found again by name, so styling the field anew after a theme change swaps the picture and
    // adds no second icon.
    QAction *icon = field->findChild<QAction *>(QStringLiteral("searchIcon"));
    if (!icon) {
        icon = field->addAction(QIcon(), QLineEdit::TrailingPosition);
        icon->setObjectName(QStringLiteral("searchIcon"));
        icon->setText(QStringLiteral("Поиск"));
    }
    icon->setIcon(searchIcon(theme.accentColor()));
}

namespace {
constexpr int kTileMinHeight = 60;
constexpr int kTilePadH = 8;
constexpr int kTilePadV = 6;
constexpr int kTileFontPx = 15;
constexpr int kShadow = 4; // room the painted shadow needs below and beside a tile

// Both measuring and painting must use this font, or the line counts would differ.
QFont tileFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(kTileFontPx);
    return f;
}

// The shadow of elevation 5, painted in a few soft layers under the tile.
void paintShadow(QPainter &p, const QRectF &tile)
{
    p.setPen(Qt::NoPen);
    static const int alphas[] = {10, 14, 20, 28};
    // From the widest and faintest layer to the narrowest and darkest. The widest, k = 4, reaches
    // 2 beyond the sides and 3 below, which stays within kShadow.
    for (int k = 4; k >= 1; --k) {
        p.setBrush(QColor(0, 0, 0, alphas[4 - k]));
        p.drawRoundedRect(tile.adjusted(-k / 2.0, -k / 4.0 + 1, k / 2.0, k / 2.0 + 1), 5 + k / 2.0, 5 + k / 2.0);
    }
}
} // namespace

TileColors TileColors::of(const ThemeModel &theme)
{
    const ColorSwatch &swatch = theme.primarySwatch();
    return {swatch.base, swatch.shade(500), theme.textColor(), theme.backgroundColor()};
}

// A maxLines of 0 or less sets no limit. The result holds at least one line, even for an empty
// text, so a tile's height can be worked out from the count.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    // A floor for very narrow or negative widths, which a small row less its padding can give.
    const int avail = std::max(20, width);
    const QFontMetrics fm(font);
    // Most entries are one short line.
    if (!text.contains(u'\n') && fm.horizontalAdvance(text) <= avail)
        return {text.trimmed()};
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(avail);
        // With maxLines 2, the first line wraps as usual and the second gets all that is left.
        // simplified turns line breaks in that rest into spaces, so it stays one line.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last line takes the rest of the text, cut with an ellipsis.
            lines << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, avail);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// A width of 0 or less makes the tiles as wide as their rows. The font is taken from the list now,
// so a later change of the list's font needs another call.
void setUpTiles(RowListView *list, std::function<QString(int)> text, std::function<TileColors()> colors, int width)
{
    const QFont font = tileFont(list->font());
    const int lineHeight = QFontMetrics(font).lineSpacing();
    list->setSpacing(10);
    list->setMargins(QMargins(kShadow, kShadow, kShadow, kShadow));
    list->setEstimatedHeight(kTileMinHeight);
    list->setProperty("tileWidth", width);
    auto tileRect = [width](const QRect &row) {
        if (width <= 0 || width >= row.width())
            return row;
        // Centres the tile: 300 in a row of 400 starts 50 from the left.
        return QRect(row.left() + (row.width() - width) / 2, row.top(), width, row.height());
    };
    RowListView::Delegate d;
    d.height = [text, font, lineHeight, width](int i, int rowWidth) {
        // Must equal the inner width in paint: a tile of 300 leaves 284 for text in both.
        const int w = (width > 0 ? std::min(width, rowWidth) : rowWidth) - 2 * kTilePadH;
        const int lines = int(wrapLines(text(i), font, w).size());
        // With a line spacing of 18, two lines need 48 and the tile stays at 60; three need 66 and
        // it grows.
        return std::max(kTileMinHeight, lines * lineHeight + 2 * kTilePadV);
    };
    d.paint = [text, colors, font, lineHeight, tileRect](QPainter &p, int i, const QRect &row,
                                                         const RowListView::RowState &state) {
        const TileColors c = colors();
        const QRectF tile = tileRect(row);
        p.setRenderHint(QPainter::Antialiasing);
        paintShadow(p, tile);
        // No pen is set here: paintShadow leaves it off, so the tile gets no outline.
        p.setBrush(state.pressed ? c.pressed : c.base);
        p.drawRoundedRect(tile, 5, 5);
        if (state.current) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(c.text, 1.5, Qt::DotLine));
            p.drawRoundedRect(tile.adjusted(2, 2, -2, -2), 4, 4);
        }
        const QRect inner = tile.toRect().adjusted(kTilePadH, kTilePadV, -kTilePadH, -kTilePadV);
        const QStringList lines = wrapLines(text(i), font, inner.width());
        p.setFont(font);
        p.setPen(c.text);
        // Centres the block of lines: one line of 18 in an inner height of 48 starts 15 down.
        int y = inner.top() + (inner.height() - int(lines.size()) * lineHeight) / 2;
        for (const QString &line : lines) {
            p.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignCenter | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    };
    d.text = text;
    list->setDelegate(std::move(d));
}

} // namespace picker_kit
