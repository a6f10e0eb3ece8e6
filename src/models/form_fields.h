#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/form_session.h"

class FormModals;
class JsonDocument;
class QWidget;
struct Item;
struct ItemListModel;
struct SessionIdentity;

// The scroll position of one form, registered by form name.
struct ScrollController {
    double offset = 0;
};

// What the laid-out widgets show and hold, and the field editors' requests
// (object values, classifier lists, date ranges, the address field's event).
// The element widgets and the step dialog listen to changed().
class FormFields final : public QObject {
    Q_OBJECT
public:
    // The requests send the "Path" of the open modal form, built after the fields.
    FormFields(FormSession &session, const SessionIdentity &identity, const FormModals &modals,
               QObject *parent = nullptr);
    ~FormFields() override;

    QMap<QString, QString> checkBoxValues; // check box nameText -> "0"/"1"
    QMap<QString, QString> radioValues;    // radio button name -> "0"/"1"
    QMap<QString, QString> editorValues;   // field name -> value shown
    QMap<QString, QString> editorTags;     // field name -> its Tag
    QStringList pickList;                  // entries of the open pick-list field
    QList<Item> objectValues;              // values of the object-value request
    QMap<QString, std::shared_ptr<ScrollController>> scrollControllers;

    // Writes an editor's value and notifies.
    void setEditorValue(const QString &name, const QString &value);

    // Field editors' requests. Each logs a failure and keeps its text in
    // lastReply; false or nothing then tells the caller it failed.
    // Fills objectValues (emptied first) and notifies.
    QCoro::Task<bool> getObjectValue(QString objType);
    // The classifier list of a list field; the busy flag is up while it runs.
    QCoro::Task<std::optional<ItemListModel>> loadElementList(QString name);
    // The stored period (start, end) of a date-range object type; an empty
    // list when the type is no date range or the server keeps no period.
    QCoro::Task<std::optional<QStringList>> getDialogParams(QString objType, QString tag);
    // The tag of a newly picked period ("" when the server gave none).
    QCoro::Task<std::optional<QString>> setDateRange(QString start, QString end);
    // The address field's event; its reply goes to the interpreter unawaited.
    QCoro::Task<> elementEventAddress(QString name, QString tag, QWidget *context);

signals:
    void changed();

private:
    using Headers = FormSession::Headers;
    // A field editor's GET whose body is JSON; null (logged, in lastReply) when it failed.
    QCoro::Task<std::shared_ptr<JsonDocument>> fieldRequest(QByteArray pathAndQuery, Headers headers, QString what);

    FormSession &m_session;
    const SessionIdentity &m_identity;
    const FormModals &m_modals;
};
