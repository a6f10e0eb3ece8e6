// The certificate reader, the algorithm table, the store, the channel's reply
// handling and the CMS encoding, on certificates built here with the DER writer.
#include "await_task.h"
#include "support/test_env.h"

#include "quorvit/core/quorvit.h"
#include "quorvit/models/pkcs7.h"
#include "quorvit/models/x509_certificate.h"
#include "quorvit/native/native.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

QByteArray utf8String(const QString &s) { return Der::tlv(Asn1Tag::Utf8String, s.toUtf8()); }

QByteArray name(const QString &cn)
{
    return Der::sequence({
        Der::set({Der::sequence({Der::objectIdentifier({2, 5, 4, 3}), utf8String(cn)})}),
        Der::set({Der::sequence({Der::objectIdentifier({2, 5, 4, 10}), Der::tlv(Asn1Tag::PrintableString, "Org")})}),
    });
}

// The defaults describe a certificate the reader accepts, and a test changes one field of it, so a
// different outcome can be put down to that field.
struct CertFields {
    // When false, the version element is left out altogether, and readerFields expects such a
    // certificate to read as version 1.
    bool v3 = true;
    // Holds a whole encoded element, tag included, and not just the text, so that a test can put
    // another time type in its place.
    QByteArray notAfter = Der::utcTime(u"301231233000Z"_s);
    // The last arc selects the row of the algorithm table: 1 here, while cmsEncoding sets it to 2
    // to get the "Strong" row.
    QList<quint64> keyOid{1, 2, 643, 7, 1, 1, 1, 1};
    // Content bytes of the INTEGER. The leading 00 is needed because c3 has its top bit set and
    // would read as a negative number without it.
    QByteArray serial = QByteArray::fromHex("00c3");
};

// Puts the elements together in the fixed order X.509 gives them, as they are told apart mainly by
// position. The key (64 bytes of 0x11) and the signature (64 bytes of 0x22) are filler, so the
// result can be read and imported but would not pass a signature check.
QByteArray makeCertDer(const CertFields &fields)
{
    // Used twice, inside the signed part and after it, because X.509 wants the same signature
    // algorithm named in both places.
    const QByteArray alg = Der::sequence({Der::objectIdentifier({1, 2, 643, 7, 1, 1, 3, 2})});
    const QByteArray validity = Der::sequence({Der::utcTime(u"250101000000Z"_s), fields.notAfter});
    // The zero byte in front of the key is the BIT STRING's count of unused bits, not a part of
    // the key.
    const QByteArray spki = Der::sequence({
        Der::sequence({Der::objectIdentifier(fields.keyOid),
                       Der::sequence({Der::objectIdentifier({1, 2, 643, 7, 1, 2, 1, 1, 1})})}),
        Der::tlv(Asn1Tag::BitString, QByteArray(1, 0) + QByteArray(64, '\x11')),
    });
    QList<QByteArray> tbs;
    // The version sits in an explicit [0] wrapper and counts from zero: the 2 written here is read
    // back as version 3.
    if (fields.v3)
        tbs << Der::tlv(0xA0, Der::integer(2));
    tbs << Der::integer(fields.serial) << alg << name(u"Издатель"_s) << validity << name(u"Владелец"_s) << spki;
    return Der::sequence(
        {Der::sequence(tbs), alg, Der::tlv(Asn1Tag::BitString, QByteArray(1, 0) + QByteArray(64, '\x22'))});
}

// Writes the Base64 as one long line. The label can be changed while the body stays sound, which
// lets readerErrors_data test the label by itself.
QString pemOf(const QByteArray &der, const QString &label = u"CERTIFICATE"_s)
{
    return u"-----BEGIN "_s + label + u"-----\n"_s + QString::fromLatin1(der.toBase64()) + u"\n-----END "_s + label +
           u"-----\n"_s;
}

// Goes through the JSON text of a provider reply instead of filling in a record by hand, so tests
// get a Certificate from the same reading code that an import reply uses. An unusable certificate
// makes it throw, which recordFromReply counts on.
Certificate certificateOf(const QByteArray &der)
{
    const auto reply = JsonDocument::parse(
        (u"{\"success\":true,\"certificate\":\""_s + QString::fromLatin1(der.toBase64()) + u"\",\"alias\":\"a\"}"_s)
            .toUtf8());
    return Certificate::fromBase64(reply->root());
}

