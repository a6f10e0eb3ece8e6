#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

// A vertical scroll bar that lies over the right edge of a scroll area's
// viewport instead of taking layout room beside it, so the content is as wide
// as the area. The area's own bar is switched off and keeps the range and the
// position (wheel and keys still go through it); this one mirrors it and
// shows only while there is something to scroll.
class OverlayScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit OverlayScrollBar(QAbstractScrollArea *area);

    // From now on every scroll area of the application that shows, with a
    // vertical bar it may need, gets the thin overlay bar in its place, and
    // its horizontal bar the thin look: one kind of bar everywhere. Areas
    // whose vertical bar is switched off, that have an overlay bar already,
    // or that belong to the toolkit's file dialog are left as they are. The
    // viewport of an area that is not an item view gets an empty style
    // sheet of its own, so that the style forgets it with the area.
    static void useEverywhere();
    // The overlay bar of the area, if it has one.
    static OverlayScrollBar *of(const QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void place();

    QAbstractScrollArea *m_area;
};
