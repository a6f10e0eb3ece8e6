#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

#include "json_models/autorization_entity/region.h"

class AppContext;
class QObject;
class QWidget;

// Steps that both sign-in screens take.
namespace signin_flow {

// Opens the region list over the screen; the chosen region, or nothing when
// the list was left with the back arrow.
QCoro::Task<std::optional<Region>> chooseRegion(AppContext *context, QString currentUrl);

// Whether the server answers; shows "Отсутствует интернет соединение" when not
// (or names the proxy or certificate that refused).
QCoro::Task<bool> checkOnline(AppContext *context);

// After a sign-in: with sections the ping starts for the owner and true comes
// back, so that the screen opens what follows.
bool startSession(AppContext *context, QObject *owner);

// After a sign-in on the screen `owner` through a sheet: starts the session
// and, when it starts, opens the home screen.
void openHome(AppContext *context, QWidget *owner);

} // namespace signin_flow
