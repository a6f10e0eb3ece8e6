#include "authorization/signin_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/app_context.h"
#include "app/navigator.h"
#include "data_parsers/logger.h"
#include "models/form_model.h"
#include "models/theme_model.h"

namespace signin_hooks {

namespace {
QWidget *placeholderPage(const QString &name)
{
    logger().i(QStringLiteral("open page: ") + name);
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *l = new QVBoxLayout(page);
    l->addWidget(new QLabel(name));
    return page;
}
} // namespace

bool adminMode(AppContext *context) { return context && context->form().property("adminMode").toBool(); }

void setAdminMode(AppContext *context, bool on)
{
    if (context)
        context->form().setProperty("adminMode", on);
}

void notifyForm(AppContext *context)
{
    if (context)
        emit context->form().changed();
}

void changeThemeStandart(AppContext *context)
{
    if (!context)
        return;
    context->theme().setProperty("themeType", 0);
    emit context->theme().changed();
}

QCoro::Task<> loadThemeData(AppContext *)
{
    logger().i(QStringLiteral("theme: stored theme not available"));
    co_return;
}

bool snowVisible(AppContext *context) { return context && context->theme().property("snowVisible").toBool(); }
bool snowEnabled(AppContext *context) { return context && context->theme().property("snowEnabled").toBool(); }
bool snowSeason(AppContext *context) { return context && context->theme().property("snowSeason").toBool(); }

QCoro::Task<> toggleSnow(AppContext *context)
{
    if (!context)
        co_return;
    const bool on = !snowEnabled(context);
    context->theme().setProperty("snowEnabled", on);
    context->theme().setProperty("snowVisible", on);
    emit context->theme().changed();
}

QWidget *homePage(AppContext *, const FormData &) { return placeholderPage(QStringLiteral("Home")); }
QWidget *sectionPage(AppContext *, int index)
{
    return placeholderPage(QStringLiteral("FormSection ") + QString::number(index));
}
QWidget *deepLinkPage(AppContext *, const QString &itemId)
{
    return placeholderPage(QStringLiteral("DeepLinkSection ") + itemId);
}

QCoro::Task<bool> showAdmin(Navigator *)
{
    logger().i(QStringLiteral("showAdmin: dialog not available"));
    co_return false;
}

QWidget *segmentTheme(AppContext *, QWidget *parent)
{
    auto *w = new QLabel(QStringLiteral("Стандартная | Светлая | Темная"), parent);
    w->setObjectName(QStringLiteral("SegmentTheme"));
    return w;
}

void proxyDialog(Navigator *, const QString &) { logger().i(QStringLiteral("proxyDialog: not available")); }
void deviceDialog(Navigator *, const QVariantMap &) { logger().i(QStringLiteral("deviceDialog: not available")); }
void showPushToken(Navigator *) { logger().i(QStringLiteral("showPushToken: not available")); }

QCoro::Task<QString> barcodeDialog(Navigator *)
{
    logger().i(QStringLiteral("barcodeDialog: not available"));
    co_return QString();
}

QCoro::Task<> nfcDialog(Navigator *)
{
    logger().i(QStringLiteral("nfcDialog: not available"));
    co_return;
}

void testScroll(Navigator *) { logger().i(QStringLiteral("testScroll: not available")); }

QCoro::Task<> certificates(AppContext *)
{
    logger().i(QStringLiteral("certificates: not available"));
    co_return;
}

} // namespace signin_hooks
