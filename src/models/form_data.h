#pragma once

#include <QMetaType>
#include <QString>

// A deep-link request into a server program. Made by the router and not
// changed afterwards; it rides from the start screen through sign-in to the
// home screen, which runs it when it is complete.
struct FormData {
    QString progId;
    QString typeId;
    QString docId;

    FormData() = default;
    FormData(QString prog, QString type, QString doc)
        : progId(std::move(prog)), typeId(std::move(type)), docId(std::move(doc))
    {}

    static FormData empty() { return FormData(); }
    bool isComplete() const { return !progId.isEmpty() && !typeId.isEmpty() && !docId.isEmpty(); }
    bool operator==(const FormData &) const = default;
};

Q_DECLARE_METATYPE(FormData)
