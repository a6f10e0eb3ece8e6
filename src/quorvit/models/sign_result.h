/*
 * Carries the results of hashing and signing as texts, together with the certificate used.
 * SignResult is meant to be derived from: toString() is virtual, so a subclass can append its own
 * fields to the base text.
 */
#pragma once

#include "quorvit/models/certificate.h"

#include <QString>

namespace StringExtension {
// More than 10 characters become the first 10 and "...".
inline QString truncate(const QString &text) { return text.size() > 10 ? text.left(10) + QStringLiteral("...") : text; }
} // namespace StringExtension

struct DigestResult {
    QString digest; // Base64 of the hash value, no line breaks
};

class SignResult {
public:
    SignResult() = default;
    SignResult(Certificate certificate, QString digest, QString signature, QString signatureAlgorithm)
        : certificate(std::move(certificate)), digest(std::move(digest)), signature(std::move(signature)),
          signatureAlgorithm(std::move(signatureAlgorithm))
    {}
    // Virtual so that a derived result can be deleted through a SignResult pointer.
    virtual ~SignResult() = default;

    Certificate certificate;
    QString digest;
    QString signature; // Base64 of the signature value
    QString signatureAlgorithm;

    virtual QString toString() const
    {
        using StringExtension::truncate;
        // The certificate, digest and signature are shortened, the algorithm name is printed
        // whole. The text ends with a line break, which matters to overrides that append to it.
        return QStringLiteral("SignResult\n") + QStringLiteral("Сертификат из контейнера с приватным ключем: ") +
               truncate(certificate.certificate) + QLatin1Char('\n') + QStringLiteral("Digest: ") + truncate(digest) +
               QLatin1Char('\n') + QStringLiteral("Signature: ") + truncate(signature) + QLatin1Char('\n') +
               QStringLiteral("Алгоритм сигнатуры: ") + signatureAlgorithm + QLatin1Char('\n');
    }
};
