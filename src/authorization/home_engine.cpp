/*
 * Passes screen requests on to the form engine, the navigator and the certificate page. A call
 * with a null argument among those it checks returns before the log line, so a logged request is
 * one that was also passed on.
 */
#include "authorization/home_engine.h"

#include <QObject>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "models/form_model.h"
#include "quorvit/ui/certificate_page.h"
#include "section/form_section.h"

namespace home_engine {

void execDeepLink(AppContext *app, QWidget *context, QString notification, QString progId, QString docId,
                  QString typeId)
{
    if (!app)
        return;
    logger().i(QStringLiteral("execABLProgramDeepLink ") + progId + u' ' + docId + u' ' + typeId + u' ' + notification);
    // What the call returns is dropped, so the caller goes on at once and learns nothing here of
    // how the deep link ended.
    app->form().execABLProgramDeepLink(context, notification, progId, docId, typeId);
}

void execDeepLinkName(AppContext *app, QWidget *context, QString notification, QString name, QString params)
{
    if (!app)
        return;
    logger().i(QStringLiteral("execABLProgramDeepLinkName ") + name + u' ' + params + u' ' + notification);
    app->form().execABLProgramDeepLinkName(context, notification, name, params);
}

void openSection(AppContext *app, Navigator *navigator, int index)
{
    if (!app || !navigator)
        return;
    logger().i(QStringLiteral("open section page ") + QString::number(index));
    // The push result isn't kept either: nothing here runs when the section page closes.
    navigator->push(new FormSection(app, index));
}

void openCertificates(AppContext *app, Navigator *navigator)
{
    if (!app || !navigator)
        return;
    logger().i(QStringLiteral("certificates page"));
    openCertificatePage(navigator);
}

} // namespace home_engine
