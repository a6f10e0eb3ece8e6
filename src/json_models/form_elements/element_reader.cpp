#include "json_models/form_elements/element_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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

namespace {
// Hash of a short text, eight bytes at a time; the tail is read with fixed-size
// loads that overlap rather than past the end.
std::uint64_t hashOf(std::string_view utf8)
{
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    const auto mix = [](std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * k;
        return h ^ (h >> 29);
    };
    const char *p = utf8.data();
    const std::size_t n = utf8.size();
    std::uint64_t h = std::uint64_t(n) * k;
    std::uint64_t w = 0;
    if (n >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::memcpy(&w, p + i, 8);
            h = mix(h, w);
        }
        if (i < n) {
            std::memcpy(&w, p + n - 8, 8);
            h = mix(h, w);
        }
    } else if (n >= 4) {
        std::uint32_t a;
        std::uint32_t b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        h = mix(h, (std::uint64_t(a) << 32) | b);
    } else if (n > 0) {
        h = mix(h, std::uint64_t(std::uint8_t(p[0])) << 16 | std::uint64_t(std::uint8_t(p[n / 2])) << 8 |
                       std::uint8_t(p[n - 1]));
    }
    return h ^ (h >> 32);
}

// Repeated texts, kept for the life of the process and shared by every thread.
// A text from here is a QString over raw data: copying and dropping it touches
// no reference count and no memory of its own. The store is bounded; once it is
// full, texts are made as ordinary strings.
class InternedTexts final {
public:
    static InternedTexts &instance()
    {
        static InternedTexts *texts = new InternedTexts; // never destroyed: its texts outlive every record
        return *texts;
    }

    // The interned copy of value (whose UTF-8 is utf8), or value itself when
    // the store is full.
    QString intern(std::string_view utf8, const QString &value)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_texts.find(utf8);
        if (it != m_texts.end())
            return it->second;
        const qsizetype n = value.size();
        if (m_used + std::size_t(n) + 1 > kMaxUnits || m_texts.size() >= kMaxTexts)
            return value;
        if (m_chunkLeft < std::size_t(n) + 1) {
            const std::size_t size = std::max(kChunkUnits, std::size_t(n) + 1);
            m_chunks.push_back(std::make_unique<char16_t[]>(size));
            m_next = m_chunks.back().get();
            m_chunkLeft = size;
        }
        char16_t *copy = m_next;
        std::memcpy(copy, value.constData(), std::size_t(n) * sizeof(char16_t));
        copy[n] = u'\0';
        m_next += n + 1;
        m_chunkLeft -= std::size_t(n) + 1;
        m_used += std::size_t(n) + 1;
        const QString interned = QString::fromRawData(reinterpret_cast<const QChar *>(copy), n);
        m_texts.emplace(std::string(utf8), interned);
        return interned;
    }

private:
    static constexpr std::size_t kChunkUnits = 16 * 1024;
    // At most 512 KB of UTF-16 in 16,384 texts.
    static constexpr std::size_t kMaxUnits = 256 * 1024;
    static constexpr std::size_t kMaxTexts = 16 * 1024;
    std::mutex m_mutex;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    char16_t *m_next = nullptr;
    std::size_t m_chunkLeft = 0;
    std::size_t m_used = 0;
};


} // namespace

QString text(std::string_view utf8)
{
    constexpr std::size_t kMaxCached = 128;
    if (utf8.empty())
        return QString(QStringLiteral(""));
    if (utf8.size() > kMaxCached)
        return fromUtf8(utf8);

    // Two ways per set; a text gets a way only on its second sighting (the
    // doorkeeper remembers the hashes of texts seen once), so texts seen once
    // (entry names, unique captions) never push out the repeated ones. A new
    // text takes the way with fewer hits and halves the other's. A text that
    // gets a way is interned.
    struct Way {
        std::uint64_t hash = 0;
        std::uint32_t hits = 0;
        std::string bytes;
        QString value;
    };
    struct Set {
        Way way[2];
    };
    static thread_local std::array<Set, 1024> cache;
    static thread_local std::array<std::uint32_t, 4096> doorkeeper{};

    const std::uint64_t h = hashOf(utf8);
    Set &set = cache[h & (cache.size() - 1)];
    for (Way &w : set.way) {
        if (w.hash == h && w.bytes.size() == utf8.size() && sameBytes(w.bytes.data(), utf8.data(), utf8.size())) {
            w.hits += w.hits < 0xFFFF;
            return w.value;
        }
    }
    std::uint32_t &seen = doorkeeper[(h >> 20) & (doorkeeper.size() - 1)];
    const auto tag = std::uint32_t(h >> 32) | 1u;
    if (seen != tag) {
        seen = tag;
        return fromUtf8(utf8);
    }
    Way &victim = set.way[0].hits <= set.way[1].hits ? set.way[0] : set.way[1];
    Way &other = &victim == &set.way[0] ? set.way[1] : set.way[0];
    other.hits /= 2;
    victim.hash = h;
    victim.hits = 0;
    victim.bytes.assign(utf8.data(), utf8.size());
    victim.value = InternedTexts::instance().intern(utf8, fromUtf8(utf8));
    return victim.value;
}

} // namespace element_reader
