#pragma once

#include <QList>
#include <QString>

class JsonValue;

// A GOST R 34.10 signature algorithm the package supports, with its OIDs.
class Algorithm final {
public:
    QString name;
    QString hashOID;
    QString publicKeyOID;
    QString signatureOID;

    static const QList<Algorithm> &table();
    // The row whose public-key OID matches; the "Неизвестен" row otherwise.
    static Algorithm findAlgorithmByPublicKeyOID(const QString &oid);
    // "[1, 2, 643, 2, 2, 19]" or "1.2.643.2.2.19" -> "1.2.643.2.2.19"
    static QString formatOID(const QString &text);

    static Algorithm fromJson(const JsonValue &map);
    // JSON object text with the four keys in field order.
    QString toJson() const;

    size_t hashCode() const;
    bool operator==(const Algorithm &other) const { return hashCode() == other.hashCode(); }
    bool isKnown() const;
};
