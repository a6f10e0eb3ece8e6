/*
 * Opens the certificate page on a navigator and waits until it closes. openCertificatePage()
 * starts the provider, closes open drawers and hands a fixed request to Quorvit::interface(),
 * which pushes a HomeWidget and turns its closing value into a signature or nothing. The navigator
 * is checked again after waits because it may be destroyed during them.
 */
#include "quorvit/ui/certificate_page.h"

#include <QDir>
#include <QPointer>

#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "quorvit/core/quorvit.h"
#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"
#include "quorvit/ui/home_widget.h"

using namespace Qt::StringLiterals;

QCoro::Task<Result<std::optional<SignResult>>> Quorvit::interface(Navigator *context, MessageSignRequest request)
{
    QPointer<Navigator> navigator(context);
    auto repo = repository;
    const QString folder = OpenSslProvider::certificatesFolder();
    // mkpath() also succeeds when the folder exists already, so only a real failure ends here.
    if (!QDir().mkpath(folder))
        co_return Failure{u"Could not create the certificates folder"_s, folder};
    if (!navigator)
        co_return std::optional<SignResult>();
    auto *page = new HomeWidget(navigator, repo, request.signer());
    const PendingResult result = navigator->push(page);
    const QVariant value = co_await result;
    // A page closed without signing leaves a value of another type; that is an empty result, not a
    // failure.
    if (value.metaType() != QMetaType::fromType<SignResult>())
        co_return std::optional<SignResult>();
    co_return std::optional<SignResult>(value.value<SignResult>());
}

QCoro::Task<> openCertificatePage(Navigator *navigator)
{
    QPointer<Navigator> nav(navigator);
    std::shared_ptr<Quorvit> quorvit = co_await Quorvit::getInstance();
    const Result<> started = co_await Native::initCSP();
    // The page starts the provider again and shows the failure with its repeat button.
    if (!started)
        logger().e(u"certificate page: "_s + started.error() + u' ' + started.details());
    if (!nav)
        co_return;
    // The navigator draws overlays above every page: the drawer the item was
    // tapped in would stay over the page, so it closes first.
    for (Overlay *overlay : nav->overlays()) {
        if (overlay->kind() == Overlay::Kind::Drawer)
            overlay->done();
    }
    const MessageSignRequest request(u"Tk9wUmZs"_s);
    // Three outcomes: a failure is logged as an error, a signature as information, and an empty
    // result not at all.
    const Result<std::optional<SignResult>> result = co_await quorvit->interface(nav, request);
    if (!result)
        logger().e(u"certificate page: "_s + result.error() + u' ' + result.details());
    else if (*result)
        logger().i((*result)->signature);
}
