/*
 * Builds certificate records from two sources, a provider's import reply and stored JSON, and
 * writes them back as JSON. An import parses the Base64 certificate as X.509 and derives the
 * serial number, subject, end date, algorithm and display texts from it. Loading from JSON takes
 * those derived texts as stored and does not parse the certificate again. Input that does not fit
 * ends in an exception, so callers get a complete record or none.
 */
#include "quorvit/models/certificate.h"

#include "json_models/json_reader.h"
#include "json_models/json_writer.h"
#include "quorvit/models/x509_certificate.h"

#include <QHash>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// The "Z" is appended as plain text, so the time has to be converted to UTC first. A missing date
// becomes the word "null".
QString dateText(const std::optional<QDateTime> &t)
{
    return t ? t->toUTC().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s) + u"Z"_s : u"null"_s;
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// Hashes the same two fields that operator== compares, so equal certificates hash alike; a change
// to one needs the same change in the other.
size_t qHash(const Certificate &c, size_t seed) { return qHashMulti(seed, c.certificate, c.serialNumber); }

// Turns the bytes into sign and magnitude, then writes two digits for each content byte. 00 8F
// gives "008f"; FF 7F has its top bit set, is negated to 00 81 and gives "-0081". Empty content
// counts as one zero byte and gives "00".
QString Certificate::parseSerialNumberToHex(const QByteArray &serial)
{
    const qsizetype n = serial.isEmpty() ? 1 : serial.size();
    const bool negative = !serial.isEmpty() && (quint8(serial[0]) & 0x80);
    QByteArray magnitude = serial;
    if (negative) {
        // two's complement negation
        bool carry = true;
        for (qsizetype i = magnitude.size() - 1; i >= 0; --i) {
            quint8 b = quint8(~quint8(magnitude[i]));
            if (carry) {
                // The carry is tested before the increment: an inverted byte of FF wraps to 00 and
                // passes the carry on. FF 00 thus becomes 01 00, which is 256.
                carry = b == 0xFF;
                ++b;
            }
            magnitude[i] = char(b);
        }
    }
    QString hex = QString::fromLatin1(magnitude.toHex());
    while (hex.size() > 1 && hex.startsWith(QLatin1Char('0')))
        hex.remove(0, 1);
    if (hex.isEmpty())
        hex = u"0"_s;
    if (hex.size() < 2 * n)
        hex = hex.rightJustified(2 * n, QLatin1Char('0'));
    return negative ? u"-"_s + hex : hex;
}

Certificate::ParameterMap Certificate::getParameterMap(const X509Certificate &x509, const QString &hexSerial,
                                                       const Algorithm &algorithm)
{
    const TbsCertificate &tbs = x509.tbsCertificate;
    const QString issuer = tbs.issuer.dump();
    const QString subject = tbs.subject.dump();
    // The list keeps this order and toJson() writes it the same way. Subject and issuer each
    // appear under two keys. parameter() compares keys exactly, so a respelled key would no longer
    // be found in records already stored.
    return {
        {u"validFromDate"_s, dateText(tbs.validity.notBefore)},
        {u"validToDate"_s, dateText(tbs.validity.notAfter)},
        {u"issuer"_s, issuer},
        {u"subject"_s, subject},
        {u"subjectInfo"_s, subject},
        {u"issuerInfo"_s, issuer},
        {u"serialNumber"_s, hexSerial},
        {u"signAlgoritm[name]"_s, algorithm.name},
        {u"signAlgoritm[oid]"_s, algorithm.signatureOID},
        {u"hashAlgoritm[alias]"_s, algorithm.hashOID},
    };
}

QString Certificate::getCertificateDescription(const X509Certificate &x509, const QString &hexSerial,
                                               const Algorithm &algorithm)
{
    const TbsCertificate &tbs = x509.tbsCertificate;
    return u"Владелец: "_s + tbs.subject.dump() + u"\n"_s + u"Серийный номер: "_s + hexSerial + u"\n"_s +
           u"Издатель: "_s + tbs.issuer.dump() + u"\n"_s + u"Алгоритм подписи:"_s + algorithm.name + u"\n"_s +
           u"Действует с: "_s + dateText(tbs.validity.notBefore) + u"\n"_s + u"Действует по: "_s +
           dateText(tbs.validity.notAfter);
}

QString Certificate::pem() const
{
    return u"-----BEGIN CERTIFICATE-----\n"_s + certificate + u"\n-----END CERTIFICATE-----\n"_s;
}

// Returns the first match. An unknown key gives a null string, which isEmpty() cannot tell from a
// stored empty value.
QString Certificate::parameter(const QString &key) const
{
    for (const auto &p : parameterMap)
        if (p.first == key)
            return p.second;
    return {};
}

