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
#if __has_include("quorvit/models/certificate.h")
#include "quorvit/models/certificate.h"
#else
class Certificate {};
#endif

FormModel::FormModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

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
    treeExpanded.clear();
    ++m_treeSerial;
}

void FormModel::clearCertificates()
{
    certificates.clear();
    certificateRecords.clear();
}

void FormModel::setWidgetFactory(std::shared_ptr<ElementWidgetFactory> factory) { m_factory = std::move(factory); }

ElementWidgetFactory &FormModel::widgetFactory()
{
    if (!m_factory)
        m_factory = std::make_shared<ElementWidgetFactory>();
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
    if (body.size() <= 15 && std::all_of(body.begin(), body.end(), isDigit)) {
        // A whole number of up to 15 digits is exact in a double: read it
        // without toDouble()'s locale machinery.
        double whole = 0;
        for (const QChar c : body)
            whole = whole * 10 + (c.unicode() - u'0');
        return sign * whole;
    }
    bool ok = false;
    const double v = body.toDouble(&ok);
    if (!ok) // out of range: too large, or too close to zero
        return sign * (decimalPower(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    return sign * v;
}

std::optional<double> FormModel::parseSize(const QString &text)
{
    const auto v = parseDecimal(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return std::clamp(*v, -kMaxFormSize, kMaxFormSize);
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
                                              QByteArray body, std::shared_ptr<HttpBodySource> stream)
{
    QPointer<FormModel> self(this);
    Reply out;
    // Nothing goes out once the session has ended (its identity is cleared).
    if (url.isEmpty()) {
        out.error = kSessionEnded;
        co_return out;
    }
    const QUrl address = requestUrl(url, pathAndQuery);
    logger().i(address.toString());
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https")) {
        out.error = QStringLiteral("Неверный адрес сервера: ") + address.toString();
        co_return out;
    }
    const SessionIdentity session = sessionIdentity();
    // The session's request road: its client and proxy, no redirects, sent once.
    HttpResult reply;
    if (stream)
        reply = co_await httpSendStream(http, method, address, headers, stream);
    else
        reply = co_await httpSend(http, method, address, headers, body);
    // A reply that comes after its session ended is dropped.
    if (!self || !isSession(session)) {
        out.error = kSessionEnded;
        co_return out;
    }
    out.ok = reply.replied;
    out.status = reply.status;
    out.body = reply.body;
    out.error = reply.error;
    co_return out;
}

namespace {
template <class L>
void setBusy(L &load, bool on)
{
    if constexpr (requires {
                      load.blocked();
                      load.unblocked();
                  }) {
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

QWidget *FormModel::navigatorContext() const { return pageHost() ? pageHost()->dialogContext() : nullptr; }

PageHost *FormModel::pageHost() const { return m_context ? m_context->pageHost() : nullptr; }

void FormModel::setAdminMode(bool on)
{
    adminMode = on;
    emit changed();
}

void FormModel::setSwitch(bool FormModel::*field, bool on)
{
    this->*field = on;
    emit changed();
}

void FormModel::setEditorValue(const QString &name, const QString &value)
{
    editorValues.insert(name, value);
    emit changed();
}
