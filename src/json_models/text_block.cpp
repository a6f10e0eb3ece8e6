#include "json_models/text_block.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

qsizetype utf8ToUtf16Simple(const char *utf8, std::size_t n, char16_t *out)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(utf8);
    const auto *const end = p + n;
    char16_t *d = out;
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
        // Two-byte sequences in a row; anything longer or broken is not ours.
        bool twoByte = false;
#if defined(__SSE2__)
        // Sixteen bytes at a time while they are eight two-byte sequences (a
        // Cyrillic word): as 16-bit lanes, the lead byte low, 110xxxxx and not
        // overlong, and the continuation high, 10xxxxxx.
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i form = _mm_and_si128(v, _mm_set1_epi16(short(0xC0E0)));
            const __m128i isPair = _mm_cmpeq_epi16(form, _mm_set1_epi16(short(0x80C0)));
            const __m128i overlong = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(0x1E)), _mm_setzero_si128());
            if (_mm_movemask_epi8(_mm_andnot_si128(overlong, isPair)) != 0xFFFF)
                break;
            const __m128i lead = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x1F)), 6);
            const __m128i trail = _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x3F));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_or_si128(lead, trail));
            p += 16;
            d += 8;
            twoByte = true;
        }
#endif
        while (p + 1 < end && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) {
            *d++ = char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            twoByte = true;
        }
        if (!twoByte)
            return -1;
    }
    return qsizetype(d - out);
}

namespace {
using Data = QTypedArrayData<char16_t>;
// An open block counts this many references on top of those of the texts'
// copies; sealing takes off all but one per text handed out.
constexpr int kOpenBias = 1 << 30;
// Blocks stay below the allocator's threshold for mapping pages of their own.
constexpr std::size_t kBlockUnits = 32 * 1024 - 64;
constexpr std::size_t kMinBlockUnits = 128;
// Longer texts get an allocation of their own rather than a block's tail.
constexpr std::size_t kOwnAllocationBytes = 2048;
} // namespace

namespace {
std::uint64_t loadWord8(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
std::uint32_t loadWord4(const char *p)
{
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
} // namespace

void TextBlock::forgetShared()
{
    if (!m_anyShared)
        return;
    for (Shared &s : m_shared)
        s.bytes = 0;
    m_anyShared = false;
}

bool TextBlock::open(std::size_t units)
{
    seal();
    // Past the estimate, each block doubles the one before.
    const std::size_t size =
        std::clamp(std::max(m_budget, 2 * m_lastSize), std::max(units, kMinBlockUnits), kBlockUnits);
    auto [header, data] = Data::allocate(qsizetype(size));
    if (!header)
        return false;
    header->ref_.storeRelaxed(kOpenBias);
    m_header = header;
    m_next = data;
    m_left = size;
    m_texts = 0;
    m_lastSize = size;
    return true;
}

void TextBlock::seal()
{
    forgetShared();
    if (!m_header)
        return;
    const int release = kOpenBias - m_texts;
    if (m_header->ref_.fetchAndAddOrdered(-release) == release)
        Data::deallocate(m_header);
    m_header = nullptr;
    m_next = nullptr;
    m_left = 0;
    m_texts = 0;
}

QString TextBlock::take(std::string_view utf8)
{
    const std::size_t n = utf8.size();
    if (n == 0)
        return QString(QStringLiteral(""));
    if (n > kOwnAllocationBytes || (m_left < n + 1 && !open(n + 1)))
        return QString::fromUtf8(utf8.data(), qsizetype(n));
    // Each text of the document takes at least its bytes and a quote.
    m_budget -= std::min(m_budget, n + 1);

    Shared *slot = nullptr;
    std::uint64_t words[3] = {};
    if (n <= kSharedBytes) {
        const char *const p = utf8.data();
        if (n >= 8) {
            words[0] = loadWord8(p);
            words[1] = loadWord8(p + std::min<std::size_t>(8, n - 8));
            words[2] = loadWord8(p + n - 8);
        } else if (n >= 4) {
            words[0] = loadWord4(p) | (std::uint64_t(loadWord4(p + n - 4)) << 32);
        } else {
            words[0] = std::uint8_t(p[0]) | (std::uint64_t(std::uint8_t(p[n / 2])) << 8) |
                       (std::uint64_t(std::uint8_t(p[n - 1])) << 16);
        }
        const std::uint64_t h =
            (words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull) ^ (words[2] >> 7) ^ n) * 0xC2B2AE3D27D4EB4Full;
        slot = &m_shared[h >> (64 - kSharedBits)];
        if (slot->bytes == n && slot->words[0] == words[0] && slot->words[1] == words[1] &&
            slot->words[2] == words[2]) {
            // One more text of the block, counted when it is sealed.
            ++m_texts;
            return QString(
                QString::DataPointer(static_cast<Data *>(m_header), const_cast<char16_t *>(slot->data), slot->units));
        }
    }

    char16_t *const first = m_next;
    qsizetype size = utf8ToUtf16Simple(utf8.data(), n, first);
    if (size < 0) {
        // Never more UTF-16 units than bytes, broken sequences included.
        const QString qt = QString::fromUtf8(utf8.data(), qsizetype(n));
        size = qt.size();
        std::memcpy(first, qt.constData(), std::size_t(size) * sizeof(char16_t));
    }
    first[size] = u'\0';
    m_next += size + 1;
    m_left -= std::size_t(size) + 1;
    ++m_texts;
    if (slot) {
        std::memcpy(slot->words, words, sizeof words);
        slot->bytes = std::uint32_t(n);
        slot->units = std::uint32_t(size);
        slot->data = first;
        m_anyShared = true;
    }
    return QString(QString::DataPointer(static_cast<Data *>(m_header), first, size));
}

namespace {
using Bytes = QTypedArrayData<char>;
constexpr std::size_t kBlockBytes = 64 * 1024 - 64;
constexpr std::size_t kMinBlockBytes = 256;
} // namespace

bool Utf8TextBlock::open(std::size_t bytes)
{
    seal();
    // Past the estimate, each block doubles the one before.
    const std::size_t size =
        std::clamp(std::max(m_budget, 2 * m_lastSize), std::max(bytes, kMinBlockBytes), kBlockBytes);
    auto [header, data] = Bytes::allocate(qsizetype(size));
    if (!header)
        return false;
    header->ref_.storeRelaxed(kOpenBias);
    m_header = header;
    m_next = data;
    m_left = size;
    m_texts = 0;
    m_lastSize = size;
    return true;
}

void Utf8TextBlock::seal()
{
    if (!m_header)
        return;
    const int release = kOpenBias - m_texts;
    if (m_header->ref_.fetchAndAddOrdered(-release) == release)
        Bytes::deallocate(m_header);
    m_header = nullptr;
    m_next = nullptr;
    m_left = 0;
    m_texts = 0;
}

FormText Utf8TextBlock::own(std::string_view utf8)
{
    if (utf8.empty())
        return FormText::fromUtf8(QByteArray(""));
    return FormText::fromUtf8(QByteArray(utf8.data(), qsizetype(utf8.size())));
}
