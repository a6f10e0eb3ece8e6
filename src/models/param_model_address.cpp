// Address search and assignment of address fields.

#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "models/param_model.h"

#include <QPointer>

namespace {} // namespace

// A count, not a flag, because searches and assignments can overlap: two started give 2, the first
// to end leaves 1, and loading stays true. changed() goes out on every call, and the callers rely
// on their closing call to announce the result.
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

// The parsed body of an address request's reply, or null with the reason logged.
AddressReply readAddressReply(const Result<HttpReply> &sent, const QString &what)
{
    if (!sent.ok()) {
        logger().e(what + QStringLiteral(": ") + sent.error());
        return AddressReply{nullptr, sent.error()};
    }
    auto doc = JsonDocument::parse(sent->body);
    // The HTTP status is not looked at, so an error page that is no JSON is caught here.
    if (!doc->ok()) {
        logger().e(what + QStringLiteral(": ") + doc->error());
        return AddressReply{nullptr, doc->error()};
    }
    return AddressReply{doc, QString()};
}

} // namespace

int ParamModel::openAddressPicker()
{
    // Numbers start at 1, so 0 can stand for no picker.
    m_openPicker = ++m_pickers;
    return m_openPicker;
}

void ParamModel::closeAddressPicker(int picker)
{
    // A late close of picker 1 must not shut picker 2, opened since.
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
    const Headers own{httpHeader("smart", QStringLiteral("1")), httpHeader("ZHT", QStringLiteral("1"))};
    const Reply sent = co_await send(query, own);
    if (!self)
        co_return;
    const AddressReply reply = readAddressReply(sent, QStringLiteral("LazyList"));
    const auto &doc = reply.doc;
    // The serial alone would not do: the latest search may belong to a picker that has closed.
    // With no picker open, the default 0 matches.
    if (doc && picker != m_openPicker) {
        logger().i(QStringLiteral("LazyList: the reply for a closed picker is dropped"));
    } else if (doc && serial == m_searchSerial) {
        // A document that parsed can still fail to read as a list; the earlier addresses then
        // stay.
        const ItemListModel list = ItemListModel::fromJson(doc->root());
        if (doc->ok())
            addresses = list.Items;
        else
            logger().e(QStringLiteral("LazyList: ") + doc->error());
    } else if (doc) {
        logger().i(QStringLiteral("LazyList: the reply to an older text is dropped"));
    }
    // Reached by dropped and failed replies too, or loading would stay true.
    setLoading(-1);
}

QCoro::Task<Result<QString>> ParamModel::getAssignAddress(QString key)
{
    QPointer<ParamModel> self(this);
    setLoading(+1);
    const Headers own{httpHeader("ObjRef", QStringLiteral("0")), httpHeader("Key", key),
                      httpHeader("dv", QStringLiteral("0"))};
    const QByteArray pathAndQuery = QByteArrayLiteral("/mobile~kladr/AssignAddress?");
    const Reply sent = co_await send(pathAndQuery, own);
    if (!self)
        co_return Failure{QStringLiteral("closed")};
    const AddressReply reply = readAddressReply(sent, QStringLiteral("AssignAddress"));
    if (!reply.doc) {
        setLoading(-1);
        co_return Failure{reply.error};
    }
    // A "Current" of "12" adds "&ID=12" to the second request. Without the key, that request goes
    // out with the type alone and current keeps its old value. A value that is no text ends the
    // assignment before it.
    const JsonValue value = reply.doc->root()["Current"];
    QString id;
    QByteArray setAddress = "/mobile~project/SetAddress?Type=0";
    if (value.isString()) {
        current = value.string();
        id = current;
        setAddress += "&ID=" + queryValue(current);
    } else if (!value.isAbsent()) {
        const QString error = QStringLiteral("AssignAddress: \"Current\" is no text");
        logger().e(error);
        setLoading(-1);
        co_return Failure{error};
    } else {
        logger().i(QStringLiteral("AssignAddress: the reply has no \"Current\""));
    }
    // Its reply is not read.
    const Headers none;
    co_await send(setAddress, none);
    // id is a local copy, so it can still be returned after the model is gone.
    if (!self)
        co_return id;
    setLoading(-1);
    co_return id;
}
