#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A server certificate issued by the fake server's test certificate (a CA
// the client trusts after FakeServer::trustTestCertificate()), made with
// Debian's openssl for a test: an EC P-256 key, the common name, and the
// subjectAltName as openssl writes it ("DNS:a.example,IP:127.0.0.1"; none
// when empty).
struct IssuedCertificate {
    QByteArray certificatePem;
    QByteArray keyPem;
};
std::optional<IssuedCertificate> issueTestCertificate(const QByteArray &commonName, const QByteArray &subjectAltName,
                                                      QString *why);
