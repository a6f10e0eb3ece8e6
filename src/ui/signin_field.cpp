/*
 * Two input widgets: a line edit with an optional eye button, and the same edit with a list of
 * matching options beneath it. A press on the eye just emits eyeToggled(); setTextHidden() makes
 * the change. In CompletionField, typing, a tap and the Down key all end in refill(), which asks
 * m_source afresh, and choose() writes the picked option back. The signals go out before refill(),
 * so a listener can update the source first. eventFilter() handles the keys and focus of both the
 * field and the list.
 */
#include "ui/signin_field.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/widget_kit.h"

// ---------------------------------------------------------------- SigninField

SigninField::SigninField(const QString &label, bool password, QWidget *parent) : QLineEdit(parent), m_label(label)
{
    setPlaceholderText(label);
    setAccessibleName(label);
    setObjectName(label);
    setMinimumHeight(48);
    if (password) {
        setEchoMode(QLineEdit::Password);
        // The icon stays empty until applyPalette() or setTextHidden() sets one.
        m_eye = addAction(QIcon(), QLineEdit::TrailingPosition);
        m_eye->setText(QStringLiteral("Показать пароль"));
        connect(m_eye, &QAction::triggered, this, &SigninField::eyeToggled);
        // The field's own button for the action takes no focus: the eye
        // must be reachable by Tab and read by its text.
        for (QToolButton *b : findChildren<QToolButton *>())
            if (b->defaultAction() == m_eye) {
                b->setFocusPolicy(Qt::TabFocus);
                b->setAccessibleName(m_eye->text());
                // Keeps the button's spoken name in step when setTextHidden() changes the action's
                // text.
                connect(m_eye, &QAction::changed, b, [b, eye = m_eye] { b->setAccessibleName(eye->text()); });
            }
    }
}

void SigninField::setTextHidden(bool hidden)
{
    // A field made without the password flag has no eye, and the call does nothing.
    if (!m_eye)
        return;
    setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setText(hidden ? QStringLiteral("Показать пароль") : QStringLiteral("Скрыть пароль"));
    // An open eye while the text is hidden, a crossed-out one while it shows.
    m_eye->setIcon(signinIcon(hidden ? SigninGlyph::Eye : SigninGlyph::EyeOff,
                              m_palette.accent.isValid() ? m_palette.accent : QColor(0x41516B)));
}

void SigninField::setBorder(const QColor &color, double width)
{
    // From here on applyPalette() leaves the border colour alone, and the focused border uses it
    // too.
    m_customBorder = true;
    m_borderColor = color;
    m_borderWidth = width;
    restyle();
}

void SigninField::applyPalette(const ThemeColors &p)
{
    m_palette = p;
    if (!m_customBorder)
        m_borderColor = p.border;
    restyle();
    // Passes the current state back in, to redraw the eye in the new accent colour.
    if (m_eye)
        setTextHidden(isTextHidden());
}

void SigninField::restyle()
{
    // Rounds to the nearest whole pixel but never below 1: 1.5 gives 2, and 0.3 gives 1. The
    // focused border is at least 2.
    const int w = std::max(1, int(m_borderWidth + 0.5));
    // arg() fills the lowest numbered places still open, so the calls must stay in this order.
    setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:%3px solid %4;border-radius:6px;"
                                 "padding:4px 10px;font-size:16px;}"
                                 "QLineEdit:focus{border:%5px solid %6;}")
                      .arg(cssColor(m_palette.fill), cssColor(m_palette.text))
                      .arg(w)
                      .arg(cssColor(m_borderColor))
                      .arg(std::max(w, 2))
                      .arg(cssColor(m_customBorder ? m_borderColor : m_palette.primary)));
    // The style sheet names no placeholder colour, so it is set through the palette: the accent at
    // alpha 160 of 255, about 63 percent.
    QPalette pal = palette();
    QColor ph = m_palette.accent;
    ph.setAlpha(160);
    pal.setColor(QPalette::PlaceholderText, ph);
    setPalette(pal);
}

void SigninField::mousePressEvent(QMouseEvent *e)
{
    // The base class goes first, so listeners to tapped() find the press already handled.
    QLineEdit::mousePressEvent(e);
    emit tapped();
}

// ---------------------------------------------------------------- CompletionField

namespace {
// What the field says once its options opened from the keyboard: the focus
// stays in the field, so a screen reader hears it as the field's new
// description (nothing while none are shown).
QString openedOptions(const QListWidget *options)
{
    if (options->isHidden() || options->count() == 0)
        return QString();
    return QStringLiteral("Открыт список, вариантов: %1, первый: %2")
        .arg(options->count())
        .arg(options->item(0)->text());
}
} // namespace

CompletionField::CompletionField(const QString &label, QWidget *parent)
    : QWidget(parent), m_field(new SigninField(label, false, this)), m_options(new QListWidget(this))
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(m_field);
    l->addWidget(m_options);
    m_options->setAccessibleName(label + QStringLiteral(": варианты"));
    m_options->setObjectName(label + QStringLiteral(" варианты"));
    m_options->hide();
    m_options->setMaximumHeight(150);
    // Focus sits on the children, so their keys and focus changes are caught by filters on the
    // field and the list.
    m_field->installEventFilter(this);
    // QLineEdit sends textEdited() for the user's edits and not for setText(), so the text written
    // by choose() does not open the list again.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        emit textEdited(t);
        refill();
    });
    connect(m_field, &SigninField::tapped, this, [this] {
        emit tapped();
        refill();
    });
    m_options->installEventFilter(this);
    // A click leaves the focus in the field; Enter on an option moves on to the next widget.
    connect(m_options, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(item, false); });
}

