#pragma once

// The GOST engine in the test's own process, as the default for every
// method, for OpenSSL's checks of what the client made (the client itself
// keeps GOST out of its default context).
// OpenSSL names its PKCS #7 type PKCS7; keep it out of the way of ours.
#ifndef PKCS7
#define PKCS7 OPENSSL_PKCS7
#define LK_GOST_ENGINE_RENAMED_PKCS7
#endif
#include <openssl/engine.h>
#include <openssl/err.h>
#ifdef LK_GOST_ENGINE_RENAMED_PKCS7
#undef PKCS7
#undef LK_GOST_ENGINE_RENAMED_PKCS7
#endif

inline bool loadGostEngineForChecks()
{
    ENGINE *e = ENGINE_by_id("gost");
    if (!e) {
        ERR_clear_error();
        return false;
    }
    const bool ok = ENGINE_init(e) && ENGINE_set_default(e, ENGINE_METHOD_ALL);
    ENGINE_free(e); // the functional reference from ENGINE_init keeps it
    return ok;
}
