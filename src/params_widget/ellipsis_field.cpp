/*
 * Builds a parameter row whose controls are chosen by the bits of the item's edit style, and the
 * two dialogs those controls open. ParamModel is the state they share: the switch, the value list
 * and the step dialog write to it and report the change with setParamProperty, while the row and
 * the step dialog redraw on its changed() signal. The value list has to be loaded before its
 * dialog is built, which openList sees to. As loading and dialogs can outlast the row, they reach
 * widgets and context through QPointer and keep their own copy of the item.
 */
#include "params_widget/ellipsis_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "models/param_model.h"
#include "models/theme_model.h"
#include "params_widget/param_field_box.h"
#include "params_widget/param_icon_button.h"
#include "params_widget/param_switch.h"
#include "ui/accessibility.h"
#include "ui/alert_dialog.h"

namespace {
// Bits of the edit style, which add up: 9 = 8 + 1 gives a step and a drop-down button, 20 = 16 + 4
// a switch and an ellipsis. Other bits are ignored here.
constexpr qint64 kSwitch = 4;
constexpr qint64 kStep = 8;
constexpr qint64 kEllipsis = 16;
constexpr qint64 kDropDown = 1;

// The button has no parent yet; it gets one when the caller adds it to the row's layout.
ParamIconButton *iconButton(ParamIconButton::Icon icon, const QString &name, const char *objectName)
{
    auto *b = new ParamIconButton(icon, name);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setFixedSize(35, 35);
    return b;
}

// The colours are read once, as the dialog is built; nothing here follows a later change of theme.
void colourDialog(AlertDialog *dialog, const ThemeModel &theme)
{
    dialog->setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
}
} // namespace

EllipsisField::EllipsisField(AppContext *context, const DialogItems &item, QWidget *parent)
    : QWidget(parent), m_context(context), m_item(item), m_bits(styleBits(item.editStyle)),
      m_box(new ParamFieldBox(item.name, item.level, this))
{
    setObjectName(QStringLiteral("EllipsisField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box);

    if (m_bits & kSwitch) {
        m_switch = new ParamSwitch(item.name);
        m_switch->setObjectName(QStringLiteral("paramSwitch"));
        m_box->before()->addWidget(m_switch);
        m_box->before()->addSpacing(10);
        // clicked comes from the user's action only, unlike toggled, which setChecked() also
        // sends. So refresh can set the switch without calling setSwitchOn again.
        connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { setSwitchOn(on); });
    }
    // Buttons after the value, in this order: step, ellipsis, drop-down.
    if (m_bits & kStep) {
        m_step = iconButton(ParamIconButton::Icon::Step, QStringLiteral("Изменить на единицу"), "paramStep");
        connect(m_step, &QAbstractButton::clicked, this, [this] {
            // Tested at the moment of the click, since the context may be gone by then.
            if (m_context)
                incrementDialog(navigatorOf(m_context), m_context, m_item);
        });
        m_box->after()->addWidget(m_step);
    }
    if (m_bits & kEllipsis) {
        // Shown as the server asks; it has no action.
        m_ellipsis = iconButton(ParamIconButton::Icon::Ellipsis, QStringLiteral("Подробнее"), "paramEllipsis");
        m_box->after()->addWidget(m_ellipsis);
    }
    if (m_bits & kDropDown) {
        m_dropDown = iconButton(ParamIconButton::Icon::DropDown, QStringLiteral("Список значений"), "paramDropDown");
        // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
        // without an owner.
        connect(m_dropDown, &QAbstractButton::clicked, this, [this] { openList(); });
        m_box->after()->addWidget(m_dropDown);
    }
    // Each button names the field it acts on: a dialog holds many of them.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_step), static_cast<QAbstractButton *>(m_ellipsis),
                               static_cast<QAbstractButton *>(m_dropDown)})
        if (b)
            b->setAccessibleName(b->accessibleName() + QStringLiteral(": ") + item.name);
    m_buttonCount = int(bool(m_step)) + int(bool(m_ellipsis)) + int(bool(m_dropDown));
    // The value is typed nowhere, but the step and the list change it: it
    // reads as a value the user changes, not as read-only text.
    if (m_step || m_dropDown)
        accessibility::setState(m_box->edit(), accessibility::Editable);
    // A switch row is one stop, the switch: the value beside it says the
    // switch's own state, or a text the switch tells as its description.
    if (m_switch)
        m_box->edit()->setFocusPolicy(Qt::NoFocus);
    // The gap at the right edge is for the buttons; a row without them ends with its value.
    if (m_buttonCount > 0)
        m_box->after()->addSpacing(10);

    if (m_context) {
        connect(&m_context->param(), &ParamModel::changed, this, &EllipsisField::refresh);
        connect(&m_context->theme(), &ThemeModel::changed, this, &EllipsisField::refresh);
    }
    refresh();
}

