#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonValue;

// The section list reply. Lists marked optional are absent (not empty)
// when their key is missing or null.
struct Pages {
    QString name;
    QString cLSID;
    QString path;
    QString progID;

    static Pages fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};

struct Items {
    QString name;
    QString iD;

    static Items fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};

struct Reports {
    QString name;
    QString iD;
    std::optional<QList<Items>> items;

    static Reports fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};

struct Documents {
    QString docCfgID;
    QString name;

    static Documents fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};

struct Sections {
    QString iD;
    QString name;
    QString height;
    QList<Sections> subSections;
    QString title = QStringLiteral("null");
    QString cLSID = QStringLiteral("qwerty");
    QString image = QStringLiteral("qwerty");
    std::optional<QList<Documents>> documents;
    std::optional<QList<Reports>> reports;
    std::optional<QList<Pages>> pages;

    static Sections fromJson(const JsonValue &map);
    QJsonObject toJson() const;
    // The row title: the name when the section has no title.
    QString displayTitle() const { return title == u"null" ? name : title; }
};

struct StructureModel {
    std::optional<QList<Sections>> sections;

    static StructureModel fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};
