#pragma once

#include <QCoroTask>

class AppContext;
class Navigator;

// "Введите пароль разработчика": yes only when "Ок" is pressed with exactly the
// developer password typed; a tap beside it or Escape answers no.
QCoro::Task<bool> showAdmin(Navigator *navigator, AppContext *app);

// The dialog's answer becomes FormSwitches::adminMode (a wrong password or a
// dismissal switches developer mode off), and the form model notifies.
QCoro::Task<> askDeveloperMode(Navigator *navigator, AppContext *app);
