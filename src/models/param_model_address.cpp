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

struct AddressReply {
    std::shared_ptr<JsonDocument> doc; // null when it failed
    QString error;
};

// One GET of the address requests: the parsed body, or null with the reason logged.
QCoro::Task<AddressReply> addressGet(HttpClient client, QString base, QByteArray pathAndQuery, QList<Header> headers,
                                     QString what)
{
    const QUrl address = requestUrl(base, pathAndQuery);
    logger().i(address.toString());
    const QByteArray method("GET");
    const HttpResult reply = co_await httpSend(client, method, address, headers);
    if (!reply.replied) {
        logger().e(what + QStringLiteral(": ") + reply.error);
        co_return AddressReply{nullptr, reply.error};
    }
    auto doc = JsonDocument::parse(reply.body);
    if (!doc->ok()) {
        logger().e(what + QStringLiteral(": ") + doc->error());
        co_return AddressReply{nullptr, doc->error()};
    }
    co_return AddressReply{doc, QString()};
}

} // namespace

int ParamModel::openAddressPicker()
{
    m_openPicker = ++m_pickers;
    return m_openPicker;
}

void ParamModel::closeAddressPicker(int picker)
{
    if (picker == m_openPicker)
        m_openPicker = 0;
}

QCoro::Task<> ParamModel::getLazyList(QString text, int picker)
{
    QPointer<ParamModel> self(this);
    const int serial = ++m_searchSerial;
    setLoading(+1);
    // Literals stay out of the awaited expressions (a GCC 12 coroutine fault).
    const QByteArray query = "/mobile~kladr/LazyList?Text=" + queryValue(text);
    const auto headers = addressHeaders({header("smart", QStringLiteral("1")), header("ZHT", QStringLiteral("1"))});
    const QString what = QStringLiteral("LazyList");
    const AddressReply reply = co_await addressGet(http, url, query, headers, what);
    if (!self)
        co_return;
    const auto &doc = reply.doc;
    if (doc && picker != m_openPicker) {
        logger().i(QStringLiteral("LazyList: the reply for a closed picker is dropped"));
    } else if (doc && serial == m_searchSerial) {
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

QCoro::Task<ParamModel::Assignment> ParamModel::getAssignAddress(QString key)
{
    QPointer<ParamModel> self(this);
    setLoading(+1);
    const auto headers =
        addressHeaders({header("ObjRef", QStringLiteral("0")), header("Key", key), header("dv", QStringLiteral("0"))});
    const QString what = QStringLiteral("AssignAddress");
    const AddressReply reply =
        co_await addressGet(http, url, QByteArray("/mobile~kladr/AssignAddress?"), headers, what);
    if (!self)
        co_return Assignment{false, QString(), QStringLiteral("closed")};
    if (!reply.doc) {
        setLoading(-1);
        co_return Assignment{false, QString(), reply.error};
    }
    const JsonValue value = reply.doc->root()["Current"];
    Assignment result;
    result.ok = true;
    QByteArray setAddress = "/mobile~project/SetAddress?Type=0";
    if (value.isString()) {
        current = value.string();
        result.id = current;
        setAddress += "&ID=" + queryValue(current);
    } else if (!value.isAbsent()) {
        const QString error = QStringLiteral("AssignAddress: \"Current\" is no text");
        logger().e(error);
        setLoading(-1);
        co_return Assignment{false, QString(), error};
    } else {
        logger().i(QStringLiteral("AssignAddress: the reply has no \"Current\""));
    }
    // Its reply is not read.
    const QUrl address = requestUrl(url, setAddress);
    logger().i(address.toString());
    const auto plain = addressHeaders({});
    co_await httpSend(http, QByteArray("GET"), address, plain);
    if (!self)
        co_return result;
    setLoading(-1);
    co_return result;
}
