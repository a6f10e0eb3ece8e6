#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

#include "data_parsers/result.h"

class QWidget;

// A web view with a profile of its own, kept in memory only. It comes from the
// web-view module, which is loaded on first use, so the web engine is not
// loaded while the program starts.
class WebView {
public:
    virtual ~WebView() = default;

    // The view's widget; it goes with this object.
    virtual QWidget *widget() const = 0;
    virtual void load(const QUrl &url) = 0;
    virtual QUrl url() const = 0;
    virtual void deleteAllCookies() = 0;
    // `done` gets the script's result. A page that goes away first drops it
    // uncalled.
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) = 0;

    std::function<void(const QUrl &)> urlChanged;
    std::function<void(bool)> loadFinished;
};

// The module's one entry point.
using CreateWebViewFunction = WebView *(*)();
inline constexpr char kCreateWebViewSymbol[] = "lk_create_web_view";

// A new view; loads the module on the first call. A failure when the module
// cannot be loaded.
Result<std::unique_ptr<WebView>> createWebView();
