// Address search and assignment of address fields.

#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "models/param_model.h"

#include <QPointer>

namespace {

using Header = QPair<QByteArray, QByteArray>;
Header header(const char *name, const QString &value) { return {QByteArray(name), value.toUtf8()}; }

} // namespace

QList<QPair<QByteArray, QByteArray>> ParamModel::addressHeaders(QList<QPair<QByteArray, QByteArray>> own) const
{
    QList<Header> h{header("LicGUID", licGUID), header("Content-Type", QStringLiteral("application/json"))};
    h += own;
    if (!veskWebSrv.isEmpty())
        h.append(header("VeskWebSrv", veskWebSrv));
    return h;
}

void ParamModel::setLoading(int delta)
{
    m_addressRequests = qMax(0, m_addressRequests + delta);
    loading = m_addressRequests > 0;
    emit changed();
}

namespace {

// One GET of the address requests: the parsed body, or null with the reason logged.
QCoro::Task<std::shared_ptr<JsonDocument>> addressGet(HttpClient client, QString base, QByteArray pathAndQuery,
                                                      QList<Header> headers, QString what)
{
    const QUrl address = requestUrl(base, pathAndQuery);
    logger().i(address.toString());
    const QByteArray method("GET");
    const HttpResult reply = co_await httpSend(client, method, address, headers);
    if (!reply.replied) {
        logger().e(what + QStringLiteral(": ") + reply.error);
        co_return std::shared_ptr<JsonDocument>();
    }
    auto doc = JsonDocument::parse(reply.body);
    if (!doc->ok()) {
        logger().e(what + QStringLiteral(": ") + doc->error());
        co_return std::shared_ptr<JsonDocument>();
    }
    co_return doc;
}

} // namespace

QCoro::Task<> ParamModel::getLazyList(QString text)
{
    QPointer<ParamModel> self(this);
    const int serial = ++m_searchSerial;
    setLoading(+1);
    // Literals stay out of the awaited expressions (a GCC 12 coroutine fault).
    const QByteArray query = "/mobile~kladr/LazyList?Text=" + queryValue(text);
    const auto headers = addressHeaders({header("smart", QStringLiteral("1")), header("ZHT", QStringLiteral("1"))});
    const QString what = QStringLiteral("LazyList");
    const auto doc = co_await addressGet(http, url, query, headers, what);
    if (!self)
        co_return;
    if (doc && serial == m_searchSerial) {
        const ItemListModel list = ItemListModel::fromJson(doc->root());
        if (doc->ok())
            addresses = list.Items;
        else
            logger().e(QStringLiteral("LazyList: ") + doc->error());
    } else if (doc) {
        logger().i(QStringLiteral("LazyList: the reply to an older text is dropped"));
    }
    setLoading(-1);
}

QCoro::Task<bool> ParamModel::getAssignAddress(QString key)
{
    QPointer<ParamModel> self(this);
    setLoading(+1);
    const auto headers =
        addressHeaders({header("ObjRef", QStringLiteral("0")), header("Key", key), header("dv", QStringLiteral("0"))});
    const QString what = QStringLiteral("AssignAddress");
    const auto doc = co_await addressGet(http, url, QByteArray("/mobile~kladr/AssignAddress?"), headers, what);
    if (!self)
        co_return false;
    if (!doc) {
        setLoading(-1);
        co_return false;
    }
    const JsonValue value = doc->root()["Current"];
    bool assigned = false;
    QByteArray setAddress = "/mobile~project/SetAddress?Type=0";
    if (value.isString()) {
        current = value.string();
        assigned = true;
        setAddress += "&ID=" + queryValue(current);
    } else if (!value.isAbsent()) {
        logger().e(QStringLiteral("AssignAddress: \"Current\" is no text"));
        setLoading(-1);
        co_return false;
    } else {
        logger().i(QStringLiteral("AssignAddress: the reply has no \"Current\""));
    }
    // Its reply is not read.
    const QUrl address = requestUrl(url, setAddress);
    logger().i(address.toString());
    const auto plain = addressHeaders({});
    co_await httpSend(http, QByteArray("GET"), address, plain);
    if (!self)
        co_return false;
    setLoading(-1);
    co_return assigned;
}
