/*
 * Stacks expandable cards in a column inside a fixed box and scrolls the column without a scroll
 * area. Each card holds an open flag and an animated progress from 0 to 1; every animation step
 * calls relayout() on the group, which asks the cards for their present heights and places them
 * anew. The scroll bar's value is the column's upward shift, and relayout(), moveColumn() and
 * ensureVisible() all count with it. rebuild() refreshes place, colours and captions, while the
 * cards are made once in the constructor, which is why an open card stays open.
 */
#include "form_widgets/category_panel_widget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVariantAnimation>

#include <memory>

#include "models/app_context.h"
#include "data_parsers/logger.h"
#include "form_widgets/element_style.h"
#include "form_widgets/widget_list.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"
#include "ui/keyboard_focus.h"

using namespace element_style;

namespace {
constexpr double kRadius = 8;
const QColor kShadow(0xFFAAAAAA);
const QColor kArrowOpen(0xFF616161);
} // namespace

// One card: the title with its arrow and, while open, the body.
class CategoryPanelWidget::Card final : public QWidget, public accessibility::Control {
public:
    // The list is only stored here; its widgets get a place when toggle() first opens the card.
    // The card starts closed, so it is announced as expandable but not expanded.
    Card(CategoryPanelWidget *group, WidgetListPtr list) : QWidget(group), m_group(group), m_list(std::move(list))
    {
        setFocusPolicy(Qt::TabFocus);
        accessibility::setRole(this, QAccessible::Button);
        accessibility::setState(this, accessibility::Expandable);
    }

    // Takes over the look but places nothing, so a relayout() has to follow for a new body height
    // to show. A negative height counts as 0. The body colour is kept even without a body, because
    // toggle() needs it when it makes one.
    void setLook(const QString &caption, const QFont &font, const QColor &captionColour, const QColor &card,
                 const QColor &body, double bodyHeight)
    {
        m_caption = caption;
        m_font = font;
        m_captionColour = captionColour;
        m_card = card;
        m_bodyHeight = qMax(0.0, bodyHeight);
        m_bodyColour = body;
        if (m_body)
            fillBackground(m_body, body);
        setAccessibleName(caption);
        update();
    }

