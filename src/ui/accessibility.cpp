#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <QWidget>

#include <algorithm>

#include "ui/navigator.h"

namespace {
// An accessible object as the AT-SPI bus names one: its bus name and path.
struct BusReference {
    QString service;
    QDBusObjectPath path;
};
} // namespace

Q_DECLARE_METATYPE(BusReference)

namespace {
QDBusArgument &operator<<(QDBusArgument &arg, const BusReference &r)
{
    arg.beginStructure();
    arg << r.service << r.path;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, BusReference &r)
{
    arg.beginStructure();
    arg >> r.service >> r.path;
    arg.endStructure();
    return arg;
}
} // namespace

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
    s.editable = (flags & Editable) != 0;
    s.disabled = (flags & Unavailable) != 0;
    return s;
}

// A picture with no text that cannot be pressed tells a listener nothing.
// The factory below may be asked here for a child's interface, never for
// the widget's own.
bool isMute(QWidget *w)
{
    // Nor does a label of blanks that Tab passes by.
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text().trimmed().isEmpty() && w->accessibleName().trimmed().isEmpty() &&
               label->pixmap().isNull() && !(w->focusPolicy() & Qt::TabFocus);
    if (!w->accessibleName().trimmed().isEmpty() || (w->focusPolicy() & Qt::TabFocus))
        return false;
    const Traits *t = findTraits(w);
    if (t && t->hasRole)
        return t->role == QAccessible::Graphic;
    // Nor does a bare drawing (a shape, a dot) that holds nothing.
    const QObjectList &kids = w->children();
    if (std::any_of(kids.cbegin(), kids.cend(), [](const QObject *o) { return o->isWidgetType(); }))
        return false;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface || iface->role() != QAccessible::Client)
        return false;
    QAccessibleActionInterface *actions = iface->actionInterface();
    return !actions || actions->actionNames().isEmpty();
}

