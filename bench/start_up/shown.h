#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

// Returns once the window is on screen and its first frame was drawn.
inline void waitUntilShown(QWidget &window)
{
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}
