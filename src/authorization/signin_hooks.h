#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "models/form_data.h"

class AppContext;
class Navigator;


// What the sign-in screens open of the home screen, the section page and the
// drawer dialogs. Each call goes to the screen that the application has.
namespace signin_hooks {

bool adminMode(AppContext *context);
void setAdminMode(AppContext *context, bool on);
void notifyForm(AppContext *context);
// A region choice returns the client to the standard theme.
void changeThemeStandart(AppContext *context);

// Theme model: the stored theme and snow settings, the snow switches.
QCoro::Task<> loadThemeData(AppContext *context);
bool snowVisible(AppContext *context);
bool snowEnabled(AppContext *context);
bool snowSeason(AppContext *context);
// Flips the user's snow switch, shows or hides the snow and stores it.
QCoro::Task<> toggleSnow(AppContext *context);

// The home screen, over the sign-in screen.
QWidget *homePage(AppContext *context, const FormData &formData);
// The section page of section `index`.
QWidget *sectionPage(AppContext *context, int index);
// The deep-link test page.
QWidget *deepLinkPage(AppContext *context, const QString &itemId);

// The developer-password dialog; yes only for the right password.
QCoro::Task<bool> showAdmin(AppContext *context, Navigator *navigator);
// The theme segment "Стандартная" / "Светлая" / "Темная".
QWidget *segmentTheme(AppContext *context, QWidget *parent);
void proxyDialog(AppContext *context, Navigator *navigator, const QString &address);
void deviceDialog(AppContext *context, Navigator *navigator, const QVariantMap &deviceInfo);
void showPushToken(AppContext *context, Navigator *navigator);
QCoro::Task<QString> barcodeDialog(AppContext *context, Navigator *navigator);
QCoro::Task<> nfcDialog(AppContext *context, Navigator *navigator);
void testScroll(Navigator *navigator);
// "Мои сертификаты": the certificate page over a test sign request.
QCoro::Task<> certificates(AppContext *context);

} // namespace signin_hooks
