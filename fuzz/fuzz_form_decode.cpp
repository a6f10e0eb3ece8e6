// libFuzzer target: any bytes through the section-form decoder. A failure must
// come back as a value with a reason.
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
    return 0;
}