// The children a screen reader walks: as Qt lists them (no windows, no
// focus frame), mute pictures left out, in the order a person reads the
// screen, the same rule as Tab's: top to bottom and, within a row (a box
// whose top lies in the upper half of the row's lowest box), left to right.
// Hidden children follow in their own order.
QList<QWidget *> readingOrder(const QWidget *parent)
{
    QList<QWidget *> shown, hidden;
    for (QObject *o : parent->children()) {
        if (!o->isWidgetType())
            continue;
        auto *w = static_cast<QWidget *>(o);
        if (w->isWindow() || w->inherits("QFocusFrame") || w->inherits("QMenu") ||
            w->objectName() == u"qt_rubberband" || w->objectName() == u"qt_spinbox_lineedit" || isMute(w))
            continue;
        (w->isHidden() ? hidden : shown) << w;
    }
    std::stable_sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    qsizetype i = 0;
    while (i < shown.size()) {
        const int rowTop = shown.at(i)->y();
        int rowHeight = shown.at(i)->height();
        qsizetype j = i + 1;
        while (j < shown.size() && shown.at(j)->y() < rowTop + std::max(1, rowHeight / 2)) {
            rowHeight = std::min(rowHeight, shown.at(j)->height());
            ++j;
        }
        std::stable_sort(shown.begin() + i, shown.begin() + j, [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        i = j;
    }
    return shown + hidden;
}

// A plain container: its children in reading order.
class OrderedInterface : public QAccessibleWidget {
public:
    explicit OrderedInterface(QWidget *w, QAccessible::Role r = QAccessible::Client) : QAccessibleWidget(w, r) {}

    int childCount() const override { return int(readingOrder(widget()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> list = readingOrder(widget());
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(readingOrder(widget()).indexOf(qobject_cast<QWidget *>(child->object())));
    }
};

bool isField(QAccessible::Role r)
{
    return r == QAccessible::EditableText || r == QAccessible::ComboBox || r == QAccessible::SpinBox;
}

bool isLabel(const QWidget *w)
{
    const Traits *t = findTraits(w);
    return qobject_cast<const QLabel *>(w) || (t && t->hasRole && t->role == QAccessible::StaticText);
}

// Whether the box's middle lies within the other's height, the other to its right.
bool besideOnRight(const QRect &label, const QRect &other)
{
    const int middle = label.center().y();
    return label.right() <= other.left() + 2 && middle >= other.top() && middle <= other.bottom();
}

// The caption a form shows for a field: the label beside it on its left
// (its middle within the field's height), else the one just above it that
// is no caption of a row of its own.
QWidget *captionOf(const QWidget *field)
{
    const QWidget *parent = field->parentWidget();
    if (!parent)
        return nullptr;
    const QRect f = field->geometry();
    QList<QWidget *> siblings;
    for (QObject *o : parent->children())
        if (o->isWidgetType() && o != field && !static_cast<QWidget *>(o)->isHidden())
            siblings << static_cast<QWidget *>(o);
    QWidget *left = nullptr, *above = nullptr;
    for (QWidget *w : siblings) {
        if (!isLabel(w) || w->accessibleName().trimmed().isEmpty())
            continue;
        const QRect r = w->geometry();
        if (besideOnRight(r, f)) {
            if (!left || r.right() > left->geometry().right())
                left = w;
        } else if (r.bottom() <= f.top() + 2 && f.top() - r.bottom() <= std::min(f.height(), r.height()) &&
                   r.left() < f.right() && r.right() > f.left()) {
            const bool ownRow = std::any_of(siblings.cbegin(), siblings.cend(),
                                            [&](QWidget *s) { return s != w && besideOnRight(r, s->geometry()); });
            if (!ownRow && (!above || r.bottom() > above->geometry().bottom()))
                above = w;
        }
    }
    return left ? left : above;
}

// A dialog's heading: the one it was given, else the title label of the
// stock dialogs and sheets.
QLabel *titleOf(const QWidget *dialog, const Traits &t)
{
    if (auto *label = qobject_cast<QLabel *>(t.title.data()))
        return label->isHidden() ? nullptr : label;
    static const QStringList names{QStringLiteral("dialogTitle"), QStringLiteral("sheetTitle"),
                                   QStringLiteral("passwordTitle"), QStringLiteral("treeTitle"),
                                   QStringLiteral("calendarTitle")};
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (names.contains(label->objectName()) && !label->isHidden() && !label->text().trimmed().isEmpty())
            return label;
    return nullptr;
}

// A field's value read as text, read-only: what the field shows.
class ValueText : public QAccessibleTextInterface {
public:
    virtual QString shownText() const = 0;

    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString t = shownText();
        start = std::clamp(start, 0, int(t.size()));
        end = end < 0 ? int(t.size()) : std::clamp(end, start, int(t.size()));
        return t.mid(start, end - start);
    }
    int characterCount() const override { return int(shownText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One run of no attributes over the whole text: a screen reader reads
    // the text run by run, and an empty run ends its reading there.
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return QString();
    }
};

// A custom control: the role and state its widget was given; pressing it
// through the screen reader is a Space on the widget, as from the keyboard.
class ControlInterface final : public OrderedInterface, public ValueText, public QAccessibleValueInterface {
public:
    explicit ControlInterface(QWidget *w) : OrderedInterface(w) {}
    using ValueText::text; // the text interface's range, beside the texts overridden below

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        const QAccessible::Role r = role();
        if (t == QAccessible::TextInterface && isField(r))
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::ValueInterface && (r == QAccessible::SpinBox || r == QAccessible::ProgressBar))
            return static_cast<QAccessibleValueInterface *>(this);
        return OrderedInterface::interface_cast(t);
    }

    QString shownText() const override { return own().value; }

    QVariant currentValue() const override
    {
        bool ok = false;
        const double v = QLocale::c().toDouble(own().value.trimmed(), &ok);
        return ok ? QVariant(v) : QVariant(0.0);
    }
    void setCurrentValue(const QVariant &) override {}
    // A progress bar's value is a share in percent.
    QVariant maximumValue() const override { return role() == QAccessible::ProgressBar ? QVariant(100.0) : QVariant(); }
    QVariant minimumValue() const override { return role() == QAccessible::ProgressBar ? QVariant(0.0) : QVariant(); }
    QVariant minimumStepSize() const override { return QVariant(1.0); }

    QAccessible::Role role() const override { return own().role; }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // A button given another role (a radio segment) still says whether it is on.
        if (auto *button = qobject_cast<QAbstractButton *>(widget()); button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        }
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
        s.editable |= mine.editable;
        s.disabled |= mine.disabled;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return own().value;
        if (t == QAccessible::Name &&
            (role() == QAccessible::Dialog || role() == QAccessible::ToolBar || role() == QAccessible::Pane) &&
            widget()->accessibleName().isEmpty())
            if (QLabel *label = titleOf(widget(), own()))
                return label->text().simplified();
        // A heading reads its text, as Qt's own label does.
        if (t == QAccessible::Name && role() == QAccessible::Heading && widget()->accessibleName().isEmpty())
            if (auto *label = qobject_cast<QLabel *>(widget()))
                return label->text().simplified();
        if (isField(role())) {
            // A field is named by the caption the form shows beside it; its
            // own name (the hint) becomes its description.
            if (QWidget *caption = captionOf(widget())) {
                if (t == QAccessible::Name)
                    return caption->accessibleName().simplified();
                if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty() &&
                    widget()->accessibleName() != caption->accessibleName())
                    return widget()->accessibleName();
            }
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (!pressable() || !widget()->isEnabled() || (own().state & Unavailable))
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
        case QAccessible::Window:
        case QAccessible::ToolBar:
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

// A plain line edit. Qt 6.4's own interface for one reports its text
// attributes as an empty run at the offset asked, and a screen reader that
// reads a field run by run stops there: a value lost its last letter, one
// of a single character ("1", "0") was read as nothing. This one gives one
// run over the whole text and otherwise reports what Qt's does: a hidden
// text is its value as as many stars, and no text at all.
class LineEditInterface final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit LineEditInterface(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        QString out = t == QAccessible::Value ? shown() : QString();
        if (out.isEmpty())
            out = QAccessibleWidget::text(t);
        if (out.isEmpty() && t == QAccessible::Description)
            out = edit()->placeholderText();
        return out;
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        change(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QLineEdit *e = edit();
        // A value that controls beside the field change (typing does not)
        // is still the field's to change: read as editable, not read only.
        const bool changeable = !e->isReadOnly() || (accessibility::state(e) & Editable);
        s.readOnly = !changeable;
        s.editable = changeable;
        s.passwordEdit = e->echoMode() != QLineEdit::Normal;
        s.selectable = true;
        s.selected = e->hasSelectedText();
        s.hasPopup = e->contextMenuPolicy() != Qt::NoContextMenu && e->contextMenuPolicy() != Qt::PreventContextMenu;
        return s;
    }

    // Text
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || !edit()->hasSelectedText())
            return;
        *start = edit()->selectionStart();
        *end = edit()->selectionEnd();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            edit()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        if (edit()->echoMode() != QLineEdit::Normal)
            return QString();
        const QString t = edit()->text();
        start = std::clamp(start, 0, int(t.size()));
        end = end < 0 ? int(t.size()) : std::clamp(end, start, int(t.size()));
        return t.mid(start, end - start);
    }
    int characterCount() const override { return int(edit()->text().size()); }
    // The box of a character as the field lays its text out from the left
    // of its contents.
    QRect characterRect(int offset) const override
    {
        const QLineEdit *e = edit();
        const QString t = e->displayText();
        if (offset < 0 || offset >= t.size())
            return QRect();
        QStyleOptionFrame option;
        option.initFrom(e);
        const QRect contents =
            e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e).marginsRemoved(e->textMargins());
        const QFontMetrics metrics(e->font());
        const int left = contents.left() + metrics.horizontalAdvance(t.left(offset));
        const QRect box(left, contents.top(), metrics.horizontalAdvance(t.at(offset)), contents.height());
        return QRect(e->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int end) override { edit()->setCursorPosition(end); }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return QString();
    }

    // EditableText: a read-only field takes no text from the reader either.
    void deleteText(int start, int end) override { change(edit()->text().remove(start, end - start)); }
    void insertText(int offset, const QString &text) override { change(edit()->text().insert(offset, text)); }
    void replaceText(int start, int end, const QString &text) override
    {
        change(edit()->text().replace(start, end - start, text));
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }

    QString shown() const
    {
        const QLineEdit *e = edit();
        switch (e->echoMode()) {
        case QLineEdit::Normal:
            return e->text();
        case QLineEdit::NoEcho:
            return QString();
        default:
            return QString(e->text().size(), u'*');
        }
    }

    void change(QString text)
    {
        QLineEdit *e = edit();
        if (e->isReadOnly())
            return;
        if (const QValidator *v = e->validator()) {
            int at = 0;
            if (v->validate(text, at) != QValidator::Acceptable)
                return;
        }
        e->setText(text);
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
    // A spin box's own line edit is left as Qt makes it.
    if (className == u"QLineEdit" && w->objectName() != u"qt_spinbox_lineedit")
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            return new LineEditInterface(edit);
    // Reached only by classes Qt has no interface of its own for.
    if (className == u"QWidget")
        return new OrderedInterface(w);
    return nullptr;
}

// Every accessibility event passes here on its way to the bridge.
QAccessible::UpdateHandler g_nextHandler = nullptr;
// The object whose focus the screen reader was last told of.
QPointer<QObject> g_announcedFocus;
// The object whose focus was told ahead of Qt's own focus event.
QPointer<QObject> g_focusSentEarly;
// The view whose item was last told focused, ahead of Qt's own focus event
// for the view.
QPointer<QObject> g_itemFocusView;

void updateHandler(QAccessibleEvent *event);

// Sends an AT-SPI object event on Qt's own connection to the accessibility
// bus (Qt names it "a11y"), from the path Qt gives the object, so that a
// screen reader takes it for the object's own; false when there is no bus.
bool sendObjectEvent(QAccessibleInterface *iface, const QString &member, const QString &kind, int detail1,
                     const QVariant &value)
{
    if (!iface || !iface->isValid())
        return false;
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return false;
    static const QMetaType registered = qDBusRegisterMetaType<BusReference>();
    Q_UNUSED(registered);
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
    QDBusMessage m = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
    m << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(value))
      << QVariant::fromValue(
             BusReference{bus.baseService(), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))});
    return bus.send(m);
}

