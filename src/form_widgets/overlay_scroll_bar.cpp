#include "form_widgets/overlay_scroll_bar.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>

#include "form_widgets/element_style.h"

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea *area) : QScrollBar(Qt::Vertical, area), m_area(area)
{
    setObjectName(QStringLiteral("overlayScrollBar"));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *own = area->verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, &OverlayScrollBar::follow);
    connect(own, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    area->installEventFilter(this);
    follow();
}

OverlayScrollBar *OverlayScrollBar::of(const QAbstractScrollArea *area)
{
    for (QObject *child : area->children())
        if (auto *bar = qobject_cast<OverlayScrollBar *>(child))
            return bar;
    return nullptr;
}

void OverlayScrollBar::follow()
{
    const QScrollBar *own = m_area->verticalScrollBar();
    setRange(own->minimum(), own->maximum());
    setPageStep(own->pageStep());
    setSingleStep(own->singleStep());
    setValue(own->value());
    setVisible(maximum() > minimum());
    place();
}

void OverlayScrollBar::place()
{
    const int w = sizeHint().width();
    setGeometry(m_area->width() - w, 0, w, m_area->height());
    raise();
}

bool OverlayScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QScrollBar::eventFilter(watched, event);
}

namespace {

// A viewport with no style sheet of its own is one Qt's style sheet style
// cannot style, yet once the area's rules give it a styled background it is
// drawn through that style, which keeps an entry for it that it never drops
// (Qt 6.4 registers the widget for removal only once it found it stylable):
// a few hundred bytes for every area that ever showed. An empty sheet of its
// own makes the viewport stylable, so the entry goes with it; the area's
// rules draw it as before. Item views are left: their viewports draw their
// own background.
void letStyleForget(QAbstractScrollArea *area)
{
    QWidget *viewport = area->viewport();
    if (!viewport || !viewport->testAttribute(Qt::WA_StyledBackground) || !viewport->styleSheet().isEmpty() ||
        qobject_cast<QAbstractItemView *>(area))
        return;
    viewport->setStyleSheet(QStringLiteral("/* its own */"));
}

class Wiring final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *area = qobject_cast<QAbstractScrollArea *>(watched);
        if (!area || area->property("lkBarsWired").toBool())
            return false;
        area->setProperty("lkBarsWired", true);
        // The file dialog is the toolkit's own window, in its own look.
        if (qobject_cast<QFileDialog *>(area->window()))
            return false;
        letStyleForget(area);
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            element_style::shareThinScrollBarStyle(area->horizontalScrollBar());
        if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff || OverlayScrollBar::of(area))
            return false;
        auto *bar = new OverlayScrollBar(area);
        element_style::shareThinScrollBarStyle(bar);
        return false;
    }
};

} // namespace

void OverlayScrollBar::useEverywhere()
{
    static Wiring *wiring = nullptr;
    if (wiring || !qApp)
        return;
    wiring = new Wiring(qApp);
    qApp->installEventFilter(wiring);
}
