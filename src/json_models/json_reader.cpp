/*
 * Parses bytes with simdjson into a state borrowed from the current thread and reads typed values
 * out of it. parse() fills the state, root() gives the first value, and lookups and iterations
 * hand out further values that refer to the same state. The first failure, whether of the parser
 * or of a reader, lands in the state's reason and turns ok() false for the document and its values
 * alike. Once the last holder lets go, the state is kept as a spare or deleted.
 */
#include "json_models/json_reader.h"

#include <QLocale>

#include <simdjson.h>

#include "data_parsers/logger.h"
#include "json_models/json_padding.h"

// json_padding.h names the padding without including simdjson, so a library that reads further
// must stop the build here rather than read past the spare bytes.
static_assert(kJsonPadding >= qsizetype(simdjson::SIMDJSON_PADDING),
              "the reply buffers' spare bytes cover simdjson's padding");

namespace {
QString fromView(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }
QString joinPath(const QString &path, std::string_view key)
{
    // The root's path is empty and adds no dot: "Form" under the root gives "Form", and "Left"
    // under that gives "Form.Left".
    return path.isEmpty() ? fromView(key) : path + u'.' + fromView(key);
}
// The member under key of an object value; false when there is none. The
// readers below look members up this way and make a value (with its path)
// only to report a failure.
bool memberAt(bool present, const simdjson::dom::element &el, std::string_view key, simdjson::dom::element &out)
{
    simdjson::dom::object obj;
    // The element of a missing value points at no document, so present has to be tested before el
    // is touched.
    if (!present || el.get(obj) != simdjson::SUCCESS)
        return false;
    return obj.at_key(key).get(out) == simdjson::SUCCESS;
}

// A parser keeps its buffers from one document to the next, so each thread
// keeps one idle document state for the next reply. A document borrows it (or
// makes its own while the spare is lent out) and hands it back once its last
// value is gone; the values of a live document are never overwritten. States
// whose parser grew on a huge document are not kept.
constexpr size_t kKeptCapacity = size_t(8) << 20;

struct SpareState {
    std::unique_ptr<JsonDocument::State> state;
    ~SpareState();
};
// Set when the thread's spare goes at thread exit; later hand-backs just delete.
thread_local bool t_spareGone = false;
// Owned through a plain unique_ptr, so at thread exit the spare is deleted and does not pass
// through HandBack again.
thread_local SpareState t_spare;

SpareState::~SpareState() { t_spareGone = true; }

// Deleter of the shared state. It runs on whichever thread drops the last reference, so a document
// parsed on a worker may become the spare of the thread that read it.
struct HandBack {
    void operator()(JsonDocument::State *state) const
    {
        // One spare per thread: with the slot taken, the state is deleted. A parser grown to
        // exactly 8388608 bytes is still kept, one byte more is not.
        if (t_spareGone || t_spare.state || state->parser.capacity() > kKeptCapacity) {
            delete state;
            return;
        }
        // parse() writes a reason only on failure, so an old one left here would make the next
        // good document report ok() as false.
        state->reason = QString();
        state->texts.seal();
        state->utf8Texts.seal();
        t_spare.state.reset(state);
    }
};

std::shared_ptr<JsonDocument::State> borrowState()
{
    // release() empties the slot, so a second document parsed while the first is alive gets a
    // state of its own.
    JsonDocument::State *state = !t_spareGone && t_spare.state ? t_spare.state.release() : new JsonDocument::State;
    return std::shared_ptr<JsonDocument::State>(state, HandBack());
}
} // namespace

std::shared_ptr<JsonDocument> JsonDocument::parse(const QByteArray &bytes)
{
    std::shared_ptr<JsonDocument> doc(new JsonDocument);
    doc->m_state = borrowState();
    doc->m_state->texts.reset(size_t(bytes.size()));
    doc->m_state->utf8Texts.reset(size_t(bytes.size()));
    // Bytes with the parser's padding behind them are read in place; others
    // are copied into the parser's own padded buffer first.
    auto result = doc->m_state->parser.parse(bytes.constData(), size_t(bytes.size()), !hasJsonPadding(bytes));
    // m_root stays unset on this path; root() checks ok() first and so never hands it out. Empty
    // bytes end here too, as simdjson treats them as an error.
    if (result.error() != simdjson::SUCCESS) {
        doc->m_state->reason = QStringLiteral("JSON: ") + QString::fromUtf8(simdjson::error_message(result.error()));
        logger().e(doc->m_state->reason);
        return doc;
    }
    doc->m_root = result.value_unsafe();
    return doc;
}

