#pragma once

#include <QString>

// The native cryptographic provider: OpenSSL 3 with the GOST engine. Every call
// is blocking and meant for a worker thread; replies are the JSON texts the
// "quorvit" channel carries. The key container of a certificate is the PFX copy
// named after its UUID in the certificates folder, opened with the password
// given to each call; nothing secret is kept between calls.
class OpenSslProvider final {
public:
    static bool initCSP();
    static QString addCertificate(const QString &path, const QString &password);
    static QString digest(const QString &certificateUUID, const QString &password, const QString &message);
    static QString sign(const QString &certificateUUID, const QString &password, const QString &digest);

    // Documents folder + "/certificates".
    static QString certificatesFolder();
    // The container file of an identifier; empty unless the identifier is a UUID.
    static QString containerPath(const QString &certificateUUID);
};