    bool isOpen() const { return m_open; }
    // m_open flips at once and names the state aimed at, while m_progress follows through the
    // animation and sets the height.
    void toggle()
    {
        m_open = !m_open;
        accessibility::setState(this, accessibility::Expandable | (m_open ? accessibility::Expanded : 0u));
        if (m_open && !m_body) {
            // The body and the panel's widgets are made when it first opens.
            m_body = new QWidget(this);
            m_body->setObjectName(QStringLiteral("categoryPanelBody"));
            m_body->hide();
            fillBackground(m_body, m_bodyColour);
            // The body needs its size first, since its rect() is what placeSheet() fills.
            placeBody();
            placeSheet(m_body, *m_list, m_body->rect());
        }
        if (!m_animation) {
            // Made on the first tap: most cards of a form are never opened.
            m_animation = std::make_unique<QVariantAnimation>();
            m_animation->setDuration(kAnimationMs);
            m_animation->setEasingCurve(QEasingCurve::InOutCubic);
            // m_body is used without a check: a card starts closed, so the first toggle opens it
            // and makes the body before any step can run.
            QObject::connect(m_animation.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_progress = v.toDouble();
                // At 0 the body is hidden, not just clipped, so the elements in it cannot take the
                // focus.
                m_body->setVisible(m_progress > 0);
                m_group->relayout();
            });
        }
        // Starting from the present progress lets a tap in mid-motion turn the card round without
        // a jump: one that is 0.4 open closes from 0.4 to 0.
        m_animation->stop();
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(m_open ? 1.0 : 0.0);
        m_animation->start();
        update();
    }
    // Height of the card now, and the gap an open card adds below it.
    int cardHeight() const { return kTitleHeight + qRound(m_bodyHeight * m_progress); }
    // With a body of 200 at half progress the card is 56 + 100 = 156 high and the gap below it 3.
    int openGap() const { return qRound(kOpenGap * m_progress); }
    void place(int y, int width)
    {
        setGeometry(0, y, width, cardHeight());
        placeBody();
    }
    QString caption() const { return m_caption; }
    QFont captionFont() const { return m_font; }
    QColor captionColour() const { return m_captionColour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2 units left free at the bottom hold the shadow, which is the same shape moved down
        // by 2.
        const QRectF r = QRectF(rect()).adjusted(1, 0, -1, -2);
        QPainterPath shape;
        shape.addRoundedRect(r, kRadius, kRadius);
        QColor shadow = kShadow;
        shadow.setAlphaF(0.6f);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(r.translated(0, 2), kRadius, kRadius);
        p.setBrush(m_card);
        p.drawPath(shape);
        // Title, with the arrow at the right that turns as the card opens.
        const QRectF title(16, 0, width() - 16 - 48, kTitleHeight);
        p.setFont(m_font);
        p.setPen(m_captionColour);
        // The title starts at 16 and leaves 48 free at the right for the arrow, so a card 300 wide
        // gives it 236.
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(m_font).elidedText(m_caption, Qt::ElideRight, title.width()));
        p.save();
        // With the origin at the arrow's centre the rotation turns it in place: it points down at
        // progress 0 and up at 1.
        p.translate(width() - 28, kTitleHeight / 2.0);
        p.rotate(180 * m_progress);
        p.setPen(QPen(m_open ? kArrowOpen : m_captionColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(-6, -3), QPointF(0, 3), QPointF(6, -3)}));
        p.restore();
        if (hasFocus()) {
            QColor focus = m_captionColour;
            focus.setAlphaF(0.15f);
            p.setBrush(focus);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), kTitleHeight), kRadius, kRadius);
        }
    }
    // The title takes the press of its own tap; elsewhere the card leaves
    // press and release to what lies below it.
    void mousePressEvent(QMouseEvent *e) override
    {
        // Any other press clears the mark, so the release that follows it cannot toggle the card.
        m_pressed = e->button() == Qt::LeftButton && e->position().y() < kTitleHeight;
        if (!m_pressed)
            e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!m_pressed) {
            e->ignore();
            return;
        }
        m_pressed = false;
        // Press and release both have to fall on the title, so sliding off it before letting go
        // cancels the tap.
        if (e->button() == Qt::LeftButton && e->position().y() < kTitleHeight &&
            rect().contains(e->position().toPoint()))
            toggle();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // A key that an element of the open body let go leaves the card as it is.
        if (!keyboard_focus::fromChild(this) &&
            (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
            toggle();
        else
            QWidget::keyPressEvent(e);
    }

private:
    // The body always has its full height and the card clips it, so the elements are uncovered as
    // the card grows and are not squeezed. Does nothing until the card has been opened once.
    void placeBody()
    {
        if (!m_body)
            return;
        m_body->setGeometry(0, kTitleHeight, width(), qRound(m_bodyHeight));
        m_list->sheet()->setGeometry(m_body->rect());
    }

    bool m_pressed = false;
    CategoryPanelWidget *m_group;
    // Null until the card first opens.
    QWidget *m_body = nullptr;
    WidgetListPtr m_list;
    QColor m_bodyColour;
    std::unique_ptr<QVariantAnimation> m_animation;
    QString m_caption;
    QFont m_font;
    QColor m_captionColour;
    QColor m_card;
    double m_bodyHeight = 0;
    // 0 is closed and 1 is open; only the animation changes it.
    double m_progress = 0;
    bool m_open = false;
};