// Qt 6.4's bridge passes on a change of only the checked, active, enabled
// and focused states: an unfolded row or a chosen tab would change on the
// bus unheard. The signal the bridge would send is sent here.
void tellBus(QAccessibleInterface *iface, const QAccessible::State &changed)
{
    if (!iface || !iface->isValid())
        return;
    const QAccessible::State now = iface->state();
    const auto send = [&](const QString &state, bool on) {
        sendObjectEvent(iface, QStringLiteral("StateChanged"), state, int(on), QVariant(0));
    };
    if (changed.collapsed)
        send(QStringLiteral("collapsed"), now.collapsed);
    if (changed.expandable)
        send(QStringLiteral("expandable"), now.expandable);
    if (changed.expanded)
        send(QStringLiteral("expanded"), now.expanded);
    if (changed.selected)
        send(QStringLiteral("selected"), now.selected);
}

// Qt 6.4's bridge tells a changed name or description with the object in
// place of the text, so a screen reader that speaks the new name or
// description of the control it is on (an eye button that now says "Скрыть
// пароль") has nothing to say. The signal goes out here with the text, in
// place of the bridge's; false when there is no bus to send it on.
bool tellText(QAccessibleInterface *iface, QAccessible::Text which)
{
    if (!iface || !iface->isValid())
        return false;
    const QString property = which == QAccessible::Name ? QStringLiteral("accessible-name")
                                                        : QStringLiteral("accessible-description");
    return sendObjectEvent(iface, QStringLiteral("PropertyChange"), property, 0, QVariant(iface->text(which)));
}

