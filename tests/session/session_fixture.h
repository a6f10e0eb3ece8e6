#pragma once

#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

#include "models/app_context.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/param_model.h"
#include "platform/credential_store.h"
#include "support/fake_server.h"

// A fake server, the models and the captured error dialogs of one test.
struct SessionFixture {
    FakeServer server;
    AppContext context;
    QStringList dialogs;         // texts of the error dialogs asked for
    QList<bool> loadingAtDialog; // the loading flag when each was asked for

    SessionFixture()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        server.start();
        QObject::connect(&auth(), &AuthorizationModel::errorMessage, &auth(),
                         [this](const QString &title, const QString &text, QObject *) {
                             if (title == QStringLiteral("Ошибка")) {
                                 dialogs << text;
                                 loadingAtDialog << auth().loading;
                             }
                         });
        QCoro::waitFor(auth().createHttpClient(nullptr));
    }

    AuthorizationModel &auth() { return context.authorization(); }
    FormModel &form() { return context.form(); }
    ParamModel &param() { return context.param(); }
};

// The headers this client sets itself, in the order they were sent
// (the transport's own headers left out).
inline QList<QPair<QByteArray, QByteArray>> ownHeaders(const RecordedRequest &r, bool withHost = false)
{
    static const QList<QByteArray> own{"licguid", "content-type", "veskwebsrv", "smart", "port",
                                       "cver",    "command",      "id",         "path",  "zht"};
    QList<QPair<QByteArray, QByteArray>> list;
    for (const auto &[name, value] : r.headers) {
        const QByteArray lower = name.toLower();
        if (own.contains(lower) || (withHost && lower == "host"))
            list.append({lower, value});
    }
    return list;
}

using Headers = QList<QPair<QByteArray, QByteArray>>;
