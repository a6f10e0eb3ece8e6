#include "json_models/form_elements/element_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace element_reader {

QString fromUtf8(std::string_view utf8)
{
    const auto *const begin = reinterpret_cast<const std::uint8_t *>(utf8.data());
    const auto *const end = begin + utf8.size();
    if (begin == end)
        return QString::fromUtf8(utf8.data(), 0);
    // Never more UTF-16 units than bytes.
    QString out(qsizetype(utf8.size()), Qt::Uninitialized);
    char16_t *const first = reinterpret_cast<char16_t *>(out.data());
    char16_t *d = first;
    const std::uint8_t *p = begin;
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while they are ASCII. The output is never
        // ahead of the input, so sixteen units always fit.
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const int high = _mm_movemask_epi8(v);
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 8), _mm_unpackhi_epi8(v, zero));
            if (high == 0) {
                p += 16;
                d += 16;
                continue;
            }
            const int ascii = __builtin_ctz(unsigned(high));
            p += ascii;
            d += ascii;
            break;
        }
        if (p == end)
            break;
#endif
        const std::uint8_t c = *p;
        if (c < 0x80) {
            *d++ = c;
            ++p;
            continue;
        }
        // Two-byte sequences in a row; anything longer or broken goes to Qt,
        // which also decides what a malformed sequence becomes.
        bool twoByte = false;
        while (p + 1 < end && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) {
            *d++ = char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            twoByte = true;
        }
        if (!twoByte)
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
    out.truncate(qsizetype(d - first));
    return out;
}

QString text(std::string_view utf8)
{
    constexpr size_t kMaxCached = 24;
    if (utf8.empty())
        return QString(QStringLiteral(""));
    if (utf8.size() > kMaxCached)
        return fromUtf8(utf8);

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
    slot.value = fromUtf8(utf8);
    std::memcpy(slot.bytes, utf8.data(), utf8.size());
    slot.size = std::uint8_t(utf8.size());
    return slot.value;
}

} // namespace element_reader
