/*
 * Reads DER bytes into a tree of ASN.1 objects, prints such a tree as text, and builds DER from
 * values. Reading goes through one recursive function that takes tag, length and content, descends
 * into sequences and sets, and then checks the content rules of the kind. Malformed input ends in
 * a FormatException, with no partial result returned. Context-specific objects keep their content
 * unopened until a caller asks for what is inside. Writing works from the inside out: inner
 * elements are encoded first and then wrapped by tlv.
 */
#include "quorvit/utils/der.h"

#include <QStringDecoder>

namespace {

// Bounds the recursion, so deeply nested input cannot exhaust the stack. The outermost object has
// depth 0; depth 64 is still read and 65 throws.
constexpr int kMaxDepth = 64;

// T61String is held to ASCII too, so a byte above 127 in it is refused by validate.
bool isAsciiKind(quint8 tag)
{
    return tag == Asn1Tag::NumericString || tag == Asn1Tag::PrintableString || tag == Asn1Tag::T61String ||
           tag == Asn1Tag::Ia5String;
}

// Compares the whole identifier byte, so the class and constructed bits must match as well as the
// number.
bool isKnownUniversal(quint8 tag)
{
    switch (tag) {
    case Asn1Tag::Boolean:
    case Asn1Tag::Integer:
    case Asn1Tag::BitString:
    case Asn1Tag::OctetString:
    case Asn1Tag::Null:
    case Asn1Tag::ObjectIdentifier:
    case Asn1Tag::Utf8String:
    case Asn1Tag::NumericString:
    case Asn1Tag::PrintableString:
    case Asn1Tag::T61String:
    case Asn1Tag::Ia5String:
    case Asn1Tag::UtcTime:
    case Asn1Tag::GeneralizedTime:
    case Asn1Tag::BmpString:
    case Asn1Tag::Sequence:
    case Asn1Tag::Set:
        return true;
    default:
        return false;
    }
}

QString hex(quint8 b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }

// Checks content only; tag and length were checked while reading. Octet strings, both time kinds
// and context-specific objects have no rule here and pass as they are.
void validate(const Asn1Object &o)
{
    const qsizetype n = o.content.size();
    switch (o.tag) {
    case Asn1Tag::Boolean:
        if (n != 1)
            throw FormatException(QStringLiteral("BOOLEAN of length %1").arg(n));
        break;
    case Asn1Tag::Null:
        if (n != 0)
            throw FormatException(QStringLiteral("NULL with content"));
        break;
    case Asn1Tag::Integer:
        if (n == 0)
            throw FormatException(QStringLiteral("Empty INTEGER"));
        // The first byte must not merely repeat the sign of the second. 00 7F is refused because
        // 7F says the same, while 00 80 stays because 80 alone would be -128. Likewise FF 80 is
        // refused and FF 7F (-129) is kept.
        if (n > 1 && ((quint8(o.content[0]) == 0 && !(quint8(o.content[1]) & 0x80)) ||
                      (quint8(o.content[0]) == 0xFF && (quint8(o.content[1]) & 0x80))))
            throw FormatException(QStringLiteral("INTEGER not in minimal form"));
        break;
    case Asn1Tag::BitString:
        // The first content byte counts the unused bits in the last byte, hence 0 to 7; it is
        // present even for an empty bit string.
        if (n == 0 || quint8(o.content[0]) > 7)
            throw FormatException(QStringLiteral("Malformed BIT STRING"));
        break;
    case Asn1Tag::ObjectIdentifier:
        // A set top bit means that more bytes of the same arc follow, so the last byte must have
        // it clear.
        if (n == 0 || (quint8(o.content[n - 1]) & 0x80))
            throw FormatException(QStringLiteral("Malformed OBJECT IDENTIFIER"));
        break;
    case Asn1Tag::Utf8String: {
        QStringDecoder dec(QStringDecoder::Utf8);
        // The decoder converts only when its result becomes a QString, so this otherwise unused
        // string is what makes hasError() meaningful.
        const QString s = dec(o.content);
        if (dec.hasError())
            throw FormatException(QStringLiteral("Malformed UTF8String"));
        break;
    }
    case Asn1Tag::BmpString:
        if (n % 2)
            throw FormatException(QStringLiteral("Malformed BMPString"));
        break;
    default:
        if (isAsciiKind(o.tag)) {
            for (char c : o.content)
                if (quint8(c) > 127)
                    throw FormatException(QStringLiteral("Non-ASCII byte in %1").arg(o.kindName()));
        }
        break;
    }
}

} // namespace

