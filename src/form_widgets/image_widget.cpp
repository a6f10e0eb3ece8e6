#include "form_widgets/image_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "models/app_context.h"
#include "form_widgets/element_picture.h"
#include "form_widgets/popup_menu_dialog.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

namespace {
constexpr int kIconSize = 24;
}

ImageWidget::ImageWidget(AppContext *context, const FImage &element, double formWidth, QWidget *parent)
    : QWidget(parent), m_element(element), m_core(this, context, formWidth),
      m_loader(new element_picture::PictureLoader(this)),
      // Compared as written: "popupmenu" is no menu.
      m_menu(element.nameText.contains(QStringLiteral("Popupmenu")))
{
    setObjectName(element.nameText);
    connect(m_loader, &element_picture::PictureLoader::loaded, this, &ImageWidget::rebuild);
    // The theme picks the tint; nothing of the form model is read.
    accessibility::setRole(this, m_menu ? QAccessible::ButtonMenu : QAccessible::Graphic);
    if (m_menu)
        accessibility::setState(this, accessibility::HasPopup);
    m_core.setKeyTap([this] { popup_menu_dialog::show(this, m_core.tapPosition()); }, [this] { return m_menu; });
    m_core.start([this] { rebuild(); }, [] { return 0; });
}

void ImageWidget::rebuild()
{
    m_box = m_core.anchoredBox(m_element.anchors, m_element.left, m_element.top, m_element.width, m_element.height);
    setGeometry(m_box.toRect());
    const bool shown = m_core.setShown(m_element.visible);
    // Without the menu the picture lets taps through to what lies below.
    if (shown && !m_menu)
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (!shown) {
        m_shown = QImage();
        update();
        return;
    }
    // The element's name is no text a person sees: a picture with a menu is
    // named by what it does, a plain one is only a picture.
    setAccessibleName(m_menu ? QStringLiteral("Меню") : QString());
    AppContext *context = m_core.context();
    const QSizeF area = m_box.size();
    QSizeF size;
    m_notSupported = m_element.rCDATA.isEmpty();
    if (!m_notSupported) {
        // Never the picture's own size for an empty box: at most a pixel.
        const element_picture::Fit fit{(area * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1)),
                                       Qt::KeepAspectRatio};
        const auto tint = context
                              ? element_picture::tintColour(m_element.painting, m_element.backColor, context->theme())
                              : std::nullopt;
        m_loader->load({m_element.rCDATA, m_element.nameText, fit, tint});
        const element_picture::Decoded &result = m_loader->result();
        m_notSupported = m_loader->hasResult() && result.image.isNull();
        m_shown = result.image;
        size = result.natural;
    }
    if (m_notSupported) {
        const QColor colour = context ? context->theme().textColor() : QColor(Qt::black);
        const int side = qMax(1, qMin(kIconSize, int(qMin(area.width(), area.height()))));
        m_shown = element_picture::notSupportedIcon(side, colour);
        size = m_shown.size();
    }
    if (!size.isValid())
        size = QSizeF(0, 0);
    // Centred, scaled down to fit, never enlarged.
    if (size.width() > area.width() || size.height() > area.height())
        size = size.scaled(area, Qt::KeepAspectRatio);
    m_pictureRect = QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
    update();
}

bool ImageWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}

void ImageWidget::paintEvent(QPaintEvent *)
{
    if (!m_core.isShown() || m_shown.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(m_pictureRect, m_shown);
}

void ImageWidget::mousePressEvent(QMouseEvent *e)
{
    if (!m_menu || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_core.press(e);
    m_core.setTapPosition(e->globalPosition().toPoint());
}

void ImageWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_core.isPressed()) {
        e->ignore(); // not its press: the release goes on to what is below
        return;
    }
    if (m_core.release() && rect().contains(e->position().toPoint()))
        popup_menu_dialog::show(this, m_core.tapPosition());
}
