#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "json_models/item_list_model.h"

#include "models/http_factory/http_client_factory.h"

class AppContext;

// The parameter dialog's model.
class ParamModel final : public QObject {
    Q_OBJECT
public:
    explicit ParamModel(AppContext *context = nullptr, QObject *parent = nullptr);

    // --- Session identity, copied in by the sign-in ---
    QString url;
    QString licGUID;
    QString veskWebSrv;
    // The session's one HTTP client, set by the session model.
    HttpClient http;

    // --- Address search of address fields ---
    QList<ItemNumber> addresses;  // matches of the latest search that answered
    QString current;              // address ID the server assigned last
    bool loading = false;         // a search or an assignment is under way
    // Searches the addresses matching text; a reply to an older text than the
    // latest one is dropped. Notifies when loading changes and on the result.
    QCoro::Task<> getLazyList(QString text);
    // Has the server assign the address; true when it left its ID in current.
    QCoro::Task<bool> getAssignAddress(QString key);

signals:
    void changed();

private:
    QList<QPair<QByteArray, QByteArray>> addressHeaders(QList<QPair<QByteArray, QByteArray>> own) const;
    void setLoading(int delta);

    AppContext *m_context;
    int m_searchSerial = 0;     // serial of the latest search started
    int m_addressRequests = 0;  // address requests under way
};
