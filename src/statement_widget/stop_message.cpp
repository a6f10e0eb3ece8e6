#include "statement_widget/stop_message.h"

#include <QPointer>

#include "app/app_context.h"
#include "app/navigator.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "statement_widget/alert_dialog.h"

Overlay *stopMessage(AppContext *context, QWidget *owner)
{
    if (!context || !context->navigator())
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
        if (app && value.toBool())
            app->form().stopProcessRequest();
    });
    context->form().stopMessageKey = d;
    context->navigator()->open(d, owner);
    return d;
}

// Stand-in while the session's stop request is not linked into this build;
// the session model's own definition replaces it.
__attribute__((weak)) QCoro::Task<> FormModel::stopProcessRequest() { co_return; }
