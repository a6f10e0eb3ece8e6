#pragma once

#include <QPushButton>

// The client's raised button, drawn by itself rather than by the style: a
// flat fill in the palette's Button colour with corners rounded by 4 and the
// label in its ButtonText colour, at least 40 high. It keeps no images: the
// fill is painted on every frame, and no style sheet is needed to colour it.
class RaisedButton final : public QPushButton {
    Q_OBJECT
public:
    explicit RaisedButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};
