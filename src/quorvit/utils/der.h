#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// Minimal strict DER (X.690) reader and writer for the certificate and CMS code.

// A decoder or format error; the text is for logs and error details.
class FormatException : public std::runtime_error {
public:
    explicit FormatException(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

namespace Asn1Tag {
constexpr quint8 Boolean = 0x01;
constexpr quint8 Integer = 0x02;
constexpr quint8 BitString = 0x03;
constexpr quint8 OctetString = 0x04;
constexpr quint8 Null = 0x05;
constexpr quint8 ObjectIdentifier = 0x06;
constexpr quint8 Utf8String = 0x0C;
constexpr quint8 NumericString = 0x12;
constexpr quint8 PrintableString = 0x13;
constexpr quint8 T61String = 0x14;
constexpr quint8 Ia5String = 0x16;
constexpr quint8 UtcTime = 0x17;
constexpr quint8 GeneralizedTime = 0x18;
constexpr quint8 BmpString = 0x1E;
constexpr quint8 Sequence = 0x30;
constexpr quint8 Set = 0x31;
} // namespace Asn1Tag

// One parsed object: its tag, the bytes it was read from, its content and,
// for SEQUENCE and SET, its elements in encoding order.
class Asn1Object final {
public:
    quint8 tag = 0;
    QByteArray encoded;
    QByteArray content;
    QList<Asn1Object> elements;
    // Nesting level below the outermost object of the bytes read.
    int depth = 0;

    bool isSequence() const { return tag == Asn1Tag::Sequence; }
    bool isSet() const { return tag == Asn1Tag::Set; }
    bool isContextSpecific() const { return (tag & 0xC0) == 0x80; }
    // Name of the object's kind ("SEQUENCE", "INTEGER", "[0]" ...).
    QString kindName() const;
    // Text of the value for the string kinds (already validated while reading).
    QString text() const;
    // Nested text dump: kind and value of every element.
    QString dump() const;
};

class DerReader final {
public:
    // The first object of the bytes; trailing bytes are ignored.
    static Asn1Object readFirst(const QByteArray &bytes);
    // Every object of the bytes, which must be used up exactly.
    static QList<Asn1Object> readAll(const QByteArray &bytes);
    // The objects inside a context-specific object, one level below it: the
    // nesting limit holds across such objects too.
    static QList<Asn1Object> readInside(const Asn1Object &object);

private:
    static Asn1Object readOne(const QByteArray &bytes, qsizetype &pos, int depth);
    static QList<Asn1Object> readAll(const QByteArray &bytes, int depth);
};

// DER writer helpers; every function returns a complete encoding.
namespace Der {
QByteArray tlv(quint8 tag, const QByteArray &content);
QByteArray sequence(const QList<QByteArray> &elements);
QByteArray set(const QList<QByteArray> &elements);
// Content is a minimal two's complement integer (see minimalInteger).
QByteArray integer(const QByteArray &twosComplement);
QByteArray integer(qint64 value);
QByteArray null();
QByteArray octetString(const QByteArray &bytes);
QByteArray objectIdentifier(const QList<quint64> &arcs);
QByteArray utcTime(const QString &thirteenChars);
// Big-endian magnitude of a non-negative number -> minimal two's complement content.
QByteArray minimalInteger(const QByteArray &magnitude);
} // namespace Der
