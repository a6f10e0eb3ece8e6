#include "form_widgets/overlay_scroll_bar.h"

#include <QEvent>
#include <QScrollArea>

OverlayScrollBar::OverlayScrollBar(QScrollArea *area) : QScrollBar(Qt::Vertical, area), m_area(area)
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
