#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRectF>

#include "form_widgets/element_core.h"
#include "form_widgets/element_picture.h"
#include "json_models/form_elements/form_button.h"
#include "json_models/form_elements/form_popup_menu.h"

class AppContext;

// One "TButton" of a server form in one of three looks: the picture of its
// first child image, a text button, or its own picture with an optional
// caption. A tap shows the editing-forbidden notice, opens the button's popup
// menu or sends its element event.
class ButtonWidget final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { ChildPicture, Text, OwnPicture };

    ButtonWidget(AppContext *context, const QString &parentAnchors, const FButton &element, double formWidth,
                 const PopupMenu &popupMenu, QWidget *parent = nullptr);

    const QString &parentAnchors() const { return m_parentAnchors; }
    const FButton &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }
    const PopupMenu &popupMenu() const { return m_core.menu(); }
    QPoint tapPosition() const { return m_core.tapPosition(); }

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    Look look() const { return m_look; }
    QColor background() const { return m_background; }
    QColor textColor() const { return m_textColor; }
    QFont textFont() const { return m_font; }
    bool hasFrame() const { return m_frame; }
    QColor frameColor() const { return m_frameColor; }
    // The picture as drawn (tinted, at the size drawn), null without one and
    // while a large one is being decoded.
    QImage picture() const { return m_tinted; }
    bool isLoading() const { return m_loader && m_loader->isLoading(); }
    // Where the picture and the caption are drawn, in the widget's coordinates.
    QRectF pictureRect() const { return m_pictureRect; }
    QRectF textRect() const { return m_textRect; }

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void tap();
    element_picture::PictureLoader *loader();

    AppContext *m_context;
    QString m_parentAnchors;
    FButton m_element;
    // Before any child: the widget hands its events to the core, a new child's included.
    ElementCore m_core;
    element_picture::PictureLoader *m_loader = nullptr; // made for the first picture

    QRectF m_box;
    Look m_look = Look::Text;
    bool m_compact = false;
    QColor m_background;
    QColor m_textColor;
    QColor m_dotsColor;
    QFont m_font;
    bool m_frame = false;
    QColor m_frameColor;
    QImage m_tinted;
    QRectF m_pictureRect;
    QRectF m_textRect;
};
