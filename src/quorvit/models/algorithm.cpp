/*
 * Holds the fixed table of signature algorithms and finds a row by its public-key OID. The lookup
 * first brings the OID text to dotted form, so bracketed and dotted spellings match the same row.
 * The last row doubles as the answer to a failed lookup and as what isKnown() compares with, so it
 * has to stay last.
 */
#include "quorvit/models/algorithm.h"

#include "json_models/json_reader.h"
#include "json_models/json_writer.h"

#include <QHash>

using namespace Qt::StringLiterals;

const QList<Algorithm> &Algorithm::table()
{
    // Columns follow the field order: name, hashOID, publicKeyOID, signatureOID. All four are
    // strings, so swapped columns would still compile.
    static const QList<Algorithm> rows{
        {u"ГОСТ Р 34.10-2001"_s, QStringLiteral("1.2.643.2.2.9"), QStringLiteral("1.2.643.2.2.19"),
         QStringLiteral("1.2.643.2.2.3")},
        {u"ГОСТ Р 34.10-2012"_s, QStringLiteral("1.2.643.7.1.1.2.2"), QStringLiteral("1.2.643.7.1.1.1.1"),
         QStringLiteral("1.2.643.7.1.1.3.2")},
        {u"ГОСТ Р 34.10-2012 Strong"_s, QStringLiteral("1.2.643.7.1.1.2.3"), QStringLiteral("1.2.643.7.1.1.1.2"),
         QStringLiteral("1.2.643.7.1.1.3.3")},
        {u"Неизвестен"_s, u"Неизвестен"_s, u"Неизвестен"_s, u"Неизвестен"_s},
    };
    return rows;
}

QString Algorithm::formatOID(const QString &text)
{
    QString s = text;
    // "[1, 2, 643]" first becomes "1,2,643", then "1.2.643"; text already dotted passes through
    // unchanged.
    s.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char(' '));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

Algorithm Algorithm::findAlgorithmByPublicKeyOID(const QString &oid)
{
    const QString dotted = formatOID(oid);
    const QList<Algorithm> &rows = table();
    for (const Algorithm &a : rows)
        if (a.publicKeyOID == dotted)
            return a;
    return rows.last();
}

bool Algorithm::isKnown() const { return *this != table().last(); }

Algorithm Algorithm::fromJson(const JsonValue &map)
{
    Algorithm a;
    a.name = map.requiredText("name");
    a.hashOID = map.requiredText("hashOID");
    a.publicKeyOID = map.requiredText("publicKeyOID");
    a.signatureOID = map.requiredText("signatureOID");
    return a;
}

QString Algorithm::toJson() const
{
    OrderedJsonObject o;
    o.add(u"name", name);
    o.add(u"hashOID", hashOID);
    o.add(u"publicKeyOID", publicKeyOID);
    o.add(u"signatureOID", signatureOID);
    return QString::fromUtf8(o.bytes());
}

size_t Algorithm::hashCode() const { return qHashMulti(0, name, hashOID, publicKeyOID, signatureOID); }
