#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "models/element_widget_factory.h"

struct Item;
struct TreeItems;

// The state of the form session, in small values. FormModel is made of them,
// so each field reads as a field of the model (form.sectionID, form.progressLabel).

// One open modal form.
struct ModalDialogParams {
    QString path;      // "Path" of the modal form's description
    QString caption;   // caption given by the open command
    QString requestID; // "RequestID" of the open command, answered when the form closes
    double height = 0; // the form's "Height"
};

// The scroll position of one form, registered by form name.
struct ScrollController {
    double offset = 0;
};

// What a section's cache entry keeps besides its widget list: the size of its
// form and the field values it showed when it was left.
struct SectionFormState {
    double formWidth = 200;
    double formHeight = 400;
    QMap<QString, QString> editorValues;
    QMap<QString, QString> editorTags;
    QMap<QString, QString> checkBoxValues;
    QMap<QString, QString> radioValues;
};

// Developer switches of the drawers.
struct FormSwitches {
    bool showLabelFrames = false; // developer switch: frames round labels and panels
    bool scaleToScreen = true;    // developer switch: scale form widths to the screen
    bool adminMode = false;       // developer mode
};

// The open section and its form.
struct FormOpenSection {
    QString sectionID;                              // the open section; header "SectionID"
    double formWidth = 200;                         // design width of the section form
    double formHeight = 400;                        // design height of the section form
    WidgetListPtr sectionWidgets = newWidgetList(); // laid-out widgets of the section form
    QString progID;                                 // ProgID of the section form's floating button
    QString formName;                               // Name of the form laid out last
    bool clearFormPending = false;                  // the server asked for a section reload
    bool sectionLoadFailed = false;                 // the open section's form could not be loaded
};

// The open modal forms; the top one is the last of each list.
struct FormModalState {
    QString path;                                 // "Path" of the open server form; header "Path"
    QString requestID;                            // "RequestID" of the top modal form
    double modalHeight = 0;                       // design height of the top modal form
    QString modalCaption;                         // caption of the top modal form
    WidgetListPtr modalWidgets = newWidgetList(); // laid-out widgets of the top modal form
    QList<WidgetListPtr> modalStack;              // widget list of each open modal form, top last
    QList<ModalDialogParams> modalParams;         // in step with modalStack
    double modalScrollOffset = -1;                // offset the modal page jumps to next; -1 none
};

// What the laid-out widgets show and hold.
struct FormFieldValues {
    QMap<QString, QString> checkBoxValues; // check box nameText -> "0"/"1"
    QMap<QString, QString> radioValues;    // radio button name -> "0"/"1"
    QMap<QString, QString> editorValues;   // field name -> value shown
    QMap<QString, QString> editorTags;     // field name -> its Tag
    QStringList pickList;                  // entries of the open pick-list field
    QList<Item> objectValues;              // values of the object-value request
    QMap<QString, std::shared_ptr<ScrollController>> scrollControllers;
};

// The forms of the sections visited, by section ID.
struct FormSectionCache {
    QMap<QString, QString> sectionNames;       // section ID -> Name of its cached form
    QMap<QString, QString> sectionProgIDs;     // section ID -> floating button's ProgID
    QMap<QString, WidgetListPtr> sectionCache; // section ID -> its laid-out widgets
    // Size and field values of each cached section, with the three caches.
    QMap<QString, SectionFormState> sectionStates;
};