void CompletionField::choose(QListWidgetItem *item, bool moveOn)
{
    const QString t = item->text();
    m_field->setText(t);
    // Sent by hand, because setText() does not make the field send it.
    emit textEdited(t);
    // Focus leaves the options before they hide, so it never falls into nothing.
    if (m_options->hasFocus())
        m_field->setFocus(Qt::OtherFocusReason);
    m_options->hide();
    // The description told of an open list, which is no longer true.
    m_field->setAccessibleDescription(QString());
    // The list is hidden by now, so the move passes over it.
    if (moveOn)
        focusNextPrevChild(true);
}

// Keeps the entries that contain the text anywhere, whatever the case, in their given order: "ан"
// finds both "Банк" and "План". Empty text keeps the whole list.
QStringList CompletionField::filter(const QStringList &list, const QString &text)
{
    const QString needle = text.toLower();
    QStringList out;
    for (const QString &entry : list)
        if (needle.isEmpty() || entry.toLower().contains(needle))
            out << entry;
    return out;
}

QStringList CompletionField::shownOptions() const
{
    QStringList out;
    // isHidden() looks at the list's own flag, so the answer does not depend on whether the window
    // is on screen.
    if (m_options->isHidden())
        return out;
    for (int i = 0; i < m_options->count(); ++i)
        out << m_options->item(i)->text();
    return out;
}

void CompletionField::refill()
{
    // Without a source the list is empty, which hides the options below.
    const QStringList shown = filter(m_source ? m_source() : QStringList(), m_field->text());
    m_options->clear();
    for (const QString &s : shown) {
        // Built with the list as parent, the item is added to it and owned by it; clear() deletes
        // the old ones.
        auto *item = new QListWidgetItem(s, m_options);
        item->setData(Qt::AccessibleTextRole, s);
    }
    // A refill while the focus is elsewhere, even on the options, hides them.
    m_options->setVisible(!shown.isEmpty() && m_field->hasFocus());
    // 30 per option plus 6: three options give 96, while five would give 156 and are held at 150,
    // where the list scrolls.
    if (!shown.isEmpty())
        m_options->setFixedHeight(std::min(150, 30 * int(shown.size()) + 6));
}

void CompletionField::keyTap()
{
    emit tapped();
    refill();
    // Comes after refill(), because the description counts the options now shown.
    m_field->setAccessibleDescription(openedOptions(m_options));
}

bool CompletionField::eventFilter(QObject *o, QEvent *e)
{
    // Down or Alt+Down on the field with its options closed opens them as a tap does.
    if (o == m_field && e->type() == QEvent::KeyPress && m_options->isHidden()) {
        const auto *k = static_cast<QKeyEvent *>(e);
        // The keypad flag is masked out because on macOS the arrow keys carry it as well.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier)) {
            keyTap();
            // The press is used up here, so a second Down is needed to step into the list.
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress && !m_options->isHidden()) {
        const auto *k = static_cast<QKeyEvent *>(e);
        const bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Down from the field goes into the options, at the first.
        if (o == m_field && plain && k->key() == Qt::Key_Down && m_options->count() > 0) {
            m_options->setCurrentRow(0);
            m_options->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Enter on an option takes it; it never reaches the page's default button.
        if (o == m_options && plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (QListWidgetItem *item = m_options->currentItem())
                choose(item, true);
            // Enter is swallowed even when no option is current.
            return true;
        }
    }
    if (o == m_field && e->type() == QEvent::FocusIn) {
        emit focused();
        // Reached by Tab: the keyboard's tap asks for the list; Down opens it.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        // Mouse focus is left out, since the field's own tapped() already reports the press and it
        // would be sent twice.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            emit tapped();
    }
    // The options close once focus has left both the field and them.
    if ((o == m_field || o == m_options) && e->type() == QEvent::FocusOut && !m_options->hasFocus())
        QTimer::singleShot(150, m_options, [this] {
            // Asked again after 150 ms, since the focus may have gone from the options back to the
            // field, and then the list stays. Going from the field into the options starts no
            // timer: they already have the focus when the field's FocusOut arrives.
            if (!m_field->hasFocus() && !m_options->hasFocus()) {
                m_options->hide();
                m_field->setAccessibleDescription(QString());
            }
        });
    // What was not used up above goes on to the child as usual.
    return QWidget::eventFilter(o, e);
}

void CompletionField::applyPalette(const ThemeColors &p)
{
    m_field->applyPalette(p);
    m_options->setStyleSheet(QStringLiteral("QListWidget{background:%1;color:%2;border:1px solid %3;font-size:15px;}"
                                            "QListWidget::item{padding:4px;}")
                                 .arg(cssColor(p.fill), cssColor(p.text), cssColor(p.border)));
}