void forward(QAccessibleEvent *event)
{
    QAccessible::installUpdateHandler(g_nextHandler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&updateHandler);
}

// A field that hides what is typed in it.
bool isSecret(const QObject *object)
{
    auto *edit = qobject_cast<const QLineEdit *>(object);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

QString masked(const QString &text, const QObject *object)
{
    return static_cast<const QLineEdit *>(object)->echoMode() == QLineEdit::NoEcho ? QString()
                                                                                   : QString(text.size(), u'*');
}

// Whether the keyboard is in the widget: it is the focus widget, or the
// one that stands in for it (a spin box's own line edit).
bool holdsKeyboard(const QWidget *w)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (w == focus || w->focusProxy() == focus || focus->focusProxy() == w);
}

void updateHandler(QAccessibleEvent *event)
{
    QObject *object = event->object();
    // Qt's line edit sends the characters typed into a password field with
    // its text events: the bus hears only as many stars.
    if (object && isSecret(object)) {
        switch (event->type()) {
        case QAccessible::TextInserted: {
            auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
            QAccessibleTextInsertEvent safe(object, e->changePosition(), masked(e->textInserted(), object));
            forward(&safe);
            return;
        }
        case QAccessible::TextRemoved: {
            auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
            QAccessibleTextRemoveEvent safe(object, e->changePosition(), masked(e->textRemoved(), object));
            forward(&safe);
            return;
        }
        case QAccessible::TextUpdated: {
            auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
            QAccessibleTextUpdateEvent safe(object, e->changePosition(), masked(e->textRemoved(), object),
                                            masked(e->textInserted(), object));
            forward(&safe);
            return;
        }
        default:
            break;
        }
    }
    // A view given a role of its own (the calendar's grid of days) reads as
    // one control without item children: Qt's item events for it (a cell
    // focused, selected) would name a child it does not have. Its own focus
    // event comes as for any widget; a cell's focus is that widget's focus.
    if (object && event->child() >= 0 && object->isWidgetType() && hasRole(static_cast<QWidget *>(object))) {
        if (event->type() == QAccessible::Focus && object != g_announcedFocus &&
            object == QApplication::focusWidget()) {
            g_announcedFocus = object;
            g_focusSentEarly = object;
            QAccessibleEvent focus(object, QAccessible::Focus);
            forward(&focus);
        }
        return;
    }
    // A caret or selection moved in a field the keyboard is not in (its text
    // set by the program) is no news for a screen reader, and worse: Orca
    // reads such an event late, finds the field focused by then, takes it
    // for its focus without a word and hears the focus event that follows
    // as old news, so a screen that starts in that field says nothing.
    if (object && object->isWidgetType() &&
        (event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged) &&
        !holdsKeyboard(static_cast<QWidget *>(object)))
        return;
    // A line edit taking the focus moves its caret before Qt announces the
    // focus, and a screen reader that follows the caret then takes the
    // focus event for old news and says nothing: the focus goes first.
    if (object &&
        (event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged) &&
        object != g_announcedFocus && object == QApplication::focusWidget()) {
        g_announcedFocus = object;
        g_focusSentEarly = object;
        QAccessibleEvent focus(object, QAccessible::Focus);
        forward(&focus);
    }
    if (event->type() == QAccessible::Focus) {
        // Qt's own focus event, once it comes, is news no more: the bridge
        // would tell the field lost and took the focus again, and a screen
        // reader that keeps only the last of such changes stays silent.
        const bool early = object && object == g_focusSentEarly;
        g_focusSentEarly = nullptr;
        g_announcedFocus = object;
        if (early)
            return;
        // A view that told its current item focused as it took the focus
        // (a row list) then has Qt tell the view itself focused, and a
        // screen reader would read the view, not the row: the item is told
        // again, last.
        const bool viewAfterItem = object && object == g_itemFocusView && event->child() < 0;
        g_itemFocusView = event->child() >= 0 ? object : nullptr;
        if (viewAfterItem) {
            QAccessibleInterface *view = event->accessibleInterface();
            QAccessibleInterface *item = view ? view->focusChild() : nullptr;
            const int index = item && item != view && !item->object() ? view->indexOfChild(item) : -1;
            if (index >= 0) {
                QAccessibleEvent itemFocus(object, QAccessible::Focus);
                itemFocus.setChild(index);
                forward(&itemFocus);
                g_itemFocusView = object;
                return;
            }
        }
    }
    if (event->type() == QAccessible::DescriptionChanged && QAccessible::isActive() &&
        tellText(event->accessibleInterface(), QAccessible::Description))
        return;
    if (event->type() == QAccessible::NameChanged && QAccessible::isActive() &&
        tellText(event->accessibleInterface(), QAccessible::Name))
        return;
    forward(event);
    if (event->type() == QAccessible::StateChanged) {
        const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
        if (changed.expanded || changed.collapsed || changed.expandable || changed.selected)
            tellBus(event->accessibleInterface(), changed);
    }
}

} // namespace