// A panel without a widget list gets an empty one, so cards and category panels share their
// indexes, which rebuild() relies on.
CategoryPanelWidget::CategoryPanelWidget(AppContext *context, const FCategoryPanelGroup &element, double formWidth,
                                         QList<WidgetListPtr> panels, QWidget *parent)
    : QWidget(parent), m_element(element), m_core(this, context, formWidth), m_panels(std::move(panels))
{
    setObjectName(QStringLiteral("categoryPanelGroup"));
    for (int i = 0; i < m_element.categoryPanel.size(); ++i) {
        auto *card = new Card(this, i < m_panels.size() ? m_panels.at(i) : newWidgetList());
        card->setObjectName(QStringLiteral("categoryPanel%1").arg(i));
        m_cards.append(card);
    }
    m_core.start([this] { rebuild(); }, [] { return 0; });
}

QList<QWidget *> CategoryPanelWidget::cards() const
{
    QList<QWidget *> out;
    for (Card *c : m_cards)
        out.append(c);
    return out;
}

bool CategoryPanelWidget::isOpen(int panel) const
{
    return panel >= 0 && panel < m_cards.size() && m_cards.at(panel)->isOpen();
}

// An index outside the column is ignored.
void CategoryPanelWidget::toggle(int panel)
{
    if (panel >= 0 && panel < m_cards.size())
        m_cards.at(panel)->toggle();
}

int CategoryPanelWidget::columnHeight() const { return m_columnHeight; }

void CategoryPanelWidget::setColumnShown(bool shown)
{
    // Remembered because an animation still running can call relayout(), which must not bring the
    // bar back for a hidden column.
    m_columnShown = shown;
    for (Card *card : m_cards)
        card->setVisible(shown);
    if (m_bar)
        m_bar->setVisible(shown && m_columnHeight > int(m_box.height()));
}

// Scrolling changes no sizes, so the cards are only moved. The stacking has to match relayout(),
// or the cards would jump at the first scroll.
void CategoryPanelWidget::moveColumn()
{
    const int top = m_bar ? -m_bar->value() : 0;
    int y = 0;
    for (Card *card : m_cards) {
        card->move(0, top + y);
        y += card->cardHeight() + card->openGap() + kGap;
    }
}

void CategoryPanelWidget::rebuild()
{
    m_box = m_core.anchoredBox(m_element.anchors, m_element.left, m_element.top, m_element.width, m_element.height);
    setGeometry(m_box.toRect());
    if (!m_core.setShown(m_element.visible)) {
        setColumnShown(false);
        return;
    }
    // Every body height and caption size has to be a number, else the group stays empty.
    bool built = true;
    for (const FCategoryPanel &panel : m_element.categoryPanel) {
        if (!number(panel.height) || !number(panel.fontSize)) {
            // m_built still holds the outcome of the previous build here: every bad panel of the
            // first failing build is logged, and later builds that fail again stay silent.
            if (m_built)
                logger().e(
                    QStringLiteral("Группа панелей: панель \"%1\": неверное число (Height \"%2\", Font-size \"%3\")")
                        .arg(panel.caption, panel.height, panel.fontSize));
            built = false;
        }
    }
    m_built = built;
    if (!built) {
        setColumnShown(false);
        return;
    }

    AppContext *context = m_core.context();
    const ThemeModel *theme = context ? &context->theme() : nullptr;
    const bool standard = !theme || isStandard(*theme);
    const QColor card = theme ? theme->primarySwatch().base : QColor(Qt::blue);
    const QColor body = theme ? theme->backgroundColor() : QColor(Qt::white);
    for (int i = 0; i < m_cards.size(); ++i) {
        const FCategoryPanel &panel = m_element.categoryPanel.at(i);
        // The caption is 2 larger than the panel's font size, so 14 gives 16.
        const QFont font = elementFont(this->font(), panel.fontStyle, numberOr(panel.fontSize, 12) + 2);
        const QColor caption = standard ? ownColor(panel.fontColor).value_or(QColor(Qt::black))
                                        : theme->onPrimaryColor();
        m_cards.at(i)->setLook(panel.caption, font, caption, card, body, numberOr(panel.height, 0));
    }
    // The order matters: setColumnShown() decides about the bar from the column height that
    // relayout() has just worked out.
    relayout();
    setColumnShown(true);
}

