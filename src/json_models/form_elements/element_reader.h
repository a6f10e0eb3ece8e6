#pragma once

#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_models/form_elements/button_fields.h"
#include "json_models/form_elements/record_members.h"
#include "json_models/form_text.h"
#include "json_models/json_reader.h"

// Table-driven reading of element records: one pass over the object's entries
// in document order, each entry looked up in the record's key table. Values
// are kept as the text the server sent; a failure is recorded in the
// document's state (JsonValue::fail) and the caller checks ok().
namespace element_reader {

// The first and the last Word of a and b agree (n >= sizeof(Word)).
template <class Word>
bool sameEnds(const char *a, const char *b, std::size_t n)
{
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// a and b hold n bytes each; short runs are compared without a call.
inline bool sameBytes(const char *a, const char *b, std::size_t n)
{
    if (n > 16)
        return std::memcmp(a, b, n) == 0;
    if (n >= 8)
        return sameEnds<std::uint64_t>(a, b, n);
    if (n >= 4)
        return sameEnds<std::uint32_t>(a, b, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

template <class T>
struct Field {
    const char *key; // nullptr: the field has no key and keeps its default
    const char *alt; // lower-case alternative tried when key is absent or null
    FormText T::*member;
    FormText def;
    bool required = false;
};

// The most fields a table holds: read() notes where each field came from in
// an array of this size, so a table with more does not compile.
constexpr std::size_t kMaxFields = 64;

template <class T>
class Table final {
public:
    enum Kind : std::uint8_t { Primary, Alt, Dropped };
    struct Hit {
        int field;
        Kind kind;
    };

    template <std::size_t N>
    Table(const Field<T> (&fields)[N], std::initializer_list<const char *> dropped = {})
        : Table(std::vector<Field<T>>(std::begin(fields), std::end(fields)), dropped, Counted{})
    {
        static_assert(N <= kMaxFields, "a table holds at most kMaxFields fields");
    }
    template <std::size_t N>
    Table(const std::array<Field<T>, N> &fields, std::initializer_list<const char *> dropped = {})
        : Table(std::vector<Field<T>>(fields.begin(), fields.end()), dropped, Counted{})
    {
        static_assert(N <= kMaxFields, "a table holds at most kMaxFields fields");
    }

private:
    struct Counted {}; // the fields were counted by the constructors above
    Table(std::vector<Field<T>> fields, std::initializer_list<const char *> dropped, Counted)
        : m_fields(std::move(fields))
    {
        for (int i = 0; i < int(m_fields.size()); ++i) {
            if (m_fields[i].key)
                insert(m_fields[i].key, Hit{i, Primary});
            if (m_fields[i].alt)
                insert(m_fields[i].alt, Hit{i, Alt});
            if (m_fields[i].required)
                m_required.push_back(i);
        }
        for (const char *k : dropped)
            insert(k, Hit{-1, Dropped});
        // The defaults' bytes live as long as the table (for the program), so
        // records copied from the prototype share them without counting.
        m_defaults.reserve(m_fields.size());
        for (const auto &f : m_fields) {
            if (f.def.isNull())
                continue;
            m_defaults.push_back(f.def.utf8Bytes());
            const QByteArray &kept = m_defaults.back();
            m_prototype.*(f.member) =
                FormText::fromUtf8(QByteArray::fromRawData(kept.isEmpty() ? "" : kept.constData(), kept.size()));
        }
    }

public:
    const Hit *find(std::string_view key) const
    {
        if (key.empty())
            return nullptr;
        for (std::size_t i = slotOf(key);; i = (i + 1) & kMask) {
            const Slot &s = m_slots[i];
            if (!s.key)
                return nullptr;
            if (s.size == key.size() && sameBytes(s.key, key.data(), key.size()))
                return &s.hit;
        }
    }
    const std::vector<Field<T>> &fields() const { return m_fields; }
    // The fields that must come under their key.
    const std::vector<int> &required() const { return m_required; }
    // A record holding every field's default, which reading starts from.
    const T &prototype() const { return m_prototype; }

private:
    // Open addressing on length and three bytes of the key; tables hold a few
    // dozen keys, so probes stay short.
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kMask = kSlots - 1;
    struct Slot {
        const char *key = nullptr;
        std::size_t size = 0;
        Hit hit{};
    };
    static std::size_t slotOf(std::string_view key)
    {
        const auto b = [&](std::size_t i) { return std::size_t(std::uint8_t(key[i])); };
        return (key.size() * 131 + b(0) * 31 + b(key.size() / 2) * 7 + b(key.size() - 1)) & kMask;
    }
    void insert(const char *key, Hit hit)
    {
        const std::string_view k(key);
        if (k.empty() || find(k))
            return; // the first mention of a key wins
        std::size_t i = slotOf(k);
        while (m_slots[i].key)
            i = (i + 1) & kMask;
        m_slots[i] = Slot{key, k.size(), hit};
        ++m_used;
        Q_ASSERT(m_used < kSlots / 2);
    }

    std::vector<Field<T>> m_fields;
    std::vector<int> m_required;
    T m_prototype;
    std::vector<QByteArray> m_defaults;
    std::array<Slot, kSlots> m_slots{};
    std::size_t m_used = 0;
};

// Text of a value of a document, in the document's text block (see
// JsonValue::utf8Texts()); with no block, bytes of its own.
inline FormText text(Utf8TextBlock *block, std::string_view utf8)
{
    return block ? block->take(utf8) : Utf8TextBlock::own(utf8);
}

// The same text as QString::fromUtf8, converted in place for ASCII and
// two-byte sequences (Latin and Cyrillic) and left to Qt for anything else.
QString fromUtf8(std::string_view utf8);

inline void failNotText(const JsonValue &v) { v.fail(QStringLiteral("expected text")); }

// Containers and menus read their children recursively; deeper nesting than
// this fails the document instead of running out of stack.
constexpr int kMaxNesting = 200;

class NestingGuard final {
public:
    explicit NestingGuard(const JsonValue &v) : m_ok(++depth() <= kMaxNesting)
    {
        if (!m_ok)
            v.fail(QStringLiteral("elements are nested too deeply"));
    }
    ~NestingGuard() { --depth(); }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    bool ok() const { return m_ok; }

private:
    static int &depth()
    {
        static thread_local int d = 0;
        return d;
    }
    bool m_ok;
};

// What happens to an entry that the table does not name.
struct IgnoreRest {
    void operator()(std::string_view, const JsonValue &) const {}
};

// Fills rec, a copy of the table's prototype, by the table. When entriesChecked, the record examines every entry
// of its object and a null anywhere fails the document (containers, buttons,
// menus); otherwise null under a key counts as absent. rest(key, value) gets
// the entries the table does not name.
template <class T, class Rest = IgnoreRest>
void read(const Table<T> &table, const JsonValue &obj, T &rec, bool entriesChecked = false, Rest &&rest = {})
{
    const auto &fields = table.fields();
    // 0: default, 1: from the key, 2: from the alternative
    std::array<std::uint8_t, kMaxFields> from{};
    std::vector<std::pair<int, JsonValue>> badAlts;
    Utf8TextBlock *const block = obj.utf8Texts();

    obj.forEachMemberElement([&](std::string_view key, simdjson::dom::element el) {
        const auto *hit = table.find(key);
        if (!hit) {
            rest(key, obj.member(key, el));
            return;
        }
        std::string_view utf8;
        if (el.get_string().get(utf8) == simdjson::SUCCESS) {
            switch (hit->kind) {
            case Table<T>::Primary:
                if (from[hit->field] != 1) {
                    rec.*(fields[hit->field].member) = text(block, utf8);
                    from[hit->field] = 1;
                }
                break;
            case Table<T>::Alt:
                if (from[hit->field] == 0) {
                    rec.*(fields[hit->field].member) = text(block, utf8);
                    from[hit->field] = 2;
                }
                break;
            case Table<T>::Dropped:
                break;
            }
            return;
        }
        const JsonValue v = obj.member(key, el);
        if (el.is_null()) {
            if (entriesChecked)
                v.fail(QStringLiteral("null is not allowed here"));
        } else if (hit->kind == Table<T>::Alt) {
            badAlts.emplace_back(hit->field, v);
        } else {
            failNotText(v);
        }
    });

    // A wrong kind under the alternative only matters when the alternative is used.
    for (const auto &[field, v] : badAlts) {
        if (from[field] == 0)
            failNotText(v);
    }
    for (const int i : table.required()) {
        if (from[i] != 1)
            obj.fail(QStringLiteral("required text \"%1\" is missing").arg(QLatin1StringView(fields[i].key)));
    }
}

// The shared button fields (ButtonFields) with their keys and defaults,
// followed by the kind's own fields.
template <class T, std::size_t N>
std::array<Field<T>, 18 + N> buttonFields(const Field<T> (&own)[N])
{
    static_assert(std::is_base_of_v<ButtonFields, T>);
    const Field<T> shared[]{
        {"Type", nullptr, &T::type, {}},
        {"Left", nullptr, &T::left, QStringLiteral("0")},
        {"Top", nullptr, &T::top, QStringLiteral("0")},
        {"Width", nullptr, &T::width, {}},
        {"Height", nullptr, &T::height, {}},
        {"Font-name", nullptr, &T::fontName, {}},
        {"Font-size", nullptr, &T::fontSize, QStringLiteral("12")},
        {"Font-style", nullptr, &T::fontStyle, {}},
        {"Font-color", nullptr, &T::fontColor, {}},
        {"Back-color", nullptr, &T::backColor, {}},
        {"Anchors", nullptr, &T::anchors, {}},
        {"Enabled", nullptr, &T::enabled, {}},
        {"Text", "text", &T::text, {}},
        {"ImageIndex", nullptr, &T::imageIndex, {}},
        {"DrawFrame", nullptr, &T::drawFrame, QStringLiteral("0")},
        {"OnClick", nullptr, &T::onClick, {}},
        {"Visible", nullptr, &T::visible, QStringLiteral("1")},
        {"RCDATA", "rCDATA", &T::rCDATA, {}},
    };
    static_assert(sizeof shared / sizeof shared[0] == 18);
    std::array<Field<T>, 18 + N> fields{};
    std::copy(std::begin(shared), std::end(shared), fields.begin());
    std::copy(std::begin(own), std::end(own), fields.begin() + 18);
    return fields;
}

// Diagnostic dump: the given keys and texts.
inline QJsonObject dump(std::initializer_list<std::pair<const char *, const FormText *>> items)
{
    QJsonObject o;
    for (const auto &[key, value] : items)
        o.insert(QLatin1StringView(key), value->toString());
    return o;
}

template <class List>
QJsonArray dumpList(const List &list);

} // namespace element_reader

#include <QJsonArray>

template <class List>
QJsonArray element_reader::dumpList(const List &list)
{
    QJsonArray a;
    for (const auto &e : list)
        a.append(e.toJson());
    return a;
}


// fromJson and appendFromJson of a record from its table and its reading
// function, both starting from the table's prototype; appendFromJson builds
// the record where it stays, at the end of the list.
#define LK_RECORD_READERS(T, table, readInto)                                                                          \
    T T::fromJson(const JsonValue &obj)                                                                                \
    {                                                                                                                  \
        T rec(table().prototype());                                                                                    \
        readInto(obj, rec);                                                                                            \
        return rec;                                                                                                    \
    }                                                                                                                  \
    T &T::appendFromJson(QList<T> &list, const JsonValue &obj)                                                         \
    {                                                                                                                  \
        T &rec = list.emplaceBack(table().prototype());                                                                \
        readInto(obj, rec);                                                                                            \
        return rec;                                                                                                    \
    }

// The same for a record that its table alone reads.
#define LK_PLAIN_RECORD_READERS(T, table)                                                                              \
    namespace {                                                                                                        \
    void read##T(const JsonValue &obj, T &rec) { element_reader::read(table(), obj, rec); }                            \
    }                                                                                                                  \
    LK_RECORD_READERS(T, table, read##T)

#define LK_RECORD_SPECIAL_MEMBERS_DEFAULT(T)                                                                           \
    T::T() = default;                                                                                                  \
    T::~T() = default;                                                                                                 \
    T::T(const T &) = default;                                                                                         \
    T::T(T &&) noexcept = default;                                                                                     \
    T &T::operator=(const T &) = default;                                                                              \
    T &T::operator=(T &&) noexcept = default
