#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "models/form_data.h"

// What a location shows, after the router's redirects.
struct RouteResult {
    enum class Page { StartScreen, TestPage };

    Page page = Page::StartScreen;
    // The location the router ends at.
    QString location = QStringLiteral("/");
    // The start screen's request (empty unless the "/page" deep-link route).
    FormData formData;
    // The test page's item ID.
    QString itemId;
    // Set when a deep link starts its program at once (the home screen is open);
    // the pages then stay as they are.
    std::optional<FormData> programStart;
    // Locations passed through on the way, the first one included.
    QStringList redirects;
};

// The route table:
//   "/"                                              start screen, empty request
//   "/appload"                                       redirect to "/"
//   "/appload/Prog:progId/Type:typeId/Doc:docId"     deep-link rule: with the home
//        screen open, start the program and redirect to "/"; else redirect to the
//        same location followed by "/page"
//   "/appload/Prog:progId/Type:typeId/Doc:docId/page" start screen carrying the request
//   "/appload/testlink:itemId"                       test page with the item ID
//   anything else                                    start screen, empty request
// ":name" takes one or more characters other than "/" after the literal text
// before it in its segment; literal text matches case included.
class Router final {
public:
    static RouteResult resolve(const QString &location, bool homeOpened);

    // The path part of a location or of a full link ("lk:/appload/..."): no
    // query or fragment; an empty path is "/".
    static QString pathOf(const QString &location);
};
