/*
 * Gives form element widgets their common handling of taps, long presses, keys, focus, the popup
 * menu and events. Mouse presses start a timer in press(); release() reports a tap unless the
 * timer fired first and longPress() ran. Keys take another path: one shared KeyTapFilter looks up
 * the core of the watched widget and calls keyTapped(). The shown state set by setShown() decides
 * whether keys tap and whether the widget takes focus, while m_tapPosition carries the place of
 * the last tap to showMenu().
 */
#include "form_widgets/element_core.h"

#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "models/app_context.h"
#include "form_widgets/element_popup_menu.h"
#include "form_widgets/element_style.h"
#include "models/theme_model.h"
#include "ui/keyboard_focus.h"

// Space and Enter on the element widgets, before the widget's own handler:
// one filter for all of them.
class KeyTapFilter final : public QObject {
public:
    static KeyTapFilter &instance()
    {
        // Never destroyed: widgets may go away after static objects.
        static auto *filter = new KeyTapFilter;
        return *filter;
    }

    void watch(QWidget *widget, ElementCore *core)
    {
        // The map does not own the core. The core has to call forget() before it dies, or a later
        // key would reach a dead object.
        m_cores.insert(widget, core);
        widget->installEventFilter(this);
    }
    // The filter stays installed on the widget; with no entry the lookup gives null and the key
    // passes on.
    void forget(QWidget *widget) { m_cores.remove(widget); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        const bool key = k->key() == Qt::Key_Space || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, so that one is ignored, while Ctrl+Enter or
        // Shift+Space is left to the widget. Auto-repeat is skipped so that a held key makes one
        // tap.
        if (!key || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || k->isAutoRepeat())
            return false;
        // A key one of its children let go (a panel's element, a text area) is no tap on the widget.
        if (keyboard_focus::fromChild(static_cast<QWidget *>(watched)))
            return false;
        ElementCore *core = m_cores.value(watched);
        // True swallows the key; false lets the widget's own handler have it, as when the element
        // takes no taps.
        return core && core->keyTapped();
    }

private:
    QHash<const QObject *, ElementCore *> m_cores;
};

ElementCore::ElementCore(QWidget *widget, AppContext *context, double formWidth, PopupMenu menu)
    : m_widget(widget), m_context(context), m_formWidth(formWidth), m_menu(std::move(menu))
{}

ElementCore::~ElementCore()
{
    if (m_keyFiltered)
        KeyTapFilter::instance().forget(m_widget);
}

PopupMenu ElementCore::noMenu()
{
    PopupMenu menu;
    menu.type = QStringLiteral("popNull");
    return menu;
}

void ElementCore::start(std::function<void()> rebuild, ElementRebuilder::ModelInputs modelInputs)
{
    // Made with the widget as parent, the rebuilder is announced to the widget
    // before this assignment; widgetEvent() skips it until then.
    m_rebuilder = new ElementRebuilder(m_widget, m_context, std::move(rebuild), std::move(modelInputs));
    m_rebuilder->rebuildNow();
}

void ElementCore::widgetEvent(QEvent *event)
{
    if (m_rebuilder)
        m_rebuilder->widgetEvent(event);
}

// A window 400 wide with a form width of 360 gives 40; a window narrower than the form gives a
// negative value.
double ElementCore::extra() const { return element_style::windowWidth(m_widget, m_context) - m_formWidth; }

QRectF ElementCore::anchoredBox(const QString &anchors, const QString &left, const QString &top, const QString &width,
                                const QString &height) const
{
    return element_style::anchoredBox(anchors, left, top, width, height, extra());
}

bool ElementCore::setShown(const QString &visible)
{
    // Just the text "1" shows the element; any other text hides it.
    m_shown = visible == u"1";
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, !m_shown);
    if (!m_shown) {
        // Hiding in the middle of a press stops the timer, so no menu opens from a hidden widget
        // and the later release is no tap. The accessible name is not put back here when the
        // element is shown again.
        cancelPress();
        m_widget->setAccessibleName(QString());
    }
    updateFocusPolicy();
    return m_shown;
}

