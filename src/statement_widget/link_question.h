#pragma once

#include <QCoroTask>
#include <QString>

class AppContext;
class Navigator;

// "Перейти по внешней ссылке?" with the address under it, "Нет" and "Да":
// yes only for "Да"; a tap beside the dialog is no.
QCoro::Task<bool> linkQuestion(Navigator *navigator, AppContext *app, QString address);
