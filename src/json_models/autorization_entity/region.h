#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <initializer_list>

#include "data_parsers/result.h"
#include "json_models/json_writer.h"
#include "json_models/text_slices.h"

class JsonValue;

// One entry of the downloaded region list.
struct Region {
    QString name;
    QString host;
    QString hidden = QStringLiteral("0");
    QString gosuslugi = QStringLiteral("0");
    QString version;
    QString os_block;
    QString vorna;

    // Reads every key as text; a value of another kind fails the document.
    static Region fromJson(const JsonValue &map);
    // The members in the order of the fields.
    OrderedJsonObject toJson() const;
};

struct RegionListReply;

// The regions of one list: their texts stay UTF-8 in one buffer (the reply's
// bytes, shared) and a Region is made of a row when it is asked for.
class RegionRows final {
public:
    RegionRows() = default;
    RegionRows(std::initializer_list<Region> regions);
    explicit RegionRows(const QList<Region> &regions);

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    Region at(qsizetype i) const;
    Region operator[](qsizetype i) const { return at(i); }

    class const_iterator {
    public:
        const_iterator(const RegionRows *rows, qsizetype i) : m_rows(rows), m_i(i) {}
        Region operator*() const { return m_rows->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const RegionRows *m_rows;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Reads a region-list reply without a document tree; the rows share the bytes.
    static Result<RegionListReply> read(QByteArray bytes);

    // name, host, hidden, gosuslugi, version, os_block, vorna
    static constexpr int kFields = 7;

private:
    friend class RegionRowsReader;
    using Row = std::array<TextSlice, kFields>;
    void append(const Region &region);
    QByteArray m_bytes;
    QList<Row> m_rows;
};

// A region-list reply: its "app_version" (a failure when it is not text),
// "regions" (a failure when it is missing or no list), and the regions with
// a usable web address, or why an entry did not read.
struct RegionListReply {
    QString appVersion;
    RegionRows regions;
    QString entriesFailure;
};
