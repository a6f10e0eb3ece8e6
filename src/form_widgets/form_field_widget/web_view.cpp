#include "form_widgets/form_field_widget/web_view.h"

#include "platform/module_loader.h"

std::unique_ptr<WebView> createWebView(QString *error)
{
    const auto create =
        reinterpret_cast<CreateWebViewFunction>(resolveModuleSymbol("lk_web_view", kCreateWebViewSymbol, error));
    return create ? std::unique_ptr<WebView>(create()) : nullptr;
}
