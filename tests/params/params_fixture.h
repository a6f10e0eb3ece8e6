#pragma once

// The parameter dialog and the data sets with their real pages and pickers in
// a shown window, against a scripted server.

#include <QJsonArray>

#include "engine/screens_fixture.h"

inline const QByteArray kParamGuid = kScreensGuid;

// A parameter of a dialog description.
inline QJsonObject param(const QString &id, const QString &editStyle, const QString &value = {},
                         const QString &name = {})
{
    return QJsonObject{{QStringLiteral("ID"), id},
                       {QStringLiteral("Name"), name.isEmpty() ? QStringLiteral("Параметр ") + id : name},
                       {QStringLiteral("EditStyle"), editStyle},
                       {QStringLiteral("Value"), value}};
}

// A dialog description with the required keys.
inline QByteArray dialogReply(const QList<QJsonObject> &items, const QString &caption = QStringLiteral("Отчёт"))
{
    QJsonArray list;
    for (const QJsonObject &i : items)
        list.append(i);
    QJsonObject o{{QStringLiteral("Path"), QStringLiteral("p/1")},
                  {QStringLiteral("NextID"), QStringLiteral("9")},
                  {QStringLiteral("Version"), QStringLiteral("1")},
                  {QStringLiteral("Items"), list}};
    if (!caption.isNull())
        o.insert(QStringLiteral("Caption"), caption);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Our own headers of a parameter or data-set request, in order, lower-cased.
inline QList<QByteArray> paramHeaders(const RecordedRequest &r)
{
    static const QList<QByteArray> ours{"licguid",   "content-type", "path",        "id",
                                        "groupid",   "objref",       "checkstate",  "textchanged",
                                        "listindex", "zht",          "needrefresh", "sectionid",
                                        "current",   "objtype",      "requestid",   "veskwebsrv"};
    QList<QByteArray> out;
    for (const QByteArray &n : r.headerNames())
        if (ours.contains(n))
            out << n;
    return out;
}

inline QList<QByteArray> byteList(std::initializer_list<const char *> list)
{
    QList<QByteArray> out;
    for (const char *n : list)
        out << QByteArray(n);
    return out;
}

struct ParamsFixture : ScreensFixture {
    ParamModel &params() { return app.param(); }
    QList<RecordedRequest> to(const QByteArray &path) const { return remote.to(path); }
    // The bodies of the answers sent so far.
    QList<QByteArray> answers() const
    {
        QList<QByteArray> out;
        for (const RecordedRequest &r : remote.to("/mobile~project/ResumeRequest"))
            out << r.body;
        return out;
    }
};
