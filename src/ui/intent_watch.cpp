/*
 * Filters the events of the whole application and calls a callback on pointer, key or activation
 * events of one window, with a minimum interval between calls. The window is the parent of the
 * filter, so the two go together.
 */
#include "ui/intent_watch.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

IntentWatch::IntentWatch(QWidget *window, std::function<void()> onIntent)
    : QObject(window), m_window(window), m_onIntent(std::move(onIntent))
{
    qApp->installEventFilter(this);
}

bool IntentWatch::inWindow(QObject *watched) const
{
    if (!m_window)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == m_window;
    return watched->isWindowType() && watched == m_window->windowHandle();
}

bool IntentWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::KeyPress:
    case QEvent::WindowActivate:
        if ((!m_last.isValid() || m_last.elapsed() >= kIntervalMs) && inWindow(watched)) {
            // Restarted before the callback, so events it triggers itself already fall inside the
            // interval.
            m_last.start();
            m_onIntent();
        }
        break;
    default:
        break;
    }
    return false;
}