// A text that is no whole number gives 0, so the row has no controls and only shows its value.
qint64 EllipsisField::styleBits(const QString &editStyle) { return parseWhole(editStyle).value_or(0); }

// Redraws the row from the model and the theme. It runs on each change of either, so it must give
// the same result when repeated.
void EllipsisField::refresh()
{
    if (!m_context)
        return;
    ParamModel &param = m_context->param();
    const ThemeModel &theme = m_context->theme();
    if (m_switch) {
        // The model has no state for this switch yet, so the item's own value becomes the first
        // one. Later runs find a state and leave it, which keeps the user's choice from being
        // overwritten.
        if (param.switchOf(m_item.iD).isEmpty())
            param.setSwitch(m_item.iD, m_item.value);
        // Only "0" is off; any other text counts as on.
        m_switchOn = param.switchOf(m_item.iD) != u"0";
        m_switch->setChecked(m_switchOn);
        m_switch->setActiveColor(ParamIconButton::readableOn(theme.primarySwatch().base, theme.backgroundColor()));
    }
    const QString value = param.valueOf(m_item.iD);
    m_box->setText(value);
    if (m_switch) {
        // "0" and "1" just repeat the switch's state and give no description; any other text is
        // told with the switch. Comparing first leaves an unchanged description alone, as this
        // runs on each model change.
        const QString own = value == u"0" || value == u"1" ? QString() : value;
        if (m_switch->accessibleDescription() != own)
            m_switch->setAccessibleDescription(own);
    }
    m_box->setColors(theme.accentColor(), theme.textColor(), theme.backgroundColor(), ParamFieldBox::borderFor(theme));
    const QColor icons = ParamIconButton::readableOn(theme.primarySwatch().base, theme.backgroundColor());
    for (ParamIconButton *b : {m_step, m_ellipsis, m_dropDown})
        if (b)
            b->setColor(icons);
}

// Takes the state from a click into the model, then redraws and reports it.
void EllipsisField::setSwitchOn(bool on)
{
    if (!m_context)
        return;
    m_switchOn = on;
    if (m_switch)
        m_switch->setChecked(on);
    const QString state = on ? QStringLiteral("1") : QStringLiteral("0");
    ParamModel &param = m_context->param();
    // Has to come before the redraw below: refresh sets the switch from switchOf and would turn it
    // back if the old state were still there.
    param.setSwitch(m_item.iD, state);
    // A value that is the switch's own state ("", "0" or "1") is the switch:
    // it reads what the switch now holds; a text of its own stays. The rows
    // redraw from the model either way.
    const QString shown = param.valueOf(m_item.iD);
    // With the value "" or "0", switching on makes it "1". A value such as "12" is kept, and the
    // row is only redrawn.
    if (shown.isEmpty() || shown == u"0" || shown == u"1")
        param.updateValue(m_item.iD, state);
    else
        refresh();
    // The last argument carries the switch's state; the calls for a list choice and for a step
    // pass "0" there.
    param.setParamProperty(m_item.iD, QStringLiteral("0"), QString(), QString(), QStringLiteral("0"), state);
}

// Loads the values, then shows them. The row can be deleted during the wait, so after it nothing
// is touched before self and context are tested.
QCoro::Task<> EllipsisField::openList()
{
    QPointer<EllipsisField> self(this);
    QPointer<AppContext> context = m_context;
    if (!context)
        co_return;
    // A copy held by the coroutine: the iD given to the request stays valid even if the row goes
    // while it waits.
    const DialogItems item = m_item;
    co_await context->param().getParamValues(item.iD);
    // The row (and its page) may have gone while the values loaded.
    if (!self || !context)
        co_return;
    dropdownDialog(navigatorOf(context), context, item);
}

