/*
 * Runs a web sign-in inside a bottom sheet and turns the page it ends on into a logged-in user.
 * initPlatformState() loads the start address; once the end address has been seen, a finished load
 * there makes esiaOrg() take the JSON out of the page. That JSON completes the sign-in, reports an
 * error or lists organisations, and choosing one leads through esiaRequest() to the same
 * esiaLogIn(). Flags guard against reading a page twice and select the visible page in rebuild().
 * Guarded pointers are checked after waits, because the sheet or the app may be gone by then.
 */
#include "form_widgets/form_field_widget/esia_dialog.h"

#include <QCoroFuture>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "ui/widget_kit.h"
#include "data_parsers/caption_text.h"
#include "data_parsers/logger.h"
#include "models/stored_records.h"
#include "json_models/json_reader.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "form_widgets/form_field_widget/web_view.h"
#include "statement_widget/show_error.h"
#include "ui/accessibility.h"

namespace {
// The value of this expression is what runJavaScript() passes to its callback: the markup inside
// the body, which jsonPart() then cuts.
const char kScript[] = "window.document.getElementsByTagName('body')[0].innerHTML;";
// Ends in a space because the reason is appended directly.
const QString kAuthError = QStringLiteral("Ошибка авторизации ");
} // namespace

WindowsContainerWidget::WindowsContainerWidget(AppContext *app, User user, QWidget *context, EsiaSignedIn signedIn,
                                               QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_user(std::move(user)), m_context(context),
      m_signedIn(std::move(signedIn))
{
    setObjectName(QStringLiteral("WindowsContainerWidget"));
    setAccessibleName(QStringLiteral("Вход через ЕСИА"));
    setDismissible(true);
    // The screen's height less 30.
    setHeightFactor((720.0 - 30.0) / 720.0);
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_header = new SheetHeader(this, QString(), 16, panel());
    l->addWidget(m_header);
    m_body = new QStackedWidget(panel());
    l->addWidget(m_body, 1);

    // The order of the pages is fixed by rebuild(), which selects them by index: 0 when finished,
    // 1 for the organisations, 2 for the web view.
    m_body->addWidget(new QWidget); // finished: nothing

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_orgPage = new QWidget;
    m_orgPage->setObjectName(QStringLiteral("orgPage"));
    m_orgLayout = new QVBoxLayout(m_orgPage);
    m_orgLayout->setContentsMargins(20, 20, 20, 20);
    m_orgLayout->setSpacing(20);
    auto *title = new QLabel(QStringLiteral("Выберите организацию"), m_orgPage);
    title->setObjectName(QStringLiteral("orgTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPixelSize(20);
    title->setFont(f);
    m_orgLayout->addWidget(title);
    accessibility::setHeading(m_orgPage, title);
    // The organisation buttons are later inserted between the title and this stretch, which keeps
    // them at the top.
    m_orgLayout->addStretch();
    scroll->setWidget(m_orgPage);
    m_body->addWidget(scroll);

    // A profile of its own, kept in memory only.
    Result<std::unique_ptr<WebView>> view = createWebView();
    if (view)
        m_view = std::move(view).value();
    // Both branches add exactly one widget, so index 2 exists even when the web view could not be
    // made.
    if (m_view) {
        m_view->widget()->setAccessibleName(QStringLiteral("Госуслуги"));
        m_body->addWidget(m_view->widget());
    } else {
        logger().e(QStringLiteral("ESIA web view: ") + view.error());
        auto *failed = new QLabel(QStringLiteral("Не удалось открыть страницу входа через Госуслуги"));
        failed->setTextFormat(Qt::PlainText);
        failed->setAlignment(Qt::AlignCenter);
        failed->setWordWrap(true);
        m_body->addWidget(failed);
    }

    if (m_app)
        connect(&m_app->theme(), &ThemeModel::changed, this, &WindowsContainerWidget::rebuild);
    rebuild();
    // A QCoro task starts at once, and this one has nothing to wait for, so it has run to its end
    // when the constructor returns. It needs m_view and the pages to exist already.
    initPlatformState();
}

// The view's callbacks capture this. They are cleared first, so that the view can't call into a
// sheet that is being taken apart.
WindowsContainerWidget::~WindowsContainerWidget()
{
    m_destroying = true;
    if (m_view) {
        m_view->urlChanged = nullptr;
        m_view->loadFinished = nullptr;
    }
}

QWidget *WindowsContainerWidget::webView() const { return m_view ? m_view->widget() : nullptr; }

Navigator *WindowsContainerWidget::navigator() const { return navigatorOf(m_app); }

QString WindowsContainerWidget::startAddress() const { return AuthorizationModel::esiaStartAddress(m_user.url); }

QString WindowsContainerWidget::endAddress() const { return AuthorizationModel::esiaEndAddress(m_user.url); }

void WindowsContainerWidget::rebuild()
{
    if (m_app) {
        const ThemeColors c = ThemeColors::of(m_app->theme());
        m_header->setColors(c);
        styleSheetPanel(this, c);
        m_orgPage->setStyleSheet(QStringLiteral("QWidget#orgPage{background:%1;} QLabel#orgTitle{color:%2;}")
                                     .arg(cssColor(c.background), cssColor(c.text)));
        for (QWidget *b : std::as_const(m_orgButtons))
            b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:4px;"
                                            "padding:8px;font-size:15px;}")
                                 .arg(cssColor(c.primary), cssColor(c.onPrimary)));
    }
    // Finished wins over loaded organisations, so the blank page shows as soon as m_finished is
    // set.
    m_body->setCurrentIndex(m_finished ? 0 : m_orgsLoaded ? 1 : 2);
}

QCoro::Task<> WindowsContainerWidget::initPlatformState()
{
    QPointer<WindowsContainerWidget> self(this);
    // The profile is new and kept in memory, so its cookies and cache start
    // empty. Clearing the cache of such a profile can stall the first load
    // for good, so only the cookies are cleared.
    if (!m_view)
        co_return;
    m_view->deleteAllCookies();
    // Only notes that the end address was reached; the page is read after it has loaded. The
    // comparison is by prefix, so anything that follows the address, such as a query, still
    // matches.
    m_view->urlChanged = [this](const QUrl &url) {
        if (url.toString(QUrl::FullyEncoded).startsWith(endAddress()))
            m_watching = true;
    };
    // Both callbacks are in place before load(), so no event of the first page is missed.
    m_view->loadFinished = [this](bool ok) { onLoadFinished(ok); };
    const QUrl start(startAddress());
    // Only http and https are loaded. An address without a scheme, or with another one, ends here
    // with a log entry.
    if (!start.isValid() || !(start.scheme() == u"http" || start.scheme() == u"https")) {
        logger().e(QStringLiteral("ESIA start address is not usable: ") + startAddress());
        co_return;
    }
    m_view->load(start);
    if (self)
        rebuild();
}

void WindowsContainerWidget::onLoadFinished(bool ok)
{
    // Skips failed loads, loads before the end address was seen, and loads after an answer was
    // taken or while the script is still out. After an unusable answer none of these flags stays
    // set against reading, so a later load of the end page is read again.
    if (!ok || !m_watching || m_finished || m_orgsLoaded || m_reading)
        return;
    // Only a page that is itself at the end address answers; one reached
    // later by another navigation does not.
    if (!m_view->url().toString(QUrl::FullyEncoded).startsWith(endAddress()))
        return;
    esiaOrg();
}

// Returns the text from the first brace up to the next "<", as UTF-8: x{"a":1}</pre> gives
// {"a":1}. ok is false when there is no brace or no "<" after it, which tells a failed cut from a
// found text.
QByteArray WindowsContainerWidget::jsonPart(const QString &bodyText, bool *ok)
{
    const qsizetype open = bodyText.indexOf(u'{');
    *ok = false;
    if (open < 0)
        return {};
    const QString tail = bodyText.mid(open);
    const qsizetype lt = tail.indexOf(u'<');
    if (lt < 0)
        return {};
    *ok = true;
    return tail.left(lt).toUtf8();
}

QCoro::Task<> WindowsContainerWidget::esiaOrg()
{
    QPointer<WindowsContainerWidget> self(this);
    // Set before the wait, so that a load finishing meanwhile does not start a second read.
    m_reading = true;
    // The answer comes through a future of its own: a page that goes away
    // with its script unanswered cancels it, and the wait still ends.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> read = promise->future();
    promise->start();
    // The callback holds the promise and not this, so an answer that comes after the sheet is gone
    // touches only the promise.
    m_view->runJavaScript(QString::fromLatin1(kScript), [promise](const QVariant &v) {
        promise->addResult(v.toString());
        promise->finish();
    });
    co_await read;
    if (!self)
        co_return;
    m_reading = false;
    // A cancelled future has no result to take, so the count is checked before result() is called.
    if (closed() || read.resultCount() == 0)
        co_return;
    const QString body = read.result();
    // Comes before the parsing: it tells that the page was read, not that its answer was usable.
    emit endPageRead();
    m_orgs.clear();
    bool cut = false;
    const QByteArray json = jsonPart(body, &cut);
    // Reports the problem but leaves the sheet open, unlike esiaError(), which closes it.
    auto fail = [&](const QString &why) {
        logger().e(QStringLiteral("ESIA end page: ") + why);
        show_error::showError(navigator(), why);
    };
    if (!cut) {
        fail(QStringLiteral("Ответ сервера не содержит данных"));
        co_return;
    }
    auto doc = JsonDocument::parse(json);
    if (!doc->ok() || !doc->root().isObject()) {
        fail(doc->ok() ? QStringLiteral("Ответ сервера не является объектом JSON") : doc->error());
        co_return;
    }
    // Reading a field can record an error in the document, which is why ok() is asked again after
    // the fields are taken. Guid is looked for first, then reason; an answer with neither has to
    // be a list of organisations.
    const JsonValue root = doc->root();
    if (root.has("Guid")) {
        m_finished = true;
        rebuild();
        const QString guid = root.text("Guid");
        const QString routing = root.text("veskWebSrv");
        if (!doc->ok()) {
            esiaError(kAuthError + doc->error());
            co_return;
        }
        esiaLogIn(guid, routing);
        co_return;
    }
    if (root.has("reason")) {
        m_finished = true;
        rebuild();
        // "reason" holds the name of another field, and that field holds the message:
        // {"reason":"e1","e1":"Denied"} shows "Denied". Both must be present.
        const QString key = root.requiredText("reason");
        const QString text = doc->ok() ? root.requiredText(key.toStdString()) : QString();
        if (!doc->ok()) {
            esiaError(kAuthError + doc->error());
            co_return;
        }
        esiaError(text);
        co_return;
    }
    QList<Organizaton> orgs;
    const JsonValue list = root["orgs"];
    if (!list.isArray())
        root.fail(QStringLiteral("\"orgs\" is not a list"));
    else
        list.forEachElement([&](const JsonValue &o) {
            const JsonValue ksp = o["ksp"];
            if (!ksp.isInt())
                o.fail(QStringLiteral("\"ksp\" is not a whole number"));
            orgs.append(Organizaton{ksp.integer(), o.requiredText("orgname")});
        });
    const QString snils = root.requiredText("snils");
    const QString last = root.text("lastName");
    const QString first = root.text("firstName");
    const QString middle = root.text("middleName");
    if (!doc->ok()) {
        fail(doc->error());
        co_return;
    }
    // Members are filled only after the whole answer was read without an error, so a single bad
    // organisation rejects the list and no partial one is shown.
    m_orgs = orgs;
    m_snils = snils;
    m_lastName = last;
    m_firstName = first;
    m_middleName = middle;
    m_orgsLoaded = true;
    discardWidgets(m_orgButtons);
    // The title is item 0 of the layout. With two organisations the buttons land at 1 and 2 and
    // push the stretch to 3.
    int at = 1;
    for (const Organizaton &o : std::as_const(m_orgs)) {
        auto *b = new QPushButton(literalCaption(o.orgname), m_orgPage);
        b->setAccessibleName(o.orgname);
        b->setFixedWidth(260);
        b->setMinimumHeight(60);
        b->setCursor(Qt::PointingHandCursor);
        m_orgLayout->insertWidget(at++, b, 0, Qt::AlignHCenter);
        m_orgButtons.append(b);
        b->show();
        const QString ksp = QString::number(o.ksp);
        // ksp is copied into the handler, so each button keeps its own number after the loop ends.
        connect(b, &QPushButton::clicked, this, [this, ksp] { esiaRequest(ksp, m_snils); });
    }
    // Called after the buttons are made, because it also gives them their colours.
    rebuild();
}

// The arguments are taken by value: the coroutine outlives the click handler that calls it, and
// references could dangle across the wait.
QCoro::Task<> WindowsContainerWidget::esiaRequest(QString ksp, QString snils)
{
    // One organisation request at a time.
    if (m_requesting)
        co_return;
    m_requesting = true;
    QPointer<WindowsContainerWidget> self(this);
    if (!m_app)
        co_return;
    const HttpResult reply =
        co_await m_app->authorization().esiaOrganisation(m_user.url, ksp, snils, m_lastName, m_middleName, m_firstName);
    if (!self)
        co_return;
    m_requesting = false;
    logger().i(reply.text());
    // If the sheet was closed during the request, the reply is dropped and nobody is logged in.
    if (closed())
        co_return;
    // Holds the request's own error, and is replaced below by what is wrong with the body when the
    // server did reply.
    QString why = reply.error;
    if (reply.replied) {
        auto doc = JsonDocument::parse(reply.body);
        if (doc->ok() && doc->root().isObject()) {
            const QString guid = doc->root().text("Guid");
            const QString routing = doc->root().text("veskWebSrv");
            if (doc->ok()) {
                esiaLogIn(guid, routing);
                co_return;
            }
        }
        why = doc->ok() ? QStringLiteral("reply is not a JSON object") : doc->error();
    }
    logger().e(QStringLiteral("ESIA organisation request: ") + why);
    // The navigator is fetched before done(), because the sheet may not outlive that call. From
    // there on only locals are used.
    Navigator *nav = navigator();
    done({});
    show_error::showError(nav, kAuthError + why);
}

// Everything needed later is copied out of the members first, since done() closes the sheet and
// the rest of the sign-in runs without it. No member may be used after that call.
QCoro::Task<> WindowsContainerWidget::esiaLogIn(QString guid, QString veskWebSrv)
{
    QPointer<AppContext> app = m_app;
    QPointer<QWidget> context = m_context;
    const User user = m_user;
    const EsiaSignedIn signedIn = m_signedIn;
    done({});
    if (!app)
        co_return;
    // The user is stored and the old sections are cleared before the token is requested, so
    // neither step depends on how the request ends.
    StoredRecords::saveUser(StoredRecords::kUserData, user);
    app->form().sections().clearSections();
    QWidget *shown = context.data();
    co_await app->authorization().requestGosuslugiGetToken(shown, user, veskWebSrv, guid);
    if (!app)
        co_return;
    // The app is checked again after the wait. The callback runs only if one was given and the
    // widget it is meant for still exists.
    if (context && signedIn)
        signedIn(app, context);
}

// text is a copy owned by this call, so it can still be shown after the sheet is closed.
void WindowsContainerWidget::esiaError(QString text)
{
    Navigator *nav = navigator();
    done({});
    show_error::showError(nav, text);
}

// Returns null, with nothing opened, when no navigator is found for the app.
WindowsContainerWidget *openGosuslugiDialog(AppContext *app, QWidget *context, const User &user, EsiaSignedIn signedIn)
{
    Navigator *nav = navigatorOf(app);
    if (!nav)
        return nullptr;
    auto *sheet = new WindowsContainerWidget(app, user, context, std::move(signedIn));
    nav->open(sheet);
    return sheet;
}

QCoro::Task<> gosuslugiDialog(AppContext *app, QWidget *context, User user, EsiaSignedIn signedIn)
{
    WindowsContainerWidget *sheet = openGosuslugiDialog(app, context, user, std::move(signedIn));
    if (!sheet)
        co_return;
    // esiaLogIn() calls done() before it requests the token, so this wait can end while the
    // sign-in is still going on. A caller that needs its end should use signedIn.
    co_await sheet->result();
}
