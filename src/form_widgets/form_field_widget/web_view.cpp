#include "form_widgets/form_field_widget/web_view.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include "platform/module_loader.h"

// Qt's global share context; the web engine reads it when it starts.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

QOpenGLContext *shareContext = nullptr;

void deleteShareContext()
{
    qt_gl_set_global_share_context(nullptr);
    delete shareContext;
    shareContext = nullptr;
}

// The web engine draws through contexts shared with Qt's global one, which
// Qt::AA_ShareOpenGLContexts would make at start-up, loading the GL stack for
// a program that may never show a web page. It is made here instead, just
// before the engine loads: without it the engine crashes on its first view.
void makeShareContext()
{
    if (qt_gl_global_share_context())
        return;
    shareContext = new QOpenGLContext;
    // Without GL (the offscreen platform) the engine draws in software.
    shareContext->create();
    qt_gl_set_global_share_context(shareContext);
    qAddPostRoutine(deleteShareContext);
}

} // namespace

Result<std::unique_ptr<WebView>> createWebView()
{
    makeShareContext();
    const Result<void *> symbol = resolveModuleSymbol("lk_web_view", kCreateWebViewSymbol);
    if (!symbol)
        return symbol.failureOf();
    const auto create = reinterpret_cast<CreateWebViewFunction>(symbol.value());
    return std::unique_ptr<WebView>(create());
}
