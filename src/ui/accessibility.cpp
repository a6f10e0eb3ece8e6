#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "ui/navigator.h"

namespace accessibility {

namespace {

constexpr char kRole[] = "lkAccessibleRole";
constexpr char kState[] = "lkAccessibleState";
constexpr char kValue[] = "lkAccessibleValue";

// Without the static property scan of QObject::property(): asked of every
// widget that makes an accessible interface.
bool hasRole(const QObject *object) { return object->dynamicPropertyNames().contains(kRole); }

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

    QAccessible::Role role() const override { return QAccessible::Role(widget()->property(kRole).toInt()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QAccessible::State own = toState(widget()->property(kState).toUInt());
        s.checkable |= own.checkable;
        s.checked |= own.checked;
        s.expandable |= own.expandable;
        s.expanded |= own.expanded;
        s.collapsed |= own.collapsed;
        s.selectable |= own.selectable;
        s.selected |= own.selected;
        s.readOnly |= own.readOnly;
        s.modal |= own.modal;
        s.hasPopup |= own.hasPopup;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(kValue).toString();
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
    const bool had = hasRole(widget);
    widget->setProperty(kRole, int(role));
    // An interface made before the widget had its role (a name set first)
    // is dropped, so that the next query makes one with the role.
    if (!had && QAccessible::isActive())
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget); iface && iface->role() != role)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

unsigned state(const QWidget *widget) { return widget->property(kState).toUInt(); }

void setState(QWidget *widget, unsigned flags)
{
    const unsigned before = state(widget);
    if (before == flags && widget->property(kState).isValid())
        return;
    widget->setProperty(kState, flags);
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(widget, toState(before ^ flags));
    QAccessible::updateAccessibility(&event);
}

void setValue(QWidget *widget, const QString &value)
{
    if (widget->property(kValue).toString() == value && widget->property(kValue).isValid())
        return;
    widget->setProperty(kValue, value);
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace accessibility
