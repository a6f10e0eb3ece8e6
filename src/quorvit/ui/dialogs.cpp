/*
 * Builds the package's dialogs on a Navigator and turns the way they close into coroutine results.
 * The open functions share one path: packageDialog makes the styled Overlay, dialogColumn lays out
 * its title, the function adds its own content, and the navigator opens the finished overlay. The
 * show functions open a dialog the same way and then wait on its pending result. Without a
 * navigator the open functions return nullptr and the waiting ones finish at once. The password
 * prompt reports its text as a QString, which is how textResult tells a confirmed prompt from a
 * dismissed one.
 */
#include "quorvit/ui/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "quorvit/ui/page_kit.h"

namespace {

constexpr int kMaxTitleLines = 10;

QLabel *titleLabel(const QString &text, int pixelSize, const QColor &color = page_theme::text87)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("dialogTitle"));
    // Read as the dialog's name reads it (its line breaks as blanks): a
    // screen reader then takes it for the name and does not say it twice.
    label->setAccessibleName(text.simplified());
    // A title can be any error text; plain text keeps characters such as < and & from being read
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(page_theme::font(pixelSize));
    // HexArgb keeps the alpha of the colour; the default name() would write it as opaque.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    // Caps a long text, such as the details shown as a title, at ten lines: with a line spacing of
    // 17 the label grows to 170 pixels at most.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * kMaxTitleLines);
    return label;
}

// A package dialog: page background, corners of 10, dismissed by a tap outside.
Overlay *packageDialog(Navigator *navigator, const QString &name, const QColor &background = page_theme::pageBackground)
{
    auto *dialog = new Overlay(Overlay::Kind::Dialog, navigator);
    dialog->setObjectName(name);
    dialog->setDismissible(true);
    dialog->panel()->setObjectName(QStringLiteral("packageDialog"));
    // The palette fill would paint a square behind the rounded corners, so it is off and the style
    // sheet draws the background instead. The #packageDialog selector keeps the rule away from
    // child widgets and needs the object name set above.
    dialog->panel()->setAutoFillBackground(false);
    dialog->panel()->setAttribute(Qt::WA_StyledBackground, true);
    dialog->panel()->setStyleSheet(
        QStringLiteral("#packageDialog { background: %1; border-radius: 10px; }").arg(background.name()));
    return dialog;
}

QVBoxLayout *dialogColumn(Overlay *dialog, QLabel *title, const QMargins &titleMargins)
{
    auto *column = new QVBoxLayout(dialog->panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(titleMargins);
    titleBox->addWidget(title);
    column->addLayout(titleBox);
    return column;
}

} // namespace

namespace dialogs {

Overlay *openError(Navigator *navigator, const std::optional<QString> &message, const std::optional<QString> &details)
{
    if (!navigator)
        return nullptr;
    Overlay *dialog = packageDialog(navigator, QStringLiteral("quorvitErrorDialog"));
    QVBoxLayout *column =
        dialogColumn(dialog, titleLabel(message.value_or(QStringLiteral("Ошибка")), 14), QMargins(10, 20, 10, 20));
    auto *content = new QVBoxLayout;
    content->setContentsMargins(20, 0, 20, 5);
    content->setSpacing(0);
    if (details) {
        auto *more = new SmoothButton(QStringLiteral("Показать подробности"));
        more->setObjectName(QStringLiteral("showDetails"));
        // The dialog is the connection's context, so the handler goes with it; the navigator can
        // go separately, hence the guarded pointer. The text is copied because details is a
        // reference that may be gone by the time of the click.
        QPointer<Navigator> nav(navigator);
        const QString text = *details;
        QObject::connect(more, &QAbstractButton::clicked, dialog, [nav, text] {
            // The second dialog gets no details, so it has no such button and the chain ends
            // there. The first dialog stays open beneath it.
            if (nav)
                openError(nav, text, std::nullopt);
        });
        content->addWidget(more, 0, Qt::AlignHCenter);
    }
    auto *ok = new SmoothButton(QStringLiteral("Ок"));
    ok->setObjectName(QStringLiteral("ok"));
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(); });
    content->addWidget(ok, 0, Qt::AlignHCenter);
    content->addSpacing(10);
    column->addLayout(content);
    navigator->open(dialog);
    return dialog;
}

