// libFuzzer target: any bytes through the DER reader and the X.509
// certificate reader over what it read, and the same bytes as a PEM text.
// A malformed input is refused with an exception the package catches at its
// face (std::exception); any other end is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "quorvit/models/x509_certificate.h"
#include "quorvit/utils/der.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const Asn1Object first = DerReader::readFirst(bytes);
        // What was read lies within the bytes.
        if (first.encoded.size() > bytes.size() || first.content.size() > first.encoded.size())
            std::abort();
        first.dump();
        X509Certificate::fromAsn1(first);
    } catch (const std::exception &) {
    }
    try {
        DerReader::readAll(bytes);
    } catch (const std::exception &) {
    }
    try {
        X509Certificate::fromPem(QString::fromLatin1(bytes.toBase64()));
    } catch (const std::exception &) {
    }
    return 0;
}
