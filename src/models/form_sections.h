#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "json_models/form_elements/form_element.h"
#include "models/element_widget_factory.h"
#include "models/form_fields.h"
#include "models/form_interpreter.h"
#include "models/form_session.h"

class FormLayout;
class FormModals;
class QWidget;
struct ButtonModel;

// The part of an element that an element event sends: its position texts as
// the server sent them and, for a button, its "Yscroll".
struct ElementRef {
    QString left;
    QString top;
    QString width;
    QString height;
    bool isButton = false;
    QString verticalScroll;

    ElementRef() = default;
    ElementRef(const FElementRef &element); // NOLINT
    template <class E>
    requires requires(const E &e)
    {
        e.left;
        e.top;
        e.width;
        e.height;
    }
    ElementRef(const E &e) // NOLINT: any element record converts
        : left(e.left), top(e.top), width(e.width), height(e.height)
    {
        if constexpr (requires {
                          e.verticalScroll;
                          e.rCDATA;
                          e.mobileNotEdit;
                      }) {
            isButton = true;
            verticalScroll = e.verticalScroll;
        }
    }
};
class FormCertificates;
struct ItemListModel;
struct Params;

// What a section's cache entry keeps besides its widget list: the size of its
// form and the field values it showed when it was left.
struct SectionFormState {
    double formWidth = 200;
    double formHeight = 400;
    FieldValues values;
};

// The open section and its form, the forms of the sections visited, and the
// element events of the open form. The section page listens to changed(); so
// does the modal page (its width).
class FormSections final : public QObject {
    Q_OBJECT
public:
    FormSections(FormSession &session, FormInterpreter &interpreter, FormFields &fields, FormLayout &layout,
                 FormModals &modals, FormCertificates &certificates, QObject *parent = nullptr);

    // ---- The open section ----
    QString sectionID;                              // the open section; header "SectionID"
    double formWidth = 200;                         // design width of the section form
    double formHeight = 400;                        // design height of the section form
    WidgetListPtr sectionWidgets = newWidgetList(); // laid-out widgets of the section form
    QString progID;                                 // ProgID of the section form's floating button
    bool clearFormPending = false;                  // the server asked for a section reload
    bool sectionLoadFailed = false;                 // the open section's form could not be loaded

    // ---- The forms of the sections visited, by section ID ----
    QMap<QString, QString> sectionNames;       // section ID -> Name of its cached form
    QMap<QString, QString> sectionProgIDs;     // section ID -> floating button's ProgID
    QMap<QString, WidgetListPtr> sectionCache; // section ID -> its laid-out widgets
    // Size and field values of each cached section, with the three caches.
    QMap<QString, SectionFormState> sectionStates;

    // Empties the section caches (at every sign-in); does not notify.
    void clearSections();
    // No section is open (a new sign-in); does not notify.
    void clearSectionID() { sectionID.clear(); }

    QCoro::Task<> getSectionForm(QString sectionID, bool refresh);
    // The page of section id is left: the requests it started end (its form
    // load when that is the open section's, its element events), and what
    // they bring is dropped. A new load ends the one before by itself.
    void leaveSection(const QString &id);
    QCoro::Task<> setActiveSection();
    // Reloads the open section when the server asked for it.
    void clearFormOnSection();
    // A form reply while no modal form is open: the open section's new form.
    QCoro::Task<Result<>> layOutSectionReply(ButtonModel &reply);

    // ---- Element events ----
    // checked "2" sends no "Checked"; text nullopt sends no "&Text=".
    QCoro::Task<> elementEvent(QString name, QString sectionID, QString tag, ElementRef element, QString checked,
                               std::optional<QString> text, QWidget *context);
    QCoro::Task<> popupElementEvent(QString itemName, QString sectionID, QString tag, ElementRef element,
                                    QString sender, QWidget *context);
    // Writes an editor's value, sends its element event with it as the text;
    // the fields notify once the reply was handled.
    QCoro::Task<> sendEditorValue(QString name, QString value, QString tag, ElementRef element, QWidget *context);
    // The classifier list of a list field; the busy flag is up while it runs.
    // A failure is logged and kept as the last reply; nothing then tells the caller.
    QCoro::Task<Result<ItemListModel>> loadElementList(QString name);
    // The address field's event; its reply goes to the interpreter unawaited.
    QCoro::Task<> elementEventAddress(QString name, QString tag, QWidget *context);

    // "ClearFormOnSection": the open section reloads once the chain ends.
    QCoro::Task<Result<>> commandClearFormOnSection(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);

signals:
    void changed();

private:
    using Headers = FormSession::Headers;
    QCoro::Task<Result<>> sendEvent(QByteArray pathAndQuery, Headers headers, QString section, QWidget *context);
    void saveSectionState();

    FormSession &m_session;
    FormInterpreter &m_interpreter;
    HttpCancelPtr m_loadCancel;
    QHash<QString, HttpCancelPtr> m_eventCancels; // section ID -> what ends its element events
    FormFields &m_fields;
    FormLayout &m_layout;
    FormModals &m_modals;
    FormCertificates &m_certificates;
};
