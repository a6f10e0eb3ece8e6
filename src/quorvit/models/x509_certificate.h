#pragma once

#include "quorvit/utils/der.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ObjectIdentifier final {
public:
    QList<quint64> arcs;

    static ObjectIdentifier fromAsn1(const Asn1Object &oid);
    // "[1, 2, 643, 7, 1, 1, 1, 1]"
    QString name() const;
    QString toString() const { return name(); }
    QString dotted() const;
    bool operator==(const ObjectIdentifier &other) const { return arcs == other.arcs; }
};

// A plain value converted from an ASN.1 object.
struct PlainValue {
    enum class Kind { Absent, Text, DateTime, Bytes, Set, List, Oid, BigInt, Bool };
    Kind kind = Kind::Absent;
    QString text;
    QDateTime dateTime;
    QByteArray bytes; // BIT STRING content, or the two's complement of an INTEGER
    QList<PlainValue> items;
    ObjectIdentifier oid;
    bool boolean = false;

    bool isAbsent() const { return kind == Kind::Absent; }
    // Text form: lists in brackets separated by ", ", absent as null.
    QString toString() const;
};

PlainValue toPlainValue(const Asn1Object &object);
// The conversion, which must be of the expected kind or absent.
PlainValue toPlainValue(const Asn1Object &object, PlainValue::Kind expected);

class AlgorithmIdentifier final {
public:
    std::optional<ObjectIdentifier> algorithm;
    std::optional<PlainValue> parameters;

    static AlgorithmIdentifier fromAsn1(const Asn1Object &identifier);
    QString toString() const;
};

class ValidityIdentifier final {
public:
    std::optional<QDateTime> notBefore;
    std::optional<QDateTime> notAfter;

    static ValidityIdentifier fromAsn1(const Asn1Object &validity);
    QString toString() const;
};

class SubjectPublicKeyInfo final {
public:
    AlgorithmIdentifier algorithm;
    static SubjectPublicKeyInfo fromAsn1(const Asn1Object &spki);
};

class TbsCertificate final {
public:
    int version = 1;
    QByteArray serialNumber; // two's complement content of the INTEGER
    Asn1Object issuer;
    ValidityIdentifier validity;
    Asn1Object subject;
    SubjectPublicKeyInfo subjectPublicKeyInfo;

    static TbsCertificate fromAsn1(const Asn1Object &tbs);
};

class X509Certificate final {
public:
    TbsCertificate tbsCertificate;

    static X509Certificate fromPem(const QString &text);
    static X509Certificate fromAsn1(const Asn1Object &certificate);
};
