/*
 * Shows a yes-or-no dialog and suspends until it closes, then turns the result into a bool. The
 * address is taken by value, so the coroutine keeps its own copy. Without a navigator the answer
 * is false and no dialog is built.
 */
#include "statement_widget/link_question.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/alert_dialog.h"
#include "models/theme_model.h"

QCoro::Task<bool> linkQuestion(Navigator *navigator, AppContext *app, QString address)
{
    if (!navigator)
        co_return false;
    auto *d = new AlertDialog(QStringLiteral("Сообщение"));
    d->setObjectName(QStringLiteral("linkQuestion"));
    d->setTitlePointSize(18);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *question = new QLabel(QStringLiteral("Перейти по внешней ссылке?"));
    question->setObjectName(QStringLiteral("linkQuestionText"));
    question->setWordWrap(true);
    QFont f = question->font();
    f.setPointSize(16);
    question->setFont(f);
    column->addWidget(question);
    // The address as it will be opened, so that the user sees where it leads.
    auto *link = new QLabel(address);
    link->setObjectName(QStringLiteral("linkQuestionAddress"));
    // Plain text keeps the label from interpreting markup in the address, which is therefore shown
    // character for character.
    link->setTextFormat(Qt::PlainText);
    link->setWordWrap(true);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(link);
    d->setContent(content);

    // Each button carries its value as the result of the dialog: "Да" gives true, which toBool()
    // returns below. An empty result also reads as false.
    for (const auto &[text, value] : {std::pair{QStringLiteral("Нет"), false}, std::pair{QStringLiteral("Да"), true}})
        d->addButton(text, value)->setMinimumWidth(40);
    // The context serves only for colours, so the question works without it in the default ones.
    if (app) {
        const ThemeModel &theme = app->theme();
        d->setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
        const QString colour = theme.textColor().name(QColor::HexArgb);
        question->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        link->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    }
    const QVariant answer = co_await navigator->open(d);
    co_return answer.toBool();
}
