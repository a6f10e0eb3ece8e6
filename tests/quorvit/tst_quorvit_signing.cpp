// End to end: PFX files made by openssl with the GOST engine are imported
// through the provider channel, a detached CMS is built and checked by OpenSSL.
// OpenSSL names its own PKCS #7 type PKCS7; keep it out of the way of ours.
#define PKCS7 OPENSSL_PKCS7
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#undef PKCS7

#include "await_task.h"
#include "cms_check.h"
#include "gost_test_keys.h"
#include "support/test_env.h"

#include "quorvit/core/quorvit.h"
#include "quorvit/models/pkcs7.h"
#include "quorvit/models/x509_certificate.h"
#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"
#include "quorvit/services/certificate_service.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QThread>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The last argument asks for the dotted number even when OpenSSL knows a name for the OID, so
// comparisons do not depend on which names are registered.
QString oidText(const ASN1_OBJECT *obj)
{
    char buf[128];
    OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return QString::fromLatin1(buf);
}

// Hashes in the test's own process, as a second opinion on the provider's digests. The GOST names
// are found only after initTestCase has loaded the engine; an unknown name gives an empty array,
// which will not equal a real digest.
QByteArray mdHash(const char *name, const QByteArray &data)
{
    const EVP_MD *md = EVP_get_digestbyname(name);
    if (!md)
        return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &len, md, nullptr);
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

// Frees the certificate when a test ends, also when a failed check returns early. It must not be
// copied, because both copies would free the same object.
struct X509Ptr {
    X509 *p = nullptr;
    ~X509Ptr() { X509_free(p); }
};

// The caller owns the result, which is null when the bytes can't be read. OpenSSL moves the
// pointer it is given past what it has read, hence the local one.
X509 *x509FromDer(const QByteArray &der)
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    return d2i_X509(nullptr, &p, long(der.size()));
}

// A folder that does not exist gives an empty list, so this can be used straight after init has
// removed it.
QStringList containerFiles() { return QDir(OpenSslProvider::certificatesFolder()).entryList(QDir::Files); }

// The page's dialogs answered by the test.
class ScriptedPage final : public CertificatePageContext {
public:
    // Left empty, it plays a user who cancels the file dialog; the password below works in the
    // same way for the prompt.
    std::optional<QString> file;
    std::optional<QString> password;
    // When set, the prompt hands out this very text, so the test shares its buffer.
    bool shareHandedOut = false;
    // Filled only when the flag above is set. It shares its buffer with the text given to the
    // service, so overwriting that text in place shows here too.
    QString handedOut;
    QStringList prompts;
    QList<QPair<QString, std::optional<QString>>> errors;
    std::optional<SignResult> closedWith;
    LockService lock;
    // The history of lock changes, not just the last state: a call that locks and unlocks the page
    // once leaves true, false.
    QList<bool> lockStates;
    // Called when the page shows an error or closes.
    std::function<void()> onOutcome;

    // The lock is also the connection's context object, so the connection ends with it and can't
    // call into a page that is gone.
    ScriptedPage()
    {
        QObject::connect(&lock, &LockService::changed, &lock, [this] { lockStates << lock.lock(); });
    }
    QCoro::Task<std::optional<QString>> pickPfxFile() override { co_return std::optional<QString>(file); }
    QCoro::Task<std::optional<QString>> showInputDialog(QString title) override
    {
        // Noted before the answer is chosen, so a prompt that ends in a cancel is counted as well.
        prompts << title;
        // A text of its own, as a dialog's field hands over.
        if (!password)
            co_return std::nullopt;
        if (shareHandedOut) {
            // Building the text from a pointer and a size makes a real copy. Assigning the
            // password would share its buffer, and the service's overwriting could then reach the
            // test's own password.
            handedOut = QString(password->constData(), password->size());
            co_return QString(handedOut); // a copy sharing the buffer: QCoro moves from an lvalue co_return
        }
        // Again a copy with a buffer of its own, so the scripted password is still there for the
        // next prompt.
        co_return QString(password->constData(), password->size());
    }
    void showError(QString message, std::optional<QString> details) override
    {
        // Stored before the callback runs, so a callback that looks at the page finds the error
        // already listed.
        errors.append({message, details});
        if (onOutcome)
            onOutcome();
    }
    void closePage(SignResult result) override
    {
        closedWith = result;
        if (onOutcome)
            onOutcome();
    }
    LockService *lockService() override { return &lock; }
};

// The line break and the space after it belong to the text; serviceCancelsChangeNothing compares
// both prompts character by character.
const QString kImportPrompt = u"Введите пароль для\n распаковки сертификата"_s;
const QString kSignPrompt = u"Введите пароль для\n доступа к контейнеру приватного ключа"_s;

// A signer that fails in a chosen way, or signs, without the provider.
SignRequest<SignResult>::Signer scriptedSigner(const QString &kind, QString *seenPassword = nullptr,
                                               const QChar **seenData = nullptr)
{
    // The signer notes what it was given before it picks an outcome, so the failing kinds report
    // the password too. There are four outcomes: a failure returned as a result, a standard
    // exception, a thrown int, and a signature for any other kind.
    return
        [kind, seenPassword, seenData](Certificate certificate, QString password) -> QCoro::Task<Result<SignResult>> {
            // A copy with its own buffer, which keeps the typed text after the service has
            // overwritten the original.
            if (seenPassword)
                *seenPassword = QString(password.constData(), password.size());
            // The address of the live buffer, so the test can look at that same memory later. It
            // holds good only while some string still owns the buffer.
            if (seenData)
                *seenData = password.constData();
            if (kind == u"refused"_s)
                co_return Failure{u"Не удалось выполнить подпись"_s, u"Неверный пароль контейнера"_s};
            if (kind == u"error"_s)
                throw std::runtime_error("signer broke");
            // An int is not a std::exception, so a handler for standard exceptions lets it pass;
            // failedSignatureKeepsThePageOpen expects it to reach the caller.
            if (kind == u"thrown"_s)
                throw 7;
            co_return SignResult(std::move(certificate), u"ZGlnZXN0"_s, u"c2lnbmF0dXJl"_s, u"1.2.643.7.1.1.3.2"_s);
        };
}

} // namespace

// The PFX files are made once for the whole run, while settings and imported copies are cleared
// before each test, so a test imports whatever it needs. This process loads the GOST engine
// itself, but only to check the provider's results with OpenSSL.
class TestQuorvitSigning final : public QObject {
    Q_OBJECT

    QTemporaryFile m_emptyOpenSslConfig;
    QTemporaryDir m_home;
    // Also the folder for files that tests make on the way, such as broken.pfx and nested.pfx.
    GostTestKeys m_keys;
    // Cyrillic letters and a space, so each import that succeeds also shows that openssl, which
    // made the file, and the provider turn the text into the same bytes.
    const QString m_password = u"Пароль Ключа-2031"_s;

    Certificate import(const QString &name)
    {
        return awaitValue(Native::addCertificate(m_keys.path(name + u".pfx"_s), m_password));
    }

