/*
 * Decodes an X.509 certificate from PEM text into typed fields. fromPem() strips the markers,
 * decodes the Base64 and passes the DER tree to a chain of fromAsn1() functions, each of which
 * takes its children by position through element(). toPlainValue() turns single ASN.1 nodes into
 * values. A wrong structure throws, whereas a value of an undecoded type comes back as absent and
 * is left to the caller to judge.
 */
#include "quorvit/models/x509_certificate.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// A tag of 0 accepts any type. The result refers into seq, so it must be used or copied while seq
// is alive.
const Asn1Object &element(const Asn1Object &seq, qsizetype i, quint8 tag, const char *what)
{
    if (!seq.isSequence() && !seq.isSet())
        throw FormatException(
            QStringLiteral("Expected SEQUENCE for %1, got %2").arg(QLatin1String(what), seq.kindName()));
    if (i >= seq.elements.size())
        throw FormatException(QStringLiteral("Missing element %1 (%2)").arg(i).arg(QLatin1String(what)));
    const Asn1Object &e = seq.elements.at(i);
    if (tag && e.tag != tag)
        throw FormatException(QStringLiteral("Expected %1 for %2, got %3")
                                  .arg(Asn1Object{tag, {}, {}, {}}.kindName(), QLatin1String(what), e.kindName()));
    return e;
}

