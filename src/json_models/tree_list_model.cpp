/*
 * Turns a tree reply into rows and back to JSON, with two ways in. The fromJson() methods go
 * through JsonValue and give each row a buffer of its own. TreeListModel::read() walks the reply
 * once, from readTree() through readItems() and readRow() to readText(), and fills slices instead
 * of strings. All these steps share one Stop, and the first error or wrong kind set in it ends the
 * walk. Only after a full walk does finish() complete the buffer and settle() hand it to the rows.
 */
#include "json_models/tree_list_model.h"

#include <QJsonArray>

#include <utility>

#include "data_parsers/logger.h"
#include "json_models/json_reader.h"

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

// The three texts stand one after another in the row's own buffer: "7", "Abc" and "0" give "7Abc0"
// with slices at 0, 1 and 4. An empty leaf passed here stays empty, because its slice replaces the
// default mark that reads as "0".
TreeItems::TreeItems(QStringView iD, QStringView text, QStringView leaf)
{
    m_iD = appendSlice(m_bytes, iD);
    m_text = appendSlice(m_bytes, text);
    m_leaf = appendSlice(m_bytes, leaf);
}

TreeItems TreeItems::fromJson(const JsonValue &v)
{
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return TreeItems();
    }
    return TreeItems(v.text("ID"), v.text("Text"), v.text("leaf", QStringLiteral("0")));
}

QJsonObject TreeItems::toJson() const
{
    return QJsonObject{{QStringLiteral("ID"), iD()},
                       {QStringLiteral("Text"), text()},
                       {QStringLiteral("leaf"), leaf()}};
}

Tree Tree::fromJson(const JsonValue &v)
{
    Tree tree;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return tree;
    }
    const JsonValue items = v["items"];
    if (!items.isArray()) {
        items.fail(items.isMissing() ? QStringLiteral("required list is missing") : QStringLiteral("expected a list"));
        return tree;
    }
    // An entry that is no object is reported by its own fromJson() and still adds an empty row.
    items.forEachElement([&tree](const JsonValue &entry) { tree.treeItems.append(TreeItems::fromJson(entry)); });
    return tree;
}

QJsonObject Tree::toJson() const
{
    QJsonArray items;
    for (const TreeItems &r : treeItems)
        items.append(r.toJson());
    return QJsonObject{{QStringLiteral("items"), items}};
}

TreeListModel TreeListModel::fromJson(const JsonValue &v)
{
    TreeListModel model;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return model;
    }
    const JsonValue tree = v["Tree"];
    // An empty object is not absent: it goes on to Tree::fromJson() and fails there for its
    // missing items.
    if (tree.isAbsent()) {
        model.tree.treeItems.append(TreeItems{});
        return model;
    }
    model.tree = Tree::fromJson(tree);
    return model;
}

namespace {
// What stops a read: the parser's error, or a value of the wrong kind at a path.
struct Stop {
    // At most one of the two is set when a step stops; both clear means the walk goes on. The
    // reason holds the path and what was expected there.
    error_code error = SUCCESS;
    QString reason;
    bool stopped() const { return error != SUCCESS || !reason.isEmpty(); }
};

// True means the value was of the null type, even if it turned out to be a malformed token such as
// nul. The caller must therefore look at stop.error before treating it as a real null.
bool isNull(od::value &v, od::json_type type, Stop &stop)
{
    if (type != od::json_type::null)
        return false;
    bool null = false;
    if ((stop.error = v.is_null().get(null)) == SUCCESS && !null)
        stop.error = simdjson::N_ATOM_ERROR;
    return true;
}

QString rowPath(qsizetype index) { return QStringLiteral("Tree.items[") + QString::number(index) + u']'; }

// A text field: null keeps the default, a string is taken, anything else stops.
void readText(SliceReader &reader, od::value v, TextSlice &out, qsizetype index, const char *field, Stop &stop)
{
    od::json_type type;
    if ((stop.error = v.type().get(type)) != SUCCESS || isNull(v, type, stop))
        return;
    if (type != od::json_type::string) {
        stop.reason = rowPath(index) + u'.' + QLatin1String(field) + QStringLiteral(": expected text");
        return;
    }
    // The returned bool can be ignored, as a failure is also left in stop.error, which readRow()
    // checks after each field.
    reader.text(v, out, stop.error);
}

} // namespace

// The On-Demand reader of TreeListModel::read(): it fills the rows' slices,
// which address the bytes once they are final.
class TreeRowsReader final {
public:
    static void readRow(SliceReader &reader, od::value entry, TreeItems &row, qsizetype index, Stop &stop)
    {
        od::json_type type;
        if ((stop.error = entry.type().get(type)) != SUCCESS)
            return;
        if (type != od::json_type::object) {
            stop.reason = rowPath(index) + QStringLiteral(": expected an object");
            return;
        }
        od::object obj;
        if ((stop.error = entry.get_object().get(obj)) != SUCCESS)
            return;
        // The first of a repeated key counts, as in the document reader.
        bool seenID = false, seenText = false, seenLeaf = false;
        // Fields may come in any order, and each value has to be consumed, by readText() or
        // skip(), before the loop moves on.
        for (auto member : obj) {
            od::field f;
            std::string_view key;
            if ((stop.error = std::move(member).get(f)) != SUCCESS || !SliceReader::key(f, key, stop.error))
                return;
            // exchange() sets the flag on the first match only. In {"ID":"1","ID":"2"} the second
            // ID finds it set, matches no other branch and is skipped, so "1" stays. A null first
            // value counts as seen too and keeps the default.
            if (key == "ID" && !std::exchange(seenID, true))
                readText(reader, f.value(), row.m_iD, index, "ID", stop);
            else if (key == "Text" && !std::exchange(seenText, true))
                readText(reader, f.value(), row.m_text, index, "Text", stop);
            else if (key == "leaf" && !std::exchange(seenLeaf, true))
                readText(reader, f.value(), row.m_leaf, index, "leaf", stop);
            else
                stop.error = SliceReader::skip(f.value());
            if (stop.stopped())
                return;
        }
    }

