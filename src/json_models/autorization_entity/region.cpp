/*
 * Reads region lists in two ways: Region::fromJson() from a parsed value, and RegionRows::read()
 * straight from the reply bytes with simdjson On-Demand. In the second, read() walks the top
 * object, readList() the array, readEntry() one region and readText() one member, which ends as a
 * slice in a row. The slices are settled after the walk, and then the bytes move into the rows
 * that refer to them. Strings for a caller are made later, in at(). The field order is shared by
 * the key table, the defaults, append() and at().
 */
#include "json_models/autorization_entity/region.h"

#include <QUrl>

#include <string_view>
#include <utility>

#include "data_parsers/logger.h"
#include "json_models/json_reader.h"

Region Region::fromJson(const JsonValue &map)
{
    Region r;
    r.name = map.text("name");
    r.host = map.text("host");
    // The two "0" defaults stand in kDefaults as well; changed in one place alone, the two ways of
    // reading would give different regions.
    r.hidden = map.text("hidden", QStringLiteral("0"));
    r.gosuslugi = map.text("gosuslugi", QStringLiteral("0"));
    r.version = map.text("version");
    r.os_block = map.text("os_block");
    r.vorna = map.text("vorna");
    return r;
}

OrderedJsonObject Region::toJson() const
{
    return OrderedJsonObject()
        .add(u"name", name)
        .add(u"host", host)
        .add(u"hidden", hidden)
        .add(u"gosuslugi", gosuslugi)
        .add(u"version", version)
        .add(u"os_block", os_block)
        .add(u"vorna", vorna);
}

