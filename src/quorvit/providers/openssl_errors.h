#pragma once

#include <QString>
#include <QStringList>

#include <openssl/err.h>

// OpenSSL's queued errors as one line, the queue emptied. Header-only: the
// signer program shares it without linking the client's library.
inline QString opensslErrors()
{
    QStringList out;
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        out << QString::fromLatin1(buf);
    }
    return out.join(QStringLiteral("; "));
}
