/*
 * Thin adapters between the sign-in screens and the models, pages and dialogs they use. State such
 * as the admin flag and the snow switch lives in the form and theme models reached through the
 * context, and nothing is kept here. The page functions build a widget for the caller to show,
 * while the dialog functions forward to global functions of the same name with the navigator put
 * first.
 */
#include "authorization/signin_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "form_widgets/test_scroll.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "authorization/home.h"
#include "authorization/home_engine.h"
#include "form_widgets/form_field_widget/barcode_dialog.h"
#include "form_widgets/form_field_widget/device_dialog.h"
#include "form_widgets/form_field_widget/nfc_dialog.h"
#include "form_widgets/form_field_widget/proxy_dialog.h"
#include "form_widgets/form_field_widget/push_token.h"
#include "section/deep_link_section.h"
#include "section/form_section.h"
#include "statement_widget/segment_theme.h"
#include "statement_widget/show_admin.h"

namespace signin_hooks {


// Without a context the answer is false, the same as admin mode being off.
bool adminMode(AppContext *context) { return context && context->form().adminMode; }

void setAdminMode(AppContext *context, bool on)
{
    if (context)
        context->form().adminMode = on;
}

// setAdminMode writes the flag without a signal, so a caller that wants the form's listeners to
// react calls this afterwards.
void notifyForm(AppContext *context)
{
    if (context)
        emit context->form().changed();
}

void changeThemeStandart(AppContext *context)
{
    if (!context)
        return;
    context->theme().changeTheme(ThemeType::standart);
}

QCoro::Task<> loadThemeData(AppContext *context)
{
    if (!context)
        co_return;
    // The theme before the snow settings.
    context->theme().loadTheme();
    context->theme().loadSnowTheme();
    // Nothing here waits: the work is done by the time the call returns, and the task is there for
    // callers that await it.
    co_return;
}

bool snowVisible(AppContext *context) { return context && context->theme().snowVisible(); }
bool snowEnabled(AppContext *context) { return context && context->theme().snowEnabled(); }
bool snowSeason(AppContext *context) { return context && context->theme().snowSeason(); }

QCoro::Task<> toggleSnow(AppContext *context)
{
    if (!context)
        co_return;
    ThemeModel &theme = context->theme();
    // The flip comes first, so changeSnowTheme runs with the new value in place: from enabled, it
    // finds the switch already off.
    theme.setSnowEnabled(!theme.snowEnabled());
    theme.changeSnowTheme();
    co_return;
}

// The pages are created without a parent, so the caller has to push them or give them one.
QWidget *homePage(AppContext *context, const FormData &formData) { return new Home(context, formData); }
QWidget *sectionPage(AppContext *context, int index) { return new FormSection(context, index); }
QWidget *deepLinkPage(AppContext *, const QString &itemId) { return new DeepLinkSection(itemId); }

QCoro::Task<bool> showAdmin(AppContext *context, Navigator *navigator)
{
    const bool yes = co_await ::showAdmin(navigator, context);
    co_return yes;
}

QWidget *segmentTheme(AppContext *context, QWidget *parent) { return new SegmentTheme(context, parent); }

void proxyDialog(AppContext *context, Navigator *navigator, const QString &address)
{
    ::proxyDialog(navigator, context, address);
}

void deviceDialog(AppContext *context, Navigator *navigator, const QVariantMap &deviceInfo)
{
    ::deviceDialog(navigator, context, deviceInfo);
}

void showPushToken(AppContext *context, Navigator *navigator) { ::showPushToken(navigator, context); }

QCoro::Task<QString> barcodeDialog(AppContext *context, Navigator *navigator)
{
    const std::optional<QString> code = co_await ::barcodeDialog(navigator, context);
    // No code turns into an empty string, so the caller can't tell a dismissed dialog from an
    // empty code.
    co_return code.value_or(QString());
}

QCoro::Task<> nfcDialog(AppContext *context, Navigator *navigator) { co_await ::nfcDialog(navigator, context); }

void testScroll(Navigator *navigator) { ::testScroll(navigator); }

QCoro::Task<> certificates(AppContext *context)
{
    // A null context gives a null navigator, and openCertificates then returns without opening
    // anything.
    home_engine::openCertificates(context, context ? context->navigator() : nullptr);
    co_return;
}

} // namespace signin_hooks
