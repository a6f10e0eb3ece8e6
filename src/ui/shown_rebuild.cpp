/*
 * Runs the callback at once or marks it stale; the screen's Show event then runs a stale one, so
 * many requests while hidden cost a single rebuild.
 */
#include "ui/shown_rebuild.h"

#include <QEvent>
#include <QWidget>

ShownRebuild::ShownRebuild(QWidget *screen, std::function<void()> rebuild)
    : QObject(screen), m_screen(screen), m_rebuild(std::move(rebuild))
{
    screen->installEventFilter(this);
}

void ShownRebuild::request()
{
    if (m_shownOnce && !m_screen->isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_rebuild();
}

bool ShownRebuild::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen && event->type() == QEvent::Show) {
        m_shownOnce = true;
        if (m_stale) {
            m_stale = false;
            m_rebuild();
        }
    }
    // The event is watched, not consumed: the screen still gets it.
    return false;
}