JsonValue JsonDocument::root() const
{
    // A reader's fail() also turns ok() false, so a root taken after a failed read is missing even
    // though the parse succeeded.
    if (!ok()) {
        // A missing value that still reports the document's failure.
        JsonValue v;
        v.m_state = m_state;
        return v;
    }
    return JsonValue(m_root, m_state, QString());
}

// Makes this value independent of other's parent, which may live only as long as an iteration
// step. A lazy path without a parent is copied unjoined, which keeps such copies cheap.
void JsonValue::assign(const JsonValue &other)
{
    m_el = other.m_el;
    m_present = other.m_present;
    // other's parent may be this very value, and path() then walks through it. That is why m_key,
    // m_lazyKey and m_parent are reset only after the path is built.
    if (other.m_parent) {
        m_state = other.sharedState();
        m_path = other.path();
        m_lazyKey = false;
        m_key = {};
    } else {
        m_state = other.m_state;
        m_path = other.m_path;
        m_lazyKey = other.m_lazyKey;
        m_key = other.m_key;
    }
    m_parent = nullptr;
}

bool JsonValue::isInt() const { return m_present && (m_el.is_int64() || m_el.is_uint64()); }
bool JsonValue::isReal() const { return m_present && m_el.type() == simdjson::dom::element_type::DOUBLE; }
bool JsonValue::isBool() const { return m_present && m_el.is_bool(); }

QString JsonValue::path() const
{
    if (m_parent)
        return joinPath(m_parent->path(), m_key);
    // Joined once and cached: "Form" and "Left" become "Form.Left", and clearing the flag keeps
    // the key from being added again. This writes to mutable fields, so two threads must not ask
    // the same value at once.
    if (m_lazyKey) {
        m_path = joinPath(m_path, m_key);
        m_lazyKey = false;
    }
    return m_path;
}

// Carries the state and the full path, so that fail() on an absent member still reaches the
// document and names the place.
JsonValue JsonValue::missing(std::string_view key) const
{
    JsonValue v;
    v.m_state = sharedState();
    v.m_path = joinPath(path(), key);
    return v;
}

JsonValue JsonValue::operator[](std::string_view key) const
{
    if (!isObject())
        return missing(key);
    // The key as stored in the document, so the path can wait until asked for.
    const simdjson::dom::object obj = m_el.get_object().value_unsafe();
    for (auto field : obj) {
        // Linear search; with duplicate keys the first one wins. The stored key is passed on
        // because the caller's view may not outlive this call.
        if (field.key == key)
            return JsonValue(field.value, sharedState(), path(), field.key);
    }
    return missing(key);
}

std::string_view JsonValue::stringViewAt(std::string_view key) const
{
    if (!isObject())
        return {};
    auto r = m_el.get_object().value_unsafe().at_key(key);
    if (r.error() != simdjson::SUCCESS)
        return {};
    auto s = r.value_unsafe().get_string();
    return s.error() == simdjson::SUCCESS ? s.value_unsafe() : std::string_view();
}

QString JsonValue::string() const
{
    if (!isString())
        return {};
    return fromView(m_el.get_string().value_unsafe());
}

qint64 JsonValue::integer() const
{
    if (!m_present)
        return 0;
    if (m_el.is_int64())
        return m_el.get_int64().value_unsafe();
    // Reached only above the qint64 range, where the bits are kept: 18446744073709551615 comes out
    // as -1. Reals are not truncated but give 0.
    if (m_el.is_uint64())
        return qint64(m_el.get_uint64().value_unsafe());
    return 0;
}

double JsonValue::real() const
{
    if (!m_present)
        return 0;
    // simdjson converts whole numbers here as well, so 3 reads as 3.0 although isReal() is false
    // for it.
    auto r = m_el.get_double();
    return r.error() == simdjson::SUCCESS ? r.value_unsafe() : 0.0;
}

bool JsonValue::boolean() const { return isBool() && m_el.get_bool().value_unsafe(); }

void JsonValue::forEachMember(const std::function<void(const QString &, const JsonValue &)> &fn) const
{
    if (!isObject())
        return;
    // Path and state are fetched once for the whole loop; each member then joins its own key only
    // if its path is asked for.
    const QString prefix = path();
    const auto state = sharedState();
    const simdjson::dom::object obj = m_el.get_object().value_unsafe();
    for (auto field : obj) {
        fn(fromView(field.key), JsonValue(field.value, state, prefix, field.key));
    }
}

