#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonValue;

struct Images {
    QString image;

    static Images fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};

// The reply of the image request; the list is absent when "Images" is missing.
struct ImageList {
    std::optional<QList<Images>> images;

    static ImageList fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};
