#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
