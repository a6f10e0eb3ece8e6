#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include "data_parsers/form_parsers.h"
#include "form_widgets/element_core.h"
#include "json_models/form_elements/form_shape.h"

class AppContext;

// One "TShape": a box or a centred square, square or with corners of 15, a
// border of "WidthLine" and an optional fill, coloured by the theme. Shapes
// take no input: taps reach what lies below.
class ShapeWidget final : public QWidget {
    Q_OBJECT
public:
    ShapeWidget(AppContext *context, const FShape &element, double formWidth, QWidget *parent = nullptr);

    const FShape &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    ShapeType shapeType() const { return m_type; }
    double scale() const { return m_scale; }
    QColor penColor() const { return m_pen; }
    // Invalid when the shape is not filled.
    QColor fillColor() const { return m_fill; }

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    FShape m_element;
    ElementCore m_core;

    QRectF m_box;
    ShapeType m_type = ShapeType::rectangle;
    double m_scale = 1;
    double m_radius = 0;
    QColor m_pen;
    QColor m_fill;
    double m_lineWidth = 0;
};
