/*
 * Steps shared by the sign-in screens: picking a region, probing the connection, then starting the
 * ping and opening the home screen once sections are there.
 */
#include "authorization/signin_flow.h"

#include <QPointer>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "authorization/field_screens/server_url.h"
#include "authorization/home.h"
#include "models/authorization_model.h"
#include "statement_widget/show_error.h"

namespace signin_flow {

QCoro::Task<std::optional<Region>> chooseRegion(AppContext *context, QString currentUrl)
{
    Navigator *nav = navigatorOf(context);
    if (!nav)
        co_return std::nullopt;
    auto *page = new ServerUrl(context, currentUrl);
    const QVariant result = co_await nav->push(page);
    // A result that holds no Region becomes nullopt, which callers read as no choice made.
    if (!result.canConvert<Region>())
        co_return std::nullopt;
    co_return result.value<Region>();
}

QCoro::Task<bool> checkOnline(AppContext *context)
{
    QPointer<AppContext> self(context);
    const QString problem = co_await context->authorization().checkConnection();
    // The context can be destroyed during the wait; returning here keeps navigatorOf from being
    // given a dangling pointer.
    if (!self)
        co_return false;
    if (!problem.isEmpty())
        show_error::showError(navigatorOf(context), problem);
    co_return problem.isEmpty();
}

bool startSession(AppContext *context, QObject *owner)
{
    AuthorizationModel &auth = context->authorization();
    // No sections means no session: the ping stays off and openHome pushes nothing.
    if (auth.sections.isEmpty())
        return false;
    auth.timerPing(owner);
    return true;
}

void openHome(AppContext *context, QWidget *owner)
{
    if (!startSession(context, owner))
        return;
    if (Navigator *nav = navigatorOf(context))
        nav->push(new Home(context, FormData::empty()));
}

} // namespace signin_flow
