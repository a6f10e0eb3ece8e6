/*
 * Drives the openssl program to produce throwaway signing material and points the process
 * environment at temporary places. A make() call runs three commands in turn, key, then
 * certificate, then PFX, each reading files the step before wrote into the temporary folder, and
 * stops at the first that fails. The folder and its files go away with the object, so it has to
 * outlive the use of their paths. The environment function must run before anything touches
 * OpenSSL.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

// Makes keys, self-signed certificates and PFX files at run time with the
// openssl command line and the GOST engine.
class GostTestKeys {
public:
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // Succeeds only on a normal exit with code 0. When openssl does not start or runs past 60
    // seconds it returns false early, leaving errorText untouched and printing no warning.
    static bool run(const QStringList &args, QString *errorText = nullptr)
    {
        QProcess p;
        // With stderr merged into stdout, readAll() picks up openssl's error messages too.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000))
            return false;
        const QString out = QString::fromLocal8Bit(p.readAll());
        if (errorText)
            *errorText = out;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning().noquote() << "openssl" << args.join(QLatin1Char(' ')) << "failed:" << out;
            return false;
        }
        return true;
    }

    // algorithm: gost2012_256, gost2012_512 or rsa. Writes <name>.key, <name>.pem, <name>.pfx.
    bool make(const QString &name, const QString &algorithm, const QString &password, const QString &subject,
              const QString &serial = QStringLiteral("0x1a2b3c"), const QStringList &pfxOptions = {})
    {
        const QString key = path(name + QStringLiteral(".key"));
        const QString pem = path(name + QStringLiteral(".pem"));
        const QString pfx = path(name + QStringLiteral(".pfx"));
        const bool gost = algorithm.startsWith(QStringLiteral("gost"));
        QStringList gen{QStringLiteral("genpkey")};
        if (gost)
            gen << QStringLiteral("-engine") << QStringLiteral("gost") << QStringLiteral("-algorithm") << algorithm
                << QStringLiteral("-pkeyopt") << QStringLiteral("paramset:A");
        else
            gen << QStringLiteral("-algorithm") << QStringLiteral("RSA") << QStringLiteral("-pkeyopt")
                << QStringLiteral("rsa_keygen_bits:2048");
        gen << QStringLiteral("-out") << key;
        if (!run(gen))
            return false;
        QStringList req{QStringLiteral("req")};
        if (gost)
            req << QStringLiteral("-engine") << QStringLiteral("gost");
        req << QStringLiteral("-x509") << QStringLiteral("-new") << QStringLiteral("-utf8") << QStringLiteral("-key")
            << key << QStringLiteral("-subj") << subject << QStringLiteral("-days") << QStringLiteral("365")
            << QStringLiteral("-set_serial") << serial << QStringLiteral("-out") << pem;
        // The digest has to match the key: gost2012_512 signs with md_gost12_512, the other GOST
        // keys with md_gost12_256, RSA with sha256.
        req << (algorithm == QStringLiteral("gost2012_512") ? QStringLiteral("-md_gost12_512")
                : gost                                      ? QStringLiteral("-md_gost12_256")
                                                            : QStringLiteral("-sha256"));
        if (!run(req))
            return false;
        QStringList p12{QStringLiteral("pkcs12")};
        if (gost)
            p12 << QStringLiteral("-engine") << QStringLiteral("gost");
        // The plus binds tighter than <<, so "pass:" and the password form one argument, even when
        // the password has spaces.
        p12 << QStringLiteral("-export") << QStringLiteral("-inkey") << key << QStringLiteral("-in") << pem
            << QStringLiteral("-name") << name << QStringLiteral("-passout") << QStringLiteral("pass:") + password
            << QStringLiteral("-out") << pfx << pfxOptions;
        return run(p12);
    }

    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The engine is loaded by the provider itself: the machine's OpenSSL
// configuration is replaced by an empty file before OpenSSL's first use, and
// the certificates folder lives under the Documents folder of a fresh HOME.
inline bool initProviderEnvironment(QTemporaryFile &emptyConfig, const QTemporaryDir &home)
{
    // A QTemporaryFile has no name until it is opened, so this comes before fileName() below.
    if (!emptyConfig.open())
        return false;
    qputenv("OPENSSL_CONF", emptyConfig.fileName().toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    return true;
}
