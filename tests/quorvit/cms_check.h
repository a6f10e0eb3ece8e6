#pragma once

// OpenSSL's own check of a detached CMS signature (GOST needs
// loadGostEngineForChecks() first). OpenSSL names its PKCS #7 type PKCS7;
// keep it out of the way of ours.
#define PKCS7 OPENSSL_PKCS7
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#undef PKCS7

#include "gost_engine.h"

#include <QByteArray>
#include <QDebug>

struct CmsPtr {
    CMS_ContentInfo *p = nullptr;
    ~CmsPtr() { CMS_ContentInfo_free(p); }
};

inline bool cmsVerify(CMS_ContentInfo *cms, const QByteArray &data)
{
    BIO *content = BIO_new_mem_buf(data.constData(), int(data.size()));
    const int ok = CMS_verify(cms, nullptr, nullptr, content, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
    BIO_free(content);
    if (ok != 1) {
        char buf[256];
        while (const unsigned long e = ERR_get_error()) {
            ERR_error_string_n(e, buf, sizeof buf);
            qInfo() << "CMS_verify:" << buf;
        }
    }
    return ok == 1;
}

// The DER of a detached signature verified over data.
inline bool cmsVerifyDer(const QByteArray &der, const QByteArray &data)
{
    CmsPtr cms;
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    cms.p = d2i_CMS_ContentInfo(nullptr, &p, long(der.size()));
    return cms.p && cmsVerify(cms.p, data);
}