    // If the import succeeds after all, the message reads "no error"; deeplyNestedCertificate uses
    // this for the row that should import.
    Failure importFailure(const QString &file, const QString &password)
    {
        return awaitFailure(Native::addCertificate(file, password));
    }

private slots:
    // The environment comes first because OpenSSL reads its configuration when it starts up, so
    // the variable naming the file has to be in place before the engine is loaded. The key files
    // come last, as later tests take them from the folder by name.
    void initTestCase()
    {
        QVERIFY(initProviderEnvironment(m_emptyOpenSslConfig, m_home));
        initTestEnvironment();
        QVERIFY(loadGostEngineForChecks());
        QVERIFY(awaitTask(Native::initCSP()));
        QVERIFY(
            m_keys.make(u"signer256"_s, u"gost2012_256"_s, m_password, u"/CN=Тестовый Подписант/O=ООО Ромашка/C=RU"_s));
        // The extra options make openssl protect this container with GOST encryption and a GOST
        // MAC, so both ways of protecting a PFX are imported: signer256 and this one differ in
        // more than key size.
        QVERIFY(m_keys.make(u"signer512"_s, u"gost2012_512"_s, m_password, u"/CN=Strong Signer/O=Org"_s,
                            u"0x0badcafe"_s,
                            {u"-keypbe"_s, u"gost89"_s, u"-certpbe"_s, u"gost89"_s, u"-macalg"_s, u"md_gost94"_s}));
        // The serial c3 has its top bit set, so its DER form needs a leading zero byte. It is the
        // case where a serial treated as a bare number would lose a byte.
        QVERIFY(m_keys.make(u"topbit"_s, u"gost2012_256"_s, m_password, u"/CN=Top Bit"_s, u"0xc3"_s));
        // A sound PFX with a key that is not GOST, for the tests that expect the algorithm to be
        // refused or unknown.
        QVERIFY(m_keys.make(u"rsa"_s, u"rsa"_s, m_password, u"/CN=RSA Owner"_s));
    }

    // Runs before each data row as well, so a row may expect exactly one container file, or none,
    // without regard to the row before.
    void init()
    {
        AppSettings::remove(u"Certificate"_s);
        QDir(OpenSslProvider::certificatesFolder()).removeRecursively();
    }

