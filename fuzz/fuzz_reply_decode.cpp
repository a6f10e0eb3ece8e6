// libFuzzer target: any bytes through the command-reply decoder. A failure
// must come back as a value with a reason; a success keeps the whole text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "json_models/button_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto r = decodeReply(bytes);
    if (!r.ok() && r.error().isEmpty())
        std::abort();
    if (r.ok() && r->jsbody != QString::fromUtf8(bytes))
        std::abort();
    return 0;
}
