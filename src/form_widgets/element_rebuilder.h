#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppContext;
class QEvent;

// Rebuilds one element widget whenever the form model or the theme notifies
// and whenever the window that holds it changes its width. The widget forwards
// its own events through widgetEvent() so the rebuilder follows it into a
// window. A widget that is not shown is rebuilt once it shows, and a move into
// a window of the same width and font rebuilds nothing.
class ElementRebuilder final : public QObject {
    Q_OBJECT
public:
    // What a build reads of the form model, as one number; a model
    // notification that leaves it as it was builds nothing. Without it every
    // notification builds.
    using ModelInputs = std::function<int()>;

    ElementRebuilder(QWidget *widget, AppContext *context, std::function<void()> rebuild, ModelInputs modelInputs = {});

    void widgetEvent(QEvent *event);
    // Builds now and remembers what the build depended on.
    void rebuildNow();
    int builds() const { return m_builds; }
    // The window that holds the widget was resized.
    void windowResized();

private:
    // Built since the last change, for the window width and font it has now.
    bool upToDate() const;
    void modelChanged();
    void changed();
    void watchWindow();

    QWidget *m_widget;
    AppContext *m_context;
    std::function<void()> m_rebuild;
    ModelInputs m_modelInputs;
    int m_builtInputs = 0;
    bool m_dirty = true;
    double m_builtWidth = -1;
    QFont m_builtFont;
    int m_builds = 0;
};

// Long press and tap-down of the element widgets: a press held this long is a
// long press and takes the place of the tap.
constexpr int kLongPressMs = 500;