QString Asn1Object::kindName() const
{
    switch (tag) {
    case Asn1Tag::Boolean:
        return QStringLiteral("BOOLEAN");
    case Asn1Tag::Integer:
        return QStringLiteral("INTEGER");
    case Asn1Tag::BitString:
        return QStringLiteral("BIT STRING");
    case Asn1Tag::OctetString:
        return QStringLiteral("OCTET STRING");
    case Asn1Tag::Null:
        return QStringLiteral("NULL");
    case Asn1Tag::ObjectIdentifier:
        return QStringLiteral("OBJECT IDENTIFIER");
    case Asn1Tag::Utf8String:
        return QStringLiteral("UTF8String");
    case Asn1Tag::NumericString:
        return QStringLiteral("NumericString");
    case Asn1Tag::PrintableString:
        return QStringLiteral("PrintableString");
    case Asn1Tag::T61String:
        return QStringLiteral("T61String");
    case Asn1Tag::Ia5String:
        return QStringLiteral("IA5String");
    case Asn1Tag::UtcTime:
        return QStringLiteral("UTCTime");
    case Asn1Tag::GeneralizedTime:
        return QStringLiteral("GeneralizedTime");
    case Asn1Tag::BmpString:
        return QStringLiteral("BMPString");
    case Asn1Tag::Sequence:
        return QStringLiteral("SEQUENCE");
    case Asn1Tag::Set:
        return QStringLiteral("SET");
    default:
        // The low five bits hold the number: 0xA0 gives [0] and 0x83 gives [3].
        if (isContextSpecific())
            return QStringLiteral("[%1]").arg(tag & 0x1F);
        return QStringLiteral("tag 0x%1").arg(hex(tag));
    }
}

QString Asn1Object::text() const
{
    if (tag == Asn1Tag::Utf8String)
        return QString::fromUtf8(content);
    if (tag == Asn1Tag::BmpString) {
        QString s;
        // Two bytes, high one first, make one character: 04 1F becomes U+041F. The casts to quint8
        // stop bytes from 80 up from being sign-extended into the other half.
        for (qsizetype i = 0; i + 1 < content.size(); i += 2)
            s.append(QChar(char16_t((quint8(content[i]) << 8) | quint8(content[i + 1]))));
        return s;
    }
    // Other kinds map byte for byte to Latin-1, which is exact for the kinds checked as ASCII and
    // raw characters for binary ones.
    return QString::fromLatin1(content);
}

