#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppContext;
class QEvent;

// Rebuilds one element widget whenever the form model or the theme notifies
// and whenever the window that holds it is resized. The widget forwards its
// own events through widgetEvent() so the rebuilder follows it into a window.
class ElementRebuilder final : public QObject {
    Q_OBJECT
public:
    ElementRebuilder(QWidget *widget, AppContext *context, std::function<void()> rebuild);

    void widgetEvent(QEvent *event);

private:
    void watchWindow();

    QWidget *m_widget;
    std::function<void()> m_rebuild;
    QPointer<QObject> m_watcher;
    QMetaObject::Connection m_resize;
};

// Long press and tap-down of the element widgets: a press held this long is a
// long press and takes the place of the tap.
constexpr int kLongPressMs = 500;