// Shows the values the model holds now and loads none itself, so getParamValues must have finished
// for this item. Returns null without a navigator or context.
AlertDialog *dropdownDialog(Navigator *navigator, AppContext *context, const DialogItems &item)
{
    if (!navigator || !context)
        return nullptr;
    ParamModel &param = context->param();
    const ThemeModel &theme = context->theme();
    auto *dialog = new AlertDialog(QStringLiteral("Список"));
    dialog->setObjectName(QStringLiteral("dropdownDialog"));
    colourDialog(dialog, theme);
    // A copy, because the model has a single list for all rows. Each button also keeps its own
    // value and position, so a later load cannot change what a click sends.
    const QList<Item> values = param.values;
    // An empty list still opens the dialog, with no text, so that the click has a visible answer.
    if (values.isEmpty()) {
        dialog->setText(QString());
    } else {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("dropdownList"));
        scroll->setFrameShape(QFrame::NoFrame);
        // An entry takes 70 plus a gap of 10, so three fit whole and the fourth is cut, which
        // hints at scrolling.
        scroll->setFixedHeight(300);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QPointer<AlertDialog> guard(dialog);
        QPointer<AppContext> app(context);
        for (int i = 0; i < values.size(); ++i) {
            const Item value = values.at(i);
            auto *b = new QPushButton(value.text);
            b->setObjectName(QStringLiteral("dropdownValue"));
            b->setAccessibleName(value.text);
            b->setFixedSize(200, 70);
            // Black text, unless the theme's shade is too dark for it.
            const QColor face = theme.primarySwatch().shade(100);
            // lightnessF is the middle of the largest and smallest colour part and leaves alpha
            // out. The soft blue 0xFF6B93F5 gives (245 + 107) / 2 / 255 = 0.69, and so black text;
            // white starts below 0.45.
            const QColor ink = face.lightnessF() < 0.45 ? QColor(Qt::white) : QColor(Qt::black);
            // The three texts go in with one arg() call, by number and not by place: %1 is the
            // face, %2 the pressed face, %3 the ink.
            b->setStyleSheet(QStringLiteral("QPushButton { color: %3; background: %1; border: none; border-radius: 4px;"
                                            " font-size: 14px; }"
                                            "QPushButton:pressed { background: %2; }")
                                 .arg(face.name(QColor::HexArgb),
                                      theme.primarySwatch().shade(300).name(QColor::HexArgb),
                                      ink.name(QColor::HexArgb)));
            QObject::connect(b, &QPushButton::clicked, dialog, [guard, app, item, value, i] {
                // A second click while the dialog is closing must not send another choice.
                if (!guard || guard->isFinished() || !app)
                    return;
                ParamModel &model = app->param();
                // Nothing the request does before it is sent reads the values.
                model.setParamProperty(item.iD, value.id, value.text, QString::number(i), QStringLiteral("0"),
                                       QStringLiteral("0"));
                model.updateValue(item.iD, value.text);
                guard->done();
            });
            column->addWidget(b, 0, Qt::AlignHCenter);
            column->addSpacing(10);
        }
        column->addStretch(1);
        scroll->setWidget(list);
        dialog->setContent(scroll);
    }
    navigator->open(dialog);
    return dialog;
}

