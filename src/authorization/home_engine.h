#pragma once

#include <QString>

class AppContext;
class Navigator;
class QWidget;

// The home screen's and the notification sheet's calls into the form engine,
// the section page and the signing package, in one place.
namespace home_engine {

// FormModel::execABLProgramDeepLink, not awaited.
void execDeepLink(AppContext *app, QWidget *context, QString notification, QString progId, QString docId,
                  QString typeId);
// FormModel::execABLProgramDeepLinkName, not awaited.
void execDeepLinkName(AppContext *app, QWidget *context, QString notification, QString name, QString params);
// Pushes the section page of section index.
void openSection(AppContext *app, Navigator *navigator, int index);
// "Мои сертификаты": the signing package's certificate page over a test message.
void openCertificates(AppContext *app, Navigator *navigator);

} // namespace home_engine
