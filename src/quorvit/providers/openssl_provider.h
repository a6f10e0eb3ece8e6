#pragma once

#include <QString>

#include <chrono>

#include "data_parsers/result.h"

class RawJsonText;

// The native cryptographic provider: OpenSSL 3 with GOST. Every call is
// blocking and meant for a worker thread; replies are the JSON texts the
// "quorvit" channel carries. The key container of a certificate is the PFX copy
// named after its UUID in the certificates folder, opened with the password
// given to each call; nothing secret is kept between calls, except inside a
// SignatureScope. Digests are computed here through the GOST provider in a
// library context of the package's own; keys are opened and used only in the
// signer program (lk-gost-signer, which loads the GOST engine), so GOST never
// enters this process's default OpenSSL context.
class OpenSslProvider final {
public:
    // Held around the calls of one signature (its digests and its sign).
    // While one is held, a container these calls unlocked is kept with the
    // password that unlocked it, so a later call with the same password and
    // the same file bytes skips the key derivations; a call with any other
    // password or bytes opens the container as usual. When the last scope
    // ends, the kept key and password are wiped.
    class SignatureScope final {
    public:
        SignatureScope();
        ~SignatureScope();
        SignatureScope(const SignatureScope &) = delete;
        SignatureScope &operator=(const SignatureScope &) = delete;
    };

    // Loads the digests and starts the signer program; when either is not
    // ready, why not (the user's message and its details).
    static Result<> init();
    static bool initCSP() { return init().ok(); }
    static QString addCertificate(const QString &path, const QString &password);
    static QString digest(const QString &certificateUUID, const QString &password, const QString &message);
    // The same over a text that stays in the reply it came in.
    static QString digest(const QString &certificateUUID, const QString &password, const RawJsonText &message);
    static QString sign(const QString &certificateUUID, const QString &password, const QString &digest);

    // Documents folder + "/certificates".
    static QString certificatesFolder();
    // The container file of an identifier; empty unless the identifier is a UUID.
    static QString containerPath(const QString &certificateUUID);
    // Containers kept for open signature scopes (tests).
    static int keptContainerCount();
    // The signer program's process, 0 when none runs (tests).
    static qint64 signerProcessId();
    // How long a request waits for the signer program's answer (tests).
    static void setSignerTimeout(std::chrono::milliseconds timeout);
};
