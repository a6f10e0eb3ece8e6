#pragma once

// The parameter dialog and the data sets with their real pages and pickers in
// a shown window, against a scripted server.

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "engine/engine_fixture.h"
#include "form_widgets/form_widget_factory.h"
#include "section/section_screens.h"
#include "models/param_model.h"

inline const QByteArray kParamGuid = "11111111-2222-3333-4444-555555555555";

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
    QJsonObject o{{QStringLiteral("Path"), QStringLiteral("p/1")}, {QStringLiteral("NextID"), QStringLiteral("9")},
                  {QStringLiteral("Version"), QStringLiteral("1")}, {QStringLiteral("Items"), list}};
    if (!caption.isNull())
        o.insert(QStringLiteral("Caption"), caption);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Our own headers of a parameter or data-set request, in order, lower-cased.
inline QList<QByteArray> paramHeaders(const RecordedRequest &r)
{
    static const QList<QByteArray> ours{"licguid",  "content-type", "path",       "id",        "groupid",
                                        "objref",   "checkstate",   "textchanged", "listindex", "zht",
                                        "needrefresh", "sectionid", "current",    "objtype",   "requestid",
                                        "veskwebsrv"};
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

struct ParamsFixture {
    ScriptedServer remote;
    AppContext app;
    Navigator nav;
    QWidget *root = new QWidget;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    QStringList logged;

    ParamsFixture()
    {
        nav.resize(410, 720);
        nav.setRoot(root);
        app.setPageHost(&nav);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        FormModel &f = form();
        f.url = remote.server.baseUrl();
        f.licGUID = QString::fromLatin1(kParamGuid);
        f.veskWebSrv = QStringLiteral("srv7");
        f.sectionID = QStringLiteral("S1");
        f.http = http;
        ParamModel &p = params();
        p.url = f.url;
        p.licGUID = f.licGUID;
        p.veskWebSrv = f.veskWebSrv;
        p.http = http;
        installFormScreens(&app);
        installSectionScreens(&app);
        logger().setSink([this](Logger::Level, const QString &text) { logged << text; });
    }
    ~ParamsFixture()
    {
        settle();
        logger().setSink({});
        nav.closeAll();
    }
    FormModel &form() { return app.form(); }
    ParamModel &params() { return app.param(); }
    bool inFlight() const
    {
        for (QNetworkReply *r : http->findChildren<QNetworkReply *>())
            if (r->isRunning())
                return true;
        return false;
    }
    void settle()
    {
        QTRY_VERIFY(!inFlight() && !app.load().isBlocked());
        QCoreApplication::processEvents();
    }
    ButtonModel decoded(const QByteArray &json)
    {
        auto d = decodeReply(json);
        if (!d)
            qFatal("reply not decoded");
        return d.value();
    }
    void run(const QByteArray &json) { QCoro::waitFor(form().tokenEvent(decoded(json), root)); }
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