Certificate Certificate::fromBase64(const JsonValue &reply)
{
    const JsonValue certValue = reply["certificate"];
    if (!certValue.isString())
        throw FormatException(u"The import reply has no certificate text"_s);
    const QString base64 = certValue.string();
    const X509Certificate x509 =
        X509Certificate::fromPem(u"-----BEGIN CERTIFICATE-----\n"_s + base64 + u"\n-----END CERTIFICATE-----\n"_s);
    const TbsCertificate &tbs = x509.tbsCertificate;
    const auto &keyAlg = tbs.subjectPublicKeyInfo.algorithm.algorithm;
    if (!keyAlg)
        throw FormatException(u"The certificate has no public key algorithm"_s);
    Certificate c;
    // name() yields the bracketed form, which the lookup normalises. An OID outside the table does
    // not fail the import; the certificate gets the "Неизвестен" row.
    c.algorithm = Algorithm::findAlgorithmByPublicKeyOID(keyAlg->name());
    // A date in another ASN.1 type, such as GeneralizedTime, is decoded as absent and ends here. A
    // missing notBefore is tolerated and shown as "null".
    if (!tbs.validity.notAfter)
        throw FormatException(u"The certificate has no end of validity in UTCTime"_s);
    c.notAfterDate = tbs.validity.notAfter->toUTC().toString(u"HH:mm dd-MM-yyyy"_s);
    c.serialNumber = parseSerialNumberToHex(tbs.serialNumber);

    QStringList lines;
    for (const Asn1Object &rdn : tbs.subject.elements) {
        if (!rdn.isSet() || rdn.elements.isEmpty())
            continue;
        const PlainValue v = toPlainValue(rdn.elements.first());
        if (v.isAbsent())
            continue;
        if (v.kind == PlainValue::Kind::List && v.items.size() == 2 && v.items[0].kind == PlainValue::Kind::Oid &&
            v.items[1].kind == PlainValue::Kind::Text)
            lines << v.items[0].oid.dotted() + u": "_s + v.items[1].text;
        else
            lines << v.toString();
    }
    c.subjectDN = lines.join(QLatin1Char('\n'));

    const JsonValue aliasValue = reply["alias"];
    if (!aliasValue.isString())
        throw FormatException(u"The import reply has no alias text"_s);
    // Each import draws a new identifier, so importing one certificate twice gives two records
    // that compare equal but differ in uuid.
    c.uuid = newUuid();
    c.certificate = base64;
    c.alias = aliasValue.string();
    c.parameterMap = getParameterMap(x509, c.serialNumber, c.algorithm);
    c.certificateDescription = getCertificateDescription(x509, c.serialNumber, c.algorithm);
    return c;
}

Certificate Certificate::fromJson(const JsonValue &map)
{
    if (!map.isObject())
        throw FormatException(u"A stored certificate is not an object"_s);
    Certificate c;
    const JsonValue uuid = map["uuid"];
    if (uuid.isAbsent())
        c.uuid = newUuid();
    else if (uuid.isString())
        c.uuid = uuid.string();
    else
        throw FormatException(u"uuid is not a text"_s);
    // The identifier names the container file; nothing but a UUID may do that.
    const QUuid parsed = QUuid::fromString(c.uuid);
    // QUuid::fromString() also accepts braces, so the text has to survive a round trip to the form
    // without them. Upper-case digits pass, and c.uuid keeps the case it was stored in.
    if (parsed.isNull() || parsed.toString(QUuid::WithoutBraces) != c.uuid.toLower())
        throw FormatException(u"uuid is not a UUID"_s);
    c.certificate = map.requiredText("certificate");
    c.alias = map.requiredText("alias");
    c.subjectDN = map.requiredText("subjectDN");
    c.notAfterDate = map.requiredText("notAfterDate");
    c.serialNumber = map.requiredText("serialNumber");
    const JsonValue alg = map["algorithm"];
    if (!alg.isObject())
        throw FormatException(u"algorithm is not an object"_s);
    c.algorithm = Algorithm::fromJson(alg);
    const JsonValue params = map["parameterMap"];
    if (!params.isObject())
        throw FormatException(u"parameterMap is not an object"_s);
    params.forEachMember([&](const QString &key, const JsonValue &value) {
        if (!value.isString())
            value.fail(u"parameterMap entry is not a text"_s);
        c.parameterMap.append({key, value.string()});
    });
    c.certificateDescription = map.requiredText("certificateDescription");
    // One check after the reads turns an error recorded by the reader into an exception. A read
    // added below it would not be covered.
    if (!map.ok())
        throw FormatException(map.error());
    return c;
}

QString Certificate::toJson() const
{
    OrderedJsonObject params;
    for (const auto &p : parameterMap)
        params.add(p.first, p.second);
    OrderedJsonObject o;
    o.add(u"uuid"_s, uuid);
    o.add(u"certificate"_s, certificate);
    o.add(u"alias"_s, alias);
    o.add(u"subjectDN"_s, subjectDN);
    o.add(u"notAfterDate"_s, notAfterDate);
    o.add(u"serialNumber"_s, serialNumber);
    // The algorithm and the parameters are JSON text already, so they go in through addJson(); the
    // plain texts go through add().
    o.addJson(u"algorithm"_s, algorithm.toJson().toUtf8());
    o.addJson(u"parameterMap"_s, params.bytes());
    o.add(u"certificateDescription"_s, certificateDescription);
    return QString::fromUtf8(o.bytes());
}
