/*
 * Opens a yes-or-no box and returns it at once; when it later finishes with yes, the finished
 * handler has the form model request the stop.
 */
#include "statement_widget/stop_message.h"

#include <QPointer>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "ui/alert_dialog.h"

Overlay *stopMessage(AppContext *context, QWidget *owner)
{
    if (!context || !navigatorOf(context))
        return nullptr;
    auto *d = new AlertDialog(QStringLiteral("Подтверждение"));
    d->setObjectName(QStringLiteral("stopMessage"));
    d->setDismissible(false);
    const ThemeModel &theme = context->theme();
    d->setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
    d->setText(QStringLiteral("Остановить процесс?"));
    d->addButton(QStringLiteral("Да"), true);
    d->addButton(QStringLiteral("Нет"), false);
    QPointer<AppContext> app(context);
    QObject::connect(d, &Overlay::finished, context, [app](const QVariant &value) {
        // "Нет" carries false and an invalid answer converts to false, so neither sends a request.
        if (app && value.toBool())
            app->form().stopProcessRequest();
    });
    // Stored before open(), so code running during the opening already finds the box under its
    // key.
    navigatorOf(context)->screenKeys().stopMessageKey = d;
    navigatorOf(context)->open(d, owner);
    return d;
}
