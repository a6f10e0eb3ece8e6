#include "form_widgets/form_field_widget/web_view.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace {
const char kModuleName[] = "lk_web_view";
} // namespace

std::unique_ptr<WebView> createWebView(QString *error)
{
    static CreateWebViewFunction create = nullptr;
    static QString failure;
    if (!create && failure.isEmpty()) {
        // Next to the program, then in the build tree; never on a search path.
        QStringList places{QCoreApplication::applicationDirPath()};
#ifdef LK_WEB_VIEW_DIR
        places.append(QStringLiteral(LK_WEB_VIEW_DIR));
#endif
        QStringList reasons;
        for (const QString &dir : std::as_const(places)) {
            QLibrary module(dir + u'/' + QLatin1String(kModuleName));
            // The module stays loaded: its views may live until exit.
            if (!module.load()) {
                reasons.append(module.errorString());
                continue;
            }
            create = reinterpret_cast<CreateWebViewFunction>(module.resolve(kCreateWebViewSymbol));
            if (create)
                break;
            reasons.append(module.errorString());
        }
        if (!create)
            failure = reasons.join(QStringLiteral("; "));
    }
    if (!create) {
        *error = failure;
        return nullptr;
    }
    return std::unique_ptr<WebView>(create());
}
