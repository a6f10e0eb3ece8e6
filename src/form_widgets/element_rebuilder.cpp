#include "form_widgets/element_rebuilder.h"

#include <QEvent>
#include <QHash>
#include <QPointer>

#include "models/app_context.h"
#include "form_widgets/element_style.h"
#include "models/form_model.h"
#include "models/theme_model.h"

namespace {

// One per window: on the window's resize it asks every element widget in the
// window whether it is still up to date, so element widgets need no event
// filter or connection of their own on the window.
class WindowResizeWatcher final : public QObject {
    Q_OBJECT
public:
    explicit WindowResizeWatcher(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        watchers().insert(window, this);
    }
    ~WindowResizeWatcher() override { watchers().remove(m_window); }

    static void ensure(QWidget *window)
    {
        if (!watchers().contains(window))
            new WindowResizeWatcher(window);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A parked sheet that moved into a page is no window any more: the
        // page's window watches its widgets now.
        if (event->type() == QEvent::Resize && m_window->isWindow()) {
            // A rebuild may make or delete widgets: each one is looked up again.
            const QList<ElementRebuilder *> all = m_window->findChildren<ElementRebuilder *>();
            for (const QPointer<ElementRebuilder> &r : QList<QPointer<ElementRebuilder>>(all.begin(), all.end())) {
                if (r)
                    r->windowResized();
            }
        }
        return false;
    }

private:
    static QHash<const QWidget *, WindowResizeWatcher *> &watchers()
    {
        // Never destroyed: windows may go away after static objects.
        static auto *all = new QHash<const QWidget *, WindowResizeWatcher *>;
        return *all;
    }

    QWidget *m_window;
};

} // namespace

ElementRebuilder::ElementRebuilder(QWidget *widget, AppContext *context, std::function<void()> rebuild,
                                   ModelInputs modelInputs)
    : QObject(widget), m_widget(widget), m_context(context), m_rebuild(std::move(rebuild)),
      m_modelInputs(std::move(modelInputs))
{
    if (context) {
        // What element widgets show of the form model: the field values and the switches.
        connect(&context->form(), &FormModel::elementInputsChanged, this, &ElementRebuilder::modelChanged);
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
    return !m_dirty && element_style::windowWidth(m_widget, m_context) == m_builtWidth &&
           m_widget->font() == m_builtFont;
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
    case QEvent::Polish: // also a widget drawn without being shown (grab)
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
    if (m_widget->parentWidget())
        WindowResizeWatcher::ensure(m_widget->window());
}

void ElementRebuilder::windowResized()
{
    if (!upToDate())
        changed();
}

#include "element_rebuilder.moc"
