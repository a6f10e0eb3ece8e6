/*
 * Makes a server certificate for a test by running the openssl program twice in a temporary
 * folder. The fake server's certificate and key are written there as the CA, next to an extension
 * file; the first run makes a key and a request, the second signs the request with the CA. The
 * results are read into memory before the folder goes away, and a failed step leaves its reason in
 * *why.
 */
#include "test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "fake_server.h"
#include "front_process.h"

namespace {

bool runOpenssl(const QStringList &args, QString *why)
{
    QProcess openssl;
    // openssl reports its errors on stderr; merged, they reach the readAll that fills *why.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    // The wait also fails when the program could not start or ran past 10 seconds. An exit code
    // means something only after a normal exit.
    if (openssl.waitForFinished(10000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0)
        return true;
    *why = QStringLiteral("openssl ") + args.value(0) + QStringLiteral(": ") + QString::fromUtf8(openssl.readAll());
    return false;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<IssuedCertificate> issueTestCertificate(const QByteArray &commonName, const QByteArray &subjectAltName,
                                                      QString *why)
{
    QTemporaryDir dir;
    const QString at = dir.path() + u'/';
    // "DNS:a.example" gives two lines, basicConstraints and subjectAltName; an empty name leaves
    // the first alone.
    const QByteArray extensions = "basicConstraints=CA:FALSE\n" +
                                  (subjectAltName.isEmpty() ? QByteArray() : "subjectAltName=" + subjectAltName + '\n');
    if (!writeTestFile(at + QStringLiteral("ca.pem"), FakeServer::testCertificatePem()) ||
        !writeTestFile(at + QStringLiteral("ca.key"), FakeServer::testKeyPem()) ||
        !writeTestFile(at + QStringLiteral("ext.cnf"), extensions)) {
        *why = QStringLiteral("cannot write the CA files");
        return std::nullopt;
    }
    const QString subject = QStringLiteral("/CN=") + QString::fromUtf8(commonName);
    // The || stops at the first failure, so the signing run finds req.pem in place. -nodes leaves
    // the key unencrypted, so no passphrase is asked for.
    if (!runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), at + QStringLiteral("key.pem"), QStringLiteral("-subj"), subject,
                     QStringLiteral("-out"), at + QStringLiteral("req.pem")},
                    why) ||
        !runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     at + QStringLiteral("req.pem"), QStringLiteral("-CA"), at + QStringLiteral("ca.pem"),
                     QStringLiteral("-CAkey"), at + QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                     QStringLiteral("7"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-extfile"),
                     at + QStringLiteral("ext.cnf"), QStringLiteral("-out"), at + QStringLiteral("cert.pem")},
                    why))
        return std::nullopt;
    // Read here because the destructor of dir deletes both files on return.
    return IssuedCertificate{readAll(at + QStringLiteral("cert.pem")), readAll(at + QStringLiteral("key.pem"))};
}
