/*
 * Shows a whole-number form field between a minus and a plus button and steps it by one at each
 * press. The number is kept as text in the form model, not in the dialog: redraw() copies it from
 * there into the label, at the start and again when the form fields or the theme signal a change.
 * A press runs step(), which parses the stored text, adds the delta, hands the new text to the
 * form's sections to send and redraws once that has completed.
 */
#include "form_widgets/form_field_widget/increment_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

namespace {
const QColor kStepColor(0xFF0086A9);

// "remove" and "add": a bar, or a cross of two bars.
QIcon stepIcon(bool plus)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kStepColor, 5, Qt::SolidLine, Qt::SquareCap));
    // The square caps add half the pen's width at each end, so the bar from 10 to 38 covers 7.5 to
    // 40.5 and stays inside the 48-pixel canvas.
    p.drawLine(QPointF(10, 24), QPointF(38, 24));
    if (plus)
        p.drawLine(QPointF(24, 10), QPointF(24, 38));
    return QIcon(pm);
}
} // namespace

// The base class is initialised before m_editor, so the hint is read before `editor` is moved
// from. The body has to use m_editor from then on.
IncrementDialogForm::IncrementDialogForm(AppContext *app, FSectionEditor editor, QWidget *parent)
    : AlertDialog(editor.hint, parent), m_app(app), m_editor(std::move(editor)), m_minus(new QToolButton),
      m_value(new QLabel), m_plus(new QToolButton)
{
    setObjectName(QStringLiteral("incrementDialogForm"));
    setDismissible(true);
    titleLabel()->setTextFormat(Qt::PlainText);
    titleLabel()->setText(m_editor.hint);
    titleLabel()->setAlignment(Qt::AlignHCenter);

    auto *row = new QWidget;
    row->setFixedHeight(50);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_minus->setObjectName(QStringLiteral("stepMinus"));
    m_minus->setAccessibleName(QStringLiteral("Уменьшить"));
    m_minus->setIcon(stepIcon(false));
    m_plus->setObjectName(QStringLiteral("stepPlus"));
    m_plus->setAccessibleName(QStringLiteral("Увеличить"));
    m_plus->setIcon(stepIcon(true));
    for (QToolButton *b : {m_minus, m_plus}) {
        b->setAutoRaise(true);
        b->setIconSize(QSize(28, 28));
        // A tool button keeps to its size hint by default; expanding lets it fill its share of the
        // row, and all of that area takes the press.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setCursor(Qt::PointingHandCursor);
    }
    m_value->setObjectName(QStringLiteral("stepValue"));
    // Read as the number it steps, named by the field.
    accessibility::setRole(m_value, QAccessible::SpinBox);
    m_value->setAccessibleName(m_editor.hint.isEmpty() ? QStringLiteral("Значение") : m_editor.hint.toString());
    m_value->setTextFormat(Qt::PlainText);
    m_value->setAlignment(Qt::AlignCenter);
    QFont f = m_value->font();
    f.setPixelSize(18);
    m_value->setFont(f);
    layout->addWidget(m_minus, 5);
    layout->addWidget(m_value, 3);
    layout->addWidget(m_plus, 5);
    setContent(row);

    // Stored in the model, not only shown, so that step() starts from the number on screen: an
    // empty field becomes "0" and the first plus gives "1". Opening the dialog is enough to make
    // this change.
    if (m_app && m_app->form().fields().editorValues.value(m_editor.name).isEmpty())
        m_app->form().fields().setEditorValue(m_editor.name, QStringLiteral("0"));
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle, so
    // the click handler does not wait for the reply.
    connect(m_minus, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { step(+1); });
    if (m_app) {
        connect(&m_app->theme(), &ThemeModel::changed, this, &IncrementDialogForm::redraw);
        // The value is the model's: a reload or another change shows at once.
        connect(&m_app->form().fields(), &FormFields::changed, this, &IncrementDialogForm::redraw);
    }
    redraw();
}

QString IncrementDialogForm::shownValue() const { return m_value->text(); }

void IncrementDialogForm::redraw()
{
    if (!m_app)
        return;
    const ThemeModel &theme = m_app->theme();
    setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
    m_value->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(theme.textColor())));
    const QString value = m_app->form().fields().editorValues.value(m_editor.name);
    m_value->setText(value);
    accessibility::setValue(m_value, value);
    // The number is no stop of its own: the step buttons say it.
    accessibility::announce(this, value);
}

QCoro::Task<> IncrementDialogForm::step(int delta)
{
    // The dialog or the app context can be destroyed while the send is awaited. What is used
    // across the wait is therefore kept in the coroutine itself: guarded pointers to both and a
    // copy of the editor.
    QPointer<IncrementDialogForm> self(this);
    if (!m_app)
        co_return;
    QPointer<AppContext> app = m_app;
    const FSectionEditor editor = m_editor;
    FormModel &form = app->form();
    const auto value = parseWhole(form.fields().editorValues.value(editor.name));
    if (!value)
        co_return; // a date or other text: nothing to step
    qint64 next = 0;
    // The builtin returns true when the sum does not fit. "41" with +1 goes on as 42, while
    // 9223372036854775807 with +1 stops here and the field keeps its value.
    if (__builtin_add_overflow(*value, qint64(delta), &next)) {
        logger().i(QStringLiteral("increment: beyond the whole-number range"));
        co_return;
    }
    const QString text = QString::number(next);
    if (delta > 0)
        logger().i(QStringLiteral("increment: ") + text);
    const QString tag = QStringLiteral("0");
    co_await form.sections().sendEditorValue(editor.name, text, tag, editor, this);
    if (!app)
        co_return;
    if (self)
        self->redraw();
}

// Returns null when the app has no navigator, so callers must check the result.
IncrementDialogForm *incrementDialogForm(AppContext *app, const FSectionEditor &editor)
{
    Navigator *nav = navigatorOf(app);
    if (!nav)
        return nullptr;
    auto *dialog = new IncrementDialogForm(app, editor, nav);
    nav->open(dialog);
    return dialog;
}