// Despite the optional return type this either returns a value or throws, which is why
// toPlainValue() dereferences the result without a test. Seconds may be missing and count as 0; a
// zone offset instead of "Z" does not match.
std::optional<QDateTime> parseUtcTime(const QByteArray &content)
{
    static const QRegularExpression re(QStringLiteral("^(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)?Z$"));
    const auto m = re.match(QString::fromLatin1(content));
    if (!m.hasMatch())
        throw FormatException(QStringLiteral("Malformed UTCTime"));
    int yy = m.captured(1).toInt();
    // Two-digit years split at 76: 75 means 2075 and 76 means 1976.
    const int year = yy < 76 ? 2000 + yy : 1900 + yy;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern checks only for digits, so month 13 or hour 25 is caught here.
    if (!date.isValid() || !time.isValid())
        throw FormatException(QStringLiteral("Malformed UTCTime"));
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

// Each arc is spread over bytes of seven bits, and a set top bit means that more follow. 86 03
// gives 6 * 128 + 3 = 771, for example.
ObjectIdentifier ObjectIdentifier::fromAsn1(const Asn1Object &oid)
{
    if (oid.tag != Asn1Tag::ObjectIdentifier)
        throw FormatException(QStringLiteral("Expected OBJECT IDENTIFIER, got ") + oid.kindName());
    ObjectIdentifier out;
    quint64 v = 0;
    bool first = true;
    for (char c : oid.content) {
        // The shift below drops the top seven bits, so a value that already uses them would
        // overflow 64 bits.
        if (v >> 57)
            throw FormatException(QStringLiteral("Object identifier arc too large"));
        v = (v << 7) | (quint8(c) & 0x7F);
        if (quint8(c) & 0x80)
            continue;
        if (first) {
            // The first encoded number holds two arcs as 40 * a + b. 2A is 42 and gives 1 and 2.
            // Under 2 the second arc may exceed 39, so 120 gives 2 and 40.
            const quint64 a = v < 40 ? 0 : v < 80 ? 1 : 2;
            out.arcs << a << v - a * 40;
            first = false;
        } else {
            out.arcs << v;
        }
        v = 0;
    }
    return out;
}

// This bracketed form is what Algorithm::formatOID() turns back into dots; dotted() gives the
// dotted form directly.
QString ObjectIdentifier::name() const
{
    QStringList parts;
    for (quint64 a : arcs)
        parts << QString::number(a);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString ObjectIdentifier::dotted() const
{
    QStringList parts;
    for (quint64 a : arcs)
        parts << QString::number(a);
    return parts.join(QLatin1Char('.'));
}

QString PlainValue::toString() const
{
    switch (kind) {
    case Kind::Absent:
        return QStringLiteral("null");
    case Kind::Text:
        return text;
    case Kind::DateTime:
        return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
    case Kind::Bytes:
        return QLatin1Char('[') + QString::fromLatin1(bytes.toHex(' ')) + QLatin1Char(']');
    case Kind::BigInt:
        return QString::fromLatin1(bytes.toHex());
    case Kind::Bool:
        return boolean ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Oid:
        return oid.name();
    case Kind::Set:
    case Kind::List: {
        QStringList parts;
        for (const PlainValue &v : items)
            parts << v.toString();
        const bool isSet = kind == Kind::Set;
        return (isSet ? QStringLiteral("{") : QStringLiteral("[")) + parts.join(QStringLiteral(", ")) +
               (isSet ? QStringLiteral("}") : QStringLiteral("]"));
    }
    }
    return {};
}

// Recurses into sets and sequences. A tag without a case, ASN.1 NULL among them, leaves the value
// absent rather than throwing, so callers have to test isAbsent().
PlainValue toPlainValue(const Asn1Object &object)
{
    PlainValue v;
    switch (object.tag) {
    case Asn1Tag::Utf8String:
    case Asn1Tag::PrintableString:
    case Asn1Tag::NumericString:
    case Asn1Tag::Ia5String:
        v.kind = PlainValue::Kind::Text;
        v.text = object.text();
        break;
    case Asn1Tag::UtcTime:
        v.kind = PlainValue::Kind::DateTime;
        v.dateTime = *parseUtcTime(object.content);
        break;
    case Asn1Tag::BitString:
        v.kind = PlainValue::Kind::Bytes;
        // The first content byte of a BIT STRING counts the unused bits at its end and is not part
        // of the data.
        v.bytes = object.content.mid(1);
        break;
    case Asn1Tag::Set:
    case Asn1Tag::Sequence:
        v.kind = object.isSet() ? PlainValue::Kind::Set : PlainValue::Kind::List;
        for (const Asn1Object &e : object.elements)
            v.items << toPlainValue(e);
        break;
    case Asn1Tag::OctetString:
        v.kind = PlainValue::Kind::Text;
        // Latin-1 maps each byte to one character, so even binary content is kept without loss.
        v.text = QString::fromLatin1(object.content);
        break;
    case Asn1Tag::ObjectIdentifier:
        v.kind = PlainValue::Kind::Oid;
        v.oid = ObjectIdentifier::fromAsn1(object);
        break;
    case Asn1Tag::Integer:
        v.kind = PlainValue::Kind::BigInt;
        v.bytes = object.content;
        break;
    case Asn1Tag::Boolean:
        v.kind = PlainValue::Kind::Bool;
        v.boolean = object.content.at(0) != 0;
        break;
    // A context tag [0] is only a wrapper: the value is that of the first element inside, or
    // absent if there is none.
    case 0xA0: {
        const QList<Asn1Object> inner = DerReader::readInside(object);
        if (!inner.isEmpty())
            return toPlainValue(inner.first());
        break;
    }
    default:
        break;
    }
    return v;
}

// Rejects a value of the wrong kind but lets an absent one through, so callers still have to check
// before using it.
PlainValue toPlainValue(const Asn1Object &object, PlainValue::Kind expected)
{
    PlainValue v = toPlainValue(object);
    if (!v.isAbsent() && v.kind != expected)
        throw FormatException(QStringLiteral("Unexpected value kind of ") + object.kindName());
    return v;
}

AlgorithmIdentifier AlgorithmIdentifier::fromAsn1(const Asn1Object &identifier)
{
    AlgorithmIdentifier out;
    const PlainValue alg = toPlainValue(element(identifier, 0, 0, "algorithm"), PlainValue::Kind::Oid);
    if (!alg.isAbsent())
        out.algorithm = alg.oid;
    // Parameters are optional. Missing ones and ones of an undecoded type, such as NULL, both
    // leave the field unset.
    if (identifier.elements.size() >= 2) {
        const PlainValue p = toPlainValue(identifier.elements.at(1));
        if (!p.isAbsent())
            out.parameters = p;
    }
    return out;
}

QString AlgorithmIdentifier::toString() const
{
    QString s = algorithm ? algorithm->name() : QStringLiteral("null");
    if (parameters)
        s += QLatin1Char('(') + parameters->toString() + QLatin1Char(')');
    return s;
}

ValidityIdentifier ValidityIdentifier::fromAsn1(const Asn1Object &validity)
{
    ValidityIdentifier out;
    const PlainValue from = toPlainValue(element(validity, 0, 0, "notBefore"), PlainValue::Kind::DateTime);
    const PlainValue to = toPlainValue(element(validity, 1, 0, "notAfter"), PlainValue::Kind::DateTime);
    if (!from.isAbsent())
        out.notBefore = from.dateTime;
    if (!to.isAbsent())
        out.notAfter = to.dateTime;
    return out;
}

QString ValidityIdentifier::toString() const
{
    auto text = [](const std::optional<QDateTime> &t) {
        return t ? t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z') : QStringLiteral("null");
    };
    return QStringLiteral("Not Before: ") + text(notBefore) + QLatin1Char('\n') + QStringLiteral("Not After: ") +
           text(notAfter) + QLatin1Char('\n');
}

// Only the algorithm is read; the key bits that follow it are left alone.
SubjectPublicKeyInfo SubjectPublicKeyInfo::fromAsn1(const Asn1Object &spki)
{
    SubjectPublicKeyInfo out;
    out.algorithm =
        AlgorithmIdentifier::fromAsn1(element(spki, 0, Asn1Tag::Sequence, "subjectPublicKeyInfo.algorithm"));
    return out;
}

TbsCertificate TbsCertificate::fromAsn1(const Asn1Object &tbs)
{
    if (!tbs.isSequence())
        throw FormatException(QStringLiteral("Expected SEQUENCE for tbsCertificate, got ") + tbs.kindName());
    TbsCertificate out;
    // Works on a copy because the optional version element is removed from it. After that the
    // serial number is at index 0 whether or not a version was given, and the fixed positions
    // below hold.
    Asn1Object rest = tbs;
    if (!tbs.elements.isEmpty() && tbs.elements.first().tag == 0xA0) {
        const QList<Asn1Object> inner = DerReader::readInside(tbs.elements.first());
        if (inner.size() != 1 || inner.first().tag != Asn1Tag::Integer)
            throw FormatException(QStringLiteral("Malformed certificate version"));
        const QByteArray v = inner.first().content;
        // The encoded version counts from zero: 0 to 2 stand for versions 1 to 3, so the value 2
        // is stored as 3.
        if (v.size() != 1 || quint8(v[0]) > 2)
            throw FormatException(QStringLiteral("Unsupported certificate version"));
        out.version = int(v[0]) + 1;
        rest.elements.removeFirst();
    }
    out.serialNumber = element(rest, 0, Asn1Tag::Integer, "serialNumber").content;
    // The result is dropped; the call is made for the exception it throws when this element is
    // malformed.
    AlgorithmIdentifier::fromAsn1(element(rest, 1, Asn1Tag::Sequence, "signature"));
    out.issuer = element(rest, 2, Asn1Tag::Sequence, "issuer");
    out.validity = ValidityIdentifier::fromAsn1(element(rest, 3, Asn1Tag::Sequence, "validity"));
    out.subject = element(rest, 4, Asn1Tag::Sequence, "subject");
    out.subjectPublicKeyInfo =
        SubjectPublicKeyInfo::fromAsn1(element(rest, 5, Asn1Tag::Sequence, "subjectPublicKeyInfo"));
    return out;
}

X509Certificate X509Certificate::fromAsn1(const Asn1Object &certificate)
{
    // As with the signature value below, this is decoded only so that a malformed element throws;
    // neither is kept in the result.
    AlgorithmIdentifier::fromAsn1(element(certificate, 1, Asn1Tag::Sequence, "signatureAlgorithm"));
    X509Certificate out;
    out.tbsCertificate = TbsCertificate::fromAsn1(element(certificate, 0, Asn1Tag::Sequence, "tbsCertificate"));
    toPlainValue(element(certificate, 2, Asn1Tag::BitString, "signature"));
    return out;
}

// Marker problems throw std::invalid_argument, while bad content throws FormatException, so a
// caller that tells them apart needs both handlers. Blank lines and spaces around lines are
// ignored.
X509Certificate X509Certificate::fromPem(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    static const QRegularExpression begin(QStringLiteral("^-----BEGIN (.+)-----$"));
    const auto m = lines.isEmpty() ? QRegularExpressionMatch() : begin.match(lines.first());
    if (!m.hasMatch())
        throw std::invalid_argument("The given string does not have the correct begin marker expected in a PEM file.");
    const QString label = m.captured(1);
    const qsizetype end = lines.indexOf(QStringLiteral("-----END ") + label + QStringLiteral("-----"), 1);
    if (end < 0)
        throw std::invalid_argument("The given string does not have the correct end marker expected in a PEM file.");
    const QByteArray b64 = lines.mid(1, end - 1).join(QString()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    // Qt drops a lone last character; no Base64 text has 4n+1 characters.
    if (!decoded || b64.size() % 4 == 1)
        throw FormatException(QStringLiteral("Invalid Base64 in PEM"));
    const Asn1Object first = DerReader::readFirst(*decoded);
    if (!first.isSequence())
        throw FormatException(QStringLiteral("Expected SEQUENCE, got ") + first.kindName());
    // The label is tested after decoding, so broken Base64 under another label is reported as a
    // Base64 error.
    if (label != QStringLiteral("CERTIFICATE"))
        throw FormatException(QStringLiteral("Could not parse PEM"));
    return fromAsn1(first);
}