namespace {
namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

// A key's index is its field number in a Row. append() and at() list the members in the same
// order, and readList() counts on 0 being the name and 1 the host, so a key moved here alone would
// put texts into the wrong members.
constexpr std::string_view kKeys[RegionRows::kFields] = {"name",    "host",     "hidden", "gosuslugi",
                                                         "version", "os_block", "vorna"};
// The fallback at() hands to sliceOf() for a field: "0" for hidden and gosuslugi, nothing for the
// other five.
const QByteArrayView kDefaults[RegionRows::kFields] = {{}, {}, "0", "0", {}, {}, {}};

// Whether a region's host is a web address it can be reached at.
bool isWebAddress(const QString &host)
{
    // Strict parsing rejects a malformed address instead of mending it. A bare host name has no
    // scheme and fails, as does an ftp address.
    const QUrl url(host, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// Where a read stops: the parser's error or a failure at a path.
struct Stop {
    // The two are kept apart because they end different things: a parser error means the JSON
    // itself is broken and stops the whole read, while a reason is about content and lets the
    // caller go on checking the rest.
    error_code error = SUCCESS;
    QString reason;
};

// A text member: null keeps the default, a string is taken, another kind
// fails (path() names it then).
template <class Path>
bool readText(SliceReader &reader, od::value v, TextSlice &out, Path &&path, Stop &stop)
{
    od::json_type type;
    if ((stop.error = v.type().get(type)) != SUCCESS)
        return false;
    // type() judges by the first character, so a broken word such as "nulx" comes here too.
    // is_null() looks at the whole word, and a plain false from it is turned into an atom error.
    // For a real null, out is left as the caller set it.
    if (type == od::json_type::null) {
        bool null = false;
        if ((stop.error = v.is_null().get(null)) == SUCCESS && !null)
            stop.error = simdjson::N_ATOM_ERROR;
        return stop.error == SUCCESS;
    }
    if (type != od::json_type::string) {
        // The value has not been consumed at this point, and path() is called here alone, so no
        // path text is built for members that read well.
        stop.reason = path() + QStringLiteral(": expected text");
        return false;
    }
    return reader.text(v, out, stop.error);
}
} // namespace

RegionRows::RegionRows(std::initializer_list<Region> regions)
{
    for (const Region &r : regions)
        append(r);
}

RegionRows::RegionRows(const QList<Region> &regions)
{
    for (const Region &r : regions)
        append(r);
}

void RegionRows::append(const Region &r)
{
    // Must follow the order of kKeys. The host is not checked here, unlike in readList(), so rows
    // built from regions keep all of them.
    const QString *texts[kFields] = {&r.name, &r.host, &r.hidden, &r.gosuslugi, &r.version, &r.os_block, &r.vorna};
    Row row;
    for (int i = 0; i < kFields; ++i)
        row[size_t(i)] = appendSlice(m_bytes, *texts[i]);
    m_rows.append(row);
}

Region RegionRows::at(qsizetype i) const
{
    // The index must be within 0..size()-1. Each call builds a new Region with its own strings, so
    // changing the result does not change the rows, and a loop that needs a region twice does
    // better to keep it.
    const Row &row = m_rows.at(i);
    QString *texts[kFields];
    Region r;
    texts[0] = &r.name;
    texts[1] = &r.host;
    texts[2] = &r.hidden;
    texts[3] = &r.gosuslugi;
    texts[4] = &r.version;
    texts[5] = &r.os_block;
    texts[6] = &r.vorna;
    for (int f = 0; f < kFields; ++f)
        *texts[f] = QString::fromUtf8(sliceOf(m_bytes, row[size_t(f)], kDefaults[f]));
    return r;
}

// The On-Demand reader of RegionRows::read().
class RegionRowsReader final {
public:
    // One entry of "regions"; false when the list stops here.
    static bool readEntry(SliceReader &reader, od::value entry, qsizetype index, RegionRows::Row &row, Stop &stop)
    {
        // A lambda, so that the position text is built on failure alone.
        const auto where = [index] { return QStringLiteral("regions[") + QString::number(index) + u']'; };
        od::json_type type;
        if ((stop.error = entry.type().get(type)) != SUCCESS)
            return false;
        if (type != od::json_type::object) {
            stop.reason = where() + QStringLiteral(": region is not an object");
            return false;
        }
        od::object obj;
        if ((stop.error = entry.get_object().get(obj)) != SUCCESS)
            return false;
        // Fields start without text, so a key that is missing or null ends up with its kDefaults
        // entry in at().
        row.fill(TextSlice{TextSlice::kNoText, 0});
        bool seen[RegionRows::kFields] = {};
        for (auto member : obj) {
            od::field f;
            std::string_view key;
            if ((stop.error = std::move(member).get(f)) != SUCCESS || !SliceReader::key(f, key, stop.error))
                return false;
            // An unknown key leaves field at kFields; the range test below then comes before
            // seen[field] and keeps the index inside the array. A key counts as seen even when its
            // value is null, so for "name": null followed by "name": "x" the name stays empty.
            int field = 0;
            while (field < RegionRows::kFields && kKeys[field] != key)
                ++field;
            // The first of a repeated key counts, as in the document reader.
            if (field < RegionRows::kFields && !std::exchange(seen[field], true)) {
                // For the host of the third entry this gives "regions[2].host", to which
                // readText() adds ": expected text".
                const auto path = [&] {
                    return where() + u'.' + QLatin1String(kKeys[field].data(), qsizetype(kKeys[field].size()));
                };
                if (!readText(reader, f.value(), row[size_t(field)], path, stop))
                    return false;
            } else if ((stop.error = SliceReader::skip(f.value())) != SUCCESS) {
                return false;
            }
        }
        return true;
    }

    static void readList(SliceReader &reader, od::value list, RegionRows &rows, QString &entriesFailure, Stop &stop)
    {
        od::array arr;
        if ((stop.error = list.get_array().get(arr)) != SUCCESS)
            return;
        // Counting has to come before the loop, as it runs over the array and rewinds it. The
        // count is an upper bound for the rows, since regions may be left out below.
        size_t count = 0;
        if ((stop.error = arr.count_elements().get(count)) != SUCCESS)
            return;
        rows.m_rows.reserve(qsizetype(count));
        qsizetype index = 0;
        for (auto element : arr) {
            od::value entry;
            if ((stop.error = std::move(element).get(entry)) != SUCCESS)
                return;
            if (!entriesFailure.isEmpty()) {
                // The list is dropped; the rest is only checked as JSON.
                if ((stop.error = SliceReader::skip(entry)) != SUCCESS)
                    return;
                continue;
            }
            RegionRows::Row row;
            Stop entryStop;
            // The index also counts regions left out for their address, so a failure names the
            // position in the reply and not the row.
            if (!readEntry(reader, entry, index++, row, entryStop)) {
                // A parser error ends the read. A content failure costs the list alone: with a bad
                // third entry of five, the two rows before it are cleared, the reason is kept, and
                // the last two entries are just skipped over.
                if (entryStop.error != SUCCESS) {
                    stop.error = entryStop.error;
                    return;
                }
                entriesFailure = entryStop.reason;
                rows.m_rows.clear();
                continue;
            }
            // By the order of kKeys, row[1] is the host and row[0] the name. A region that fails
            // the address check is logged and left out without failing the list, so there can be
            // fewer rows than entries.
            const QString host = QString::fromUtf8(reader.view(row[1]));
            if (isWebAddress(host)) {
                rows.m_rows.append(row);
            } else {
                logger().e(QStringLiteral("region without a web address left out: ") +
                           QString::fromUtf8(reader.view(row[0])));
            }
        }
    }

    static Result<RegionListReply> read(QByteArray &bytes)
    {
        SliceReader reader(bytes);
        RegionListReply out;
        Stop stop;
        QString versionFailure;
        bool listed = false;
        bool notList = false;
        // The walk runs in a lambda so that any stage can leave it with a return, while the
        // outcome is judged in one place below.
        [&] {
            od::document doc;
            if ((stop.error = reader.iterate().get(doc)) != SUCCESS)
                return;
            od::json_type type;
            if ((stop.error = doc.type().get(type)) != SUCCESS)
                return;
            if (type != od::json_type::object) {
                stop.reason = QStringLiteral("reply is not a JSON object");
                return;
            }
            od::object root;
            if ((stop.error = doc.get_object().get(root)) != SUCCESS)
                return;
            bool seenVersion = false;
            for (auto member : root) {
                od::field f;
                std::string_view key;
                if ((stop.error = std::move(member).get(f)) != SUCCESS || !SliceReader::key(f, key, stop.error))
                    return;
                if (key == "app_version" && !std::exchange(seenVersion, true)) {
                    TextSlice version{TextSlice::kNoText, 0};
                    Stop versionStop;
                    readText(
                        reader, f.value(), version, [] { return QStringLiteral("app_version"); }, versionStop);
                    // A parser error stops the walk, but a version of the wrong kind is just
                    // remembered, so the members after it are still checked.
                    if ((stop.error = versionStop.error) != SUCCESS)
                        return;
                    versionFailure = versionStop.reason;
                    out.appVersion = QString::fromUtf8(reader.view(version));
                    // readText() leaves a value of the wrong kind unread, so it has to be stepped
                    // over here.
                    if (!versionFailure.isEmpty() && (stop.error = SliceReader::skip(f.value())) != SUCCESS)
                        return;
                } else if (key == "regions" && !std::exchange(listed, true)) {
                    od::value list = f.value();
                    if ((stop.error = list.type().get(type)) != SUCCESS)
                        return;
                    if (type != od::json_type::array) {
                        // listed is already true here, so a second "regions" later in the reply
                        // cannot replace this one.
                        notList = true;
                        stop.error = SliceReader::skip(list);
                    } else {
                        readList(reader, list, out.regions, out.entriesFailure, stop);
                    }
                } else {
                    stop.error = SliceReader::skip(f.value());
                }
                if (stop.error != SUCCESS)
                    return;
            }
            stop.error = SliceReader::atEnd(doc);
        }();
        // The order of these tests decides which failure is reported: broken JSON first, then a
        // top value that is no object, then the version, then the list. The list test must come
        // late, because listed is also false when the walk stopped early. An entriesFailure is not
        // among them: such a reply succeeds with no rows and the reason inside.
        if (stop.error != SUCCESS) {
            const QString reason = SliceReader::errorText(stop.error);
            logger().e(reason);
            return Failure{reason};
        }
        if (!stop.reason.isEmpty())
            return Failure{stop.reason};
        if (!versionFailure.isEmpty())
            return Failure{versionFailure};
        if (!listed || notList)
            return Failure{QStringLiteral("regions is not a list")};
        // The slices are settled after finish() and before the bytes are moved away. Until m_bytes
        // is set on the next step, the rows must not be read through at().
        reader.finish();
        for (RegionRows::Row &row : out.regions.m_rows)
            for (TextSlice &s : row)
                reader.settle(s);
        out.regions.m_bytes = std::move(bytes);
        return out;
    }
};

// The parameter is this call's own array, so moving it into the rows leaves the caller's array as
// it was.
Result<RegionListReply> RegionRows::read(QByteArray bytes) { return RegionRowsReader::read(bytes); }
