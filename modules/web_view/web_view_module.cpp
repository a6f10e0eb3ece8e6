// The web-view module: the one place that uses the web engine.
#include "form_widgets/form_field_widget/web_view.h"

#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Joins one engine view to one private profile and hands the view's signals on to the urlChanged
// and loadFinished functions of WebView.
class EngineWebView final : public WebView {
public:
    EngineWebView()
    {
        // No storage name: the profile is off the record.
        m_profile = new QWebEngineProfile;
        m_view = new QWebEngineView;
        m_view->setPage(new QWebEnginePage(m_profile, m_view));
        // The function is looked up as the signal arrives, so it can be set or replaced after
        // construction; an unset one is skipped.
        QObject::connect(m_view, &QWebEngineView::urlChanged, m_view, [this](const QUrl &url) {
            if (urlChanged)
                urlChanged(url);
        });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            if (loadFinished)
                loadFinished(ok);
        });
    }

    ~EngineWebView() override
    {
        // The page must go before its profile.
        if (m_view) {
            // Nothing the view emits while it is torn down may reach the callbacks.
            m_view->disconnect();
            delete m_view->page();
            delete m_view;
        }
        delete m_profile;
    }

    QWidget *widget() const override { return m_view; }
    void load(const QUrl &url) override { m_view->load(url); }
    QUrl url() const override { return m_view->url(); }
    void deleteAllCookies() override { m_profile->cookieStore()->deleteAllCookies(); }

    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        // The result comes later, from the event loop; done must hold a function, as it is called
        // without a check.
        m_view->page()->runJavaScript(script, [done = std::move(done)](const QVariant &v) { done(v); });
    }

private:
    QWebEngineProfile *m_profile = nullptr;
    // Turns null if a parent widget deletes the view first; the page, its child, went with it, and
    // the destructor then deletes just the profile.
    QPointer<QWebEngineView> m_view;
};

} // namespace

extern "C" Q_DECL_EXPORT WebView *lk_create_web_view() { return new EngineWebView; }
