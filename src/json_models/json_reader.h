#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <simdjson.h>

#include "json_models/text_block.h"

// Thin reader over a simdjson DOM. Keys keep their document order and whole
// numbers are told from reals. Readers are written straight-line: a value of
// the wrong kind records the first failure reason in the shared state, and the
// caller checks ok() once the record is built. Nothing here throws.
class JsonValue;

class JsonDocument final {
public:
    // Parses the bytes, in place when they carry the padding of json_padding.h
    // (a copy otherwise). The document keeps nothing of the bytes: they may go
    // once this returns. On failure ok() is false and error() tells why.
    static std::shared_ptr<JsonDocument> parse(const QByteArray &bytes);

    bool ok() const { return m_state->reason.isEmpty(); }
    QString error() const { return m_state->reason; }
    JsonValue root() const;

    // Shared by every value of the document; owns the parsed bytes, so a value
    // stays valid after the document object is gone.
    struct State {
        simdjson::dom::parser parser;
        QString reason;
        TextBlock texts;         // the document's texts as UTF-16
        Utf8TextBlock utf8Texts; // the document's texts as UTF-8 (element records)
    };

private:
    JsonDocument() = default;
    simdjson::dom::element m_root;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    friend class JsonValue;
};

class JsonValue final {
public:
    JsonValue() = default;
    // A copy stands on its own: a value handed out by forEachMemberView() only
    // refers to its parent, so copying it builds its path and takes the state.
    JsonValue(const JsonValue &other) { assign(other); }
    JsonValue &operator=(const JsonValue &other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }

    bool isMissing() const { return !m_present; }
    bool isNull() const { return m_present && m_el.is_null(); }
    bool isObject() const { return m_present && m_el.is_object(); }
    bool isArray() const { return m_present && m_el.is_array(); }
    bool isString() const { return m_present && m_el.is_string(); }
    bool isInt() const; // int64 or uint64
    bool isReal() const;
    bool isBool() const;
    // Missing or null.
    bool isAbsent() const { return isMissing() || isNull(); }

    // Member of an object; a missing value when this is no object or has no such key.
    JsonValue operator[](std::string_view key) const;
    bool has(std::string_view key) const { return !(*this)[key].isMissing(); }

    // Text of a string value; "" otherwise.
    QString string() const;
    // UTF-8 bytes of a string value, a view into the document; empty otherwise.
    std::string_view stringView() const { return isString() ? m_el.get_string().value_unsafe() : std::string_view(); }
    // stringView() of the member under key, without making a value for it.
    std::string_view stringViewAt(std::string_view key) const;
    // Whole number of an int value; 0 otherwise.
    qint64 integer() const;
    double real() const;
    bool boolean() const;

    // Members in document order.
    void forEachMember(const std::function<void(const QString &key, const JsonValue &value)> &fn) const;
    // Members in document order, the key as a UTF-8 view into the document
    // (valid while any value of the document lives). No allocation per member.
    template <class F>
    void forEachMemberView(F &&fn) const
    {
        if (!isObject())
            return;
        // A named object: iterating the temporary result directly would dangle.
        const simdjson::dom::object obj = m_el.get_object().value_unsafe();
        for (auto field : obj)
            fn(field.key, JsonValue(field.value, this, field.key));
    }
    // Members in document order as the key and simdjson's element, for readers
    // that make a value (member()) only for the few members that need one.
    template <class F>
    void forEachMemberElement(F &&fn) const
    {
        if (!isObject())
            return;
        const simdjson::dom::object obj = m_el.get_object().value_unsafe();
        for (auto field : obj)
            fn(field.key, field.value);
    }
    // The member seen as (key, el) in forEachMemberElement(), referring to
    // this value as forEachMemberView() does.
    JsonValue member(std::string_view key, simdjson::dom::element el) const { return JsonValue(el, this, key); }
    // Array elements in order.
    void forEachElement(const std::function<void(const JsonValue &value)> &fn) const;
    qsizetype size() const;

    // Text under key: missing or null gives the default; a string is taken as
    // it is; any other kind fails the document.
    QString text(std::string_view key, const QString &def = {}) const;
    // As text(), trying alt when key is missing or null (element records).
    QString textAlt(std::string_view key, std::string_view alt, const QString &def = {}) const;
    // Text that must be there: missing, null or another kind fails the document.
    QString requiredText(std::string_view key) const;
    // Text or a whole number written as decimal digits; a real or other kind fails.
    QString textOrInt(std::string_view key, const QString &def = {}) const;
    // Any scalar as text (strings as is, numbers and bools printed); used for
    // reply fields that servers send either way.
    QString scalarText(std::string_view key, const QString &def = {}) const;

    // Records the first failure of the whole document.
    void fail(const QString &reason) const;
    bool ok() const
    {
        const JsonDocument::State *s = state();
        return !s || s->reason.isEmpty();
    }
    QString error() const
    {
        const JsonDocument::State *s = state();
        return s ? s->reason : QString();
    }

    // Where the document's texts go; nullptr for a value of no document.
    TextBlock *texts() const
    {
        JsonDocument::State *s = state();
        return s ? &s->texts : nullptr;
    }

    // Where the document's texts go as UTF-8; nullptr for a value of no document.
    Utf8TextBlock *utf8Texts() const
    {
        JsonDocument::State *s = state();
        return s ? &s->utf8Texts : nullptr;
    }

    // Raw JSON of this value (for diagnostics and nested documents kept as text).
    QByteArray raw() const;

    // Where this value stands in the document ("Form.Label1.Left", "Items[2]").
    QString path() const;

private:
    JsonValue(simdjson::dom::element el, std::shared_ptr<JsonDocument::State> state, QString path)
        : m_el(el), m_present(true), m_state(std::move(state)), m_path(std::move(path))
    {}
    // A member whose path is only built when asked for; key points into the document.
    JsonValue(simdjson::dom::element el, std::shared_ptr<JsonDocument::State> state, QString parentPath,
              std::string_view key)
        : m_el(el), m_present(true), m_lazyKey(true), m_state(std::move(state)), m_path(std::move(parentPath)),
          m_key(key)
    {}
    // A member seen while its parent is being iterated; path and state come
    // from the parent, which outlives it.
    JsonValue(simdjson::dom::element el, const JsonValue *parent, std::string_view key)
        : m_el(el), m_present(true), m_key(key), m_parent(parent)
    {}
    JsonValue missing(std::string_view key) const;
    JsonDocument::State *state() const
    {
        const JsonValue *v = this;
        while (v->m_parent)
            v = v->m_parent;
        return v->m_state.get();
    }
    const std::shared_ptr<JsonDocument::State> &sharedState() const
    {
        const JsonValue *v = this;
        while (v->m_parent)
            v = v->m_parent;
        return v->m_state;
    }
    void assign(const JsonValue &other);

    simdjson::dom::element m_el;
    bool m_present = false;
    // m_path holds the parent's path and m_key the last step until path() joins them.
    mutable bool m_lazyKey = false;
    std::shared_ptr<JsonDocument::State> m_state;
    mutable QString m_path;
    std::string_view m_key;
    const JsonValue *m_parent = nullptr;
    friend class JsonDocument;
};