void ElementCore::setKeyTap(std::function<void()> tap, std::function<bool()> takesTaps)
{
    m_keyTap = std::move(tap);
    m_takesTaps = std::move(takesTaps);
    // A second call replaces the two functions but must not register the widget again.
    if (!m_keyFiltered) {
        m_keyFiltered = true;
        KeyTapFilter::instance().watch(m_widget, this);
    }
    updateFocusPolicy();
}

bool ElementCore::keyTapped()
{
    if (!m_keyTap || !m_shown || (m_takesTaps && !m_takesTaps()))
        return false;
    // A key has no mouse position, so the widget's centre stands in. It is set before the tap
    // runs, as the tap may open the menu there.
    m_tapPosition = m_widget->mapToGlobal(m_widget->rect().center());
    m_keyTap();
    return true;
}

// m_takesTaps is asked just when setKeyTap() or setShown() runs, so a change in its answer reaches
// the focus policy with the next such call. Without a key tap the widget keeps its own policy.
void ElementCore::updateFocusPolicy()
{
    if (!m_keyTap)
        return;
    const bool takes = m_shown && (!m_takesTaps || m_takesTaps());
    m_widget->setFocusPolicy(takes ? Qt::StrongFocus : Qt::NoFocus);
}

void ElementCore::press(QMouseEvent *event)
{
    m_pressed = true;
    m_longPressed = false;
    if (hasMenu())
        m_tapPosition = event->globalPosition().toPoint();
    // One timer serves all presses; start() on a running timer begins the full interval again.
    if (!m_longPressTimer) {
        m_longPressTimer = std::make_unique<QTimer>();
        m_longPressTimer->setSingleShot(true);
        m_longPressTimer->setInterval(kLongPressMs);
        QObject::connect(m_longPressTimer.get(), &QTimer::timeout, m_widget, [this] { longPress(); });
    }
    m_longPressTimer->start();
}

bool ElementCore::release()
{
    // Read before cancelPress(), which clears m_pressed. A release without a press is no tap.
    const bool tap = m_pressed && !m_longPressed;
    cancelPress();
    return tap;
}

void ElementCore::cancelPress()
{
    if (m_longPressTimer)
        m_longPressTimer->stop();
    m_pressed = false;
}

void ElementCore::longPress()
{
    if (!m_pressed)
        return;
    // The long press takes the place of the tap, menu or not.
    m_longPressed = true;
    if (m_longPressAction)
        m_longPressAction();
    else
        showMenu();
}

bool ElementCore::hasMenu() const { return element_popup_menu::hasMenu(m_menu); }

void ElementCore::setMenuEvent(MenuColour colour, const QString &tag, const ElementRef &element, const QString &sender)
{
    m_menuArgs = MenuArgs{colour, tag, element, sender};
}

void ElementCore::showMenu()
{
    if (!m_context || !hasMenu() || !m_menuArgs)
        return;
    // QPoint::isNull() is true for (0, 0), the value the member has before any tap.
    if (m_tapPosition.isNull())
        m_tapPosition = m_widget->mapToGlobal(QPoint(0, 0));
    // The entry may be chosen after the widget has gone, hence the guarded pointer. The arguments
    // are copied, so a later setMenuEvent() does not change what an open menu sends.
    QPointer<QWidget> alive(m_widget);
    AppContext *context = m_context;
    const MenuArgs args = *m_menuArgs;
    const QColor background = args.colour == MenuColour::ThemeBackground ? context->theme().backgroundColor()
                                                                         : QColor();
    element_popup_menu::showContextMenu(m_widget, m_menu, m_tapPosition, context->theme(), background,
                                        [alive, context, args](const QString &item) {
                                            if (!alive)
                                                return;
                                            FormModel &form = context->form();
                                            form.sections().popupElementEvent(item, form.sections().sectionID, args.tag,
                                                                              args.element, args.sender, alive.data());
                                        });
}

void ElementCore::elementEvent(const QString &name, const QString &tag, const ElementRef &element,
                               const QString &checked, std::optional<QString> text)
{
    if (!m_context)
        return;
    FormModel &form = m_context->form();
    form.sections().elementEvent(name, form.sections().sectionID, tag, element, checked, std::move(text), m_widget);
}
