#include "models/form_model.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/app_context.h"
#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "models/http_factory/http_send.h"
#include "models/load_model.h"
#include "models/no_reply_text.h"
#include "models/page_host.h"

// Records of the lists this model owns. Until a record's own header is in the
// tree, an empty stand-in keeps the lists buildable.
#if __has_include("json_models/params_items.h")
#include "json_models/params_items.h"
#else
struct Item {};
#endif
#if __has_include("json_models/tree_list_model.h")
#include "json_models/tree_list_model.h"
#else
struct TreeItems {};
#endif
#if __has_include("json_models/notification.h")
#include "json_models/notification.h"
#else
struct NotificationItem {};
#endif

FormModel::FormModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context)
{
    // The drawer shows lastReply, which the data sets' requests write too.
    connect(&m_dataSets, &FormDataSets::changed, this, &FormModel::changed);
    connect(&m_progress, &FormProgress::changed, this, &FormModel::changed);
    connect(&m_notifications, &FormNotifications::changed, this, &FormModel::changed);
    connect(&m_devices, &FormDevices::changed, this, &FormModel::changed);
    connect(&m_certificates, &FormCertificates::changed, this, &FormModel::changed);
    connect(&m_switches, &FormSwitches::changed, this, &FormModel::changed);
    connect(&m_fields, &FormFields::changed, this, &FormModel::changed);
    connect(&m_sections, &FormSections::changed, this, &FormModel::changed);
    connect(&m_modals, &FormModals::changed, this, &FormModel::changed);
    connect(&m_fields, &FormFields::changed, this, &FormModel::elementInputsChanged);
    connect(&m_switches, &FormSwitches::changed, this, &FormModel::elementInputsChanged);
    connect(&m_sections, &FormSections::changed, this, &FormModel::elementInputsChanged);
    connect(&m_modals, &FormModals::changed, this, &FormModel::elementInputsChanged);
}

FormModel::~FormModel() = default;

FormModel::Headers FormModel::sessionHeaders() const { return requestHeaders({}); }

FormModel::Headers FormModel::requestHeaders(const Headers &own, bool withGuid) const
{
    Headers h;
    if (withGuid)
        h.append(qMakePair(QByteArrayLiteral("LicGUID"), licGUID.toUtf8()));
    h.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    h += own;
    if (!veskWebSrv.isEmpty())
        h.append(qMakePair(QByteArrayLiteral("VeskWebSrv"), veskWebSrv.toUtf8()));
    return h;
}

QCoro::Task<FormModel::Reply> FormModel::send(QByteArray method, QByteArray pathAndQuery, Headers headers,
                                              QByteArray body, std::shared_ptr<HttpBodySource> stream,
                                              HttpCancelPtr cancel)
{
    QPointer<FormModel> self(this);
    // Nothing goes out once the session has ended (its identity is cleared).
    if (url.isEmpty())
        co_return Failure{kSessionEnded};
    const QUrl address = requestUrl(url, pathAndQuery);
    logger().i(address.toString());
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https"))
        co_return Failure{QStringLiteral("Неверный адрес сервера: ") + address.toString()};
    const SessionIdentity session = sessionIdentity();
    // The session's request road: its client and proxy, no redirects, sent once.
    // What it moves is shown beside the busy indicator once it runs long.
    HttpProgressPtr progress = m_context ? m_context->load().followTransfer() : HttpProgressPtr();
    HttpResult reply;
    if (stream)
        reply = co_await httpSendStream(http, method, address, headers, stream, cancel, progress);
    else
        reply = co_await httpSend(http, method, address, headers, body, cancel, progress);
    progress.reset();
    // A reply that comes after its session ended is dropped.
    if (!self || !isSession(session))
        co_return Failure{kSessionEnded};
    if (!reply.replied)
        co_return Failure{reply.error, noReplyText(reply)};
    co_return HttpReply{reply.status, reply.body};
}

void FormModel::blocked()
{
    if (m_context)
        m_context->load().blocked();
}

void FormModel::unblocked()
{
    if (m_context)
        m_context->load().unblocked();
}

BusyHold FormModel::busy() { return BusyHold(m_context ? &m_context->load() : nullptr); }

QWidget *FormModel::navigatorContext() const { return pageHost() ? pageHost()->dialogContext() : nullptr; }

PageHost *FormModel::pageHost() const { return m_context ? m_context->pageHost() : nullptr; }
