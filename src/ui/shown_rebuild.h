#pragma once

#include <QObject>

#include <functional>

class QWidget;

// A screen's rebuild that waits while the screen is hidden: request() runs it
// at once while the screen is shown (or before it was ever shown), and
// otherwise once, when the screen shows again.
class ShownRebuild final : public QObject {
public:
    ShownRebuild(QWidget *screen, std::function<void()> rebuild);

    void request();
    // A change came while hidden and is not shown yet.
    bool isStale() const { return m_stale; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_screen;
    std::function<void()> m_rebuild;
    bool m_shownOnce = false;
    bool m_stale = false;
};