QCoro::Task<> showError(Navigator *navigator, std::optional<QString> message, std::optional<QString> details)
{
    Overlay *dialog = openError(navigator, message, details);
    if (!dialog)
        co_return;
    // Taken into a local before the wait, so it lives in the coroutine frame and the dialog
    // pointer is not used after resuming.
    const PendingResult result = dialog->result();
    co_await result;
}

Overlay *openDetails(Navigator *navigator, const QString &subjectDN, const QColor &background)
{
    if (!navigator)
        return nullptr;
    // The default QColor() is invalid and selects the page background.
    Overlay *dialog = packageDialog(navigator, QStringLiteral("certificateDetailsDialog"),
                                    background.isValid() ? background : page_theme::pageBackground);
    QVBoxLayout *column =
        dialogColumn(dialog, titleLabel(QStringLiteral("Идентифицирующие сведения"), 14), QMargins(10, 20, 10, 20));
    auto *text = new QLabel(subjectDN);
    text->setObjectName(QStringLiteral("subjectDN"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(page_theme::font(12));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2")
                            .arg(page_theme::text87.name(QColor::HexArgb), page_theme::selectionRules()));
    auto *box = new QVBoxLayout;
    box->setContentsMargins(20, 0, 20, 20);
    box->addWidget(text);
    column->addLayout(box);
    navigator->open(dialog);
    return dialog;
}

} // namespace dialogs

QLineEdit *passwordField(const QColor &fill)
{
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("passwordField"));
    field->setEchoMode(QLineEdit::Password);
    field->setAlignment(Qt::AlignCenter);
    field->setPlaceholderText(QStringLiteral("Пароль"));
    field->setAccessibleName(QStringLiteral("Пароль"));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    field->setFont(page_theme::font(14));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 10px;"
                                        " padding: 5px 15px; color: black; lineedit-password-character: 8226; %2 }")
                             .arg(fill.name(), page_theme::selectionRules()));
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, page_theme::hint);
    field->setPalette(pal);
    return field;
}

Overlay *openInputDialog(Navigator *navigator, const QString &title)
{
    if (!navigator)
        return nullptr;
    Overlay *dialog = packageDialog(navigator, QStringLiteral("quorvitInputDialog"));
    QVBoxLayout *column = dialogColumn(dialog, titleLabel(title, 14), QMargins(10, 20, 10, 20));
    auto *content = new QVBoxLayout;
    content->setContentsMargins(20, 0, 20, 5);
    content->setSpacing(0);
    QLineEdit *field = passwordField(page_theme::fieldFill);
    content->addWidget(field);
    content->addSpacing(10);
    auto *confirm = new SmoothButton(QStringLiteral("Подтвердить"));
    confirm->setObjectName(QStringLiteral("confirm"));
    // Passes a QString even when the field is empty, so an empty password still counts as
    // confirmed.
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, [dialog, field] { dialog->done(field->text()); });
    content->addWidget(confirm, 0, Qt::AlignHCenter);
    content->addSpacing(5);
    column->addLayout(content);
    navigator->open(dialog);
    field->setFocus();
    return dialog;
}

QCoro::Task<std::optional<QString>> textResult(Overlay *dialog)
{
    if (!dialog)
        co_return std::nullopt;
    const PendingResult result = dialog->result();
    const QVariant value = co_await result;
    // A dialog closed without a value leaves an invalid QVariant, whose type is not QString.
    // Confirming with an empty field gives "", which passes this test and is returned as an empty
    // string, not as nothing.
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<std::optional<QString>> showInputDialog(Navigator *navigator, QString title)
{
    Overlay *dialog = openInputDialog(navigator, title);
    co_return co_await textResult(dialog);
}
