#include "form_widgets/element_rebuilder.h"

#include <QEvent>
#include <QVariant>

#include "models/app_context.h"
#include "form_widgets/element_style.h"
#include "models/form_model.h"
#include "models/theme_model.h"

namespace {

// One per window: turns the window's resizes into one signal, so thousands
// of element widgets need no event filter of their own on the window.
class WindowResizeWatcher final : public QObject {
    Q_OBJECT
public:
    explicit WindowResizeWatcher(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    static WindowResizeWatcher *of(QWidget *window)
    {
        static const char *key = "lkWindowResizeWatcher";
        auto *w = qobject_cast<WindowResizeWatcher *>(window->property(key).value<QObject *>());
        if (!w) {
            w = new WindowResizeWatcher(window);
            window->setProperty(key, QVariant::fromValue<QObject *>(w));
        }
        return w;
    }

signals:
    void resized();

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            emit resized();
        return false;
    }
};

} // namespace

ElementRebuilder::ElementRebuilder(QWidget *widget, AppContext *context, std::function<void()> rebuild,
                                   ModelInputs modelInputs)
    : QObject(widget), m_widget(widget), m_context(context), m_rebuild(std::move(rebuild)),
      m_modelInputs(std::move(modelInputs))
{
    if (context) {
        connect(&context->form(), &FormModel::changed, this, &ElementRebuilder::modelChanged);
        connect(&context->theme(), &ThemeModel::changed, this, &ElementRebuilder::changed);
    }
}

void ElementRebuilder::rebuildNow()
{
    m_dirty = false;
    m_builtWidth = element_style::windowWidth(m_widget, m_context);
    m_builtFont = m_widget->font();
    m_builtInputs = m_modelInputs ? m_modelInputs() : 0;
    ++m_builds;
    m_rebuild();
}

bool ElementRebuilder::upToDate() const
{
    return !m_dirty && element_style::windowWidth(m_widget, m_context) == m_builtWidth
           && m_widget->font() == m_builtFont;
}

void ElementRebuilder::modelChanged()
{
    // A shown widget that builds again repaints on its own, and thousands of
    // those cost far more than the build; skip what would come out the same.
    if (m_modelInputs && upToDate() && m_modelInputs() == m_builtInputs)
        return;
    changed();
}

void ElementRebuilder::changed()
{
    // Thousands of widgets of a form not yet shown: build each once it shows.
    if (m_widget->isVisible())
        rebuildNow();
    else
        m_dirty = true;
}

void ElementRebuilder::widgetEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        watchWindow();
        if (!upToDate())
            rebuildNow();
        break;
    case QEvent::Polish:  // also a widget drawn without being shown (grab)
    case QEvent::FontChange:
        if (!upToDate())
            rebuildNow();
        break;
    default:
        break;
    }
}

void ElementRebuilder::watchWindow()
{
    if (!m_widget->parentWidget())
        return;
    QWidget *window = m_widget->window();
    auto *watcher = WindowResizeWatcher::of(window);
    if (watcher == m_watcher)
        return;
    disconnect(m_resize);
    m_watcher = watcher;
    m_resize = connect(watcher, &WindowResizeWatcher::resized, this, [this] {
        if (!upToDate())
            changed();
    });
}

#include "element_rebuilder.moc"
