// GOST stays in the signer program: after a whole import, digest and CMS
// signature the test's own process has no GOST engine, no GOST digest in
// OpenSSL's default context and no GOST cipher suite for TLS, while OpenSSL
// (with the engine, in its own process) verifies the signature. A signer
// program that died while idle is replaced by the call; one that stops
// answering fails the call in clear words, and the next call starts a new one.

// OpenSSL names its PKCS #7 type PKCS7; keep it out of the way of ours.
#define PKCS7 OPENSSL_PKCS7
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include "gost_engine.h"
#undef PKCS7

#include "await_task.h"
#include "gost_test_keys.h"
#include "support/test_env.h"

#include "quorvit/core/quorvit.h"
#include "quorvit/models/pkcs7.h"
#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QTest>

#include <csignal>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

// The TLS cipher suites a fresh client context of the default library context offers.
QStringList tlsCipherSuites()
{
    QStringList names;
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL *ssl = ctx ? SSL_new(ctx) : nullptr;
    if (STACK_OF(SSL_CIPHER) *ciphers = ssl ? SSL_get1_supported_ciphers(ssl) : nullptr) {
        for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i)
            names << QString::fromLatin1(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i)));
        sk_SSL_CIPHER_free(ciphers);
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return names;
}

bool isGost(const QString &name)
{
    return name.contains(u"GOST"_s) || name.contains(u"MAGMA"_s) || name.contains(u"KUZNYECHIK"_s);
}

QStringList engines()
{
    QStringList ids;
    for (ENGINE *e = ENGINE_get_first(); e; e = ENGINE_get_next(e))
        ids << QString::fromLatin1(ENGINE_get_id(e));
    return ids;
}

} // namespace

class TestGostIsolation final : public QObject {
    Q_OBJECT

    QTemporaryFile m_emptyOpenSslConfig;
    QTemporaryDir m_home;
    GostTestKeys m_keys;
    const QString m_password = u"Пароль Ключа-2031"_s;

    Certificate import(const QString &name)
    {
        return awaitValue(Native::addCertificate(m_keys.path(name + u".pfx"_s), m_password));
    }

    // The sign command's sequence over data: the detached CMS's DER.
    QByteArray signedCms(const Certificate &c, const QByteArray &data)
    {
        const Native::SignatureScope scope;
        const DigestResult d = awaitValue(Native::digest(c, m_password, QString::fromLatin1(data.toBase64())));
        const DigestResult h = awaitValue(Native::digest(c, m_password, c.certificate));
        PKCS7 p(c, d.digest, h.digest);
        const DigestResult e = awaitValue(Native::digest(c, m_password, p.signerInfo.signedAttribute.message()));
        const SignResult s = awaitValue(Native::sign(c, m_password, e.digest));
        p.signerInfo.attachSignature(s.signature);
        return p.root();
    }

    // `openssl cms -verify` with the engine, in its own process.
    bool opensslVerifies(const QByteArray &der, const QByteArray &data)
    {
        QFile sig(m_keys.path(u"sig.der"_s)), content(m_keys.path(u"data.bin"_s));
        if (!sig.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !content.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        sig.write(der);
        content.write(data);
        sig.close();
        content.close();
        return GostTestKeys::run({u"cms"_s, u"-verify"_s, u"-engine"_s, u"gost"_s, u"-binary"_s, u"-inform"_s, u"DER"_s,
                                  u"-in"_s, sig.fileName(), u"-content"_s, content.fileName(), u"-noverify"_s,
                                  u"-out"_s, u"/dev/null"_s});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initProviderEnvironment(m_emptyOpenSslConfig, m_home));
        initTestEnvironment();
        QVERIFY(m_keys.make(u"signer256"_s, u"gost2012_256"_s, m_password, u"/CN=Тестовый Подписант/C=RU"_s));
        QVERIFY(m_keys.make(u"signer512"_s, u"gost2012_512"_s, m_password, u"/CN=Strong Signer"_s));
    }

    void init() { QDir(OpenSslProvider::certificatesFolder()).removeRecursively(); }

