#pragma once

#include <QScrollBar>

class QScrollArea;

// A vertical scroll bar that lies over the right edge of a scroll area's
// viewport instead of taking layout room beside it, so the content is as wide
// as the area. The area's own bar is switched off and keeps the range and the
// position (wheel and keys still go through it); this one mirrors it and
// shows only while there is something to scroll.
class OverlayScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit OverlayScrollBar(QScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void place();

    QScrollArea *m_area;
};
