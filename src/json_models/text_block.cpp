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
    return QString(QString::DataPointer(static_cast<Data *>(m_header), first, size));
}
