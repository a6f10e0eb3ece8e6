/*
 * Builds and paints one form button and turns a tap on it into an action. rebuild() does the
 * measuring, the colour choice and the picture request, and leaves the results in members;
 * paintEvent() only reads them, so a changed input shows after the next rebuild. Pictures come
 * through a PictureLoader whose loaded signal runs rebuild() again, so one that is decoded late
 * takes the same path as one that is ready at once. A left press goes to the ElementCore and then
 * to QAbstractButton, and only a release that the core lets through ends in clicked and tap().
 */
#include "form_widgets/button_widget.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/caption_text.h"
#include "data_parsers/form_parsers.h"
#include "form_widgets/element_picture.h"
#include "form_widgets/element_rebuilder.h"
#include "form_widgets/element_style.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "statement_widget/mobile_not_edit.h"

using namespace element_style;

namespace {
const QColor kStandardFrame(0xFF448AFF);
const QColor kThemedBlue(107, 147, 245);
const QColor kDotsGrey(0xFF9E9E9E);

} // namespace

// The menu, the long press and the click are wired before start() gets the rebuild callback, so
// the core has them all when building begins.
ButtonWidget::ButtonWidget(AppContext *context, const QString &parentAnchors, const FButton &element, double formWidth,
                           const PopupMenu &popupMenu, QWidget *parent)
    : QAbstractButton(parent), m_context(context), m_parentAnchors(parentAnchors), m_element(element),
      m_core(this, context, formWidth, popupMenu)
{
    setObjectName(element.nameText);
    setFocusPolicy(Qt::TabFocus);
    m_core.setMenuEvent(ElementCore::MenuColour::ThemeBackground, QStringLiteral("0"), m_element, m_element.nameText);
    // The down state is cleared before the menu opens, so the button is not left painted as
    // pressed beneath it.
    m_core.setLongPressAction([this] {
        setDown(false);
        m_core.showMenu();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { tap(); });
    // A button's look reads nothing of the form model.
    m_core.start([this] { rebuild(); }, [] { return 0; });
}

// Makes the loader on first use, so a text button has none. The signal is connected here, once,
// and not in rebuild(), where each build would add another connection. The button is the loader's
// parent and deletes it.
element_picture::PictureLoader *ButtonWidget::loader()
{
    if (!m_loader) {
        m_loader = new element_picture::PictureLoader(this);
        connect(m_loader, &element_picture::PictureLoader::loaded, this, &ButtonWidget::rebuild);
    }
    return m_loader;
}

void ButtonWidget::rebuild()
{
    const double extra = m_core.extra();
    double left = anchorLeft(m_element.anchors, numberOr(m_element.left, 0), extra);
    // The three-dot button stands 10 units left of its anchored place: an anchored left of 100
    // becomes 90, with the width unchanged.
    if (m_element.text == u"...")
        left -= 10;
    const double width = anchorWidthParents(m_element.anchors, m_parentAnchors, numberOr(m_element.width, 0), extra);
    // m_box keeps the fractions that setGeometry() rounds away, and painting measures by m_box,
    // not by rect().
    m_box = QRectF(left, numberOr(m_element.top, 0), width, numberOr(m_element.height, 0));
    setGeometry(m_box.toRect());
    const bool visible = m_core.setShown(m_element.visible);
    // A hidden button also has to leave the tab order.
    setFocusPolicy(visible ? Qt::TabFocus : Qt::NoFocus);
    const QString caption = m_element.text;
    setText(literalCaption(caption));
    // The element's name is no text a person sees: a picture button without
    // a caption is named by what it is.
    setAccessibleName(visible ? (caption.isEmpty() ? QStringLiteral("Кнопка-рисунок") : caption) : QString());
    // The look, colours and picture of an earlier build stay as they were; paintEvent() stops at
    // isShown() before it reads them.
    if (!visible) {
        update();
        return;
    }

    const ThemeModel *theme = m_context ? &m_context->theme() : nullptr;
    // A null theme counts as standard, so the branches for a page that is not standard may use the
    // theme without a check.
    const bool standard = !theme || isStandard(*theme);
    m_frame = m_element.drawFrame == u"1";
    m_frameColor = standard ? kStandardFrame : kThemedBlue;

    // The button's own picture wins over a child's: with both filled in, the look is OwnPicture.
    // Text is what remains when neither is there.
    if (m_element.rCDATA.isEmpty() && !m_element.image.isEmpty())
        m_look = Look::ChildPicture;
    else if (m_element.rCDATA.isEmpty())
        m_look = Look::Text;
    else
        m_look = Look::OwnPicture;

    const QRectF local(0, 0, m_box.width(), m_box.height());
    // Each look fills only some of these, so they start empty on every build. A null m_tinted
    // tells paintEvent() that there is no picture to draw yet.
    m_compact = false;
    m_tinted = QImage();
    m_pictureRect = QRectF();
    m_textRect = QRectF();
    if (m_look == Look::Text) {
        m_compact = caption == u"...";
        m_dotsColor = standard ? kDotsGrey : theme->textColor();
        const QString back = theme ? blueSubstitution(*theme, m_element.backColor) : m_element.backColor.toString();
        const QString fore = theme ? blueSubstitution(*theme, m_element.fontColor) : m_element.fontColor.toString();
        m_background = ownColor(back).value_or(Qt::black);
        m_textColor = ownColor(fore).value_or(Qt::black);
        m_font = elementFont(font(), m_element.fontStyle, numberOr(m_element.fontSize, 12));
        // The caption keeps 8 units free on both sides: a button 100 wide leaves 84, and
        // paintEvent() elides what does not fit.
        m_textRect = local.adjusted(8, 0, -8, 0);
    } else {
        m_background = standard ? ownColor(m_element.backColor).value_or(Qt::white)
                                : backgroundByPainting(*theme, m_element.painting);
        const auto tint = theme ? element_picture::tintColour(m_element.paintingPic, m_element.fontColor, *theme)
                                : std::nullopt;
        // Pictures are requested in device pixels: at a ratio of 2, a box of 50 by 20 asks for 100
        // by 40. The lower bound of 1 by 1 keeps an empty box from asking for an empty picture.
        const qreal dpr = devicePixelRatioF();
        if (m_look == Look::ChildPicture) {
            const FImage &child = m_element.image.first();
            m_pictureRect = QRectF(numberOr(child.left, 0), numberOr(child.top, 0), numberOr(child.width, 0),
                                   numberOr(child.height, 0));
            // Drawn stretched into the child's box.
            loader()->load({child.rCDATA, m_element.nameText,
                            element_picture::Fit{(m_pictureRect.size() * dpr).toSize().expandedTo(QSize(1, 1)),
                                                 Qt::IgnoreAspectRatio},
                            tint});
            m_tinted = m_loader->result().image;
        } else {
            m_textColor = ownColor(m_element.fontColor).value_or(Qt::black);
            // A caption beside a picture is 2 larger than on a text button, so the default of 12
            // becomes 14.
            m_font = elementFont(font(), m_element.fontStyle, numberOr(m_element.fontSize, 12) + 2);
            loader()->load(
                {m_element.rCDATA, m_element.nameText,
                 element_picture::Fit{(local.size() * dpr).toSize().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio},
                 tint});
            m_tinted = m_loader->result().image;
            QSizeF pic = m_tinted.isNull() ? QSizeF() : QSizeF(m_loader->result().natural);
            // Shrinks a picture that is too big and never enlarges one: 200 by 100 in a box of 100
            // by 80 becomes 100 by 50, while 40 by 20 stays as it is.
            if (!pic.isEmpty())
                pic = pic.scaled(pic.boundedTo(local.size()), Qt::KeepAspectRatio);
            if (caption.isEmpty()) {
                m_pictureRect =
                    QRectF(QPointF(local.center().x() - pic.width() / 2, local.center().y() - pic.height() / 2), pic);
            } else {
                // Picture and caption in a row, the free space spread evenly around both.
                const QFontMetricsF fm(m_font);
                const double textWidth = qMin(fm.horizontalAdvance(caption), qMax(0.0, local.width() - pic.width()));
                // Three equal gaps: with a width of 200, a picture of 40 and text of 100, each gap
                // is 20, the picture spans 20 to 60 and the text 80 to 180.
                const double gap = qMax(0.0, (local.width() - pic.width() - textWidth) / 3);
                m_pictureRect = QRectF(QPointF(gap, local.center().y() - pic.height() / 2), pic);
                m_textRect = QRectF(m_pictureRect.right() + gap, 0, textWidth, local.height());
            }
        }
    }
    update();
}

bool ButtonWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QAbstractButton::event(event);
}

