#pragma once

#include <QAccessible>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

// Roles and states for the custom-painted controls, read by the screen
// reader through an accessible interface of their own; the widgets keep
// their accessible name as the visible text.
namespace accessibility {

enum Flag : unsigned {
    Checkable = 1u << 0,
    Checked = 1u << 1,
    Expandable = 1u << 2,
    Expanded = 1u << 3,
    Selectable = 1u << 4,
    Selected = 1u << 5,
    ReadOnly = 1u << 6,
    Modal = 1u << 7,
    HasPopup = 1u << 8,
    Editable = 1u << 9,
    // Shown and reached, but not usable now (a button whose form is not yet filled).
    Unavailable = 1u << 10,
};

// What a custom control reports besides what Qt reads from its widget.
struct Traits {
    QAccessible::Role role = QAccessible::NoRole;
    unsigned state = 0;
    QString value;
    QPointer<QWidget> title; // a dialog's heading, which names it
    bool hasRole = false;
    bool hasState = false;
    bool hasValue = false;
};

// A custom control's class derives from this beside QWidget, so that its
// traits live in the widget; any other widget keeps them in a side table.
class Control {
public:
    Traits &accessibleTraits() { return m_traits; }
    const Traits &accessibleTraits() const { return m_traits; }

private:
    Traits m_traits;
};

// Installs the interface factory (once); the setters below do it themselves.
void install();
// The role the widget reports; set it before the widget is first shown.
void setRole(QWidget *widget, QAccessible::Role role);
// The state flags the widget reports besides what Qt reads from it; a
// change is announced to the screen reader.
void setState(QWidget *widget, unsigned flags);
unsigned state(const QWidget *widget);
// The value a field shows (its name stays its label); a change is
// announced. Text fields and choices expose it through the Text interface,
// spin boxes through the Value interface as well.
void setValue(QWidget *widget, const QString &value);
// A dialog or sheet is named by the text of its heading.
void setTitle(QWidget *dialog, QWidget *title);
// The label is the heading of its screen: read as a heading, and the
// screen (a panel) named by its text, so that a screen reader says it as
// the focus enters the screen. Set before the screen is first shown.
void setHeading(QWidget *screen, QLabel *heading);
// Tells the screen reader of a change shown in the dialog (a number, a
// stage) that the focused control does not show itself: the text becomes
// the description of the dialog and of its buttons, and a screen reader
// reads out a new description of the control it is on (the bus is told the
// new text itself, which Qt's bridge leaves out).
void announce(QWidget *dialog, const QString &text);

} // namespace accessibility
