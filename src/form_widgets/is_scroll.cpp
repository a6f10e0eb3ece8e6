/*
 * Wraps a widget in a frameless scroll area, or hands it back untouched when the flag is off. Both
 * wrappers return an area that has no parent yet and owns the child. The horizontal one adds a
 * filter object, owned by the area, that retries the starting offset as the content resizes.
 */
#include "form_widgets/is_scroll.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Applies the initial horizontal offset once the content has its size.
class InitialOffset final : public QObject {
public:
    InitialOffset(QScrollArea *area, int offset) : QObject(area), m_area(area), m_offset(offset)
    {
        area->widget()->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize && !m_done)
            apply();
        return false;
    }

private:
    void apply()
    {
        QScrollBar *bar = m_area->horizontalScrollBar();
        bar->setValue(m_offset);
        // The bar clamps to its range: with maximum 0 and offset 40 it stays at 0, so the next
        // resize tries again. Once 40 is reached, later resizes leave the user's scrolling alone.
        m_done = bar->value() == m_offset;
    }
    QScrollArea *m_area;
    int m_offset;
    bool m_done = false;
};

QScrollArea *scrollArea(QWidget *child)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(child);
    return area;
}

} // namespace

QWidget *isScroll(QWidget *child, bool scroll)
{
    if (!scroll)
        return child;
    QScrollArea *area = scrollArea(child);
    area->setObjectName(QStringLiteral("isScroll"));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

QWidget *isHorizontalScroll(QWidget *child, double offset, bool scroll)
{
    if (!scroll)
        return child;
    QScrollArea *area = scrollArea(child);
    area->setObjectName(QStringLiteral("isHorizontalScroll"));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new InitialOffset(area, qRound(offset));
    return area;
}
