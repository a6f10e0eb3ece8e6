/*
 * Assembles a detached CMS SignedData structure in DER for one certificate and one digest.
 * Constructing PKCS7 fixes the signing time and the signed attributes. The caller then signs
 * SignedAttribute::message() and hands the result to SignerInfo::attachSignature(). Only after
 * that does root() or encoded() include the signature, since both build the structure anew from
 * the current state on each call.
 */
#include "quorvit/models/pkcs7.h"

#include "quorvit/models/x509_certificate.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// toLatin1() turns characters outside Latin-1 into "?", which is not in the Base64 alphabet, so
// such text is rejected by the decoder.
QByteArray strictBase64(const QString &text, const char *what)
{
    const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Qt drops a lone last character; no Base64 text has 4n+1 characters.
    if (!r || text.size() % 4 == 1 || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        throw FormatException(u"Invalid Base64 in "_s + QLatin1String(what));
    return *r;
}

// Takes the issuer's bytes as they stand in the certificate. Rebuilding the name from text could
// pick other string types, and the issuer would no longer match byte for byte.
QByteArray issuerOf(const Certificate &certificate)
{
    return X509Certificate::fromPem(certificate.pem()).tbsCertificate.issuer.encoded;
}

QByteArray serialOf(const Certificate &certificate)
{
    QString hex = certificate.serialNumber;
    if (hex.startsWith(QLatin1Char('-')))
        throw FormatException(u"Negative serial numbers are not supported"_s);
    // Bytes are read as digit pairs, so an odd count gets a leading zero: "8f1" becomes "08f1".
    if (hex.size() % 2)
        hex.prepend(QLatin1Char('0'));
    // QByteArray::fromHex() skips characters it cannot read instead of failing, which would yield
    // a different serial number.
    for (QChar ch : hex)
        if (!ch.isDigit() && !(ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f')))
            throw FormatException(u"Serial number is not hexadecimal"_s);
    return Der::integer(Der::minimalInteger(QByteArray::fromHex(hex.toLatin1())));
}

QByteArray algorithmId(const QList<quint64> &oid) { return Der::sequence({Der::objectIdentifier(oid), Der::null()}); }

// A function-local static is created on first use, so the clock can be set even during static
// initialisation elsewhere. While it is empty, signingNow() uses the system clock.
std::function<QDateTime()> &signingClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime signingNow() { return signingClock() ? signingClock()() : QDateTime::currentDateTimeUtc(); }

const QList<quint64> kData{1, 2, 840, 113549, 1, 7, 1};
const QList<quint64> kSignedData{1, 2, 840, 113549, 1, 7, 2};

} // namespace

void setSigningClock(std::function<QDateTime()> clock) { signingClock() = std::move(clock); }

// An empty part is an error too, so "" and "1..2" both throw. The "Неизвестен" row has no numeric
// OIDs, so building a SignerInfo for an unknown algorithm fails here.
QList<quint64> parseOidText(const QString &dotted)
{
    QList<quint64> arcs;
    for (const QString &part : dotted.split(QLatin1Char('.'))) {
        bool ok = false;
        const quint64 v = part.toULongLong(&ok, 10);
        if (!ok)
            throw FormatException(u"Invalid number in OID: "_s + part);
        arcs << v;
    }
    return arcs;
}

SignedAttribute::SignedAttribute(const Certificate &certificate, const QList<quint64> &hashOID,
                                 const QString &certificateHash, const QString &digest, const QDateTime &signingTime)
{
    const QByteArray issuer = issuerOf(certificate);
    const QByteArray serial = serialOf(certificate);
    const QString time = signingTime.toUTC().toString(u"yyMMddHHmmss"_s) + u"Z"_s;
    // sequence() joins the attributes in list order, while DER wants a SET OF sorted by encoding.
    // Adding the shorter ones first achieves that: the contents take 24 bytes for contentType, 28
    // for signingTime and 47 for messageDigest with a 32-byte hash.
    attributes << Der::sequence(
        {Der::objectIdentifier({1, 2, 840, 113549, 1, 9, 3}), Der::set({Der::objectIdentifier(kData)})});
    attributes << Der::sequence({Der::objectIdentifier({1, 2, 840, 113549, 1, 9, 5}), Der::set({Der::utcTime(time)})});
    attributes << Der::sequence({Der::objectIdentifier({1, 2, 840, 113549, 1, 9, 4}),
                                 Der::set({Der::octetString(strictBase64(digest, "digest"))})});
    // Ties the signature to one certificate by its hash, issuer and serial number. Tag A4 marks
    // the issuer as a directoryName and wraps the complete encoded name.
    const QByteArray essCertId = Der::sequence({
        algorithmId(hashOID),
        Der::octetString(strictBase64(certificateHash, "certificate hash")),
        Der::sequence({Der::sequence({Der::tlv(0xA4, issuer)}), serial}),
    });
    attributes << Der::sequence({Der::objectIdentifier({1, 2, 840, 113549, 1, 9, 16, 2, 47}),
                                 Der::set({Der::sequence({Der::sequence({essCertId})})})});
}

// Tag A0 stands in place of the SET tag; CMS signs the same bytes under the SET tag, as message()
// returns them.
QByteArray SignedAttribute::sequence() const { return Der::tlv(0xA0, attributes.join()); }

QString SignedAttribute::message() const { return QString::fromLatin1(Der::set(attributes).toBase64()); }

// signedAttribute reads digestAlgorithm, so digestAlgorithm has to stay declared first in the
// class.
SignerInfo::SignerInfo(const Certificate &certificate, const QString &certificateHash, const QString &digest)
    : digestAlgorithm(parseOidText(certificate.algorithm.hashOID)),
      signedAttribute(certificate, digestAlgorithm, certificateHash, digest, signingNow())
{
    const QList<quint64> publicKeyOid = parseOidText(certificate.algorithm.publicKeyOID);
    // The elements must keep this order, with the signature last; that is why attachSignature()
    // can simply append. Version 1 goes with identifying the signer by issuer and serial number.
    sequence << Der::integer(1);
    sequence << Der::sequence({issuerOf(certificate), serialOf(certificate)});
    sequence << algorithmId(digestAlgorithm);
    sequence << signedAttribute.sequence();
    sequence << algorithmId(publicKeyOid);
}

void SignerInfo::attachSignature(const QString &text)
{
    if (signature)
        throw std::logic_error("Для SignerInfo уже привязанна сигнатура");
    signature = text;
    sequence << Der::octetString(strictBase64(text, "signature"));
}

// signerInfo is built from the members, not from the parameters, which have been moved from by
// then. This relies on certificate and digest being declared before it.
PKCS7::PKCS7(Certificate certificate_, QString digest_, QString certificateHash)
    : certificate(std::move(certificate_)), digest(std::move(digest_)), signerInfo(certificate, certificateHash, digest)
{}

QByteArray PKCS7::root() const
{
    const QByteArray certDer = strictBase64(certificate.certificate, "certificate");
    const QByteArray signedData = Der::sequence({
        Der::integer(1),
        Der::set({algorithmId(signerInfo.digestAlgorithm)}),
        Der::sequence({Der::objectIdentifier(kData)}),
        Der::tlv(0xA0, certDer),
        Der::set({signerInfo.encoded()}),
    });
    return Der::sequence({Der::objectIdentifier(kSignedData), Der::tlv(0xA0, signedData)});
}

QString PKCS7::encoded() const { return QString::fromLatin1(root().toBase64()); }

QString PKCS7::toString() const
{
    using StringExtension::truncate;
    QString dump;
    // A structure that cannot be built or read puts the error text into the dump, so the other
    // fields are still printed.
    try {
        dump = DerReader::readFirst(root()).dump();
    } catch (const std::exception &e) {
        dump = QString::fromUtf8(e.what());
    }
    return u"PKCS7:\nCertificate: "_s + truncate(certificate.certificate) + u"\nDigest: "_s + truncate(digest) +
           u"\nSignature: "_s + truncate(signerInfo.signature.value_or(u"-"_s)) + u"\nRoot: "_s + dump;
}