void ButtonWidget::paintEvent(QPaintEvent *)
{
    if (!m_core.isShown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF local(0, 0, m_box.width(), m_box.height());
    if (m_look == Look::Text) {
        if (m_compact) {
            // A horizontal three-dot icon.
            p.setPen(Qt::NoPen);
            p.setBrush(m_dotsColor);
            const QPointF c = local.center();
            // Centres 6 apart with a radius of 2 make an icon 16 wide and 4 high.
            for (int i = -1; i <= 1; ++i)
                p.drawEllipse(QPointF(c.x() + i * 6, c.y()), 2, 2);
        } else {
            QColor fill = m_background;
            if (isDown())
                fill = fill.darker(115);
            p.setPen(Qt::NoPen);
            // The shadow goes first and reaches 1 unit lower than the fill, so only its bottom
            // edge stays in sight.
            p.setBrush(QColor(0, 0, 0, 40));
            p.drawRoundedRect(local.adjusted(0.5, 1.5, -0.5, 0), 4, 4);
            p.setBrush(fill);
            p.drawRoundedRect(local.adjusted(0.5, 0.5, -0.5, -1), 4, 4);
            p.setFont(m_font);
            p.setPen(m_textColor);
            const QFontMetricsF fm(m_font);
            const QString shown = fm.elidedText(m_element.text, Qt::ElideRight, m_textRect.width());
            p.drawText(m_textRect, Qt::AlignCenter, shown);
        }
    } else {
        p.fillRect(local, isDown() ? m_background.darker(110) : m_background);
        if (!m_tinted.isNull())
            p.drawImage(m_pictureRect, m_tinted);
        if (m_look == Look::OwnPicture && !m_element.text.isEmpty()) {
            p.setFont(m_font);
            p.setPen(m_textColor);
            const QFontMetricsF fm(m_font);
            p.drawText(m_textRect, Qt::AlignCenter, fm.elidedText(m_element.text, Qt::ElideRight, m_textRect.width()));
        }
    }
    // The half-unit inset puts the 1 wide pen on whole pixels and keeps the line inside the
    // widget.
    if (m_frame) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_frameColor, 1));
        p.drawRoundedRect(local.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

void ButtonWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_core.press(e);
    QAbstractButton::mousePressEvent(e);
}

// QAbstractButton emits clicked from its own release handler, so after a long press the event must
// not reach it, or tap() would run on top of the menu.
void ButtonWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && !m_core.release()) {
        // A long press took the place of the tap.
        setDown(false);
        e->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

bool ButtonWidget::hitButton(const QPoint &pos) const { return rect().contains(pos); }

// The order decides what wins: the editing-forbidden notice comes before the menu, and the event
// is sent only when the button has no menu.
void ButtonWidget::tap()
{
    if (!m_context || !m_core.isShown())
        return;
    if (m_element.mobileNotEdit == u"1") {
        mobileNotEdit(navigatorOf(m_context));
        return;
    }
    if (m_core.hasMenu())
        m_core.showMenu();
    else
        m_core.elementEvent(m_element.nameText, QStringLiteral("0"), m_element);
}