    void importListsTheFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QString>("hashOid");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("commonName");
        // signer256 is made without naming a serial, so 1a2b3c is the one GostTestKeys::make uses
        // by itself.
        QTest::newRow("256, AES PBE") << u"signer256"_s << u"ГОСТ Р 34.10-2012"_s << u"1.2.643.7.1.1.2.2"_s
                                      << u"1a2b3c"_s << u"Тестовый Подписант"_s;
        QTest::newRow("512, GOST PBE") << u"signer512"_s << u"ГОСТ Р 34.10-2012 Strong"_s << u"1.2.643.7.1.1.2.3"_s
                                       << u"0badcafe"_s << u"Strong Signer"_s;
        QTest::newRow("serial top bit") << u"topbit"_s << u"ГОСТ Р 34.10-2012"_s << u"1.2.643.7.1.1.2.2"_s << u"00c3"_s
                                        << u"Top Bit"_s;
    }

    // Imports a PFX and compares the record with three sources: the expected values of the row,
    // OpenSSL's reading of the same certificate, and the record read back from the store by a
    // second entry object.
    void importListsTheFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, algorithm);
        QFETCH(QString, hashOid);
        QFETCH(QString, serial);
        QFETCH(QString, commonName);
        const QString source = m_keys.path(name + u".pfx"_s);
        const Certificate c = import(name);

        QCOMPARE(c.alias, name);
        QCOMPARE(c.serialNumber, serial);
        QCOMPARE(c.algorithm.name, algorithm);
        QCOMPARE(c.algorithm.hashOID, hashOid);
        QVERIFY(!QUuid::fromString(c.uuid).isNull());
        // The id becomes the name of the container's file, and
        // containerCallsRefuseWrongPasswordAndForeignIds shows that a path is not taken in its
        // place.
        QCOMPARE(QUuid::fromString(c.uuid).version(), QUuid::Random);
        QVERIFY(c.subjectDN.split(u'\n').contains(u"2.5.4.3: "_s + commonName));

        // Dates agree with OpenSSL's own reading of the certificate.
        X509Ptr x{x509FromDer(QByteArray::fromBase64(c.certificate.toLatin1()))};
        QVERIFY(x.p);
        tm notAfter{};
        QVERIFY(ASN1_TIME_to_tm(X509_get0_notAfter(x.p), &notAfter));
        // The tm fields count years from 1900 and months from 0: tm_year 131 with tm_mon 4 stands
        // for May 2031.
        const QDateTime end(QDate(notAfter.tm_year + 1900, notAfter.tm_mon + 1, notAfter.tm_mday),
                            QTime(notAfter.tm_hour, notAfter.tm_min, notAfter.tm_sec), QTimeZone::utc());
        QCOMPARE(c.notAfterDate, end.toString(u"HH:mm dd-MM-yyyy"_s));
        // Certificate times have no fraction of a second, so the milliseconds can be written as
        // fixed zeros here.
        QCOMPARE(c.parameter(u"validToDate"_s), end.toString(u"yyyy-MM-dd HH:mm:ss.000"_s) + u"Z"_s);

        QStringList keys;
        for (const auto &p : c.parameterMap)
            keys << p.first;
        // Order and spelling of the keys are both compared, since the list is part of the record
        // that goes into the store.
        QCOMPARE(keys, (QStringList{u"validFromDate"_s, u"validToDate"_s, u"issuer"_s, u"subject"_s, u"subjectInfo"_s,
                                    u"issuerInfo"_s, u"serialNumber"_s, u"signAlgoritm[name]"_s, u"signAlgoritm[oid]"_s,
                                    u"hashAlgoritm[alias]"_s}));
        QCOMPARE(c.parameter(u"hashAlgoritm[alias]"_s), hashOid);
        QVERIFY(c.certificateDescription.startsWith(u"Владелец: "_s));
        // The line end after the name matters: without it the plain name would also be found at
        // the start of the "Strong" one.
        QVERIFY(c.certificateDescription.contains(u"\nАлгоритм подписи:"_s + algorithm + u"\n"_s));

        // The chosen file stays; its copy is named after the new identifier.
        QVERIFY(QFile::exists(source));
        // Comparing the whole list also shows that the import left no other file in the folder.
        QCOMPARE(containerFiles(), QStringList{c.uuid + u".pfx"_s});
        QCOMPARE(GostTestKeys::read(OpenSslProvider::containerPath(c.uuid)), GostTestKeys::read(source));

        // Stored and listed by the entry object.
        auto quorvit = awaitTask(Quorvit::getInstance());
        QVERIFY(awaitTask(quorvit->repository->add(c)));
        // A second entry object, so the record comes from what the first one stored and not from
        // the variable in this test.
        auto other = awaitTask(Quorvit::getInstance());
        const QList<Certificate> listed = awaitTask(other->getCertificates());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().uuid, c.uuid);
        QCOMPARE(listed.first().toJson(), c.toJson());
    }

    void detachedSignatureVerifies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mdName");
        QTest::addColumn<QString>("hashOid");
        QTest::addColumn<QString>("publicKeyOid");
        // The same steps are run with and without a signature scope, since a scope changes how the
        // provider treats the container between calls but must not change the result.
        QTest::addColumn<bool>("scoped");
        QTest::newRow("serial top bit") << u"topbit"_s << u"md_gost12_256"_s << u"1.2.643.7.1.1.2.2"_s
                                        << u"1.2.643.7.1.1.1.1"_s << false;
        QTest::newRow("512") << u"signer512"_s << u"md_gost12_512"_s << u"1.2.643.7.1.1.2.3"_s << u"1.2.643.7.1.1.1.2"_s
                             << false;
        QTest::newRow("256") << u"signer256"_s << u"md_gost12_256"_s << u"1.2.643.7.1.1.2.2"_s << u"1.2.643.7.1.1.1.1"_s
                             << false;
        // The calls inside one signature scope, as the sign command makes them.
        QTest::newRow("512, one scope") << u"signer512"_s << u"md_gost12_512"_s << u"1.2.643.7.1.1.2.3"_s
                                        << u"1.2.643.7.1.1.1.2"_s << true;
        QTest::newRow("256, one scope") << u"signer256"_s << u"md_gost12_256"_s << u"1.2.643.7.1.1.2.2"_s
                                        << u"1.2.643.7.1.1.1.1"_s << true;
    }

    // Imports a container, makes a detached signature in four provider calls and has OpenSSL check
    // it, first as a whole and then field by field. The fields are compared separately because a
    // signature can verify while an attribute inside says something other than intended.
    void detachedSignatureVerifies()
    {
        QFETCH(QString, name);
        QFETCH(QString, mdName);
        QFETCH(QString, hashOid);
        QFETCH(QString, publicKeyOid);
        QFETCH(bool, scoped);
        const Certificate c = import(name);
        QByteArray data;
        // The step 7 is odd, so the sequence 3, 10, 17 and so on goes through all 256 byte values
        // before it repeats; zero bytes, line ends and bytes that are no text are all signed.
        for (int i = 0; i < 3000; ++i)
            data.append(char((i * 7 + 3) & 0xFF));
        data.append("Документ для подписи");

        // The sign command's sequence.
        std::optional<Native::SignatureScope> scope;
        if (scoped)
            scope.emplace();
        // Three digests are needed, and their order is fixed by what goes into what: those of the
        // document and of the certificate go into the signed attributes, and the digest of the
        // attributes is what gets signed.
        const DigestResult d = awaitValue(Native::digest(c, m_password, QString::fromLatin1(data.toBase64())));
        // The certificate is kept as Base64 text, which is the form the call takes, so it is
        // passed on as it is; the hash covers the DER bytes.
        const DigestResult h = awaitValue(Native::digest(c, m_password, c.certificate));
        PKCS7 p(c, d.digest, h.digest);
        const QString m = p.signerInfo.signedAttribute.message();
        const DigestResult e = awaitValue(Native::digest(c, m_password, m));
        const SignResult r = awaitValue(Native::sign(c, m_password, e.digest));
        // With a scope the container opened by the first call is still kept after four calls, and
        // it is one container, not four. Without a scope nothing stays open between calls.
        QCOMPARE(OpenSslProvider::keptContainerCount(), scoped ? 1 : 0);
        scope.reset();
        QCOMPARE(OpenSslProvider::keptContainerCount(), 0);
        // The result repeats the digest that was passed in, so a caller can tell what the
        // signature belongs to.
        QCOMPARE(r.digest, e.digest);
        p.signerInfo.attachSignature(r.signature);
        const QByteArray der = QByteArray::fromBase64(p.encoded().toLatin1());
        // Qt's decoder skips characters that are not Base64. Encoding the bytes again and
        // comparing shows that the text had no line breaks or other extras.
        QCOMPARE(QString::fromLatin1(der.toBase64()), p.encoded());

        const QByteArray certDer = QByteArray::fromBase64(c.certificate.toLatin1());
        // The provider's digests are checked against hashes made in this process, so an error that
        // the digest and the signature had in common would not go unseen.
        QCOMPARE(QByteArray::fromBase64(d.digest.toLatin1()), mdHash(mdName.toLatin1().constData(), data));
        QCOMPARE(QByteArray::fromBase64(h.digest.toLatin1()), mdHash(mdName.toLatin1().constData(), certDer));

        CmsPtr cms;
        const auto *pp = reinterpret_cast<const unsigned char *>(der.constData());
        cms.p = d2i_CMS_ContentInfo(nullptr, &pp, long(der.size()));
        QVERIFY(cms.p);
        QVERIFY(cmsVerify(cms.p, data));
        QByteArray changed = data;
        // Turning over one bit of the document must make the check fail; otherwise the success
        // above would say nothing about the content.
        changed[100] = char(changed[100] ^ 0x01);
        QVERIFY(!cmsVerify(cms.p, changed));

        // Field by field.
        QCOMPARE(OBJ_obj2nid(CMS_get0_type(cms.p)), NID_pkcs7_signed);
        QCOMPARE(OBJ_obj2nid(CMS_get0_eContentType(cms.p)), NID_pkcs7_data);
        // For a detached signature OpenSSL may give no pointer or a pointer to nothing, and both
        // mean that the document is not inside.
        ASN1_OCTET_STRING **content = CMS_get0_content(cms.p);
        QVERIFY(!content || !*content);
        // The get0 functions give out parts of the CMS without handing over ownership, so nothing
        // taken from it here is freed, and none of it may be used after the CMS is gone.
        STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(cms.p);
        QCOMPARE(sk_CMS_SignerInfo_num(infos), 1);
        CMS_SignerInfo *si = sk_CMS_SignerInfo_value(infos, 0);
        X509_ALGOR *digestAlg = nullptr;
        X509_ALGOR *signatureAlg = nullptr;
        // The two null arguments stand for the signer's key and certificate, which are not needed;
        // the digest and the signature algorithm are returned by the last two.
        CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digestAlg, &signatureAlg);
        const ASN1_OBJECT *obj = nullptr;
        X509_ALGOR_get0(&obj, nullptr, nullptr, digestAlg);
        QCOMPARE(oidText(obj), hashOid);
        X509_ALGOR_get0(&obj, nullptr, nullptr, signatureAlg);
        // The signature algorithm is named by the OID of the public key, as cmsEncoding in the
        // model tests also expects.
        QCOMPARE(oidText(obj), publicKeyOid);

        X509Ptr x{x509FromDer(certDer)};
        ASN1_OCTET_STRING *keyId = nullptr;
        X509_NAME *issuer = nullptr;
        ASN1_INTEGER *serial = nullptr;
        QCOMPARE(CMS_SignerInfo_get0_signer_id(si, &keyId, &issuer, &serial), 1);
        // A signer is named either by key id or by issuer and serial. A null key id shows that the
        // second form was used, which the comparisons below rely on.
        QVERIFY(!keyId);
        QCOMPARE(X509_NAME_cmp(issuer, X509_get_issuer_name(x.p)), 0);
        QCOMPARE(ASN1_INTEGER_cmp(serial, X509_get0_serialNumber(x.p)), 0);
        // Zero means that the certificate matches the signer id, as with the comparison functions
        // above.
        QCOMPARE(CMS_SignerInfo_cert_cmp(si, x.p), 0);

        // Content type, signing time, message digest and signing certificate, in the order they
        // are written. The signed bytes are made from this sequence, so the checks below can go by
        // position.
        const QStringList attributeOids{u"1.2.840.113549.1.9.3"_s, u"1.2.840.113549.1.9.5"_s, u"1.2.840.113549.1.9.4"_s,
                                        u"1.2.840.113549.1.9.16.2.47"_s};
        QCOMPARE(CMS_signed_get_attr_count(si), 4);
        for (int i = 0; i < 4; ++i) {
            X509_ATTRIBUTE *a = CMS_signed_get_attr(si, i);
            QCOMPARE(oidText(X509_ATTRIBUTE_get0_object(a)), attributeOids[i]);
            // Each attribute holds a set of values, and these are expected to hold exactly one.
            QCOMPARE(X509_ATTRIBUTE_count(a), 1);
        }
        ASN1_TYPE *type = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, 0), 0);
        QCOMPARE(type->type, V_ASN1_OBJECT);
        QCOMPARE(OBJ_obj2nid(type->value.object), NID_pkcs7_data);
        type = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, 1), 0);
        QCOMPARE(type->type, V_ASN1_UTCTIME);
        int days = 0, seconds = 0;
        // The null start time means now, so the difference is the signing time's distance from the
        // present. Ten minutes either way are allowed, which covers a slow run but not a wrong
        // time zone.
        QVERIFY(ASN1_TIME_diff(&days, &seconds, nullptr, type->value.utctime));
        QVERIFY(days == 0 && qAbs(seconds) < 600);
        type = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, 2), 0);
        QCOMPARE(type->type, V_ASN1_OCTET_STRING);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(type->value.octet_string)),
                            ASN1_STRING_length(type->value.octet_string)),
                 mdHash(mdName.toLatin1().constData(), data));

        // signingCertificateV2: hash algorithm, certificate hash, issuer and serial.
        type = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, 3), 0);
        QCOMPARE(type->type, V_ASN1_SEQUENCE);
        // OpenSSL leaves a SEQUENCE value undecoded, tag and length included, so the bytes can go
        // straight to the reader used for our own structures.
        const QByteArray essDer(reinterpret_cast<const char *>(ASN1_STRING_get0_data(type->value.sequence)),
                                ASN1_STRING_length(type->value.sequence));
        // Goes down two levels, from the attribute value to its list of certificates and from
        // there to the first entry.
        const Asn1Object essCertId = DerReader::readFirst(essDer).elements.at(0).elements.at(0);
        QCOMPARE(essCertId.elements.size(), 3);
        QCOMPARE(ObjectIdentifier::fromAsn1(essCertId.elements[0].elements[0]).dotted(), hashOid);
        // The hash algorithm has an explicit NULL for its parameters instead of leaving them out.
        // The two forms differ in their bytes, and these bytes are signed.
        QCOMPARE(essCertId.elements[0].elements[1].tag, Asn1Tag::Null);
        // The hash is taken over the whole certificate, signature included, and not only over its
        // signed part.
        QCOMPARE(essCertId.elements[1].content, mdHash(mdName.toLatin1().constData(), certDer));
        unsigned char *issuerDer = nullptr;
        // With a null pointer to start from, OpenSSL allocates the buffer itself, and the caller
        // has to release it; the bytes are copied into the array before that.
        const int issuerLen = i2d_X509_NAME(X509_get_issuer_name(x.p), &issuerDer);
        const QByteArray issuerBytes(reinterpret_cast<const char *>(issuerDer), issuerLen);
        OPENSSL_free(issuerDer);
        const Asn1Object issuerSerial = essCertId.elements[2];
        // The tag A4 is choice [4] of a general name, a directory name. The wrapper is explicit,
        // so its content is the complete encoded issuer, which the next line compares.
        QCOMPARE(issuerSerial.elements[0].elements[0].tag, quint8(0xA4));
        QCOMPARE(issuerSerial.elements[0].elements[0].content, issuerBytes);
        // The serial stands in the signer id and in this attribute, and both must have the same
        // bytes, leading zero included.
        QCOMPARE(issuerSerial.elements[1].encoded, DerReader::readFirst(p.signerInfo.sequence[1]).elements[1].encoded);
        if (name == u"topbit"_s)
            QCOMPARE(issuerSerial.elements[1].encoded, QByteArray::fromHex("020200c3"));

        // The message that was signed is the signedAttrs element with the SET tag.
        QByteArray signedAttrs = p.signerInfo.signedAttribute.sequence();
        // The attributes are stored with the tag [0] but signed as a SET, so the first byte is
        // replaced before the comparison, and all the others have to be equal.
        signedAttrs[0] = char(0x31);
        QCOMPARE(QByteArray::fromBase64(m.toLatin1()), signedAttrs);

        // The last signature for a check by hand with the openssl command line.
        const QString out = QStringLiteral(LK_TEST_ARTIFACTS_DIR);
        QVERIFY(QDir().mkpath(out));
        QFile p7s(out + u"/detached.p7s"_s), bin(out + u"/data.bin"_s), pem(out + u"/signer.pem"_s);
        // Opening for writing empties the files, so each row replaces what the row before it left.
        QVERIFY(p7s.open(QIODevice::WriteOnly) && bin.open(QIODevice::WriteOnly) && pem.open(QIODevice::WriteOnly));
        p7s.write(der);
        bin.write(data);
        pem.write(c.pem().toLatin1());
    }

    void providerNeedsNoOpenSslConfiguration()
    {
        // These two checks make sure that the configuration OpenSSL would read is really the empty
        // file; without them a GOST setup on the machine could make the test pass.
        QCOMPARE(qEnvironmentVariable("OPENSSL_CONF"), m_emptyOpenSslConfig.fileName());
        QCOMPARE(QFileInfo(m_emptyOpenSslConfig.fileName()).size(), 0);
        // initTestCase has already made this call, so this also shows that starting the provider a
        // second time succeeds.
        QVERIFY(awaitTask(Native::initCSP()));
        const Certificate c = import(u"signer256"_s);
        // GOST R 34.11-2012 (256 bit) of the empty message.
        const DigestResult d = awaitValue(Native::digest(c, m_password, QString()));
        QCOMPARE(QByteArray::fromBase64(d.digest.toLatin1()).toHex(),
                 QByteArray("3f539a213e97c802cc229d474c6aa32a825a360b2a933a949fd925208d9ce1bb"));
    }

    // The document's Base64 text: line breaks anywhere are skipped, "=" only
    // pads the end, anything else is refused.
    void digestReadsTheBase64Text_data()
    {
        QTest::addColumn<QString>("text");
        // Null and empty mean different things here: a null array marks a text that must be
        // refused, while the empty message is a valid one and is written as QByteArray("").
        QTest::addColumn<QByteArray>("bytes"); // null: refused
        QByteArray big(200000, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 13 + 5) & 0xFF);
        QString wrapped = QString::fromLatin1(big.toBase64());
        // A line break is put in after each 76 characters. The step is 78 because the two
        // characters just inserted count as well: the positions 76, 154 and 232 lie after 76, 152
        // and 228 characters of Base64.
        for (qsizetype at = 76; at < wrapped.size(); at += 78)
            wrapped.insert(at, u"\r\n"_s);
        QTest::newRow("empty") << QString() << QByteArray("");
        QTest::newRow("two pads") << u"QQ=="_s << QByteArray("A");
        QTest::newRow("one pad") << u"QUI="_s << QByteArray("AB");
        // Padding may be left out completely, but a group that has any must have all of it: "QUI"
        // is read, while "QQ=" below is refused.
        QTest::newRow("no pad") << u"QUI"_s << QByteArray("AB");
        // Without its breaks this is QUJDRA==, with breaks inside both groups and even between the
        // two pads.
        QTest::newRow("breaks everywhere") << u"\nQU\r\nJD\nRA=\r=\n"_s << QByteArray("ABCD");
        QTest::newRow("wrapped, larger than a block") << wrapped << big;
        // Two complete texts joined together; nothing may follow the padding.
        QTest::newRow("pad in the middle") << u"QQ==QUJD"_s << QByteArray();
        QTest::newRow("three pads") << u"Q==="_s << QByteArray();
        QTest::newRow("short padded group") << u"QQ="_s << QByteArray();
        QTest::newRow("space") << u"QU JD"_s << QByteArray();
        // The variant of Base64 for addresses, with "-" and "_", is not accepted as a substitute.
        QTest::newRow("url alphabet") << u"QU-_"_s << QByteArray();
        QTest::newRow("not Latin-1") << u"QUЖD"_s << QByteArray();
        // After whole groups: characters whose low bits spell a letter.
        QTest::newRow("Latin-1 letter after groups") << u"QUJDQUJD\u00C1UJD"_s << QByteArray();
        // U+0141 has 0x41, the letter "A", in its low byte. Narrowing the characters to bytes
        // without a check would turn this into valid text, and a different document would be
        // hashed.
        QTest::newRow("wide character after groups") << u"QUJD\u0141UJDQUJD"_s << QByteArray();
        QTest::newRow("space after groups") << u"QUJDQUJDQU JD"_s << QByteArray();
        QTest::newRow("one character") << u"Q"_s << QByteArray();
        // One character past a whole group holds six bits, too few for a byte, so the text can't
        // be complete.
        QTest::newRow("4n+1 characters") << u"QUJDQ"_s << QByteArray();
        // The count leaves out the line breaks: nine characters, which is twice four and one over.
        QTest::newRow("4n+1 characters across line breaks") << u"QUJD\r\nQUJD\nQ\n"_s << QByteArray();
    }

    void digestReadsTheBase64Text()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Imported again for each row, since init has removed the containers.
        const Certificate c = import(u"signer256"_s);
        if (bytes.isNull()) {
            const Result<DigestResult> refused = awaitTask(Native::digest(c, m_password, text));
            QVERIFY2(!refused, "the text was taken");
            QCOMPARE(refused.details(), u"Сообщение не в кодировке Base64"_s);
            return;
        }
        const DigestResult d = awaitValue(Native::digest(c, m_password, text));
        // Both sides start from the expected bytes, so a reader that dropped or added a byte would
        // show up as a different hash.
        QCOMPARE(QByteArray::fromBase64(d.digest.toLatin1()), mdHash("md_gost12_256", bytes));
    }

    // Runs all four provider calls in one coroutine on the UI thread and notes two things: which
    // thread served each call, and which thread the coroutine went on with after each reply.
    void providerCallsRunOffTheUiThread()
    {
        QMutex mutex;
        QList<QPair<QString, QThread *>> served;
        ProviderChannel::callObserver = [&](const QString &method) {
            // The observer is called on the provider's worker thread, while the list belongs to
            // the test on the UI thread.
            QMutexLocker locker(&mutex);
            served.append({method, QThread::currentThread()});
        };
        // The observer is shared by the whole process and refers to local variables, so it must be
        // taken out before they go. The guard is declared after them and therefore runs first.
        const auto reset = qScopeGuard([] { ProviderChannel::callObserver = nullptr; });
        QList<QThread *> replies;
        const QString file = m_keys.path(u"signer256.pfx"_s);
        // The coroutine uses the lambda's captures until it ends, so the lambda is kept in a
        // variable that outlives the wait below and is not called as a temporary.
        auto calls = [&]() -> QCoro::Task<> {
            const Result<> started = co_await Native::initCSP();
            valueOf(started);
            replies << QThread::currentThread();
            const Result<Certificate> imported = co_await Native::addCertificate(file, m_password);
            const Certificate c = valueOf(imported);
            replies << QThread::currentThread();
            const QString message = u"AAEC"_s;
            const Result<DigestResult> d = co_await Native::digest(c, m_password, message);
            const QString digest = valueOf(d).digest;
            replies << QThread::currentThread();
            const Result<SignResult> s = co_await Native::sign(c, m_password, digest);
            valueOf(s);
            replies << QThread::currentThread();
        };
        awaitTask(calls());

        QThread *ui = QCoreApplication::instance()->thread();
        QStringList methods;
        for (const auto &[method, thread] : served) {
            methods << method;
            QVERIFY2(thread && thread != ui, qPrintable(method));
        }
        // Exactly one served call for each request, in order, so no call makes a hidden second
        // one.
        QCOMPARE(methods, (QStringList{u"initCSP"_s, u"addCertificate"_s, u"digest"_s, u"sign"_s}));
        QCOMPARE(replies, QList<QThread *>(4, ui));
    }

    void wrongPasswordStoresNothing()
    {
        const Failure e = importFailure(m_keys.path(u"signer256.pfx"_s), u"Неверный"_s);
        // For a wrong password the message names the cause and the details name the operation that
        // failed. In the failures listed by brokenFilesFailClearly_data it is mostly the other way
        // round.
        QCOMPARE(e.message, u"Неверный пароль контейнера"_s);
        QCOMPARE(e.details, u"Не удалось добавить сертификат в хранилище"_s);
        QVERIFY(containerFiles().isEmpty());
        QVERIFY(!AppSettings::contains(u"Certificate"_s));
    }

    void brokenFilesFailClearly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("message");
        const QString failed = u"Не удалось добавить сертификат в хранилище"_s;
        const QByteArray pfx = GostTestKeys::read(m_keys.path(u"signer256.pfx"_s));
        QByteArray flipped = pfx;
        // Changes 40 bytes from one third of the file onwards. XOR with a value other than zero
        // alters each of them, and the file keeps its length, so this differs from the truncated
        // case.
        for (qsizetype i = pfx.size() / 3; i < pfx.size() / 3 + 40; ++i)
            flipped[i] = char(flipped[i] ^ 0x5A);
        QTest::newRow("truncated") << pfx.left(pfx.size() / 2) << u"Файл повреждён"_s << failed;
        // The container's MAC fails as with a wrong password: nothing tells the two apart.
        QTest::newRow("flipped bytes") << flipped << failed << u"Неверный пароль контейнера"_s;
        QTest::newRow("empty") << QByteArray() << u"Файл повреждён"_s << failed;
        QTest::newRow("text") << QByteArray("not a pfx at all") << u"Файл повреждён"_s << failed;
        // The file is whole and the password is right; the import is refused only for the kind of
        // key inside.
        QTest::newRow("rsa key") << GostTestKeys::read(m_keys.path(u"rsa.pfx"_s))
                                 << u"Алгоритм ключа не поддерживается"_s << failed;
    }

    void brokenFilesFailClearly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, details);
        QFETCH(QString, message);
        const QString file = m_keys.path(u"broken.pfx"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out what is still buffered; the import opens the file by its path and
        // would otherwise see only part of it.
        f.close();
        const Failure e = importFailure(file, m_password);
        QCOMPARE(e.message, message);
        QVERIFY2(e.details.contains(details), qPrintable(e.details));
        QVERIFY(!e.details.isEmpty());
        // A refused import must not leave its copy of the file in the containers folder.
        QVERIFY(containerFiles().isEmpty());
    }

    void deeplyNestedCertificate_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("sequences"); // a SEQUENCE between every two [0]
        QTest::addColumn<bool>("imports");
        // The limit lies above what this row needs and below the next ones, so raising or lowering
        // it a lot makes one of them fail.
        QTest::newRow("a few [0]") << 20 << false << true;
        QTest::newRow("[0] past the limit") << 70 << false << false;
        // Fifty wrappers, of which every second one, 25 in all, has a SEQUENCE inside: 75 levels.
        // It shows that the limit counts nesting of both kinds together and not only the [0] tags.
        QTest::newRow("[0] and SEQUENCE past the limit") << 50 << true << false;
        // Each level adds two to five bytes, more as the content grows, which comes to a little
        // over 100 KB for 25000 levels. The import has to answer this with an ordinary error.
        QTest::newRow("100 KB of [0]") << 25000 << false << false;
    }

    // The signature algorithm's parameters of a real certificate nested deep;
    // OpenSSL keeps them as they are, so the PFX holds them.
    void deeplyNestedCertificate()
    {
        QFETCH(int, levels);
        QFETCH(bool, sequences);
        QFETCH(bool, imports);
        // The markers are cut away, and the decoder skips the line ends that are left. Taking the
        // encoded form of the first element drops whatever might follow the certificate.
        const QByteArray der =
            DerReader::readFirst(
                QByteArray::fromBase64(QString::fromLatin1(GostTestKeys::read(m_keys.path(u"signer256.pem"_s)))
                                           .remove(u"-----BEGIN CERTIFICATE-----"_s)
                                           .remove(u"-----END CERTIFICATE-----"_s)
                                           .toLatin1()))
                .encoded;
        const Asn1Object cert = DerReader::readFirst(der);
        // Built from the inside out: a NULL in the middle, and each turn of the loop wraps what is
        // there in one more level.
        QByteArray nested = Der::null();
        for (int i = 0; i < levels; ++i)
            nested = Der::tlv(0xA0, sequences && i % 2 ? Der::sequence({nested}) : nested);
        QList<QByteArray> tbs;
        for (const Asn1Object &e : cert.elements.at(0).elements)
            tbs << e.encoded;
        const qsizetype signature = cert.elements.at(0).elements.at(0).tag == 0xA0 ? 2 : 1; // after version, serial
        // Only the parameters are exchanged; the algorithm's OID is kept, so the certificate still
        // names the same signature algorithm.
        tbs[signature] = Der::sequence({cert.elements.at(0).elements.at(signature).elements.at(0).encoded, nested});
        // The old signature no longer fits the changed content, but the public key is untouched,
        // so openssl can still pair the certificate with signer256.key when it writes the PFX. The
        // import reads the certificate without checking that signature, as the row that succeeds
        // shows.
        const QByteArray crafted =
            Der::sequence({Der::sequence(tbs), cert.elements.at(1).encoded, cert.elements.at(2).encoded});
        QFile pem(m_keys.path(u"nested.pem"_s));
        QVERIFY(pem.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray b64 = crafted.toBase64();
        pem.write("-----BEGIN CERTIFICATE-----\n");
        // PEM text is written in lines of 64 characters, since openssl has to read this file.
        for (qsizetype i = 0; i < b64.size(); i += 64)
            pem.write(b64.mid(i, 64) + '\n');
        pem.write("-----END CERTIFICATE-----\n");
        pem.close();
        const QString pfx = m_keys.path(u"nested.pfx"_s);
        QVERIFY(GostTestKeys::run({u"pkcs12"_s, u"-engine"_s, u"gost"_s, u"-export"_s, u"-inkey"_s,
                                   m_keys.path(u"signer256.key"_s), u"-in"_s, pem.fileName(), u"-name"_s, u"nested"_s,
                                   u"-passout"_s, u"pass:"_s + m_password, u"-out"_s, pfx}));

        const Failure e = importFailure(pfx, m_password);
        if (imports) {
            // The text awaitFailure gives when there was no failure, so this line means that the
            // import succeeded.
            QCOMPARE(e.message, u"no error"_s);
            QCOMPARE(containerFiles().size(), 1);
            return;
        }
        QCOMPARE(e.message, u"Не удалось добавить сертификат в хранилище"_s);
        // The details must name the nesting. A refusal for another reason, such as a file that
        // openssl wrote differently, would not prove the limit.
        QVERIFY2(e.details.contains(u"nesting too deep"_s), qPrintable(e.details));
        QVERIFY(containerFiles().isEmpty());
        QVERIFY(!AppSettings::contains(u"Certificate"_s));
    }

    void missingFileFailsClearly()
    {
        const Failure e = importFailure(m_keys.path(u"absent.pfx"_s), m_password);
        QCOMPARE(e.message, u"Не удалось добавить сертификат в хранилище"_s);
        QVERIFY(e.details.startsWith(u"Не удалось открыть файл"_s));
    }

    // A digest after the container was opened once checks the password all
    // the same, and a container replaced under the same name is read anew.
    void digestAfterAnOpenChecksThePassword()
    {
        const Certificate c = import(u"signer256"_s);
        const QString text = QString::fromLatin1(QByteArray("x").toBase64());
        QVERIFY(!awaitValue(Native::digest(c, m_password, text)).digest.isEmpty());
        // The same container was opened with the right password a moment ago, and that must not
        // help a call with a wrong one.
        const Result<DigestResult> refused = awaitTask(Native::digest(c, u"wrong"_s, text));
        QVERIFY2(!refused, "digest with a wrong password succeeded");
        QCOMPARE(refused.error(), u"Неверный пароль контейнера"_s);
        // The 512-bit container copied over the 256-bit one: its own hash.
        const QString path = OpenSslProvider::containerPath(c.uuid);
        QVERIFY(QFile::remove(path));
        // QFile::copy does not write over an existing file, which is why the old container is
        // removed first.
        QVERIFY(QFile::copy(m_keys.path(u"signer512.pfx"_s), path));
        QByteArray x("x");
        // The record still describes a 256-bit key, yet the 512-bit hash comes back, so the hash
        // is chosen by the container on disk and not by the certificate passed in.
        QCOMPARE(QByteArray::fromBase64(awaitValue(Native::digest(c, m_password, text)).digest.toLatin1()),
                 mdHash("md_gost12_512", x));
    }

    // Inside a signature scope the container the first call unlocked is kept,
    // yet every later call proves its own password and reads the file anew;
    // the last scope to end drops what was kept.
    void signatureScopeChecksEveryCall_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("digest, wrong password") << u"digest"_s;
        QTest::newRow("sign, wrong password") << u"sign"_s;
        QTest::newRow("container replaced") << u"replaced"_s;
    }

    // Opens two scopes, one inside the other, unlocks the container in the inner one and then
    // makes a second call that differs in password or in file. The count of kept containers is
    // read after each scope ends.
    void signatureScopeChecksEveryCall()
    {
        QFETCH(QString, second);
        const Certificate c = import(u"signer256"_s);
        QByteArray x("x");
        const QString text = QString::fromLatin1(x.toBase64());
        // Signing takes a finished hash, so any 32 bytes will do for the 256-bit key.
        const QString hash = QString::fromLatin1(QByteArray(32, 'a').toBase64());
        std::optional<Native::SignatureScope> outer(std::in_place);
        {
            const Native::SignatureScope inner;
            QCOMPARE(QByteArray::fromBase64(awaitValue(Native::digest(c, m_password, text)).digest.toLatin1()),
                     mdHash("md_gost12_256", x));
            QCOMPARE(OpenSslProvider::keptContainerCount(), 1);
            if (second == u"replaced"_s) {
                const QString path = OpenSslProvider::containerPath(c.uuid);
                QVERIFY(QFile::remove(path));
                QVERIFY(QFile::copy(m_keys.path(u"signer512.pfx"_s), path));
                // A container kept from the first call would still give the 256-bit hash here, so
                // the 64-byte one proves that the changed file was noticed.
                QCOMPARE(QByteArray::fromBase64(awaitValue(Native::digest(c, m_password, text)).digest.toLatin1()),
                         mdHash("md_gost12_512", x));
            } else {
                const Failure refused = second == u"sign"_s ? awaitFailure(Native::sign(c, u"wrong"_s, hash))
                                                            : awaitFailure(Native::digest(c, u"wrong"_s, text));
                QCOMPARE(refused.message, u"Неверный пароль контейнера"_s);
                // A refused call does no harm to the scope: the right password works straight
                // afterwards.
                QVERIFY(!awaitValue(Native::sign(c, m_password, hash)).signature.isEmpty());
            }
        }
        // The inner scope has ended but the outer one is still open, so the container stays; only
        // the reset below lets it go.
        QCOMPARE(OpenSslProvider::keptContainerCount(), 1);
        outer.reset();
        QCOMPARE(OpenSslProvider::keptContainerCount(), 0);
    }

    void containerCallsRefuseWrongPasswordAndForeignIds()
    {
        const Certificate c = import(u"signer256"_s);
        const Result<DigestResult> refused =
            awaitTask(Native::digest(c, u"wrong"_s, QString::fromLatin1(QByteArray("x").toBase64())));
        QVERIFY2(!refused, "digest with a wrong password succeeded");
        QCOMPARE(refused.error(), u"Неверный пароль контейнера"_s);
        QCOMPARE(refused.details(), u"Не удалось получить Digest"_s);
        Certificate foreign = c;
        // Used as part of a file name, this id would lead out of the containers folder, so it is
        // refused as an id instead of being looked up as a file.
        foreign.uuid = u"../../signer256"_s;
        const Result<SignResult> foreignSign =
            awaitTask(Native::sign(foreign, m_password, QString::fromLatin1(QByteArray(32, 'a').toBase64())));
        QVERIFY2(!foreignSign, "sign with a path as identifier succeeded");
        // Here the message names the operation and the details give the cause, unlike the wrong
        // password above, which is reported as the message itself.
        QCOMPARE(foreignSign.error(), u"Не удалось выполнить подпись"_s);
        QCOMPARE(foreignSign.details(), u"Неверный идентификатор сертификата"_s);
    }

    void algorithmOutsideTheTable()
    {
        // A certificate the table does not know reads, but no CMS is built for it.
        const QByteArray pem = GostTestKeys::read(m_keys.path(u"rsa.pem"_s));
        const X509Certificate x = X509Certificate::fromPem(QString::fromLatin1(pem));
        QCOMPARE(Algorithm::findAlgorithmByPublicKeyOID(
                     x.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm->name())
                     .name,
                 u"Неизвестен"_s);
        QString body = QString::fromLatin1(pem);
        // The line ends have to go as well, since a JSON string can't contain a raw line break.
        body.remove(u"-----BEGIN CERTIFICATE-----"_s).remove(u"-----END CERTIFICATE-----"_s).remove(u'\n');
        const auto reply = JsonDocument::parse(
            (u"{\"success\":true,\"certificate\":\""_s + body + u"\",\"alias\":\"rsa\"}"_s).toUtf8());
        const Certificate c = Certificate::fromBase64(reply->root());
        QCOMPARE(c.algorithm.name, u"Неизвестен"_s);
        const QString b64 = QString::fromLatin1(QByteArray(32, 'x').toBase64());
        // Both hashes are well formed and 32 bytes long, so the unknown algorithm is the one
        // reason left for the refusal.
        QVERIFY_THROWS_EXCEPTION(FormatException, PKCS7(c, b64, b64));
    }

    // Follows one certificate through the service: imported, refused the second time, refused with
    // a wrong password, used for a signature and removed. The page's lists grow along the way, so
    // later checks look at the last entry.
    void serviceImportsOnceAndRemoves()
    {
        auto quorvit = awaitTask(Quorvit::getInstance());
        CertificateService service(quorvit->repository, MessageSignRequest(u"AAEC"_s).signer());
        ScriptedPage page;
        page.file = m_keys.path(u"signer256.pfx"_s);
        page.password = m_password;
        QSignalSpy changed(&service, &CertificateService::changed);

        const auto added = awaitTask(service.addCertificate(&page));
        QVERIFY(added);
        QCOMPARE(changed.size(), 1);
        // The page is locked once for the whole import and unlocked at its end, not once for each
        // provider call.
        QCOMPARE(page.lockStates, (QList<bool>{true, false}));
        QVERIFY(page.errors.isEmpty());

        // The same certificate again: refused, and no second container copy is left.
        const auto again = awaitTask(service.addCertificate(&page));
        QVERIFY(!again);
        QCOMPARE(page.errors.size(), 1);
        QCOMPARE(page.errors.first().first, u"Сертификат уже добавлен"_s);
        // The provider copies the file under a new id before the service can see that the
        // certificate is a duplicate, so the service has to remove that copy again. Only the first
        // import's file may be left.
        QCOMPARE(containerFiles(), QStringList{added->uuid + u".pfx"_s});

        // Wrong password: the provider's message and details, page unlocked.
        page.password = u"неверный"_s;
        QVERIFY(!awaitTask(service.addCertificate(&page)));
        QCOMPARE(page.errors.last().first, u"Неверный пароль контейнера"_s);
        QCOMPARE(page.errors.last().second, std::optional<QString>(u"Не удалось добавить сертификат в хранилище"_s));
        QVERIFY(!page.lock.lock());

        // Signing with the stored certificate closes the page with the result.
        page.password = m_password;
        awaitTask(service.sign(&page, *added));
        QVERIFY(page.closedWith);
        QVERIFY(!page.closedWith->signature.isEmpty());
        QVERIFY(!page.lock.lock());

        // Makes the service load its list, so that the check after the removal shows a list being
        // dropped and not one that was never read.
        QCOMPARE(awaitTask(service.getEntities()).size(), 1);
        awaitTask(service.removeCertificate(*added));
        // After a removal the service holds no list at all, as opposed to an empty one, until it
        // is asked for the entities again.
        QVERIFY(!service.entities());
        QVERIFY(containerFiles().isEmpty());
        QVERIFY(awaitTask(quorvit->getCertificates()).isEmpty());
    }

    // An absent QVariant is a cancelled dialog.
    void serviceCancelsChangeNothing_data()
    {
        QTest::addColumn<bool>("signing");
        // A variant can be absent, which a plain string column can't express, and a cancelled
        // dialog has to differ from an empty text.
        QTest::addColumn<QVariant>("file");
        QTest::addColumn<QVariant>("password");
        QTest::addColumn<QStringList>("prompts");
        const QVariant pfx = m_keys.path(u"signer256.pfx"_s);
        // No prompt is expected: without a file the password is not asked for.
        QTest::newRow("import, file pick cancelled") << false << QVariant() << QVariant(m_password) << QStringList();
        QTest::newRow("import, password cancelled") << false << pfx << QVariant() << QStringList{kImportPrompt};
        // An empty password is treated like a cancel. It does not reach the provider and shows no
        // error.
        QTest::newRow("import, empty password") << false << pfx << QVariant(u""_s) << QStringList{kImportPrompt};
        QTest::newRow("sign, password cancelled") << true << QVariant() << QVariant() << QStringList{kSignPrompt};
        QTest::newRow("sign, empty password") << true << QVariant() << QVariant(u""_s) << QStringList{kSignPrompt};
    }

    void serviceCancelsChangeNothing()
    {
        QFETCH(bool, signing);
        QFETCH(QVariant, file);
        QFETCH(QVariant, password);
        QFETCH(QStringList, prompts);
        auto quorvit = awaitTask(Quorvit::getInstance());
        int signerCalls = 0;
        // Counts its calls, so the test can tell a signer that was never asked from one whose
        // result was ignored.
        auto countingSigner = [&signerCalls](Certificate, QString) -> QCoro::Task<Result<SignResult>> {
            ++signerCalls;
            co_return SignResult();
        };
        CertificateService service(quorvit->repository, countingSigner);
        ScriptedPage page;
        if (file.isValid())
            page.file = file.toString();
        if (password.isValid())
            page.password = password.toString();
        QSignalSpy changed(&service, &CertificateService::changed);

        if (signing)
            awaitTask(service.sign(&page, Certificate()));
        else
            QVERIFY(!awaitTask(service.addCertificate(&page)));

        QCOMPARE(page.prompts, prompts);
        // No lock change at all, so the page is locked only after both dialogs have been answered.
        QVERIFY(page.lockStates.isEmpty());
        QVERIFY(page.errors.isEmpty());
        QVERIFY(!page.closedWith);
        QCOMPARE(signerCalls, 0);
        QCOMPARE(changed.size(), 0);
        QVERIFY(containerFiles().isEmpty());
        QVERIFY(awaitTask(quorvit->getCertificates()).isEmpty());
    }

    void serviceRemovesWithoutItsContainerCopy()
    {
        auto quorvit = awaitTask(Quorvit::getInstance());
        CertificateService service(quorvit->repository, scriptedSigner(u"signed"_s));
        ScriptedPage page;
        page.file = m_keys.path(u"signer256.pfx"_s);
        page.password = m_password;
        const auto added = awaitTask(service.addCertificate(&page));
        QVERIFY(added);
        // Takes the container away behind the service's back, as if the user had deleted the file.
        QVERIFY(QFile::remove(OpenSslProvider::containerPath(added->uuid)));
        QCOMPARE(awaitTask(service.getEntities()).size(), 1);
        QSignalSpy changed(&service, &CertificateService::changed);

        awaitTask(service.removeCertificate(*added));
        // The missing file is no reason to keep the record: the removal goes through and is
        // announced once, with no error shown.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!service.entities());
        QVERIFY(awaitTask(service.getEntities()).isEmpty());
        QVERIFY(page.errors.isEmpty());
    }

    void failedSignatureKeepsThePageOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("details");
        // Tells whether the exception leaves the service and reaches the caller, instead of being
        // shown on the page.
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("wrong container password")
            << u"provider"_s << u"Неверный пароль контейнера"_s << u"Не удалось получить Digest"_s << false;
        QTest::newRow("refused") << u"refused"_s << u"Не удалось выполнить подпись"_s << u"Неверный пароль контейнера"_s
                                 << false;
        // A standard exception gets a general title, and its own text goes into the details.
        QTest::newRow("other error") << u"error"_s << u"Возникла ошибка при выполнении ЭП"_s << u"signer broke"_s
                                     << false;
        QTest::newRow("not an exception") << u"thrown"_s << QString() << QString() << true;
    }

    void failedSignatureKeepsThePageOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, details);
        QFETCH(bool, passedOn);
        auto quorvit = awaitTask(Quorvit::getInstance());
        // The first kind uses the real signer with the provider behind it, and the others a
        // scripted one, so a true wrong password and made-up failures go through the same checks.
        CertificateService service(quorvit->repository, kind == u"provider"_s ? MessageSignRequest(u"AAEC"_s).signer()
                                                                              : scriptedSigner(kind));
        ScriptedPage page;
        page.file = m_keys.path(u"signer256.pfx"_s);
        page.password = m_password;
        const auto added = awaitTask(service.addCertificate(&page));
        QVERIFY(added);
        // The import above has already locked and unlocked the page, so its entries are cleared
        // before the signature is tried.
        page.lockStates.clear();
        // Only the real signer cares about this; the scripted ones do not look at the password.
        page.password = u"неверный"_s;

        bool thrown = false;
        try {
            awaitTask(service.sign(&page, *added));
        } catch (int) {
            thrown = true;
        }
        QCOMPARE(thrown, passedOn);
        QVERIFY(!page.closedWith);
        // The page is unlocked in every case, also when the exception is passed on, or the user
        // would be left with a page that can't be used.
        QCOMPARE(page.lockStates, (QList<bool>{true, false}));
        if (passedOn) {
            QVERIFY(page.errors.isEmpty());
        } else {
            QCOMPARE(page.errors.size(), 1);
            QCOMPARE(page.errors.first().first, title);
            QCOMPARE(page.errors.first().second, std::optional<QString>(details));
        }
        // The certificate and its container stay.
        QCOMPARE(awaitTask(quorvit->getCertificates()).size(), 1);
        QCOMPARE(containerFiles(), QStringList{added->uuid + u".pfx"_s});
    }

    // The password typed into the prompt is overwritten where it lives, also
    // when the provider's worker thread still held a copy of it.
    void providerCallsOverwriteTheTypedPassword_data()
    {
        QTest::addColumn<bool>("signing");
        QTest::newRow("import") << false;
        QTest::newRow("sign") << true;
    }

    void providerCallsOverwriteTheTypedPassword()
    {
        QFETCH(bool, signing);
        auto quorvit = awaitTask(Quorvit::getInstance());
        CertificateService service(quorvit->repository, MessageSignRequest(u"AAEC"_s).signer());
        ScriptedPage page;
        page.file = m_keys.path(u"signer256.pfx"_s);
        page.password = m_password;
        std::optional<Certificate> added;
        if (signing) {
            added = awaitTask(service.addCertificate(&page));
            QVERIFY(added);
        }
        // Set only after the import that prepares the signing case, so the buffer looked at in the
        // end is the one from the call being tested.
        page.shareHandedOut = true;
        QThread *ui = QThread::currentThread();
        QList<QThread *> served;
        ProviderChannel::callObserver = [&](const QString &) { served << QThread::currentThread(); };
        const auto reset = qScopeGuard([] { ProviderChannel::callObserver = nullptr; });

        if (signing) {
            awaitTask(service.sign(&page, *added));
            QVERIFY(page.closedWith);
        } else {
            QVERIFY(awaitTask(service.addCertificate(&page)));
        }
        QVERIFY(page.errors.isEmpty());
        QVERIFY(!served.isEmpty());
        // The calls must really have run on another thread, or the test would not cover the case
        // of a worker holding a copy of the password.
        for (QThread *t : served)
            QVERIFY(t != ui);
        QCOMPARE(page.handedOut.size(), m_password.size());
        // The length is unchanged and each character is zero: the text was overwritten where it
        // was and not replaced by an empty string. A string detached before the overwriting would
        // have left the password readable here.
        QCOMPARE(page.handedOut, QString(m_password.size(), QChar(0)));
    }

    // The page goes away while the provider works: the service touches
    // nothing of it afterwards, and an imported certificate is still stored.
    void pageClosedDuringProviderCall_data()
    {
        QTest::addColumn<bool>("signing");
        QTest::newRow("import") << false;
        QTest::newRow("sign") << true;
    }

    void pageClosedDuringProviderCall()
    {
        QFETCH(bool, signing);
        auto quorvit = awaitTask(Quorvit::getInstance());
        CertificateService service(quorvit->repository, MessageSignRequest(u"AAEC"_s).signer());
        std::optional<Certificate> added;
        {
            // A page of its own for the preparation, gone at the end of this block, so the page
            // deleted later serves only the call being tested.
            ScriptedPage first;
            first.file = m_keys.path(u"signer256.pfx"_s);
            first.password = m_password;
            if (signing) {
                added = awaitTask(service.addCertificate(&first));
                QVERIFY(added);
            }
        }
        struct Outcome {
            int shown = 0;
        };
        // Shared with the callback, so the counter is still there to be read after the page and
        // its callback are deleted.
        auto outcome = std::make_shared<Outcome>();
        auto *page = new ScriptedPage;
        page->file = m_keys.path(u"signer512.pfx"_s);
        page->password = m_password;
        page->onOutcome = [outcome] { ++outcome->shown; };
        // The lock is a member of the page, so this pointer turns null when the page is deleted
        // and shows that it is really gone.
        QPointer<LockService> lock(&page->lock);

        // The first provider call waits on its worker until the UI thread has deleted the page.
        QSemaphore pageGone;
        bool blocked = false;
        ProviderChannel::callObserver = [&](const QString &method) {
            // Only the first matching call is held up. For a signature that is the digest, with
            // the signing call still to come, so the service goes through a further step without
            // its page.
            if (blocked || method != (signing ? u"digest"_s : u"addCertificate"_s))
                return;
            blocked = true;
            // The observer runs on the worker thread, so this is queued to the UI thread, where
            // the page lives and may be deleted. The UI thread is waiting in awaitTask, which has
            // to keep handling events for this to run.
            QMetaObject::invokeMethod(qApp, [&] {
                delete page;
                page = nullptr;
                pageGone.release();
            });
            // Keeps the worker inside the call until the page is deleted, so the order is certain
            // and does not depend on timing.
            pageGone.acquire();
        };
        const auto reset = qScopeGuard([] { ProviderChannel::callObserver = nullptr; });

        if (signing)
            awaitTask(service.sign(page, *added));
        else
            QVERIFY(awaitTask(service.addCertificate(page)));
        QVERIFY(blocked);
        QVERIFY(!page);
        QVERIFY(!lock);
        // Neither an error nor a close reached the page after it was deleted.
        QCOMPARE(outcome->shown, 0);
        // For the import this is the new certificate, stored although its page is gone; for the
        // signature it is the one added beforehand.
        QCOMPARE(awaitTask(quorvit->getCertificates()).size(), 1);
    }

    void signingOverwritesThePassword_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("signed") << u"signed"_s;
        QTest::newRow("refused") << u"refused"_s;
        QTest::newRow("other error") << u"error"_s;
    }

    void signingOverwritesThePassword()
    {
        QFETCH(QString, kind);
        auto quorvit = awaitTask(Quorvit::getInstance());
        QString seen;
        // Points into the password's own buffer and is set by the scripted signer. It does not
        // keep that buffer alive, which limits when it may be read.
        const QChar *data = nullptr;
        CertificateService service(quorvit->repository, scriptedSigner(kind, &seen, &data));
        ScriptedPage page;
        page.password = m_password;
        // The service still holds its copy while the page shows the outcome.
        QString atOutcome;
        // Reads the memory at the moment of the outcome, when the signer has returned but the
        // service has not yet let go of the text. After the wait below the buffer may have been
        // freed, so it is not looked at there.
        page.onOutcome = [&] { atOutcome = QString(data, seen.size()); };

        awaitTask(service.sign(&page, Certificate()));
        QCOMPARE(seen, m_password);
        // The buffer holds zeros as soon as the page shows an error or closes, so the password is
        // overwritten before the outcome is reported and not at some later time.
        QCOMPARE(atOutcome, QString(m_password.size(), QChar(0)));
        QCOMPARE(page.closedWith.has_value(), kind == u"signed"_s);
    }
};

QTEST_MAIN(TestQuorvitSigning)
#include "tst_quorvit_signing.moc"
