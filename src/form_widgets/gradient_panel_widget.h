#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

#include "ui/accessibility.h"
#include "data_parsers/form_parsers.h"
#include "form_widgets/element_core.h"
#include "form_widgets/widget_list.h"
#include "json_models/form_elements/form_gradient_panel.h"
#include "models/element_widget_factory.h"

class AppContext;
class QPainter;
class QScrollArea;

// One "TGradientPanel": a raised surface with its own corners, a framed
// caption and the elements laid out inside it, drawn inside its border width;
// with "Scrolling" "1" the content scrolls both ways, starting at "Xscroll"
// across, else what lies outside the box is cut off. A tap where no child
// takes it opens the panel's menu, or sends its element event when
// "EventHandler" is not "".
class GradientPanelWidget final : public QWidget, public accessibility::Control {
    Q_OBJECT
public:
    GradientPanelWidget(AppContext *context, const FGradientPanel &element, double formWidth, double contentHeight,
                        double contentWidth, WidgetListPtr children, const PopupMenu &popupMenu,
                        QWidget *parent = nullptr);

    const FGradientPanel &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }
    double contentHeight() const { return m_contentHeight; }
    double contentWidth() const { return m_contentWidth; }
    const PopupMenu &popupMenu() const { return m_core.menu(); }
    QPoint tapPosition() const { return m_core.tapPosition(); }
    // A press of the panel's own is held (its long press armed).
    bool holdsPress() const { return m_core.isPressed(); }

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    // False when a number of the panel could not be read: the panel is empty.
    bool isBuilt() const { return m_built; }
    QColor fillColor() const { return m_fill; }
    QColor captionColor() const { return m_captionColor; }
    QFont captionFont() const { return m_captionFont; }
    QColor frameColor() const { return m_frameColor; }
    CornerRadii corners() const { return m_corners; }
    double elevation() const { return m_elevation; }
    // The scroll view of "Scrolling" "1", else null.
    QScrollArea *scrollArea() const { return m_horizontal; }
    // The area that holds the caption and the children.
    QWidget *content() const;

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    class Content;
    void placeContent();
    void paintStack(QPainter &p) const;
    void tap();
    bool takesTaps() const;
    void nameForReader();

    FGradientPanel m_element;
    ElementCore m_core;
    double m_contentHeight;
    double m_contentWidth;
    WidgetListPtr m_children;
    Content *m_content;
    QWidget *m_sheet; // the children's, in the stack
    QScrollArea *m_horizontal = nullptr;
    QScrollArea *m_vertical = nullptr;

    QRectF m_box;
    bool m_built = true;
    QColor m_surface;
    QColor m_fill;
    QColor m_captionColor;
    QFont m_captionFont;
    Qt::Alignment m_captionAlignment = Qt::AlignHCenter;
    bool m_frame = false;
    QColor m_frameColor;
    CornerRadii m_corners;
    double m_elevation = 0;
    bool m_showFrames = false;
    QColor m_debugColor;
    QRectF m_captionBox;
    QRectF m_contentArea;
};
