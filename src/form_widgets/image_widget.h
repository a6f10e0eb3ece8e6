#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "ui/accessibility.h"
#include "form_widgets/element_core.h"
#include "form_widgets/element_picture.h"
#include "json_models/form_elements/form_image.h"

class AppContext;

// One "TImage": the Base64 picture of "RCDATA" centred in its box, scaled
// down to fit and tinted as "PaintingPic" says; without a picture, or with
// one that cannot be read, the image-not-supported icon. A picture whose name
// holds "Popupmenu" opens the fixed picture menu on a tap; others take no taps.
// A large picture is decoded on a worker at the size it is drawn; the box
// stays empty until it comes.
class ImageWidget final : public QWidget, public accessibility::Control {
    Q_OBJECT
public:
    ImageWidget(AppContext *context, const FImage &element, double formWidth, QWidget *parent = nullptr);

    const FImage &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    bool hasMenu() const { return m_menu; }
    // The picture as drawn (tinted, at the size drawn), or the icon; and where
    // it is drawn. Null while the picture is being decoded.
    QImage picture() const { return m_shown; }
    bool showsNotSupported() const { return m_notSupported; }
    bool isLoading() const { return m_loader->isLoading(); }
    QRectF pictureRect() const { return m_pictureRect; }

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    FImage m_element;
    // Before any child: the widget hands its events to the core, a new child's included.
    ElementCore m_core;
    element_picture::PictureLoader *m_loader;
    bool m_menu = false;
    bool m_notSupported = false;

    QRectF m_box;
    QImage m_shown;
    QRectF m_pictureRect;
};