void CategoryPanelWidget::relayout()
{
    // Three closed cards come to 20 + 3 * 66 = 218. Opening one with a body of 100 adds 100 and a
    // gap of 6, which makes 324.
    int height = kEndGap;
    for (Card *card : m_cards)
        height += card->cardHeight() + card->openGap() + kGap;
    const int boxHeight = int(m_box.height());
    const bool taller = height > boxHeight;
    if (taller && !m_bar) {
        // The column scrolls within the group, which clips it: a scroll view
        // of its own would cost many plain widgets for each group.
        m_bar = new QScrollBar(Qt::Vertical, this);
        m_bar->setObjectName(QStringLiteral("categoryPanelsBar"));
        shareThinScrollBarStyle(m_bar);
        m_bar->setSingleStep(20);
        connect(m_bar, &QScrollBar::valueChanged, this, [this] { moveColumn(); });
    }
    // A column taller than the box leaves room for the scroll bar.
    const int scrollBar = taller ? m_bar->sizeHint().width() : 0;
    const int width = qMax(0, int(m_box.width()) - scrollBar);
    m_columnHeight = height;
    if (m_bar) {
        m_bar->setGeometry(width, 0, scrollBar, boxHeight);
        // A smaller range can pull the bar's value down and so run moveColumn() at once. The shift
        // is therefore read only after this.
        m_bar->setRange(0, qMax(0, height - boxHeight));
        m_bar->setPageStep(boxHeight);
        m_bar->setVisible(taller && m_columnShown);
    }
    // The cards stand in one column moved up by the bar's value.
    const int top = m_bar ? -m_bar->value() : 0;
    int y = 0;
    for (Card *card : m_cards) {
        card->place(top + y, width);
        y += card->cardHeight() + card->openGap() + kGap;
    }
}

// A mostly sideways turn is ignored and passes to the parent.
void CategoryPanelWidget::wheelEvent(QWheelEvent *event)
{
    // As a scroll view: the wheel goes to the bar, which takes it while it can scroll.
    if (m_bar && m_bar->isVisible() && qAbs(event->angleDelta().y()) >= qAbs(event->angleDelta().x()))
        QCoreApplication::sendEvent(m_bar, event);
    else
        event->ignore();
}

// The base class moves the focus first, then the group scrolls to it. An element inside an open
// body counts as well as a card. When no widget is left to go to, false lets the focus leave the
// group.
bool CategoryPanelWidget::focusNextPrevChild(bool next)
{
    if (!QWidget::focusNextPrevChild(next))
        return false;
    QWidget *focus = focusWidget();
    for (Card *card : m_cards) {
        if (focus && (focus == card || card->isAncestorOf(focus))) {
            ensureVisible(focus);
            break;
        }
    }
    return true;
}

void CategoryPanelWidget::ensureVisible(QWidget *widget)
{
    if (!m_bar || !m_bar->isVisible())
        return;
    constexpr int kMargin = 50;
    const int view = int(m_box.height());
    // In the column's own terms: where the widget lies with the column unscrolled.
    QRect r(widget->mapTo(this, QPoint(0, m_bar->value())), widget->size());
    // QRect::bottom() is the last row inside, hence the strict comparison here and the + 1 below.
    if (r.top() >= m_bar->value() && r.bottom() < m_bar->value() + view)
        return;
    // With a view of 200 at value 0, a widget at 230 that is 20 high grows to rows 180 to 299, and
    // the bar goes to 100. One that is taller than the view with its margins is centred.
    r.adjust(0, -kMargin, 0, kMargin);
    if (r.height() > view)
        m_bar->setValue(r.center().y() - view / 2);
    else if (r.bottom() >= m_bar->value() + view)
        m_bar->setValue(r.bottom() - view + 1);
    else if (r.top() < m_bar->value())
        m_bar->setValue(r.top());
}

bool CategoryPanelWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}
