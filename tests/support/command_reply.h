#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A command reply of the server: {"Token": token, "Params": params}, compact.
inline QByteArray commandReply(const QByteArray &token, const QJsonObject &params = {})
{
    QJsonObject o;
    o.insert(QStringLiteral("Token"), QString::fromUtf8(token));
    o.insert(QStringLiteral("Params"), params);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
