#include "form_widgets/form_field_widget/picker_kit.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/theme_model.h"

namespace picker_kit {

QPushButton *tile(const QString &text, const ThemeModel &theme, QWidget *parent)
{
    // QPushButton draws no markup, and "&" is doubled so it shows instead of
    // making a shortcut.
    auto *b = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")), parent);
    b->setObjectName(QStringLiteral("pickerTile"));
    b->setAccessibleName(text);
    b->setMinimumHeight(60);
    b->setCursor(Qt::PointingHandCursor);
    auto *shadow = new QGraphicsDropShadowEffect(b);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    b->setGraphicsEffect(shadow);
    styleTile(b, theme);
    return b;
}

void styleTile(QPushButton *tile, const ThemeModel &theme)
{
    const ColorSwatch &swatch = theme.primarySwatch();
    tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px;"
                                       " padding: 4px 8px; font-size: 15px; }"
                                       " QPushButton:pressed { background: %3; }")
                            .arg(cssColor(swatch.base), cssColor(theme.textColor()), cssColor(swatch.shade(500))));
}

void clearTiles(QList<QPushButton *> &tiles, QVBoxLayout *column)
{
    for (QPushButton *t : tiles) {
        t->hide();
        t->deleteLater();
    }
    tiles.clear();
    while (QLayoutItem *item = column->takeAt(0))
        delete item;
}

void paintArea(QScrollArea *area, const ThemeModel &theme)
{
    for (QWidget *w : {area->viewport(), area->widget()}) {
        if (!w)
            continue;
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, theme.backgroundColor());
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
}

QIcon searchIcon(const QColor &color)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(8, 8, 24, 24));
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
    QAction *icon = field->findChild<QAction *>(QStringLiteral("searchIcon"));
    if (!icon) {
        icon = field->addAction(QIcon(), QLineEdit::TrailingPosition);
        icon->setObjectName(QStringLiteral("searchIcon"));
        icon->setText(QStringLiteral("Поиск"));
    }
    icon->setIcon(searchIcon(theme.accentColor()));
}

} // namespace picker_kit