void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QAccessible::installFactory(factory);
    g_nextHandler = QAccessible::installUpdateHandler(&updateHandler);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    install();
    Traits &t = traits(widget);
    const bool had = t.hasRole;
    t.role = role;
    t.hasRole = true;
    // An interface made before the widget had its role (Qt's own, made when
    // something asked for it first) is dropped, so that the next query makes
    // one with the role.
    if (!had)
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
            iface && !dynamic_cast<ControlInterface *>(iface))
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
    const QString before = t.value;
    t.value = value;
    t.hasValue = true;
    if (!QAccessible::isActive())
        return;
    if (t.hasRole && isField(t.role)) {
        QAccessibleTextUpdateEvent text(widget, 0, before, value);
        QAccessible::updateAccessibility(&text);
    }
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

void announce(QWidget *dialog, const QString &text)
{
    if (!dialog)
        return;
    // Only a change is told: a screen reader says each new description of
    // the control it is on, the same one again too.
    const auto describe = [&text](QWidget *w) {
        if (w->accessibleDescription() != text)
            w->setAccessibleDescription(text);
    };
    describe(dialog);
    if (QWidget *focus = QApplication::focusWidget(); focus && dialog->isAncestorOf(focus))
        describe(focus);
    // The controls the focus may move to next say it as well.
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->focusPolicy() & Qt::TabFocus)
            describe(b);
}

void setTitle(QWidget *dialog, QWidget *title)
{
    install();
    traits(dialog).title = title;
}

void setHeading(QWidget *screen, QLabel *heading)
{
    setRole(heading, QAccessible::Heading);
    if (!screen)
        return;
    setRole(screen, QAccessible::Pane);
    setTitle(screen, heading);
}

} // namespace accessibility
