#pragma once

#include <QString>

#include <functional>

class QNetworkReply;
class QSslCertificate;
class QSslError;

// Whether certificate names host as RFC 6125 says: where it has a
// subjectAltName of DNS names or IP addresses, only those count (an IP
// address against the IP entries, a name against the DNS entries, with a
// wildcard only as a whole left-most label); without one, the common name is
// left to Qt's own check. Qt 6.4 also takes the common name of a certificate
// that has a subjectAltName, so a certificate whose subjectAltName names
// another host and whose common name names this one passes its check.
bool certificateNamesHost(const QSslCertificate &certificate, const QString &host);

// Checks the server's certificate of reply after Qt's own check: as the
// handshake ends (before the request is written) and, for a reply on a
// connection opened for another, as its headers come. refused is called
// once, with the error Qt gives a wrong host, when the certificate does not
// name the reply's host.
void checkHostName(QNetworkReply *reply, std::function<void(const QSslError &)> refused);
