#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json_models/form_text.h"

// Converts n bytes of UTF-8 at utf8 into out (room for n units) while they are
// ASCII or two-byte sequences (Latin, Cyrillic) and returns the units written;
// -1 at anything else, which is left to QString::fromUtf8.
qsizetype utf8ToUtf16Simple(const char *utf8, std::size_t n, char16_t *out);

// The texts of one document, converted into a few shared UTF-16 blocks
// instead of one allocation each. Every text is a QString over its stretch of
// a block, terminated, holding a reference to the block: copies share it, a
// text that is changed detaches as usual, and the block is freed with its last
// text. Used by one thread at a time; the texts themselves go anywhere.
class TextBlock final {
public:
    TextBlock() = default;
    ~TextBlock() { seal(); }
    TextBlock(const TextBlock &) = delete;
    TextBlock &operator=(const TextBlock &) = delete;

    // Starts over for a document of `bytes` bytes. Its texts never need more
    // UTF-16 units than that, and names, structure and the quotes take about
    // half of a form, so blocks are sized for half; more blocks follow if the
    // texts need them.
    void reset(std::size_t bytes)
    {
        seal();
        m_budget = bytes / 2;
        m_lastSize = 0;
    }
    // QString::fromUtf8 of the bytes ("" stays a non-null empty text). A
    // short text met again in the open block shares the first one's units.
    QString take(std::string_view utf8);
    // Hands the open block over to its texts: the block now lives exactly as
    // long as they do. Nothing is written to it afterwards.
    void seal();

private:
    // A short text of the open block by its bytes, read as three words that
    // overlap where it is shorter than 24 bytes (its size tells them apart).
    static constexpr std::size_t kSharedBytes = 24;
    static constexpr int kSharedBits = 9;
    static constexpr std::size_t kSharedSlots = std::size_t(1) << kSharedBits;
    struct Shared {
        std::uint64_t words[3];
        std::uint32_t bytes = 0; // 0: free
        std::uint32_t units = 0;
        const char16_t *data = nullptr;
    };

    bool open(std::size_t units);
    void forgetShared();

    std::array<Shared, kSharedSlots> m_shared{};
    bool m_anyShared = false;

    QArrayData *m_header = nullptr;
    char16_t *m_next = nullptr;
    std::size_t m_left = 0;
    int m_texts = 0; // texts handed out from the open block
    std::size_t m_budget = 0;
    std::size_t m_lastSize = 0; // units of the previous block
};

// The texts of one document as UTF-8 in a few shared blocks: each text is
// copied once, terminated, and holds a reference to its block (as TextBlock's
// texts do); the block goes with its last text. Used by one thread at a time.
class Utf8TextBlock final {
public:
    Utf8TextBlock() = default;
    ~Utf8TextBlock() { seal(); }
    Utf8TextBlock(const Utf8TextBlock &) = delete;
    Utf8TextBlock &operator=(const Utf8TextBlock &) = delete;

    // Starts over for a document of `bytes` bytes, sized as TextBlock's.
    void reset(std::size_t bytes)
    {
        seal();
        m_budget = bytes / 2;
        m_lastSize = 0;
    }
    // The bytes as a text ("" stays a non-null empty text).
    FormText take(std::string_view utf8)
    {
        const std::size_t n = utf8.size();
        if (n == 0 || n > kOwnAllocation || (m_left < n + 1 && !open(n + 1)))
            return own(utf8);
        m_budget -= std::min(m_budget, n + 1);
        char *const first = m_next;
        std::memcpy(first, utf8.data(), n);
        first[n] = '\0';
        m_next += n + 1;
        m_left -= n + 1;
        ++m_texts;
        return FormText::fromUtf8(
            QByteArray(QByteArray::DataPointer(static_cast<QTypedArrayData<char> *>(m_header), first, qsizetype(n))));
    }
    // The bytes as a text of its own.
    static FormText own(std::string_view utf8);
    // Hands the open block over to its texts; nothing is written to it afterwards.
    void seal();

private:
    // Longer texts get an allocation of their own rather than a block's tail.
    static constexpr std::size_t kOwnAllocation = 4096;
    bool open(std::size_t bytes);

    QArrayData *m_header = nullptr;
    char *m_next = nullptr;
    std::size_t m_left = 0;
    int m_texts = 0; // texts handed out from the open block
    std::size_t m_budget = 0;
    std::size_t m_lastSize = 0;
};
