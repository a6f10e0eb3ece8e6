#pragma once

#include "quorvit/models/algorithm.h"

#include <QList>
#include <QPair>
#include <QString>

class JsonValue;
class X509Certificate;

// One stored key container's certificate with the texts screens and the server use.
class Certificate final {
public:
    using ParameterMap = QList<QPair<QString, QString>>; // keeps its order

    QString uuid;
    QString certificate; // Base64 DER, one line
    QString alias;
    QString subjectDN;
    QString notAfterDate;
    QString serialNumber;
    Algorithm algorithm;
    ParameterMap parameterMap;
    QString certificateDescription;

    // Throws FormatException on a missing key or a value of another kind.
    static Certificate fromJson(const JsonValue &map);
    QString toJson() const;
    // From the provider's successful import reply; throws on an unreadable certificate.
    static Certificate fromBase64(const JsonValue &reply);

    QString pem() const;
    QString parameter(const QString &key) const;

    static ParameterMap getParameterMap(const X509Certificate &x509, const QString &hexSerial,
                                        const Algorithm &algorithm);
    static QString getCertificateDescription(const X509Certificate &x509, const QString &hexSerial,
                                             const Algorithm &algorithm);
    // Two's complement INTEGER content -> lower-case hex padded to the content's length.
    static QString parseSerialNumberToHex(const QByteArray &serial);

    bool operator==(const Certificate &other) const
    {
        return certificate == other.certificate && serialNumber == other.serialNumber;
    }
};

size_t qHash(const Certificate &c, size_t seed = 0);