// Sequences and sets print their elements recursively, for example SEQUENCE[INTEGER(05), NULL()].
// Integers, bit and octet strings and context-specific objects show their content in hex, the last
// without being opened.
QString Asn1Object::dump() const
{
    if (isSequence() || isSet()) {
        QStringList parts;
        for (const Asn1Object &e : elements)
            parts << e.dump();
        return kindName() + QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    QString value;
    switch (tag) {
    case Asn1Tag::ObjectIdentifier: {
        QStringList arcs;
        quint64 v = 0;
        bool first = true;
        for (char c : content) {
            // Each byte adds seven bits and a set top bit means more follow: 86 F7 0D gives 6 *
            // 16384 + 119 * 128 + 13 = 113549.
            v = (v << 7) | (quint8(c) & 0x7F);
            if (quint8(c) & 0x80)
                continue;
            if (first) {
                // The first group packs two arcs as first * 40 + second. 42 splits into 1.2 and 85
                // into 2.5; from 80 up the first arc is 2, whose second arc may exceed 39.
                const quint64 a = v < 40 ? 0 : v < 80 ? 1 : 2;
                arcs << QString::number(a) << QString::number(v - a * 40);
                first = false;
            } else {
                arcs << QString::number(v);
            }
            v = 0;
        }
        value = arcs.join(QLatin1Char('.'));
        break;
    }
    case Asn1Tag::Null:
        break;
    case Asn1Tag::Boolean:
        // Relies on validate having ensured exactly one byte; any nonzero value counts as true.
        value = content.at(0) ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case Asn1Tag::Utf8String:
    case Asn1Tag::NumericString:
    case Asn1Tag::PrintableString:
    case Asn1Tag::T61String:
    case Asn1Tag::Ia5String:
    case Asn1Tag::UtcTime:
    case Asn1Tag::GeneralizedTime:
    case Asn1Tag::BmpString:
        value = text();
        break;
    default:
        value = QString::fromLatin1(content.toHex());
        break;
    }
    return kindName() + QLatin1Char('(') + value + QLatin1Char(')');
}

// Reads one object at pos and leaves pos just after it. For 02 01 05 from position 0, content is
// 05, encoded is all three bytes and pos ends at 3. After an exception pos may stand anywhere
// within the object.
Asn1Object DerReader::readOne(const QByteArray &bytes, qsizetype &pos, int depth)
{
    if (depth > kMaxDepth)
        throw FormatException(QStringLiteral("ASN.1 nesting too deep"));
    const qsizetype start = pos;
    if (pos >= bytes.size())
        throw FormatException(QStringLiteral("Truncated DER: missing tag"));
    const quint8 tag = quint8(bytes[pos++]);
    // All five low bits set announce a tag number continued in further bytes.
    if ((tag & 0x1F) == 0x1F)
        throw FormatException(QStringLiteral("Unsupported multi-byte tag"));
    // The top two bits 10 mark the context-specific class, where any number that fits the single
    // byte is accepted.
    const bool contextSpecific = (tag & 0xC0) == 0x80;
    if (!contextSpecific && !isKnownUniversal(tag))
        throw FormatException(QStringLiteral("Unsupported tag 0x%1").arg(hex(tag)));
    if (pos >= bytes.size())
        throw FormatException(QStringLiteral("Truncated DER: missing length"));
    quint64 length = quint8(bytes[pos++]);
    if (length == 0x80)
        throw FormatException(QStringLiteral("Indefinite length is not DER"));
    if (length > 0x80) {
        const int count = int(length & 0x7F);
        // Four bytes are enough for lengths just under 4 GiB and keep the shifts below far from
        // overflow.
        if (count > 4)
            throw FormatException(QStringLiteral("Length too large"));
        if (pos + count > bytes.size())
            throw FormatException(QStringLiteral("Truncated DER: length"));
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | quint8(bytes[pos++]);
        // DER wants the shortest form. 81 7F is refused because 7F fits in one byte, and 82 00 FF
        // because of its leading zero; 82 01 00 is a proper 256.
        if (length < 0x80 || (count > 1 && (length >> (8 * (count - 1))) == 0))
            throw FormatException(QStringLiteral("Length not in minimal form"));
    }
    // Compares with what is left instead of adding to pos, so a huge length cannot overflow. It
    // must come before the conversion to qsizetype and the cut below.
    if (length > quint64(bytes.size() - pos))
        throw FormatException(
            QStringLiteral("Truncated DER: %1 content bytes expected, %2 left").arg(length).arg(bytes.size() - pos));
    Asn1Object o;
    o.tag = tag;
    o.depth = depth;
    o.content = bytes.mid(pos, qsizetype(length));
    pos += qsizetype(length);
    o.encoded = bytes.mid(start, pos - start);
    if (tag == Asn1Tag::Sequence || tag == Asn1Tag::Set) {
        qsizetype inner = 0;
        // Children are read from the parent's content alone, so a child whose length reaches past
        // its parent is refused even if more input follows.
        while (inner < o.content.size())
            o.elements << readOne(o.content, inner, depth + 1);
    } else if ((tag & 0x20) && !contextSpecific) {
        throw FormatException(QStringLiteral("Constructed form of %1").arg(o.kindName()));
    }
    validate(o);
    return o;
}

// Bytes after the first object are ignored, while empty input throws for the missing tag.
Asn1Object DerReader::readFirst(const QByteArray &bytes)
{
    qsizetype pos = 0;
    return readOne(bytes, pos, 0);
}

QList<Asn1Object> DerReader::readAll(const QByteArray &bytes) { return readAll(bytes, 0); }

// Empty input gives an empty list. Each object takes at least a tag and a length byte, so the loop
// always advances; one bad object fails the whole call.
QList<Asn1Object> DerReader::readAll(const QByteArray &bytes, int depth)
{
    QList<Asn1Object> out;
    qsizetype pos = 0;
    while (pos < bytes.size())
        out << readOne(bytes, pos, depth);
    return out;
}

// Opens content that readOne left closed, such as a context-specific wrapper. Continuing from the
// object's depth keeps the nesting limit in force across such calls.
QList<Asn1Object> DerReader::readInside(const Asn1Object &object) { return readAll(object.content, object.depth + 1); }

namespace Der {

// Lengths below 128 take one byte; longer ones take a count byte followed by the length, high byte
// first. 200 becomes 81 C8 and 300 becomes 82 01 2C.
QByteArray tlv(quint8 tag, const QByteArray &content)
{
    QByteArray out;
    out.append(char(tag));
    const qsizetype n = content.size();
    if (n < 0x80) {
        out.append(char(n));
    } else {
        QByteArray len;
        for (quint64 v = quint64(n); v; v >>= 8)
            len.prepend(char(v & 0xFF));
        out.append(char(0x80 | len.size()));
        out.append(len);
    }
    out.append(content);
    return out;
}

// The elements must already be encoded; they are joined in the caller's order, as in set below.
QByteArray sequence(const QList<QByteArray> &elements) { return tlv(Asn1Tag::Sequence, elements.join()); }
QByteArray set(const QList<QByteArray> &elements) { return tlv(Asn1Tag::Set, elements.join()); }
// Takes the content bytes unchanged, so the caller must pass the shortest form or this reader will
// refuse the result.
QByteArray integer(const QByteArray &twosComplement) { return tlv(Asn1Tag::Integer, twosComplement); }

QByteArray integer(qint64 value)
{
    QByteArray c;
    for (int i = 7; i >= 0; --i)
        c.append(char((quint64(value) >> (8 * i)) & 0xFF));
    // Drops leading bytes that only repeat the sign, by the rule validate applies. 128 ends as 00
    // 80, -1 as FF, and 0 keeps its single zero byte.
    while (c.size() > 1 &&
           ((quint8(c[0]) == 0 && !(quint8(c[1]) & 0x80)) || (quint8(c[0]) == 0xFF && (quint8(c[1]) & 0x80))))
        c.remove(0, 1);
    return integer(c);
}

QByteArray null() { return QByteArray::fromHex("0500"); }
QByteArray octetString(const QByteArray &bytes) { return tlv(Asn1Tag::OctetString, bytes); }

QByteArray objectIdentifier(const QList<quint64> &arcs)
{
    // Under first arcs 0 and 1 the second must stay below 40, or the packed number would read back
    // differently: 1.40 would give 80, which means 2.0.
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40))
        throw FormatException(QStringLiteral("Invalid object identifier"));
    QList<quint64> subs{arcs[0] * 40 + arcs[1]};
    subs.append(arcs.mid(2));
    QByteArray c;
    for (quint64 v : subs) {
        QByteArray group;
        // Built from the end: the last seven bits go in with the top bit clear, and higher groups
        // are put in front with it set. 840 becomes 86 48, so 1.2.840 has the content 2A 86 48.
        group.prepend(char(v & 0x7F));
        for (v >>= 7; v; v >>= 7)
            group.prepend(char(0x80 | (v & 0x7F)));
        c.append(group);
    }
    return tlv(Asn1Tag::ObjectIdentifier, c);
}

// The text goes in as given, so the caller must supply a complete UTCTime value.
QByteArray utcTime(const QString &thirteenChars) { return tlv(Asn1Tag::UtcTime, thirteenChars.toLatin1()); }

// Turns an unsigned number, high byte first, into INTEGER content without tag or length, ready for
// integer(). Empty input becomes a single zero byte.
QByteArray minimalInteger(const QByteArray &magnitude)
{
    QByteArray c = magnitude;
    while (c.size() > 1 && c[0] == 0)
        c.remove(0, 1);
    if (c.isEmpty())
        c = QByteArray(1, 0);
    // A set top bit would read as negative, so a zero goes in front: 00 00 80 is first cut to 80
    // and then returned as 00 80.
    if (quint8(c[0]) & 0x80)
        c.prepend(char(0));
    return c;
}

} // namespace Der
