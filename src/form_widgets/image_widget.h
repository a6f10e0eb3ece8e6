#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "form_widgets/element_core.h"
#include "json_models/form_elements/form_image.h"

class AppContext;

// One "TImage": the Base64 picture of "RCDATA" centred in its box, scaled
// down to fit and tinted as "PaintingPic" says; without a picture, or with
// one that cannot be read, the image-not-supported icon. A picture whose name
// holds "Popupmenu" opens the fixed picture menu on a tap; others take no taps.
class ImageWidget final : public QWidget {
    Q_OBJECT
public:
    ImageWidget(AppContext *context, const FImage &element, double formWidth, QWidget *parent = nullptr);

    const FImage &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    bool hasMenu() const { return m_menu; }
    // The picture as drawn (tinted), or the icon; and where it is drawn.
    QImage picture() const { return m_shown; }
    bool showsNotSupported() const { return m_source.isNull(); }
    QRectF pictureRect() const { return m_pictureRect; }

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    FImage m_element;
    ElementCore m_core;
    QImage m_source; // decoded once: the record never changes
    bool m_menu = false;

    QRectF m_box;
    QImage m_shown;
    QRectF m_pictureRect;
};
