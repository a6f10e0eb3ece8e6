#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

// Writes a JSON object keeping the order in which members are added (QJsonObject
// would sort them); values are escaped by QJsonDocument.
class JsonObjectText final {
public:
    void add(const QString &key, const QString &value) { addRaw(key, quote(value)); }
    void addRaw(const QString &key, const QString &json) { m_parts << quote(key) + QLatin1Char(':') + json; }
    QString text() const { return QLatin1Char('{') + m_parts.join(QLatin1Char(',')) + QLatin1Char('}'); }

    static QString quote(const QString &value)
    {
        const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(a.mid(1, a.size() - 2));
    }

private:
    QStringList m_parts;
};
