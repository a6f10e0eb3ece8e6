// The registration page's requests and the ESIA sheet's organisation request.

#include "data_parsers/logger.h"
#include "models/authorization_model.h"

// The reply goes back unread, failures included, so the caller has to check it. The request uses
// the session's `http` client and so its settings, unlike esiaOrganisation, which makes a client
// of its own.
QCoro::Task<HttpResult> AuthorizationModel::registrationOrganisations(QString serverAddress)
{
    const QUrl address = requestUrl(serverAddress, "/mobile~registration/values?type=inn");
    logger().i(address.toString());
    // The named locals live in the coroutine's frame, so they last until httpSend has finished,
    // whatever it keeps of them.
    const QByteArray method = "GET";
    const HttpHeaders none;
    co_return co_await httpSend(http, method, address, none);
}

QCoro::Task<HttpResult> AuthorizationModel::registrationPersons(QString serverAddress, QString inn)
{
    // Encoding keeps the typed value inside its own parameter: a "&" in it becomes "%26" instead
    // of starting another one.
    const QUrl address = requestUrl(serverAddress, "/mobile~registration/values?type=snils&inn=" + queryValue(inn));
    logger().i(address.toString());
    const QByteArray method = "GET";
    const HttpHeaders none;
    co_return co_await httpSend(http, method, address, none);
}

QCoro::Task<HttpResult> AuthorizationModel::registrationCreate(QString serverAddress, QByteArray body)
{
    const QUrl address = requestUrl(serverAddress, "/mobile~registration/create");
    logger().i(address.toString());
    const QByteArray method = "POST";
    const HttpHeaders none;
    // The body is not needed after this call, so it is moved. The log line above holds the address
    // alone.
    co_return co_await httpSend(http, method, address, none, std::move(body));
}

QString AuthorizationModel::esiaStartAddress(const QString &serverAddress)
{
    return serverAddress + QStringLiteral("/esia?client_type=mobile");
}

QString AuthorizationModel::esiaEndAddress(const QString &serverAddress)
{
    return serverAddress + QStringLiteral("/esia_auth?what=esia_auth&client_type=mobile");
}

QCoro::Task<HttpResult> AuthorizationModel::esiaOrganisation(QString serverAddress, QString ksp, QString snils,
                                                             QString lastName, QString middleName, QString firstName)
{
    // The SNILS encodes to itself for digits, "-" and "."; the names are the ESIA page's own texts.
    const QString address = serverAddress + QStringLiteral("/esia?what=esia_org&client_type=mobile&ksp=") + ksp +
                            QStringLiteral("&snils=") + QString::fromLatin1(queryValue(snils)) +
                            QStringLiteral("&lastName=") + QString::fromLatin1(queryValue(lastName)) +
                            QStringLiteral("&middleName=") + QString::fromLatin1(queryValue(middleName)) +
                            QStringLiteral("&firstName=") + QString::fromLatin1(queryValue(firstName));
    logger().i(address);
    // No session yet: a plain client without the proxy.
    const HttpClient client = plainHttpClient();
    const QByteArray method = "GET";
    // The text is percent-encoded already. Strict parsing leaves a malformed address invalid
    // instead of quietly repairing it.
    const QUrl url(address, QUrl::StrictMode);
    const HttpHeaders none;
    co_return co_await httpSend(client, method, url, none);
}
