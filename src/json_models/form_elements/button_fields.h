#pragma once

#include <QJsonObject>
#include <QString>

// The run of properties a push button and a radio button share, with the
// same keys and defaults (see buttonFields in element_reader.h).
struct ButtonFields {
    QString type;
    QString left;
    QString top;
    QString width;
    QString height;
    QString fontName;
    QString fontSize;
    QString fontStyle;
    QString fontColor;
    QString backColor;
    QString anchors;
    QString enabled;
    QString text;
    QString imageIndex;
    QString drawFrame;
    QString onClick;
    QString visible;
    QString rCDATA;

    // Diagnostic dump; both kinds write these keys only.
    QJsonObject toJson() const;
};
