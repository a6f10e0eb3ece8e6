#include "json_models/form_elements/element_reader.h"

#include <cstring>

namespace element_reader {

QString text(std::string_view utf8)
{
    constexpr size_t kMaxCached = 24;
    if (utf8.empty())
        return QString(QStringLiteral(""));
    if (utf8.size() > kMaxCached)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));

    struct Slot {
        char bytes[kMaxCached];
        std::uint8_t size = 0;
        QString value;
    };
    static thread_local std::array<Slot, 2048> cache;

    std::uint32_t h = 2166136261u;
    for (char c : utf8)
        h = (h ^ std::uint8_t(c)) * 16777619u;
    Slot &slot = cache[h & (cache.size() - 1)];
    if (slot.size == utf8.size() && std::memcmp(slot.bytes, utf8.data(), utf8.size()) == 0)
        return slot.value;
    slot.value = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::memcpy(slot.bytes, utf8.data(), utf8.size());
    slot.size = std::uint8_t(utf8.size());
    return slot.value;
}

} // namespace element_reader
