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

QCoro::Task<std::optional<SignResult>> Quorvit::interface(Navigator *context, MessageSignRequest request)
{
    QPointer<Navigator> navigator(context);
    auto repo = repository;
    const QString folder = OpenSslProvider::certificatesFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Could not create the certificates folder");
    if (!navigator)
        co_return std::nullopt;
    auto *page = new HomeWidget(navigator, repo, request.signer());
    const PendingResult result = navigator->push(page);
    const QVariant value = co_await result;
    if (value.metaType() != QMetaType::fromType<SignResult>())
        co_return std::nullopt;
    co_return value.value<SignResult>();
}

QCoro::Task<> openCertificatePage(Navigator *navigator)
{
    QPointer<Navigator> nav(navigator);
    try {
        std::shared_ptr<Quorvit> quorvit = co_await Quorvit::getInstance();
        try {
            co_await Native::initCSP();
        } catch (const std::exception &e) {
            // The page starts the provider again and shows the failure with its repeat button.
            logger().e(u"certificate page: "_s + QString::fromUtf8(e.what()));
        }
        if (!nav)
            co_return;
        // The navigator draws overlays above every page: the drawer the item was
        // tapped in would stay over the page, so it closes first.
        for (Overlay *overlay : nav->overlays()) {
            if (overlay->kind() == Overlay::Kind::Drawer)
                overlay->done();
        }
        const std::optional<SignResult> result = co_await quorvit->interface(nav, MessageSignRequest(u"Tk9wUmZs"_s));
        if (result)
            logger().i(result->signature);
    } catch (const std::exception &e) {
        logger().e(u"certificate page: "_s + QString::fromUtf8(e.what()));
    }
}
