/*
 * Draws a form panel with rounded corners, a caption and child widgets, and lets the whole panel
 * act as a button when it has a menu or an event handler. The constructor builds the fixed
 * structure, with two nested scroll views if the element scrolls, and then hands rebuild to
 * m_core. A rebuild reads the element's texts into sizes, colours and fonts, and placeContent
 * turns the sizes into rectangles. Painting only uses those stored results: the panel draws shadow
 * and fill, and paintStack draws frame and caption over them, on the panel or on the scrolled
 * content. Mouse and keyboard presses both end in tap.
 */
#include "form_widgets/gradient_panel_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "models/app_context.h"
#include "data_parsers/logger.h"
#include "form_widgets/element_style.h"
#include "form_widgets/is_scroll.h"
#include "form_widgets/label_widget.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

using namespace element_style;

namespace {

// A rectangle whose four corners each have their own radius.
QPainterPath cornerPath(const QRectF &r, const CornerRadii &c)
{
    // A radius is held between 0 and half the shorter side, so that neighbouring arcs cannot
    // overlap. In a 100 by 40 rectangle a radius of 30 becomes 20.
    auto clampR = [&r](double v) { return qBound(0.0, v, qMin(r.width(), r.height()) / 2); };
    const double tl = clampR(c.topLeft), tr = clampR(c.topRight), bl = clampR(c.bottomLeft), br = clampR(c.bottomRight);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // The outline runs clockwise, while Qt counts angles counter-clockwise from three o'clock,
    // hence the negative sweeps. With a top right radius of 10 on a 100 wide rectangle at the
    // origin, the line stops at x 90 and the arc goes from there to (100, 10). A zero radius needs
    // no arc, as the line already ends in the corner.
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

// The scrolled stack over the fill: the content area, the caption box and the children.
class GradientPanelWidget::Content final : public QWidget {
public:
    // The panel is only borrowed, for its stored drawing values. No parent is set here; the
    // panel's constructor passes this widget to the scroll view.
    explicit Content(GradientPanelWidget *panel) : m_panel(panel) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The painter works in this widget's own coordinates, so frame and caption move with the
        // children when scrolled.
        QPainter p(this);
        m_panel->paintStack(p);
    }

private:
    GradientPanelWidget *m_panel;
};

// Draws from the origin of whichever widget owns the painter, so the same code serves the
// scrolling and the plain panel.
void GradientPanelWidget::paintStack(QPainter &p) const
{
    // The rectangles, font and colours are valid only after a successful rebuild of a shown panel.
    if (!m_core.isShown() || !m_built)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    if (m_showFrames) {
        p.fillRect(m_contentArea, m_debugColor);
        p.setPen(Qt::black);
        p.drawText(m_contentArea.topLeft() + QPointF(2, 12), QString::number(m_contentHeight));
    }
    if (m_frame) {
        p.setPen(QPen(m_frameColor, 1));
        p.setBrush(Qt::NoBrush);
        // The path is moved in by half the pen's width. A 1 wide line is centred on its path, so
        // on the bare edge half of it would fall outside the box.
        p.drawPath(cornerPath(m_captionBox.adjusted(0.5, 0.5, -0.5, -0.5), m_corners));
    }
    if (!m_element.text.isEmpty()) {
        p.setFont(m_captionFont);
        p.setPen(m_captionColor);
        p.drawText(m_captionBox, int(m_captionAlignment | Qt::AlignVCenter), m_element.text);
    }
}

// m_content is created only for a scrolling element, and its being null marks the plain panel in
// the other methods. The scroll setting is read here once; a rebuild does not change the
// structure.
GradientPanelWidget::GradientPanelWidget(AppContext *context, const FGradientPanel &element, double formWidth,
                                         double contentHeight, double contentWidth, WidgetListPtr children,
                                         const PopupMenu &popupMenu, QWidget *parent)
    : QWidget(parent), m_element(element), m_core(this, context, formWidth, popupMenu), m_contentHeight(contentHeight),
      m_contentWidth(contentWidth), m_children(std::move(children)),
      m_content(element.scrolling == u"1" ? new Content(this) : nullptr)
{
    setObjectName(element.nameText);
    // The list is dereferenced below, so it must exist even for a panel without children.
    if (!m_children)
        m_children = newWidgetList();
    const bool scrolling = element.scrolling == u"1";
    if (scrolling) {
        m_content->setObjectName(QStringLiteral("gradientPanelContent"));
        // An unreadable scroll position is logged and taken as 0, only so that the views can be
        // built. rebuild checks the text again and keeps such a panel empty.
        const auto xscroll = number(element.horizontalScroll);
        if (!xscroll)
            logger().e(QStringLiteral("Панель %1: неверное число \"%2\" в Xscroll")
                           .arg(element.nameText, element.horizontalScroll));
        // The content goes into the vertical view, and that view into the horizontal one. Only the
        // outermost is then attached to the panel. Changing a parent hides a widget in Qt, and
        // rebuild makes it visible again.
        m_vertical = qobject_cast<QScrollArea *>(isScroll(m_content, true));
        m_horizontal = qobject_cast<QScrollArea *>(isHorizontalScroll(m_vertical, xscroll.value_or(0), true));
        m_horizontal->setParent(this);
        for (QScrollArea *area : {m_vertical, m_horizontal}) {
            // The views and their viewports stay unfilled, or they would cover the fill that the
            // panel paints behind them.
            area->setAutoFillBackground(false);
            area->viewport()->setAutoFillBackground(false);
            area->setHorizontalScrollBarPolicy(area == m_horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            // The inner view is as wide as the content: its own bar would stand
            // out of sight at the content's right edge; the wheel scrolls it.
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        // Thin and theme-neutral, like the pages' vertical bar.
        setStyleSheetIfNew(m_horizontal->horizontalScrollBar(),
                           QStringLiteral("QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
                                          "QScrollBar::handle:horizontal { background: rgba(128,128,128,140);"
                                          " border-radius: 3px; min-width: 24px; }"
                                          "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal"
                                          " { width: 0; }"
                                          "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal"
                                          " { background: none; }"));
    }
    // The children's sheet stands in the stack itself, which without
    // scrolling is the panel: no widgets of their own between.
    placeSheet(m_content ? static_cast<QWidget *>(m_content) : this, *m_children, QRect());
    // Kept for rebuild and placeContent, which show, hide and size all children through this one
    // sheet.
    m_sheet = m_children->sheet();
    m_sheet->setObjectName(QStringLiteral("gradientPanelChildren"));
    m_core.setMenuEvent(ElementCore::MenuColour::ThemeBackground, QStringLiteral("0"), m_element, m_element.nameText);
    // Of the form model a panel reads only the frame switch.
    if (takesTaps())
        accessibility::setRole(this, m_core.hasMenu() ? QAccessible::ButtonMenu : QAccessible::Button);
    // The second callback asks takesTaps at the time of the key press, so the keyboard follows the
    // same condition as the mouse.
    m_core.setKeyTap([this] { tap(); }, [this] { return takesTaps(); });
    // Started last, because rebuild uses the sheet and the scroll views made above. The second
    // callback reduces the frame switch to 1 or 0.
    m_core.start([this] { rebuild(); },
                 [this] { return m_core.context() && m_core.context()->form().switches().showLabelFrames ? 1 : 0; });
}

// The plain panel returns the children's sheet here, not itself.
QWidget *GradientPanelWidget::content() const { return m_content ? static_cast<QWidget *>(m_content) : m_sheet; }

// Works in stages: geometry, visibility, number checks, appearance, then placement. Each early
// return leaves the children hidden and still asks for a repaint, so old drawing does not stay on
// screen.
void GradientPanelWidget::rebuild()
{
    AppContext *context = m_core.context();
    const double bw = numberOr(m_element.borderWidth, 0);
    const double extra = m_core.extra();
    // The border is taken off on both sides before anchoring. A left of 10, a width of 200 and a
    // border of 2 go to the anchor functions as 12 and 196. Top and height are inset likewise but
    // not anchored. Unreadable numbers count as 0 here.
    m_box = QRectF(anchorLeft(m_element.anchors, numberOr(m_element.left, 0) + bw, extra),
                   numberOr(m_element.top, 0) + bw,
                   anchorWidth(m_element.anchors, numberOr(m_element.width, 0) - 2 * bw, extra),
                   numberOr(m_element.height, 0) - 2 * bw);
    setGeometry(m_box.toRect());
    const bool shown = m_core.setShown(m_element.visible);
    if (!shown) {
        m_sheet->setVisible(false);
        if (m_horizontal)
            m_horizontal->setVisible(false);
        update();
        return;
    }
    nameForReader();
    // The texts inside are built with their own widgets, maybe after this.
    QMetaObject::invokeMethod(this, &GradientPanelWidget::nameForReader, Qt::QueuedConnection);

    // Numbers the layout has not checked: a panel that cannot be read stays empty.
    const auto shadow = number(m_element.shadow);
    const auto fontSize = number(m_element.fontSize);
    const auto corners = panelParserRadius(m_element.frameEdges, m_element.radius);
    const bool xscrollOk = m_element.scrolling != u"1" || number(m_element.horizontalScroll).has_value();
    const bool built = shadow && fontSize && corners && xscrollOk;
    // Logged only on the change from built to not built, so repeated rebuilds of the same bad
    // element do not fill the log.
    if (!built && m_built)
        logger().e(QStringLiteral("Панель %1: число не читается (Shadow \"%2\", Font-size \"%3\", Radius \"%4\")")
                       .arg(m_element.nameText, m_element.shadow, m_element.fontSize, m_element.radius));
    // Set before any repaint can run, since both paint methods test it.
    m_built = built;
    m_sheet->setVisible(built);
    if (m_horizontal)
        m_horizontal->setVisible(built);
    if (!built) {
        update();
        return;
    }

    const ThemeModel *theme = context ? &context->theme() : nullptr;
    // A missing context counts as the standard theme, and the element's own colours are used.
    const bool standard = !theme || isStandard(*theme);
    m_elevation = qMax(0.0, *shadow);
    m_corners = *corners;
    if (standard) {
        // The surface falls back to white. The fill takes the client colour, or the back colour if
        // the client colour is empty, and falls back to the surface if that text gives no colour.
        m_surface = ownColor(m_element.backColor).value_or(QColor(Qt::white));
        m_fill =
            ownColor(m_element.clientColor.isEmpty() ? m_element.backColor : m_element.clientColor).value_or(m_surface);
    } else {
        m_surface = m_fill = backgroundByPainting(*theme, m_element.painting);
    }
    // This is a comparison of text, not of numbers: exactly "0" switches the frame off.
    m_frame = m_element.radius != u"0";
    // The theme is dereferenced only when standard is false, which implies that there is a theme.
    m_frameColor = standard ? ownColor(m_element.fontColor).value_or(QColor(Qt::black)) : theme->borderColor();
    // The caption is set 4 larger than the element's size, so 8 gives 12.
    m_captionFont = elementFont(font(), m_element.fontStyle, *fontSize + 4);
    // Unlike the fill, the caption colour comes from the theme function whenever a theme exists,
    // the standard one included.
    m_captionColor = theme ? textColorByPainting(*theme, m_element.fontColor, m_element.painting, false)
                           : ownColor(m_element.fontColor).value_or(QColor(Qt::black));
    // The two values mean "to the right" and "to the left"; any other text, also an empty one,
    // centres the caption.
    if (m_element.align == u"вправо")
        m_captionAlignment = Qt::AlignRight;
    else if (m_element.align == u"влево")
        m_captionAlignment = Qt::AlignLeft;
    else
        m_captionAlignment = Qt::AlignHCenter;
    m_showFrames = context && context->form().switches().showLabelFrames;
    // Each rebuild picks a new random colour, which helps to tell neighbouring panels apart while
    // the frames are shown.
    if (m_showFrames)
        m_debugColor = QColor::fromRgb(QRandomGenerator::global()->bounded(16777215u)).toRgb();
    placeContent();
    update();
    // The scrolled content paints frame and caption itself, so it is asked to repaint too.
    if (m_content)
        m_content->update();
}

// Relies on m_box from the current rebuild. Scrolling keeps the content's full size, while the
// plain panel cuts it to the box.
void GradientPanelWidget::placeContent()
{
    const QSizeF box = m_box.size();
    if (m_horizontal) {
        // Full sizes, scrolled inside the box. The vertical view is as high as
        // what the horizontal bar leaves, so its last rows are not under the bar.
        const int bar = m_contentWidth > box.width() ? m_horizontal->horizontalScrollBar()->sizeHint().height() : 0;
        // With a box of 200 by 100, content of 300 by 250 and a bar 6 high, the vertical view is
        // 300 by 94 and the stack 300 by 250. Content smaller than the view is stretched to fill
        // it.
        const double viewHeight = qMax(0.0, box.height() - bar);
        const QSizeF stack(qMax(m_contentWidth, box.width()), qMax(m_contentHeight, viewHeight));
        // The caption is aligned within the box's width, not the content's, so it is in sight
        // before any sideways scrolling.
        m_captionBox = QRectF(0, 0, box.width(), m_contentHeight);
        m_contentArea = QRectF(0, 0, m_contentWidth, m_contentHeight);
        m_horizontal->setGeometry(QRect(QPoint(0, 0), box.toSize()));
        // The width is rounded up so that a fraction does not cut the last column. The size is
        // fixed because the outer view has to scroll this view, not shrink it.
        m_vertical->setFixedSize(qCeil(stack.width()), int(viewHeight));
        m_content->setMinimumSize(stack.toSize());
        m_sheet->setGeometry(QRect(QPoint(0, 0), stack.toSize()));
    } else {
        // Everything limited to the box; what lies outside is cut off.
        m_captionBox = QRectF(0, 0, box.width(), qMin(m_contentHeight, box.height()));
        // Content of 300 by 250 in a box of 200 by 100 gives an area of 200 by 100.
        m_contentArea = QRectF(0, 0, qMin(m_contentWidth, box.width()), qMin(m_contentHeight, box.height()));
        m_sheet->setGeometry(QRect(QPoint(0, 0), box.toSize()));
    }
    // The children are clipped to the fill's corners by the box itself.
}

// m_core sees every event first, but the event still goes on to QWidget's normal handling.
bool GradientPanelWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}

void GradientPanelWidget::paintEvent(QPaintEvent *)
{
    if (!m_core.isShown() || !m_built)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF local(0, 0, m_box.width(), m_box.height());
    // The shadow is half the elevation, with the elevation capped at 4: 3 gives 1.5 and 10 gives
    // 2.
    const double drop = qMin(m_elevation, 4.0) / 2;
    // The surface is shortened by the shadow's depth, so that the shadow, the same shape moved
    // down, ends exactly at the panel's lower edge.
    const QRectF surface = local.adjusted(0, 0, 0, -drop);
    if (drop > 0) {
        // The raised surface's shadow along its lower edge.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 45));
        p.drawPath(cornerPath(surface.translated(0, drop), m_corners));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_surface);
    p.drawPath(cornerPath(surface, m_corners));
    // Painted over the surface, which shows through if the fill colour is partly transparent.
    p.setBrush(m_fill);
    p.drawPath(cornerPath(surface, m_corners));
    if (!m_content)
        paintStack(p);
}

// A panel that is pressed is one button to a screen reader, which reads a
// button by its name alone: the name is the caption and then the texts shown
// inside (a debt's sum), in reading order. Controls inside keep their own names.
void GradientPanelWidget::nameForReader()
{
    // A panel that cannot be pressed is named by its caption alone, and the labels inside are left
    // out.
    if (!takesTaps()) {
        setAccessibleName(m_element.text);
        return;
    }
    // Only labels standing directly on the sheet are collected; those inside a nested panel are
    // not.
    QList<QWidget *> texts;
    if (m_sheet)
        for (QWidget *w : m_sheet->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (qobject_cast<LabelWidget *>(w) && !w->isHidden() && !w->accessibleName().trimmed().isEmpty())
                texts << w;
    // Sorts from top to bottom and, at equal height, from left to right. Labels at (50, 10), (0,
    // 30) and (5, 10) are read as (5, 10), (50, 10), (0, 30). Labels at the same position keep the
    // order in which they were found.
    std::stable_sort(texts.begin(), texts.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    QStringList parts;
    if (!m_element.text.trimmed().isEmpty())
        parts << m_element.text.simplified();
    for (const QWidget *w : texts)
        parts << w->accessibleName().simplified();
    // A caption "Debt" and a label "100" give "Debt, 100".
    const QString name = parts.join(QStringLiteral(", "));
    // rebuild runs this twice, at once and queued. The check keeps an unchanged name from being
    // announced to the screen reader again.
    if (name != accessibleName())
        setAccessibleName(name);
}

// The one condition behind the button role, the reader's name, the mouse and the keyboard; change
// it here and all of them follow.
bool GradientPanelWidget::takesTaps() const { return m_core.hasMenu() || !m_element.eventHandler.isEmpty(); }

void GradientPanelWidget::mousePressEvent(QMouseEvent *e)
{
    // An ignored press goes on to the parent widget, so an outer panel can take it.
    if (e->button() != Qt::LeftButton || !takesTaps()) {
        e->ignore();
        return;
    }
    m_core.press(e);
}

void GradientPanelWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_core.isPressed()) {
        // Not its press: an outer panel may hold it.
        e->ignore();
        return;
    }
    // release is called first, so the pressed state ends even when the pointer has left the panel.
    // Letting go outside then cancels the tap.
    if (m_core.release() && rect().contains(e->position().toPoint()))
        tap();
}

// The menu comes first: a panel with both a menu and a handler shows the menu, and the handler's
// event is not sent from here.
void GradientPanelWidget::tap()
{
    if (m_core.hasMenu())
        m_core.showMenu();
    else if (!m_element.eventHandler.isEmpty())
        m_core.elementEvent(m_element.nameText, QStringLiteral("0"), m_element);
}