// Opens a dialog that steps the value by one, down or up. Each step goes into the model and is
// reported at once, so closing the dialog has nothing left to confirm and takes nothing back.
// Returns null without a navigator or context.
AlertDialog *incrementDialog(Navigator *navigator, AppContext *context, const DialogItems &item)
{
    if (!navigator || !context)
        return nullptr;
    ParamModel &param = context->param();
    const ThemeModel &theme = context->theme();
    // An empty value becomes "0" as the dialog opens, in the model too, so the row shows it before
    // any step. It is not reported with setParamProperty until a step is made.
    if (param.valueOf(item.iD).isEmpty()) {
        param.updateValue(item.iD, QStringLiteral("0"));
    }
    auto *dialog = new AlertDialog(QStringLiteral("Инкремент"));
    dialog->setObjectName(QStringLiteral("incrementDialog"));
    colourDialog(dialog, theme);
    auto *row = new QWidget;
    row->setFixedHeight(50);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *minus = new ParamIconButton(ParamIconButton::Icon::Minus, QStringLiteral("Уменьшить"));
    minus->setObjectName(QStringLiteral("incrementMinus"));
    auto *plus = new ParamIconButton(ParamIconButton::Icon::Plus, QStringLiteral("Увеличить"));
    plus->setObjectName(QStringLiteral("incrementPlus"));
    // Its role comes before its text, which would make Qt's interface for a label.
    auto *value = new QLabel;
    accessibility::setRole(value, QAccessible::SpinBox);
    value->setText(param.valueOf(item.iD));
    value->setObjectName(QStringLiteral("incrementValue"));
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignCenter);
    // Read as the number it steps, named by the parameter.
    value->setAccessibleName(item.name);
    accessibility::setValue(value, value->text());
    QFont f = value->font();
    f.setPixelSize(18);
    value->setFont(f);
    value->setStyleSheet(QStringLiteral("color: %1;").arg(theme.textColor().name(QColor::HexArgb)));
    for (ParamIconButton *b : {minus, plus}) {
        b->setColor(ParamIconButton::readableOn(theme.primarySwatch().base, theme.backgroundColor()));
        b->setIconSize(28);
        b->setMinimumHeight(44);
    }
    layout->addWidget(minus, 5);
    layout->addWidget(value, 3);
    layout->addWidget(plus, 5);
    dialog->setContent(row);

    // The number is no stop of its own: the step buttons say it.
    accessibility::announce(dialog, value->text());

    // The lambdas below hold guarded pointers, as the context, the label and the dialog can each
    // be deleted on their own.
    QPointer<AppContext> app(context);
    QPointer<QLabel> shown(value);
    QPointer<AlertDialog> box(dialog);
    // Keeps the visible number, the value told to assistive tools and the announcement the same; a
    // new way of changing the number should go through here.
    const auto show = [shown, box](const QString &now) {
        if (!shown)
            return;
        shown->setText(now);
        accessibility::setValue(shown, now);
        accessibility::announce(box, now);
    };
    // Starts from the model's value, not the label's, so a change made elsewhere while the dialog
    // is open is counted in. There is no lower bound: 0 steps down to -1.
    auto step = [app, show, item](int by) {
        if (!app)
            return;
        ParamModel &model = app->param();
        const QString current = model.valueOf(item.iD);
        // The value can become empty again while the dialog is open, so empty counts as 0 here
        // too: a step up gives "1". Text that is no whole number is logged and left as it is.
        const auto number = parseWhole(current.isEmpty() ? QStringLiteral("0") : current);
        if (!number) {
            logger().i(QStringLiteral("step: the value is not a whole number: ") + current);
            return;
        }
        qint64 stepped = 0;
        // Signed overflow is undefined in C++, so the built-in adds with a check: at
        // 9223372036854775807 a step up is logged and changes nothing, instead of wrapping to a
        // negative number.
        if (__builtin_add_overflow(*number, qint64(by), &stepped)) {
            logger().i(QStringLiteral("step: beyond the whole-number range"));
            return;
        }
        const QString next = QString::number(stepped);
        model.updateValue(item.iD, next);
        // The id is "0", as a stepped number is not an entry of a list. The "1" in the fifth place
        // is sent only by a step; the switch and the list send "0" there.
        model.setParamProperty(item.iD, QStringLiteral("0"), next, QString(), QStringLiteral("1"), QStringLiteral("0"));
        show(next);
        if (by > 0)
            logger().i(QStringLiteral("step up: ") + next);
    };
    // The value is the model's: a reload or another change shows at once.
    QObject::connect(&param, &ParamModel::changed, value, [app, show, item] {
        if (app)
            show(app->param().valueOf(item.iD));
    });
    // Both buttons hold a copy of the same step function and differ only in the sign.
    QObject::connect(minus, &QAbstractButton::clicked, dialog, [step] { step(-1); });
    QObject::connect(plus, &QAbstractButton::clicked, dialog, [step] { step(1); });
    // Opened last, when the content and the connections are complete.
    navigator->open(dialog);
    return dialog;
}
