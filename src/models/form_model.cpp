#include "models/form_model.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoroNetworkReply>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app_context.h"
#include "app/navigator.h"
#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "models/load_model.h"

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
#if __has_include("quorvit/models/certificate.h")
#include "quorvit/models/certificate.h"
#else
class Certificate {};
#endif

FormModel::FormModel(AppContext *context, QObject *parent)
    : QObject(parent), sectionWidgets(newWidgetList()), modalWidgets(newWidgetList()), treeExpanded(500, false),
      m_context(context)
{
}

FormModel::~FormModel() = default;

void FormModel::clearSections()
{
    sectionCache.clear();
    sectionNames.clear();
    sectionProgIDs.clear();
    sectionStates.clear();
}

void FormModel::resetTreeRows()
{
    treeRows.clear();
    treeExpanded = QList<bool>(500, false);
}

void FormModel::clearCertificates() { certificates.clear(); }

void FormModel::setWidgetFactory(std::shared_ptr<ElementWidgetFactory> factory) { m_factory = std::move(factory); }

ElementWidgetFactory &FormModel::widgetFactory()
{
    if (!m_factory)
        m_factory = defaultElementWidgetFactory();
    return *m_factory;
}

QString FormModel::modalResultCode(int index)
{
    static const char *const codes[] = {"1", "2", "6", "7", "3", "4", "5", "12", "13", "14"};
    return index >= 0 && index < 10 ? QString::fromLatin1(codes[index]) : QString();
}

namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Digits with an optional fraction and exponent: "12", "1.", ".5", "1.5e-3".
bool isPlainNumber(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    qsizetype digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        qsizetype exp = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    return i == n;
}

// The power of ten of the first significant digit of a plain number that is not zero.
qint64 decimalPower(QStringView s)
{
    const qsizetype e = s.indexOf(u'e', 0, Qt::CaseInsensitive);
    const QStringView mantissa = e < 0 ? s : s.left(e);
    const qsizetype point = mantissa.indexOf(u'.');
    qint64 power = point < 0 ? mantissa.size() : point;
    for (const QChar c : mantissa) {
        if (c == u'.')
            continue;
        --power;
        if (c != u'0')
            break;
    }
    if (e < 0)
        return power;
    bool ok = false;
    const qint64 exponent = s.mid(e + 1).toLongLong(&ok);
    // An exponent too long for a whole number: only its sign counts.
    const qint64 huge = qint64(1) << 40;
    return power + (ok ? qBound(-huge, exponent, huge) : (s.at(e + 1) == u'-' ? -huge : huge));
}
} // namespace

std::optional<double> FormModel::parseDecimal(const QString &text)
{
    QStringView body = QStringView(text).trimmed();
    if (body.isEmpty())
        return std::nullopt;
    double sign = 1;
    if (body.front() == u'+' || body.front() == u'-') {
        sign = body.front() == u'-' ? -1 : 1;
        body = body.mid(1);
    }
    if (body == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (body == u"Infinity")
        return sign * std::numeric_limits<double>::infinity();
    if (!isPlainNumber(body))
        return std::nullopt;
    bool ok = false;
    const double v = body.toDouble(&ok);
    if (!ok)  // out of range: too large, or too close to zero
        return sign * (decimalPower(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    return sign * v;
}

std::optional<qint64> FormModel::parseWhole(const QString &text)
{
    QStringView t = QStringView(text).trimmed();
    QStringView digits = (t.startsWith(u'+') || t.startsWith(u'-')) ? t.mid(1) : t;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QByteArray FormModel::encodeComponent(const QString &value)
{
    // Letters, digits and - _ . ~ stay by default; ! * ' ( ) are kept too.
    return value.toUtf8().toPercentEncoding("!*'()");
}

QList<QPair<QByteArray, QByteArray>> FormModel::sessionHeaders() const { return requestHeaders({}); }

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
                                               QByteArray body)
{
    Reply out;
    const QUrl address = QUrl::fromEncoded(url.toUtf8() + pathAndQuery);
    logger().i(address.toString());
    // A value from the server must not be able to add headers of its own.
    for (const auto &h : headers) {
        if (h.second.contains('\r') || h.second.contains('\n')) {
            out.error = QStringLiteral("Недопустимое значение заголовка \"%1\"").arg(QString::fromLatin1(h.first));
            co_return out;
        }
    }
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https")) {
        out.error = QStringLiteral("Неверный адрес сервера: ") + address.toString();
        co_return out;
    }
    std::shared_ptr<QNetworkAccessManager> client = http;
    if (!client) {
        // Before the session hands its client over: one client for the whole process.
        static const HttpClient fallback = std::make_shared<QNetworkAccessManager>();
        client = fallback;
    }
    QNetworkRequest request(address);
    // A null value would drop the header; an empty one is still sent.
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second.isNull() ? QByteArray("") : h.second);
    QNetworkReply *raw = method == "POST" ? client->post(request, body) : client->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && out.status == 0) {
        out.error = reply->errorString();
        co_return out;
    }
    out.ok = true;
    out.body = reply->readAll();
    co_return out;
}

namespace {
template <class L>
void setBusy(L &load, bool on)
{
    if constexpr (requires { load.blocked(); load.unblocked(); }) {
        if (on)
            load.blocked();
        else
            load.unblocked();
    }
}
} // namespace

void FormModel::blocked()
{
    if (m_context)
        setBusy(m_context->load(), true);
}

void FormModel::unblocked()
{
    if (m_context)
        setBusy(m_context->load(), false);
}

QWidget *FormModel::navigatorContext() const { return m_context ? m_context->navigator() : nullptr; }
