// libFuzzer target: any bytes through the section-form decoder. A failure must
// come back as a value with a reason, and a decoded form's texts must read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "json_models/personal_account_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto r = decodeForm(bytes);
    if (!r.ok() && r.error().isEmpty())
        std::abort();
    // Texts are converted where they are read: read them all back.
    if (r.ok())
        (void)r->toJson();
    return 0;
}