    void gostStaysOutOfTheProcess_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("256") << u"signer256"_s;
        QTest::newRow("512") << u"signer512"_s;
    }

    void gostStaysOutOfTheProcess()
    {
        QFETCH(QString, name);
        QVERIFY(awaitTask(Native::initCSP()));
        const Certificate c = import(name);
        QByteArray data("Документ для подписи\n");
        for (int i = 0; i < 5000; ++i)
            data.append(char((i * 11 + 1) & 0xFF));
        const QByteArray der = signedCms(c, data);
        QVERIFY(opensslVerifies(der, data));
        QVERIFY(!opensslVerifies(der, data + "!"));

        QVERIFY(OpenSslProvider::signerProcessId() > 0);
        QCOMPARE(engines(), QStringList());
        QVERIFY(!EVP_get_digestbyname("md_gost12_256"));
        EVP_MD *md = EVP_MD_fetch(nullptr, "md_gost12_256", nullptr);
        QVERIFY(!md);
        EVP_MD_free(md);
        const QStringList suites = tlsCipherSuites();
        QVERIFY(!suites.isEmpty());
        for (const QString &suite : suites)
            QVERIFY2(!isGost(suite), qPrintable(suite));
        for (const QSslCipher &cipher : QSslConfiguration::supportedCiphers())
            QVERIFY2(!isGost(cipher.name()), qPrintable(cipher.name()));
    }

    // The password goes over the pipe only: the program's command line is its path.
    void signerCommandLineIsItsPath()
    {
        QVERIFY(awaitTask(Native::initCSP()));
        const Certificate c = import(u"signer256"_s);
        QVERIFY(!awaitValue(Native::digest(c, m_password, u"AAEC"_s)).digest.isEmpty());
        QFile cmdline(u"/proc/%1/cmdline"_s.arg(OpenSslProvider::signerProcessId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        QCOMPARE(args.size(), 2); // the path and the empty piece after its terminator
        QVERIFY(args[0].endsWith("/lk-gost-signer"));
        QVERIFY(!args[0].contains(m_password.toUtf8()));
    }

    // A program that died while idle never saw the call: a new one takes it.
    // One that is stopped has the call and fails it.
    void lostSignerSaysSoAndANewOneFollows_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("message");
        QTest::newRow("killed while idle") << int(SIGKILL) << QString();
        QTest::newRow("stopped") << int(SIGSTOP) << u"Программа подписи не отвечает"_s;
    }

    void lostSignerSaysSoAndANewOneFollows()
    {
        QFETCH(int, sig);
        QFETCH(QString, message);
        OpenSslProvider::setSignerTimeout(std::chrono::seconds(2));
        const auto restore = qScopeGuard([] { OpenSslProvider::setSignerTimeout(std::chrono::seconds(60)); });
        QVERIFY(awaitTask(Native::initCSP()));
        const Certificate c = import(u"signer256"_s);
        const QString hash = QString::fromLatin1(QByteArray(32, 'a').toBase64());
        const Native::SignatureScope scope;
        QVERIFY(!awaitValue(Native::digest(c, m_password, u"AAEC"_s)).digest.isEmpty());
        QCOMPARE(OpenSslProvider::keptContainerCount(), 1);
        const qint64 first = OpenSslProvider::signerProcessId();
        QVERIFY(first > 0);

        QCOMPARE(::kill(pid_t(first), sig), 0);
        if (message.isEmpty()) {
            // Gone before the call is written.
            QVERIFY(QTest::qWaitFor([first] {
                siginfo_t info{};
                return ::waitid(P_PID, id_t(first), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == first;
            }));
        } else {
            const Result<SignResult> lost = awaitTask(Native::sign(c, m_password, hash));
            QVERIFY2(!lost, "a lost signer signed");
            QCOMPARE(lost.error(), message);
            QCOMPARE(lost.details(), u"Не удалось выполнить подпись"_s);
            QCOMPARE(OpenSslProvider::signerProcessId(), 0);
            QVERIFY(!QFile::exists(u"/proc/%1"_s.arg(first))); // killed and reaped
        }

        // The next call starts a new program, inside the same scope too; the
        // call after an idle death is that call.
        QVERIFY(!awaitValue(Native::sign(c, m_password, hash)).signature.isEmpty());
        const qint64 second = OpenSslProvider::signerProcessId();
        QVERIFY(second > 0 && second != first);
        QVERIFY(!QFile::exists(u"/proc/%1"_s.arg(first))); // reaped
        QCOMPARE(OpenSslProvider::keptContainerCount(), 1);
    }

    // The checks above would see an engine loaded into this process.
    void theChecksSeeALoadedEngine()
    {
        QVERIFY(loadGostEngineForChecks());
        QVERIFY(engines().contains(u"gost"_s));
        QVERIFY(EVP_get_digestbyname("md_gost12_256"));
        bool gostSuite = false;
        for (const QString &suite : tlsCipherSuites())
            gostSuite = gostSuite || isGost(suite);
        QVERIFY(gostSuite);
    }
};

QTEST_MAIN(TestGostIsolation)
#include "tst_gost_isolation.moc"
