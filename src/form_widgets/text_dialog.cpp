/*
 * Runs a bottom sheet that edits one text value of a form element. textDialog opens it over the
 * page holding the element; from then on textEdited passes or refuses each edit and keeps the last
 * accepted text in m_text, and choose sends m_text rather than reading the field again. Sizes
 * follow the window through resizeEvent, colours follow the theme through restyle.
 */
#include "form_widgets/text_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "models/theme_model.h"
#include "ui/keyboard_focus.h"
#include "ui/plain_text_edit.h"
#include "ui/raised_button.h"

namespace {
constexpr int kSheetLess = 380; // the sheet is the window height less this
constexpr int kFieldLess = 520; // the field is the window height less this

QString counterCaption(qsizetype n)
{
    return QStringLiteral("кол-во символов %1/%2").arg(n).arg(TextDialog::kMaxTyped);
}
} // namespace

TextDialog::TextDialog(AppContext *app, QWidget *context, TextDialogElement element, const QString &text,
                       QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_context(context), m_element(std::move(element)),
      m_header(new SheetHeader(this, m_element.hint, 16)), m_field(new PlainTextEdit), m_counter(new QLabel),
      m_choose(new RaisedButton(QStringLiteral("Выбрать"))), m_text(text)
{
    setObjectName(QStringLiteral("textDialog"));
    setDismissible(false);
    // The hint comes from the element, and a QLabel left to detect the format would render tags in
    // it as markup.
    m_header->titleLabel()->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(4);
    m_field->setObjectName(QStringLiteral("textDialogField"));
    m_field->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the button instead of putting a tab character into the text.
    m_field->setTabChangesFocus(true);
    m_field->setPlainText(text); // a longer text from the server is kept whole
    m_field->moveCursor(QTextCursor::End);
    m_field->setAccessibleName(m_element.hint.isEmpty() ? QStringLiteral("Текст") : m_element.hint);
    body->addWidget(m_field);
    m_counter->setObjectName(QStringLiteral("textDialogCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setText(counterCaption(m_text.size()));
    body->addWidget(m_counter);
    layout->addLayout(body);
    m_choose->setObjectName(QStringLiteral("textDialogChoose"));
    m_choose->setFixedSize(200, 35);
    keyboard_focus::setDefaultButton(m_choose);
    layout->addWidget(m_choose, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addStretch(1);

    // Connected after the first fill, so loading the text does not run textEdited; m_text already
    // holds it from the initializer list.
    connect(m_field, &QPlainTextEdit::textChanged, this, &TextDialog::textEdited);
    connect(m_choose, &QPushButton::clicked, this, &TextDialog::choose);
    if (app)
        connect(&app->theme(), &ThemeModel::changed, this, &TextDialog::restyle);
    restyle();
    m_field->setFocus();
}

void TextDialog::textEdited()
{
    const QString now = m_field->toPlainText();
    // Both tests are needed: a 1500-character text from the server may still be shortened to 1499
    // or changed at equal length, but not grown. A paste is refused whole, not cut: 1020
    // characters plus 10 stays at 1020.
    if (now.size() > kMaxTyped && now.size() > m_text.size()) {
        // Typing past the limit is refused; what was there stays.
        QTextCursor cursor = m_field->textCursor();
        const int position = qMin(cursor.position(), int(m_text.size()));
        {
            // Without the blocker, putting the old text back would emit textChanged and enter this
            // method again.
            const QSignalBlocker block(m_field);
            m_field->setPlainText(m_text);
        }
        cursor = m_field->textCursor();
        cursor.setPosition(qMax(0, position - int(now.size() - m_text.size())));
        m_field->setTextCursor(cursor);
        return;
    }
    m_text = now;
    m_counter->setText(counterCaption(m_text.size()));
}

// The app and the context widget are held by QPointer, as either may be gone by now. Without the
// app nothing is sent or stored and only done() runs; without the widget the event goes out with a
// null context.
void TextDialog::choose()
{
    if (m_app) {
        FormModel &form = m_app->form();
        const bool store = m_element.type != u"TMemo";
        form.sections().elementEvent(m_element.name, form.sections().sectionID, QStringLiteral("0"), m_element.ref,
                                     QStringLiteral("2"), m_text, m_context.data());
        if (store)
            form.fields().setEditorValue(m_element.name, m_text); // the field shows the new value
    }
    done();
}

// Runs once from the constructor and again on each theme change. Selected text swaps the colours:
// background colour on accent.
void TextDialog::restyle()
{
    if (!m_app)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    m_header->setColors(c);
    styleSheetPanel(this, c,
                    QStringLiteral(" #textDialogField { background: transparent; color: %1; font-size: 16px;"
                                   " padding: 4px 16px; selection-background-color: %1; selection-color: %2; }"
                                   " #textDialogCounter { color: %1; font-size: 12px; padding: 0 16px; }"
                                   " #textDialogChoose { font-size: 16px; }")
                        .arg(cssColor(c.accent), cssColor(c.background)));
    QPalette p = m_field->palette();
    p.setColor(QPalette::Text, c.accent);
    m_field->setPalette(p);
}

// For a height of 800 the factor is 420 / 800 = 0.525 and the field gets 280 pixels. At 500 the
// field would be negative and stays at 60. The check for zero also guards the division.
void TextDialog::fitHeight()
{
    const int h = height();
    if (h <= 0)
        return;
    setHeightFactor(qBound(0.1, double(h - kSheetLess) / h, 1.0));
    m_field->setFixedHeight(qMax(60, h - kFieldLess));
}

void TextDialog::resizeEvent(QResizeEvent *event)
{
    // Set first, so that the base handler already runs with the new height factor.
    fitHeight();
    Overlay::resizeEvent(event);
}

// Returns null when the app has no navigator. The owner stays null when context is null or lies on
// none of the navigator's pages.
TextDialog *textDialog(AppContext *app, QWidget *context, TextDialogElement element, const QString &text)
{
    Navigator *navigator = navigatorOf(app);
    if (!navigator)
        return nullptr;
    auto *sheet = new TextDialog(app, context, std::move(element), text, navigator);
    // Over the page that holds the element.
    QWidget *owner = nullptr;
    for (QWidget *page : navigator->pages()) {
        if (context && (page == context || page->isAncestorOf(context)))
            owner = page;
    }
    navigator->open(sheet, owner);
    // Asked for again, because the constructor's own request came before the sheet was opened.
    sheet->field()->setFocus();
    return sheet;
}