    static void readItems(SliceReader &reader, od::value items, QList<TreeItems> &rows, Stop &stop)
    {
        od::json_type type;
        if ((stop.error = items.type().get(type)) != SUCCESS)
            return;
        if (type != od::json_type::array) {
            stop.reason = QStringLiteral("Tree.items: expected a list");
            return;
        }
        od::array arr;
        if ((stop.error = items.get_array().get(arr)) != SUCCESS)
            return;
        size_t count = 0;
        // Counting walks the list and rewinds it, so the loop below still starts at the first
        // entry. It costs an extra pass but spares the rows from being moved as the list grows.
        if ((stop.error = arr.count_elements().get(count)) != SUCCESS)
            return;
        rows.reserve(qsizetype(count));
        for (auto element : arr) {
            od::value entry;
            if ((stop.error = std::move(element).get(entry)) != SUCCESS)
                return;
            // The row is added first and filled in place, so its index is the size less one. That
            // equals the entry's place in the list because readItems() runs at most once, on an
            // empty list. The reference is dropped before the next row is added.
            TreeItems &row = rows.emplace_back();
            readRow(reader, entry, row, rows.size() - 1, stop);
            if (stop.stopped())
                return;
        }
    }

    static void readTree(SliceReader &reader, od::value tree, QList<TreeItems> &rows, Stop &stop)
    {
        od::json_type type;
        if ((stop.error = tree.type().get(type)) != SUCCESS)
            return;
        if (isNull(tree, type, stop)) {
            // Only a genuine null gives the single empty row; a malformed one leaves with its
            // error.
            if (stop.error == SUCCESS)
                rows.emplace_back();
            return;
        }
        if (type != od::json_type::object) {
            stop.reason = QStringLiteral("Tree: expected an object");
            return;
        }
        od::object obj;
        if ((stop.error = tree.get_object().get(obj)) != SUCCESS)
            return;
        bool seenItems = false;
        for (auto member : obj) {
            od::field f;
            std::string_view key;
            if ((stop.error = std::move(member).get(f)) != SUCCESS || !SliceReader::key(f, key, stop.error))
                return;
            if (key == "items" && !std::exchange(seenItems, true))
                readItems(reader, f.value(), rows, stop);
            else
                stop.error = SliceReader::skip(f.value());
            if (stop.stopped())
                return;
        }
        if (!seenItems)
            stop.reason = QStringLiteral("Tree.items: required list is missing");
    }

    // Slices point into bytes, which the rows share from now on.
    static void settle(const SliceReader &reader, const QByteArray &bytes, QList<TreeItems> &rows)
    {
        for (TreeItems &row : rows) {
            // This must follow finish(): appending the side buffer later would leave the rows
            // sharing bytes without the unescaped texts. The assignment only adds a reference, so
            // the buffer lives until its last row is gone.
            row.m_bytes = bytes;
            reader.settle(row.m_iD);
            reader.settle(row.m_text);
            reader.settle(row.m_leaf);
        }
    }
};

Result<TreeListModel> TreeListModel::read(QByteArray bytes)
{
    SliceReader reader(bytes);
    TreeListModel model;
    QList<TreeItems> &rows = model.tree.treeItems;
    Stop stop;
    // The lambda lets any step return early into the shared error handling below. It also ends the
    // document's life before finish() may move the bytes the parser points into.
    [&] {
        od::document doc;
        if ((stop.error = reader.iterate().get(doc)) != SUCCESS)
            return;
        od::json_type type;
        if ((stop.error = doc.type().get(type)) != SUCCESS)
            return;
        if (type != od::json_type::object) {
            stop.reason = QStringLiteral("expected an object");
            return;
        }
        od::object root;
        if ((stop.error = doc.get_object().get(root)) != SUCCESS)
            return;
        bool seenTree = false;
        for (auto member : root) {
            od::field f;
            std::string_view key;
            if ((stop.error = std::move(member).get(f)) != SUCCESS || !SliceReader::key(f, key, stop.error))
                return;
            if (key == "Tree" && !std::exchange(seenTree, true))
                TreeRowsReader::readTree(reader, f.value(), rows, stop);
            else
                stop.error = SliceReader::skip(f.value());
            if (stop.stopped())
                return;
        }
        // Checked after the loop has read the root to its end, so {} followed by another value is
        // refused.
        if ((stop.error = SliceReader::atEnd(doc)) != SUCCESS)
            return;
        // A root such as {} still gives one empty row, as fromJson() does for an absent tree.
        if (!seenTree)
            rows.emplace_back();
    }();
    if (stop.error != SUCCESS) {
        const QString reason = SliceReader::errorText(stop.error);
        logger().e(reason);
        return Failure{reason};
    }
    // The prefix goes to the log only; the Failure carries the bare path and expectation.
    if (!stop.reason.isEmpty()) {
        logger().e(QStringLiteral("JSON: ") + stop.reason);
        return Failure{stop.reason};
    }
    reader.finish();
    TreeRowsReader::settle(reader, bytes, rows);
    return model;
}

QJsonObject TreeListModel::toJson() const { return QJsonObject{{QStringLiteral("Tree"), tree.toJson()}}; }
