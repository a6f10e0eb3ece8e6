#pragma once

#include "quorvit/models/certificate.h"
#include "quorvit/models/sign_result.h"
#include "quorvit/utils/der.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The clock a new signature reads its signing time from, once (tests set their
// own; an empty one restores the system clock).
void setSigningClock(std::function<QDateTime()> clock);

// The four signed attributes of a detached CMS signature; the signing time is
// taken once, so the signed message and the signedAttrs element always agree.
class SignedAttribute final {
public:
    SignedAttribute(const Certificate &certificate, const QList<quint64> &hashOID, const QString &certificateHash,
                    const QString &digest, const QDateTime &signingTime = QDateTime::currentDateTimeUtc());

    QList<QByteArray> attributes; // contentType, signingTime, messageDigest, signingCertificateV2
    QByteArray sequence() const;  // [0] IMPLICIT, as in the SignerInfo
    QString message() const;      // Base64 of the SET OF the same attributes: what is signed
};

class SignerInfo final {
public:
    SignerInfo(const Certificate &certificate, const QString &certificateHash, const QString &digest);

    QList<quint64> digestAlgorithm;
    SignedAttribute signedAttribute;
    QList<QByteArray> sequence; // elements of the SignerInfo SEQUENCE
    std::optional<QString> signature;

    // Throws std::logic_error on a second signature.
    void attachSignature(const QString &signature);
    QByteArray encoded() const { return Der::sequence(sequence); }
};

class PKCS7 final {
public:
    PKCS7(Certificate certificate, QString digest, QString certificateHash);

    Certificate certificate;
    QString digest;
    SignerInfo signerInfo;

    QByteArray root() const; // DER of the ContentInfo
    QString encoded() const; // Base64 of root(), no line breaks
    QString toString() const;
};

class CMSSignResult final : public SignResult {
public:
    CMSSignResult(Certificate certificate, QString digest, QString signature, QString signatureAlgorithm,
                  std::shared_ptr<PKCS7> pkcs7, QString initialDigest)
        : SignResult(std::move(certificate), std::move(digest), std::move(signature), std::move(signatureAlgorithm)),
          pkcs7(std::move(pkcs7)), initialDigest(std::move(initialDigest))
    {}

    std::shared_ptr<PKCS7> pkcs7;
    QString initialDigest;

    QString toString() const override
    {
        return SignResult::toString() + QStringLiteral("\nPKCS7: ") + (pkcs7 ? pkcs7->toString() : QString()) +
               QStringLiteral("\nInitialDigest: ") + initialDigest;
    }
};

// "1.2.643.7.1.1.2.2" -> arcs; throws FormatException when a part is no decimal number.
QList<quint64> parseOidText(const QString &dotted);
