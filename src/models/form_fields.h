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

class JsonDocument;
class QWidget;
struct Item;

// The values a form's fields hold, as a section's cache entry keeps them.
struct FieldValues {
    QMap<QString, QString> checkBoxValues;
    QMap<QString, QString> radioValues;
    QMap<QString, QString> editorValues;
    QMap<QString, QString> editorTags;
};

// What the laid-out widgets show and hold, and the field editors' requests
// (object values, date ranges). Every change goes through the calls below and
// notifies; the element widgets and the step dialog listen to changed().
class FormFields final : public QObject {
    Q_OBJECT
public:
    explicit FormFields(FormSession &session, QObject *parent = nullptr);
    ~FormFields() override;

    // Read by the screens; written only through the calls below.
    QMap<QString, QString> checkBoxValues; // check box nameText -> "0"/"1"
    QMap<QString, QString> radioValues;    // radio button name -> "0"/"1"
    QMap<QString, QString> editorValues;   // field name -> value shown
    QMap<QString, QString> editorTags;     // field name -> its Tag
    QStringList pickList;                  // entries of the open pick-list field
    QList<Item> objectValues;              // values of the object-value request
    QString formName;                      // Name of the form laid out last

    // Changes made while an Update lives notify once, when the last one ends
    // (a layout run records thousands of values).
    class Update {
    public:
        explicit Update(FormFields &fields) : m_fields(fields) { ++m_fields.m_updates; }
        ~Update() { m_fields.endUpdate(); }
        Update(const Update &) = delete;
        Update &operator=(const Update &) = delete;

    private:
        FormFields &m_fields;
    };

    // ---- Values; each notifies ----
    void setEditorValue(const QString &name, const QString &value);
    // An editor's value sent with its element event: its listeners hear of it
    // once the event is answered, through notifyValues().
    void storeEditorValue(const QString &name, const QString &value) { editorValues.insert(name, value); }
    void notifyValues() { notify(); }
    void removeEditorValue(const QString &name);
    void setEditorTag(const QString &name, const QString &tag);
    void setCheckBoxValue(const QString &name, const QString &value);
    void setRadioValue(const QString &name, const QString &value);
    void setPickList(const QStringList &entries);
    // A field panel's value, unless its field has one already, and its tag.
    void setPanelValue(const QString &name, const QString &value, const QString &tag);
    // All values of the form shown, as they are now and as they were (a
    // layout that failed puts them back).
    FieldValues values() const { return {checkBoxValues, radioValues, editorValues, editorTags}; }
    void setValues(FieldValues values);
    // A cached section shown again: its editors' values and tags, and its
    // check boxes and radio buttons over those of the forms before.
    void showKept(const FieldValues &kept);
    // A new form: no editor values (and, with tags, no editor tags).
    void clearEditorValues();
    void clearEditors();

    // ---- The form laid out last; no screen shows these, so they do not notify ----
    void setFormName(const QString &name) { formName = name; }

    // ---- Field editors' requests ----
    // Each logs a failure, keeps its text in the session's last reply too
    // and returns it.
    // Fills objectValues (emptied first) and notifies.
    QCoro::Task<Result<>> getObjectValue(QString objType);
    // The stored period (start, end) of a date-range object type; an empty
    // list when the type is no date range or the server keeps no period.
    QCoro::Task<Result<QStringList>> getDialogParams(QString objType, QString tag);
    // The tag of a newly picked period ("" when the server gave none).
    QCoro::Task<Result<QString>> setDateRange(QString start, QString end);

signals:
    void changed();

private:
    using Headers = FormSession::Headers;
    // A field editor's GET whose body is JSON, or why it failed (logged, in the last reply).
    QCoro::Task<Result<std::shared_ptr<JsonDocument>>> fieldRequest(QByteArray pathAndQuery, Headers headers,
                                                                    QString what);
    // Notifies now, or when the last Update ends.
    void notify();
    void endUpdate();

    FormSession &m_session;
    int m_updates = 0;
    bool m_pending = false;
};
