#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

#include "ui/navigator.h"

namespace accessibility {

namespace {

// Traits of widgets that are not a Control, dropped with the widget.
QHash<const QObject *, Traits> &sideTable()
{
    static QHash<const QObject *, Traits> table;
    return table;
}

const Traits *findTraits(const QWidget *widget)
{
    if (auto *control = dynamic_cast<const Control *>(widget))
        return &control->accessibleTraits();
    const auto &table = sideTable();
    const auto it = table.constFind(widget);
    return it == table.cend() ? nullptr : &*it;
}

Traits &traits(QWidget *widget)
{
    if (auto *control = dynamic_cast<Control *>(widget))
        return control->accessibleTraits();
    auto &table = sideTable();
    auto it = table.find(widget);
    if (it == table.end()) {
        it = table.insert(widget, Traits());
        QObject::connect(widget, &QObject::destroyed, [](QObject *object) { sideTable().remove(object); });
    }
    return *it;
}

bool hasRole(const QWidget *widget)
{
    const Traits *t = findTraits(widget);
    return t && t->hasRole;
}

QAccessible::State toState(unsigned flags)
{
    QAccessible::State s;
    s.checkable = (flags & Checkable) != 0;
    s.checked = (flags & Checked) != 0;
    s.expandable = (flags & Expandable) != 0;
    s.expanded = (flags & Expanded) != 0;
    s.collapsed = (flags & Expandable) && !(flags & Expanded);
    s.selectable = (flags & Selectable) != 0;
    s.selected = (flags & Selected) != 0;
    s.readOnly = (flags & ReadOnly) != 0;
    s.modal = (flags & Modal) != 0;
    s.hasPopup = (flags & HasPopup) != 0;
    return s;
}

// A custom control: the role and state its widget was given; pressing it
// through the screen reader is a Space on the widget, as from the keyboard.
class ControlInterface final : public QAccessibleWidget {
public:
    explicit ControlInterface(QWidget *w) : QAccessibleWidget(w) {}

    QAccessible::Role role() const override { return own().role; }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QAccessible::State mine = toState(own().state);
        s.checkable |= mine.checkable;
        s.checked |= mine.checked;
        s.expandable |= mine.expandable;
        s.expanded |= mine.expanded;
        s.collapsed |= mine.collapsed;
        s.selectable |= mine.selectable;
        s.selected |= mine.selected;
        s.readOnly |= mine.readOnly;
        s.modal |= mine.modal;
        s.hasPopup |= mine.hasPopup;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return own().value;
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (!pressable() || !widget()->isEnabled())
            return names;
        switch (role()) {
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
            names.prepend(toggleAction());
            break;
        default:
            names.prepend(pressAction());
            break;
        }
        return names;
    }

    void doAction(const QString &name) override
    {
        if ((name == pressAction() || name == toggleAction()) && pressable()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(widget(), &press);
            QCoreApplication::sendEvent(widget(), &release);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // The factory makes this interface only for a widget with traits.
    const Traits &own() const
    {
        static const Traits none;
        const Traits *t = findTraits(widget());
        return t ? *t : none;
    }

    bool pressable() const
    {
        switch (role()) {
        case QAccessible::Dialog:
        case QAccessible::StaticText:
        case QAccessible::Graphic:
        case QAccessible::Pane:
        case QAccessible::Grouping:
            return false;
        default:
            return (widget()->focusPolicy() & Qt::TabFocus) != 0;
        }
    }
};

// The navigator shows the screen reader what a person sees: the top
// overlay while one covers the pages, else the top page.
class NavigatorInterface final : public QAccessibleWidget {
public:
    explicit NavigatorInterface(Navigator *nav) : QAccessibleWidget(nav, QAccessible::Client) {}

    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> list = shown();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(shown().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> shown() const { return static_cast<Navigator *>(widget())->exposedWidgets(); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (className == u"Navigator")
        if (auto *nav = qobject_cast<Navigator *>(w))
            return new NavigatorInterface(nav);
    // The factory is asked once per class of the object, most derived first.
    if (className == QLatin1String(w->metaObject()->className()) && hasRole(w))
        return new ControlInterface(w);
    return nullptr;
}

} // namespace

void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QAccessible::installFactory(factory);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    install();
    Traits &t = traits(widget);
    const bool had = t.hasRole;
    t.role = role;
    t.hasRole = true;
    // An interface made before the widget had its role (a name set first)
    // is dropped, so that the next query makes one with the role.
    if (!had && QAccessible::isActive())
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget); iface && iface->role() != role)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

unsigned state(const QWidget *widget)
{
    const Traits *t = findTraits(widget);
    return t ? t->state : 0u;
}

void setState(QWidget *widget, unsigned flags)
{
    Traits &t = traits(widget);
    const unsigned before = t.state;
    if (before == flags && t.hasState)
        return;
    t.state = flags;
    t.hasState = true;
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(widget, toState(before ^ flags));
    QAccessible::updateAccessibility(&event);
}

void setValue(QWidget *widget, const QString &value)
{
    Traits &t = traits(widget);
    if (t.hasValue && t.value == value)
        return;
    t.value = value;
    t.hasValue = true;
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace accessibility