void JsonValue::forEachElement(const std::function<void(const JsonValue &)> &fn) const
{
    if (!isArray())
        return;
    int i = 0;
    const QString prefix = path();
    const auto state = sharedState();
    const simdjson::dom::array arr = m_el.get_array().value_unsafe();
    for (auto el : arr) {
        // The path is built at once because a delayed join would put a dot before the step: the
        // third element of "Items" is "Items[2]".
        fn(JsonValue(el, state, prefix + u'[' + QString::number(i++) + u']'));
    }
}

qsizetype JsonValue::size() const
{
    if (isArray())
        return qsizetype(m_el.get_array().value_unsafe().size());
    if (isObject())
        return qsizetype(m_el.get_object().value_unsafe().size());
    return 0;
}

void JsonValue::fail(const QString &reason) const
{
    JsonDocument::State *state = this->state();
    // Later failures are dropped, so the reason names the first cause and is logged once. A value
    // of no document has nowhere to record it. The reason passed in must not be empty, or ok()
    // could stay true at the root.
    if (state && state->reason.isEmpty()) {
        const QString where = path();
        state->reason = where.isEmpty() ? reason : where + QStringLiteral(": ") + reason;
        logger().e(QStringLiteral("JSON: ") + state->reason);
    }
}

QString JsonValue::text(std::string_view key, const QString &def) const
{
    simdjson::dom::element el;
    // A value that is no object also gives the default without failing, so callers that need an
    // object check isObject() themselves.
    if (!memberAt(m_present, m_el, key, el) || el.is_null())
        return def;
    std::string_view s;
    if (el.get_string().get(s) == simdjson::SUCCESS)
        return fromView(s);
    (*this)[key].fail(QStringLiteral("expected text"));
    return def;
}

QString JsonValue::textAlt(std::string_view key, std::string_view alt, const QString &def) const
{
    simdjson::dom::element el;
    // Only missing or null moves on to alt: an empty string under key is returned as it is, and a
    // wrong kind fails without trying alt.
    if (memberAt(m_present, m_el, key, el) && !el.is_null())
        return text(key, def);
    return text(alt, def);
}

QString JsonValue::requiredText(std::string_view key) const
{
    simdjson::dom::element el;
    // Keeps null apart from missing: null counts as found and reports "expected text". An empty
    // string passes.
    const bool found = memberAt(m_present, m_el, key, el);
    std::string_view s;
    if (found && el.get_string().get(s) == simdjson::SUCCESS)
        return fromView(s);
    (*this)[key].fail(found ? QStringLiteral("expected text") : QStringLiteral("required text is missing"));
    return {};
}

QString JsonValue::textOrInt(std::string_view key, const QString &def) const
{
    simdjson::dom::element el;
    if (!memberAt(m_present, m_el, key, el) || el.is_null())
        return def;
    std::string_view s;
    if (el.get_string().get(s) == simdjson::SUCCESS)
        return fromView(s);
    if (el.is_int64())
        return QString::number(el.get_int64().value_unsafe());
    // Numbers beyond the signed range print in full here, unlike in integer(), where they wrap.
    if (el.is_uint64())
        return QString::number(el.get_uint64().value_unsafe());
    (*this)[key].fail(el.type() == simdjson::dom::element_type::DOUBLE
                          ? QStringLiteral("expected a whole number, got a real")
                          : QStringLiteral("expected text or a whole number"));
    return def;
}

QString JsonValue::scalarText(std::string_view key, const QString &def) const
{
    simdjson::dom::element el;
    if (!memberAt(m_present, m_el, key, el) || el.is_null())
        return def;
    switch (el.type()) {
    case simdjson::dom::element_type::STRING:
        return fromView(el.get_string().value_unsafe());
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
        return textOrInt(key, def);
    case simdjson::dom::element_type::DOUBLE:
        // Prints the fewest digits that read back as the same double: 2.50 gives "2.5" and 5.0
        // gives "5".
        return QString::number(el.get_double().value_unsafe(), 'g', QLocale::FloatingPointShortest);
    case simdjson::dom::element_type::BOOL:
        return el.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    // Null was answered above, so arrays and objects come here and fail.
    default:
        break;
    }
    (*this)[key].fail(QStringLiteral("expected a scalar"));
    return def;
}

QByteArray JsonValue::raw() const
{
    if (!m_present)
        return {};
    // Written anew from the parsed tree, so the whitespace of the received bytes is gone.
    const std::string s = simdjson::minify(m_el);
    return QByteArray(s.data(), qsizetype(s.size()));
}
