/*
 * Keeps the bar's layout, buttons and colours together, so that buttons and palette may be set in
 * either order.
 */
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include "models/theme_model.h"
#include "ui/widget_kit.h"

class QLabel;
class QHBoxLayout;

// The bar at the top of a page: an optional leading button, a centred
// title and optional trailing buttons.
class SigninAppBar final : public QWidget {
    Q_OBJECT
public:
    explicit SigninAppBar(const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    QAbstractButton *setLeading(SigninGlyph glyph, const QString &name);
    QAbstractButton *addTrailing(SigninGlyph glyph, const QString &name);
    QAbstractButton *leading() const { return m_leading; }
    void applyPalette(const ThemeColors &p);
    // The repaint is needed because paintEvent() reads the flag.
    void setTransparent(bool on)
    {
        m_transparent = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title;
    QHBoxLayout *m_row;
    // Null until setLeading() is called.
    QAbstractButton *m_leading = nullptr;
    QList<QAbstractButton *> m_trailing;
    // Leading and trailing buttons alike, with the glyph needed to redraw the icon in new colours.
    QList<QPair<QAbstractButton *, SigninGlyph>> m_glyphs;
    // Kept so that buttons added after applyPalette() get its text colour.
    ThemeColors m_palette;
    bool m_transparent = false;
};
