#pragma once

#include <QObject>
#include <QString>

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

signals:
    void changed();

private:
    AppContext *m_context;
};
