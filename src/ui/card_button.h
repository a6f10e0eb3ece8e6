#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>

#include "models/theme_model.h"

// A full-width framed card with one text (regions, organisations). A long
// text wraps inside the card: the card never asks for more than the width
// it is given.
class CardButton final : public QPushButton {
    Q_OBJECT
public:
    explicit CardButton(const QString &text, QWidget *parent = nullptr);
    void applyPalette(const ThemeColors &p, int pointSize = 14, int radius = 5);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    int textFlags(int width) const;

    QColor m_textColor;
    int m_pixelSize = 14;
};
