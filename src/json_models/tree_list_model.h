#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include "data_parsers/result.h"
#include "json_models/text_slices.h"

class JsonValue;

// One row of a plain table or a group tree. Its texts stay UTF-8 in the
// buffer of its reply (shared by the reply's rows) and become QString when
// read: a big tree's rows are mostly never shown.
class TreeItems final {
public:
    // No ID, no text, "leaf" "0".
    TreeItems() = default;
    TreeItems(QStringView iD, QStringView text, QStringView leaf = u"0");

    // "ID": the answer when picked, the group ID when unfolded
    QString iD() const { return QString::fromUtf8(iDUtf8()); }
    // "Text"
    QString text() const { return QString::fromUtf8(textUtf8()); }
    // "leaf": "1" has no children; also the indentation level
    QString leaf() const { return QString::fromUtf8(leafUtf8()); }
    QByteArrayView iDUtf8() const { return sliceOf(m_bytes, m_iD); }
    QByteArrayView textUtf8() const { return sliceOf(m_bytes, m_text); }
    QByteArrayView leafUtf8() const { return sliceOf(m_bytes, m_leaf, "0"); }

    static TreeItems fromJson(const JsonValue &v);
    QJsonObject toJson() const;
    friend bool operator==(const TreeItems &a, const TreeItems &b)
    {
        return a.iDUtf8() == b.iDUtf8() && a.textUtf8() == b.textUtf8() && a.leafUtf8() == b.leafUtf8();
    }

private:
    friend class TreeRowsReader;
    QByteArray m_bytes; // the reply's buffer, or the row's own
    TextSlice m_iD;
    TextSlice m_text;
    TextSlice m_leaf{TextSlice::kNoText, 0};
};

struct Tree {
    QList<TreeItems> treeItems; // "items", required

    static Tree fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};

// The reply of the plain table and the group tree requests.
struct TreeListModel {
    // "Tree"; missing or null gives one empty row.
    Tree tree;

    static TreeListModel fromJson(const JsonValue &v);
    // Reads a whole reply as fromJson() does, without a document tree: the
    // rows keep their texts in bytes, which they share once read.
    static Result<TreeListModel> read(QByteArray bytes);
    QJsonObject toJson() const;
};
