#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Tells the first signs that the user is about to act on a window: the
// pointer moving over it, a key pressed in it, the window activated. It
// watches the application's events (the pointer's moves reach the window
// whatever widget lies under it) and calls onIntent at most once per
// kInterval.
class IntentWatch final : public QObject {
public:
    static constexpr qint64 kIntervalMs = 500;

    IntentWatch(QWidget *window, std::function<void()> onIntent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool inWindow(QObject *watched) const;

    QPointer<QWidget> m_window;
    std::function<void()> m_onIntent;
    QElapsedTimer m_last;
};
