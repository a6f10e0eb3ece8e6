#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// A JSON object written as compact UTF-8 text with its members in the order
// in which they are added; QJsonDocument would sort them by key. Used for
// every text the client sends or stores whose member order is fixed.
class OrderedJsonObject final {
public:
    OrderedJsonObject &add(QStringView key, const QString &text);
    OrderedJsonObject &add(QStringView key, bool value);
    // A value that is JSON text already (an object or array written before).
    OrderedJsonObject &addJson(QStringView key, const QByteArray &json);
    // A character literal would silently become a bool.
    OrderedJsonObject &add(QStringView key, const char *text) = delete;

    // "{...}", compact.
    QByteArray bytes() const { return '{' + m_members + '}'; }
    bool operator==(const OrderedJsonObject &other) const = default;

private:
    void addKey(QStringView key);
    QByteArray m_members;
};

// A JSON string literal, quotes included: '"' and '\' are escaped, control
// characters become \b \f \n \r \t or \u00XX, everything else stays UTF-8.
QByteArray jsonString(QStringView text);

// "[...]" of already written values, in the order given.
QByteArray jsonArrayText(const QList<QByteArray> &values);
