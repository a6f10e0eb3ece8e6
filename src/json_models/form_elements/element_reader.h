#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json_models/json_reader.h"

// Table-driven reading of element records: one pass over the object's entries
// in document order, each entry looked up in the record's key table. Values
// are kept as the text the server sent; a failure is recorded in the
// document's state (JsonValue::fail) and the caller checks ok().
namespace element_reader {

template <class T>
struct Field {
    const char *key;  // nullptr: the field has no key and keeps its default
    const char *alt;  // lower-case alternative tried when key is absent or null
    QString T::*member;
    QString def;
    bool required = false;
};

template <class T>
class Table final {
public:
    enum Kind : std::uint8_t { Primary, Alt, Dropped };
    struct Hit {
        int field;
        Kind kind;
    };

    Table(std::initializer_list<Field<T>> fields, std::initializer_list<const char *> dropped = {})
        : m_fields(fields)
    {
        for (int i = 0; i < int(m_fields.size()); ++i) {
            if (m_fields[i].key)
                m_index.try_emplace(std::string_view(m_fields[i].key), Hit{i, Primary});
            if (m_fields[i].alt)
                m_index.try_emplace(std::string_view(m_fields[i].alt), Hit{i, Alt});
        }
        for (const char *k : dropped)
            m_index.try_emplace(std::string_view(k), Hit{-1, Dropped});
    }

    const Hit *find(std::string_view key) const
    {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &it->second;
    }
    const std::vector<Field<T>> &fields() const { return m_fields; }

private:
    std::vector<Field<T>> m_fields;
    std::unordered_map<std::string_view, Hit> m_index;
};

inline QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

inline void failNotText(const JsonValue &v) { v.fail(QStringLiteral("expected text")); }

// What happens to an entry that the table does not name.
struct IgnoreRest {
    void operator()(std::string_view, const JsonValue &) const {}
};

// Fills rec by the table. When entriesChecked, the record examines every entry
// of its object and a null anywhere fails the document (containers, buttons,
// menus); otherwise null under a key counts as absent. rest(key, value) gets
// the entries the table does not name.
template <class T, class Rest = IgnoreRest>
void read(const Table<T> &table, const JsonValue &obj, T &rec, bool entriesChecked = false, Rest &&rest = {})
{
    const auto &fields = table.fields();
    // 0: default, 1: from the key, 2: from the alternative
    std::array<std::uint8_t, 64> from{};
    for (const auto &f : fields)
        rec.*(f.member) = f.def;
    std::vector<std::pair<int, JsonValue>> badAlts;

    obj.forEachMemberView([&](std::string_view key, const JsonValue &v) {
        const auto *hit = table.find(key);
        if (!hit) {
            rest(key, v);
            return;
        }
        if (v.isNull()) {
            if (entriesChecked)
                v.fail(QStringLiteral("null is not allowed here"));
            return;
        }
        if (!v.isString()) {
            if (hit->kind == Table<T>::Alt)
                badAlts.emplace_back(hit->field, v);
            else
                failNotText(v);
            return;
        }
        switch (hit->kind) {
        case Table<T>::Primary:
            if (from[hit->field] != 1) {
                rec.*(fields[hit->field].member) = text(v.stringView());
                from[hit->field] = 1;
            }
            break;
        case Table<T>::Alt:
            if (from[hit->field] == 0) {
                rec.*(fields[hit->field].member) = text(v.stringView());
                from[hit->field] = 2;
            }
            break;
        case Table<T>::Dropped:
            break;
        }
    });

    // A wrong kind under the alternative only matters when the alternative is used.
    for (const auto &[field, v] : badAlts) {
        if (from[field] == 0)
            failNotText(v);
    }
    for (int i = 0; i < int(fields.size()); ++i) {
        if (fields[i].required && from[i] != 1)
            obj.fail(QStringLiteral("required text \"%1\" is missing").arg(QLatin1StringView(fields[i].key)));
    }
}

// Diagnostic dump: the given keys and texts.
inline QJsonObject dump(std::initializer_list<std::pair<const char *, const QString *>> items)
{
    QJsonObject o;
    for (const auto &[key, value] : items)
        o.insert(QLatin1StringView(key), *value);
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

// Value semantics for records that hold lists of records not yet complete here.
#define LK_RECORD_SPECIAL_MEMBERS(T)                                                                                   \
    T();                                                                                                               \
    ~T();                                                                                                              \
    T(const T &);                                                                                                      \
    T(T &&) noexcept;                                                                                                  \
    T &operator=(const T &);                                                                                           \
    T &operator=(T &&) noexcept

#define LK_RECORD_SPECIAL_MEMBERS_DEFAULT(T)                                                                           \
    T::T() = default;                                                                                                  \
    T::~T() = default;                                                                                                 \
    T::T(const T &) = default;                                                                                         \
    T::T(T &&) noexcept = default;                                                                                     \
    T &T::operator=(const T &) = default;                                                                              \
    T &T::operator=(T &&) noexcept = default