// Stands in for the provider: notes each call and answers at once with whatever the test's
// function returns, so no key, container or signer program is needed.
class FakeChannel final : public MethodChannel {
public:
    // Has to be set before a test makes a call through the channel, since calling an empty
    // std::function throws std::bad_function_call.
    std::function<QVariant(const QString &, const QVariantMap &)> reply;
    QList<QPair<QString, QVariantMap>> calls;
    QString name() const override { return u"quorvit"_s; }
    // The call is noted before the reply is asked for, so it is on record even if the reply
    // function throws. The body has no co_await, so it adds no wait of its own.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments) override
    {
        calls.append({method, arguments});
        co_return reply(method, arguments);
    }
};


} // namespace

class TestQuorvitModels final : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeChannel> m_channel;

private slots:
    void initTestCase() { initTestEnvironment(); }
    // Qt Test runs this before each test function and before each data row. Removing the setting
    // gives the store tests an absent key to start from, and a new channel drops the calls and the
    // reply function of the test before.
    void init()
    {
        AppSettings::remove(u"Certificate"_s);
        m_channel = std::make_shared<FakeChannel>();
        Native::setChannel(m_channel);
    }
    void cleanupTestCase() { Native::setChannel(nullptr); }

    void readerFields()
    {
        const X509Certificate v3 = X509Certificate::fromPem(pemOf(makeCertDer({})));
        QCOMPARE(v3.tbsCertificate.version, 3);
        CertFields v1spec;
        v1spec.v3 = false;
        QCOMPARE(X509Certificate::fromPem(pemOf(makeCertDer(v1spec))).tbsCertificate.version, 1);
        // The name is the list of arcs in brackets, not the dotted form. Algorithm::formatOID
        // turns one into the other, and the table lookup takes both, as oidsAndTimes shows.
        QCOMPARE(v3.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm->name(), u"[1, 2, 643, 7, 1, 1, 1, 1]"_s);
        QCOMPARE(*v3.tbsCertificate.validity.notAfter, QDateTime(QDate(2030, 12, 31), QTime(23, 30), QTimeZone::utc()));
        // The issuer keeps the bytes it had inside the certificate.
        QCOMPARE(v3.tbsCertificate.issuer.encoded, name(u"Издатель"_s));

        // Line ends, blank and indented lines make no difference.
        QString messy = pemOf(makeCertDer({}));
        // Each line end becomes CRLF, an empty line and three spaces, so the Base64 and the end
        // marker are both indented. Only the begin marker still starts its line.
        messy.replace(u"\n"_s, u"\r\n\r\n   "_s);
        QCOMPARE(X509Certificate::fromPem(messy).tbsCertificate.issuer.encoded, name(u"Издатель"_s));
    }

    void readerErrors_data()
    {
        QTest::addColumn<QString>("pem");
        QTest::addColumn<QString>("error");
        // The rows are cut or altered from this one sound certificate, so that each has a single
        // reason to fail.
        const QByteArray der = makeCertDer({});
        QTest::newRow("no begin")
            << QString::fromLatin1(der.toBase64())
            << u"The given string does not have the correct begin marker expected in a PEM file."_s;
        QTest::newRow("no end") << (u"-----BEGIN CERTIFICATE-----\n"_s + QString::fromLatin1(der.toBase64()))
                                << u"The given string does not have the correct end marker expected in a PEM file."_s;
        QTest::newRow("other label") << pemOf(der, u"PRIVATE KEY"_s) << u"Could not parse PEM"_s;
        // The PEM and the DER inside are both well formed here; only the outermost type, an
        // INTEGER, is not what a certificate starts with.
        QTest::newRow("not a sequence") << pemOf(Der::integer(5)) << u"Expected SEQUENCE, got INTEGER"_s;
        // The outer SEQUENCE still announces its full length, 20 bytes more than are left.
        QTest::newRow("truncated DER") << pemOf(der.left(der.size() - 20)) << u"Truncated DER"_s;
        // A single byte is a tag with no length after it.
        QTest::newRow("truncated header") << pemOf(der.left(1)) << u"Truncated DER"_s;
        // The length byte 80 announces content that runs up to an end marker, a form that BER has
        // and DER forbids.
        QTest::newRow("indefinite length") << pemOf(QByteArray::fromHex("30800000")) << u"Indefinite length"_s;
        QTest::newRow("bad base64") << u"-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----"_s
                                    << u"Invalid Base64"_s;
        // A certificate whose Base64 has no padding, and one character more.
        QByteArray whole = der;
        // Zero bytes are added until the size divides by three, because only then does Base64 end
        // without "=". For example, 400 bytes would grow to 402 and give 536 characters; the "Q"
        // added below makes 537, one more than a multiple of four.
        while (whole.size() % 3)
            whole += '\0';
        QTest::newRow("4n+1 Base64") << u"-----BEGIN CERTIFICATE-----\n"_s + QString::fromLatin1(whole.toBase64()) +
                                            u"Q\n-----END CERTIFICATE-----"_s
                                     << u"Invalid Base64"_s;
        QByteArray badUtf8 = der;
        // The replacement has the same size, so the lengths around it stay right and only the
        // character is wrong. The escape ends before "g" because "g" is not a hexadecimal digit.
        badUtf8.replace("Org", "O\xffg");
        QTest::newRow("non-ASCII PrintableString") << pemOf(badUtf8) << u"Non-ASCII"_s;
    }

    // The expected text is compared as a prefix, so a message may go on with details of its own.
    // QFAIL inside the try block keeps an input that reads without error from passing unnoticed.
    void readerErrors()
    {
        QFETCH(QString, pem);
        QFETCH(QString, error);
        try {
            X509Certificate::fromPem(pem);
            QFAIL("read without error");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(error), e.what());
        }
    }

    void oidsAndTimes()
    {
        // The byte 78 is 120. The first two arcs share one number, and from 80 upwards the first
        // arc is 2, which leaves 120 - 80 = 40 for the second.
        QCOMPARE(ObjectIdentifier::fromAsn1(DerReader::readFirst(QByteArray::fromHex("060178"))).arcs,
                 (QList<quint64>{2, 40}));
        QCOMPARE(Algorithm::formatOID(u"[1, 2, 643, 2, 2, 19]"_s), u"1.2.643.2.2.19"_s);
        // Text that is already dotted comes back unchanged, so callers need not know which form
        // they hold.
        QCOMPARE(Algorithm::formatOID(u"1.2.643.2.2.19"_s), u"1.2.643.2.2.19"_s);
        QCOMPARE(Algorithm::findAlgorithmByPublicKeyOID(u"[1, 2, 643, 7, 1, 1, 1, 1]"_s).name, u"ГОСТ Р 34.10-2012"_s);
        // An OID outside the table does not fail the lookup. It yields an entry whose fields read
        // "Неизвестен", and PKCS7 refuses to build on such an entry later.
        QCOMPARE(Algorithm::findAlgorithmByPublicKeyOID(u"1.2.840.113549.1.1.1"_s).hashOID, u"Неизвестен"_s);
        const PlainValue t49 = toPlainValue(DerReader::readFirst(Der::utcTime(u"491231235959Z"_s)));
        QCOMPARE(t49.dateTime, QDateTime(QDate(2049, 12, 31), QTime(23, 59, 59), QTimeZone::utc()));
        const PlainValue t75 = toPlainValue(DerReader::readFirst(Der::utcTime(u"750101000000Z"_s)));
        QCOMPARE(t75.dateTime.date(), QDate(2075, 1, 1));
    }

    void serialHex_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("hex");
        QTest::newRow("7f") << QByteArray::fromHex("7f") << u"7f"_s;
        // The hex text shows the bytes as stored, sign byte included: the value 0x80 needs a
        // leading 00 to stay positive and is listed as 0080, not 80.
        QTest::newRow("80") << QByteArray::fromHex("0080") << u"0080"_s;
        QTest::newRow("123") << QByteArray::fromHex("0123") << u"0123"_s;
        QTest::newRow("zero") << QByteArray::fromHex("00") << u"00"_s;
    }

    void serialHex()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, hex);
        QCOMPARE(Certificate::parseSerialNumberToHex(content), hex);
    }

    void recordFromReply()
    {
        const Certificate c = certificateOf(makeCertDer({}));
        QCOMPARE(c.serialNumber, u"00c3"_s);
        QCOMPARE(c.notAfterDate, u"23:30 31-12-2030"_s);
        // One line for each attribute, OID and value, in the order the certificate has them.
        QCOMPARE(c.subjectDN, u"2.5.4.3: Владелец\n2.5.4.10: Org"_s);
        QCOMPARE(c.parameter(u"validFromDate"_s), u"2025-01-01 00:00:00.000Z"_s);
        QCOMPARE(c.algorithm.publicKeyOID, u"1.2.643.7.1.1.1.1"_s);
        QVERIFY(c.certificateDescription.endsWith(u"Действует по: 2030-12-31 23:30:00.000Z"_s));

        // GeneralizedTime end of validity: not importable.
        CertFields late;
        // X.509 uses GeneralizedTime, with a four-digit year, for dates from 2050 on, so a
        // certificate ending in 2051 would carry its end in this form.
        late.notAfter = Der::tlv(Asn1Tag::GeneralizedTime, "20510101000000Z");
        QVERIFY_THROWS_EXCEPTION(FormatException, certificateOf(makeCertDer(late)));

        // JSON round trip keeps every field.
        const auto doc = JsonDocument::parse(c.toJson().toUtf8());
        const Certificate back = Certificate::fromJson(doc->root());
        // Comparing the two texts covers the values and their order at once.
        QCOMPARE(back.toJson(), c.toJson());
        // storeReading cuts the id out of this text together with the comma after it, which works
        // only while the id is not the last entry.
        QVERIFY(c.toJson().startsWith(u"{\"uuid\":"_s));
    }

    void storeReading()
    {
        const Certificate a = certificateOf(makeCertDer({}));
        CertFields other;
        // Only the serial differs from the first certificate, and that is enough for the store to
        // take them for two.
        other.serial = QByteArray::fromHex("05");
        const Certificate b = certificateOf(makeCertDer(other));

        // Absent key: an empty list, cached.
        auto q = awaitTask(Quorvit::getInstance());
        QVERIFY(awaitTask(q->getCertificates()).isEmpty());
        // Written past the repository, so the instance that has already read an empty list does
        // not hear of it; the next line shows it answering from its cache.
        AppSettings::setValue(u"Certificate"_s, u"["_s + a.toJson() + u"]"_s);
        QVERIFY(awaitTask(q->getCertificates()).isEmpty());

        // Two sound records, one without parameterMap, one whose id is a path.
        QString broken = b.toJson();
        broken.replace(u"\"parameterMap\""_s, u"\"parameterMapX\""_s);
        QString pathId = b.toJson();
        pathId.replace(b.uuid, u"../../etc/passwd"_s);
        QString noUuid = b.toJson();
        noUuid.replace(u"\"uuid\":\""_s + b.uuid + u"\","_s, QString());
        // Four records in order: a sound one, one without its parameter map, one with a path for
        // an id, and one with no id.
        const QString stored = u"["_s + a.toJson() + u","_s + broken + u","_s + pathId + u","_s + noUuid + u"]"_s;
        AppSettings::setValue(u"Certificate"_s, stored);
        // A new instance is needed to read the stored text, as the earlier one goes on with its
        // cached list.
        auto fresh = awaitTask(Quorvit::getInstance());
        const QList<Certificate> first = awaitTask(fresh->getCertificates());
        // The sound record and the one without an id are kept; the other two are left out, and
        // they do not make the whole list fail.
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].uuid, a.uuid);
        // The record without an id was given a new one.
        QVERIFY(first[1].uuid != b.uuid);
        // That made-up id is not written back, so the second reading gives the same record yet
        // another id.
        QVERIFY(awaitTask(fresh->getCertificates())[1].uuid != first[1].uuid);
        // Reading leaves the setting as it was, including the records it skipped.
        QCOMPARE(AppSettings::value(u"Certificate"_s), stored);

        // An equal certificate (same text and serial, new id) is refused.
        Certificate again = a;
        again.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(!awaitTask(fresh->repository->add(again)));
        // Removal goes by the same equality as adding, not by the id: the copy with a new id takes
        // the stored original out.
        QVERIFY(awaitTask(fresh->repository->remove(again)));
        QCOMPARE(awaitTask(fresh->getCertificates()).size(), 1);
        awaitTask(fresh->repository->clear());
        // Clearing removes the key itself and does not leave an empty array behind.
        QVERIFY(!AppSettings::contains(u"Certificate"_s));
    }

    // The page's instance and the engine's share one stored list.
    void instancesShareTheStore()
    {
        auto engine = awaitTask(Quorvit::getInstance());
        // This reading matters: it makes the first instance cache an empty list, so the comparison
        // after the other instance's add would fail if changes did not reach that cache.
        QVERIFY(awaitTask(engine->getCertificates()).isEmpty());
        auto page = awaitTask(Quorvit::getInstance());
        const Certificate a = certificateOf(makeCertDer({}));
        QVERIFY(awaitTask(page->repository->add(a)));
        QCOMPARE(awaitTask(engine->getCertificates()), QList<Certificate>{a});
        QVERIFY(awaitTask(page->repository->remove(a)));
        QVERIFY(awaitTask(engine->getCertificates()).isEmpty());
        // The same the other way round: the instance that only read so far now writes, and the
        // other one clears.
        QVERIFY(awaitTask(engine->repository->add(a)));
        awaitTask(page->repository->clear());
        QVERIFY(awaitTask(engine->getCertificates()).isEmpty());
    }

    void channelReplies_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        // A reply of false and no reply at all are told apart: the first has a message of its own
        // and "unknown error" for details.
        QTest::newRow("initCSP false") << u"initCSP"_s << QVariant(false) << u"Не удалось инициализировать провайдер"_s
                                       << u"Неизвестная ошибка"_s;
        QTest::newRow("initCSP absent") << u"initCSP"_s << QVariant() << u"Ошибка при инициализации провайдера"_s
                                        << u""_s;
        // The reply's own message "Нет" is not what the caller gets as the failure's message. The
        // empty details column leaves the details unchecked.
        QTest::newRow("sign without signature") << u"sign"_s << QVariant(u"{\"success\":false,\"message\":\"Нет\"}"_s)
                                                << u"Не удалось выполнить подпись"_s << u""_s;
        // For a refused digest the provider's message is passed on, and a missing exception shows
        // up as the text "null".
        QTest::newRow("refusal without exception")
            << u"digest"_s << QVariant(u"{\"success\":false,\"message\":\"Отказ\"}"_s) << u"Отказ"_s << u"null"_s;
        // An exception that is an object is turned into JSON text.
        QTest::newRow("refusal with object exception")
            << u"digest"_s << QVariant(u"{\"success\":false,\"message\":\"Отказ\",\"exception\":{\"a\":1}}"_s)
            << u"Отказ"_s << u"{\"a\":1}"_s;
        // Success alone is not enough: a reply lacking one of the expected fields counts as a
        // failed digest.
        QTest::newRow("digest without digestAlgorithm")
            << u"digest"_s << QVariant(u"{\"success\":true,\"message\":\"m\",\"digest\":\"AA==\"}"_s)
            << u"Не удалось получить Digest"_s << u""_s;
        QTest::newRow("not JSON") << u"digest"_s << QVariant(u"oops"_s) << u"Не удалось получить Digest"_s << u""_s;
        // The first 200 bytes are valid Base64 in a reply that reports success, so the failure
        // comes from the certificate reader, whose text ends up in the details.
        QTest::newRow("truncated certificate")
            << u"addCertificate"_s
            << QVariant(u"{\"success\":true,\"certificate\":\""_s +
                        QString::fromLatin1(makeCertDer({}).left(200).toBase64()) + u"\",\"alias\":\"x\"}"_s)
            << u"Не удалось добавить сертификат в хранилище"_s << u"Truncated DER"_s;
    }

    void channelReplies()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, reply);
        QFETCH(QString, message);
        QFETCH(QString, details);
        m_channel->reply = [reply](const QString &, const QVariantMap &) { return reply; };
        const Certificate c = certificateOf(makeCertDer({}));
        Failure e{QString()};
        // The fake channel answers without looking at its arguments, so the PFX path need not
        // exist.
        if (method == u"initCSP"_s)
            e = awaitFailure(Native::initCSP());
        else if (method == u"sign"_s)
            e = awaitFailure(Native::sign(c, u"p"_s, u"AA=="_s));
        else if (method == u"digest"_s)
            e = awaitFailure(Native::digest(c, u"p"_s, u"AA=="_s));
        else
            e = awaitFailure(Native::addCertificate(u"/nonexistent.pfx"_s, u"p"_s));
        QCOMPARE(e.message, message);
        // An empty expected text is a prefix of anything, so rows with empty details check the
        // message only.
        QVERIFY2(e.details.startsWith(details), qPrintable(e.details));
    }

    void channelArgumentsAndDigestLines()
    {
        // The digest reply carries a line break after each four characters, escaped once for C++
        // and once for JSON, so the decoded value is AAEC, a line end, AwQF and another line end.
        m_channel->reply = [](const QString &method, const QVariantMap &) -> QVariant {
            if (method == u"digest"_s)
                return u"{\"success\":true,\"message\":\"m\",\"digestAlgorithm\":\"g\",\"digest\":\"AAEC\\nAwQF\\n\"}"_s;
            return u"{\"signature\":\"c2ln\",\"success\":true,\"digest\":\"AAECAwQF\",\"signatureAlgorithm\":\"alg\"}"_s;
        };
        const Certificate c = certificateOf(makeCertDer({}));
        const SignResult r = awaitValue(MessageSignRequest(u"bXNn"_s).signer()(c, u"пароль"_s));
        QCOMPARE(r.signature, u"c2ln"_s);
        QCOMPARE(r.signatureAlgorithm, u"alg"_s);
        QCOMPARE(m_channel->calls.size(), 2);
        QCOMPARE(m_channel->calls[0].first, u"digest"_s);
        // The whole map is compared, so an argument added to the call fails the test just as a
        // missing one does.
        QCOMPARE(m_channel->calls[0].second, (QVariantMap{{u"certificateUUID"_s, c.uuid},
                                                          {u"password"_s, u"пароль"_s},
                                                          {u"message"_s, u"bXNn"_s}}));
        QCOMPARE(m_channel->calls[1].first, u"sign"_s);
        // The line breaks of the digest reply are gone by the time the digest is passed on to be
        // signed.
        QCOMPARE(m_channel->calls[1].second, (QVariantMap{{u"certificateUUID"_s, c.uuid},
                                                          {u"password"_s, u"пароль"_s},
                                                          {u"digest"_s, u"AAECAwQF"_s}}));
    }

    void cmsEncoding()
    {
        const Certificate c = certificateOf(makeCertDer({}));
        // 32 bytes is the hash size that goes with the 256-bit key of the default certificate.
        const QString digest = QString::fromLatin1(QByteArray(32, '\x01').toBase64());
        const QString certHash = QString::fromLatin1(QByteArray(32, '\x02').toBase64());
        PKCS7 p(c, digest, certHash);
        // The content type attribute byte by byte: a SEQUENCE of 0x18 = 24 bytes, made of the
        // attribute's OID (11 bytes) and a SET (13 bytes) with the OID of plain data inside.
        QCOMPARE(p.signerInfo.signedAttribute.attributes[0],
                 QByteArray::fromHex("301806092A864886F70D010903310B06092A864886F70D010701"));
        // The signing time is read once: after the clock moves on, the signed
        // message and every encoding still carry the first reading.
        {
            QDateTime now(QDate(2031, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
            setSigningClock([&now] { return now; });
            // The clock function refers to a local variable. The guard is declared after that
            // variable and so runs before it goes away, even when a failed check leaves the test
            // early.
            const auto restore = qScopeGuard([] { setSigningClock({}); });
            PKCS7 timed(c, digest, certHash);
            const QString message = timed.signerInfo.signedAttribute.message();
            const QString first = timed.encoded();
            // Moves the clock by 3661 seconds, from 07:08:09 to 08:09:10, so a second reading
            // would change hour, minute and second.
            now = now.addSecs(3600 + 61);
            QCOMPARE(timed.signerInfo.signedAttribute.message(), message);
            QCOMPARE(timed.encoded(), first);
            // Two readings because the signed data sits in a [0] wrapper: the outer one finds the
            // wrapper as the second element, and the inner one reads the wrapper's content.
            const Asn1Object sd = DerReader::readFirst(
                DerReader::readFirst(QByteArray::fromBase64(first.toLatin1())).elements[1].content);
            QByteArray attrs = sd.elements[4].elements[0].elements[3].encoded;
            // In the CMS the signed attributes carry the tag [0], but the signature is made over
            // them with the SET tag 0x31. Apart from this first byte the two encodings must be
            // equal.
            attrs[0] = char(0x31);
            QCOMPARE(QString::fromLatin1(attrs.toBase64()), message);
            const Asn1Object time = DerReader::readFirst(timed.signerInfo.signedAttribute.attributes[1]);
            QCOMPARE(time.elements[1].elements[0].text(), u"310506070809Z"_s);
            // A signature made after the change reads the clock anew.
            PKCS7 later(c, digest, certHash);
            QVERIFY(later.signerInfo.signedAttribute.message() != message);
        }

        // Unsigned: five elements, still encodable.
        const Asn1Object unsignedRoot = DerReader::readFirst(p.root());
        const Asn1Object signedData = DerReader::readFirst(unsignedRoot.elements[1].content);
        // Version, signer id, digest algorithm, signed attributes and signature algorithm; the
        // signature would be the sixth.
        QCOMPARE(signedData.elements[4].elements[0].elements.size(), 5);
        QVERIFY(!p.encoded().isEmpty());

        p.signerInfo.attachSignature(QString::fromLatin1(QByteArray(64, '\x03').toBase64()));
        const QString encoded = p.encoded();
        // A signature can be attached only once. The comparison after this line shows that the
        // refused second try changes nothing.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, p.signerInfo.attachSignature(u"AAAA"_s));
        QCOMPARE(p.encoded(), encoded);

        const Asn1Object root = DerReader::readFirst(QByteArray::fromBase64(encoded.toLatin1()));
        const Asn1Object sd = DerReader::readFirst(root.elements[1].content);
        const Asn1Object si = sd.elements[4].elements[0];
        QCOMPARE(si.elements.size(), 6);
        // Serial with its top bit set, and the issuer byte for byte.
        QCOMPARE(si.elements[1].elements[0].encoded, name(u"Издатель"_s));
        QCOMPARE(si.elements[1].elements[1].encoded, QByteArray::fromHex("020200c3"));
        QByteArray attrs = si.elements[3].encoded;
        attrs[0] = char(0x31);
        QCOMPARE(QString::fromLatin1(attrs.toBase64()), p.signerInfo.signedAttribute.message());
        // Detached: the encapsulated content has only its type.
        QCOMPARE(sd.elements[2].elements.size(), 1);

        // The "Strong" row's OIDs.
        CertFields strong;
        strong.keyOid = {1, 2, 643, 7, 1, 1, 1, 2};
        // The document digest has 64 bytes to go with the 512-bit key. The certificate hash is
        // still the 32-byte one, as only the OIDs are looked at here.
        PKCS7 s(certificateOf(makeCertDer(strong)), QString::fromLatin1(QByteArray(64, '\x01').toBase64()), certHash);
        const Asn1Object sroot = DerReader::readFirst(s.root());
        const Asn1Object ssd = DerReader::readFirst(sroot.elements[1].content);
        QCOMPARE(ObjectIdentifier::fromAsn1(ssd.elements[1].elements[0].elements[0]).dotted(), u"1.2.643.7.1.1.2.3"_s);
        const Asn1Object ssi = ssd.elements[4].elements[0];
        QCOMPARE(ObjectIdentifier::fromAsn1(ssi.elements[2].elements[0]).dotted(), u"1.2.643.7.1.1.2.3"_s);
        // The signature algorithm field carries the OID of the public key, not one of a combined
        // hash and signature algorithm.
        QCOMPARE(ObjectIdentifier::fromAsn1(ssi.elements[4].elements[0]).dotted(), u"1.2.643.7.1.1.1.2"_s);

        // Base64 with a line break is refused.
        QVERIFY_THROWS_EXCEPTION(FormatException, PKCS7(c, digest + u"\n"_s, certHash));
        // 4n+1 characters, no padding before the last one.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 PKCS7(c, QString::fromLatin1(QByteArray(33, '\x01').toBase64()) + u"A"_s, certHash));
    }
};

QTEST_MAIN(TestQuorvitModels)
#include "tst_quorvit_models.moc"
