/*
 * Builds one non-dismissible dialog for either token and keeps its text and colours in step with
 * the authorization model while it is open.
 */
#include "form_widgets/form_field_widget/push_token.h"

#include <QLabel>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "models/authorization_model.h"
#include "models/theme_model.h"
#include "ui/alert_dialog.h"

namespace {

Overlay *tokenDialog(Navigator *navigator, AppContext *app, bool push)
{
    if (!navigator || !app)
        return nullptr;
    auto *d = new AlertDialog(QStringLiteral("Token"), navigator);
    d->setObjectName(push ? QStringLiteral("showPushToken") : QStringLiteral("showMessageToken"));
    d->setDismissible(false);
    // Set empty first to obtain the label; refresh() fills in the token.
    QLabel *text = d->setText(QString());
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setContextMenuPolicy(Qt::DefaultContextMenu);
    QFont f = text->font();
    f.setPixelSize(16);
    text->setFont(f);
    d->addButton(QStringLiteral("Ок"), {});
    AuthorizationModel *auth = &app->authorization();
    // Reads the token anew on each call, so a token that arrives or changes while the dialog is
    // open replaces the shown one.
    auto refresh = [d, text, auth, app, push] {
        const ThemeColors c = ThemeColors::of(app->theme());
        d->setColors(c.background, c.accent, c.accent);
        text->setText(push ? auth->pushToken : auth->messageToken);
        text->setAccessibleName(text->text());
    };
    // The dialog is the context object, so the lambda and its raw pointers to dialog and label are
    // dropped with it.
    QObject::connect(auth, &AuthorizationModel::changed, d, refresh);
    // Called by hand once, as the signal reports only later changes.
    refresh();
    navigator->open(d);
    return d;
}

} // namespace

Overlay *showPushToken(Navigator *navigator, AppContext *app) { return tokenDialog(navigator, app, true); }
Overlay *showMessageToken(Navigator *navigator, AppContext *app) { return tokenDialog(navigator, app, false); }
