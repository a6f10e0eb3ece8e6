#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"
#include <QStringList>

#include <optional>
#include <utility>

#include "data_parsers/result.h"
#include "json_models/form_elements/form_element.h"
#include "json_models/reply_text.h"

class JsonValue;


// One form: its own properties and its elements by kind, each list in the
// document order of its kind.
struct PAForm final {
    FormText type;
    FormText width;
    FormText height;
    FormText left;
    FormText top;
    FormText path;
    FormText fontName;
    FormText fontSize;
    FormText fontStyle;
    FormText fontColor;
    FormText backColor;
    FormText anchors;
    FormText enabled;
    FormText onOpen;
    FormText name;
    std::optional<TFloatingButton> floatingButton;
    QList<FLabel> label;
    QList<FButton> button;
    QList<FImage> image;
    QList<FCategoryPanelGroup> categoryPanelGroup;
    QList<FTabbedPages> tabbedPages;
    QList<FGradientPanel> gradientPanel;
    QList<FSectionCheckBox> sectionCheckBox;
    QList<FSectionEditor> sectionEditor;
    QList<FSectionPanel> sectionPanel;
    QList<FShape> shape;
    QList<FMemo> memo;
    QList<PopupMenu> popupMenu;
    QList<FRadioButton> radioButton;

    // A failure is recorded in obj's document; check obj.ok() afterwards.
    static PAForm fromJson(const JsonValue &obj);
    QJsonObject toJson() const;
};

// The root of a form description: the form and the captions of the ten
// result buttons of a modal form.
struct PersonalAccountModel final {
    ReplyText jsbody; // the whole reply text
    QString path;
    QString name;
    PAForm form;
    QStringList buttons;

    // Captions shown when the document names none, index 0 to 9.
    static const QStringList &defaultButtons();

    static PersonalAccountModel fromJson(const JsonValue &obj, const QString &text);
    QJsonObject toJson() const;
};

// Decodes a section-form reply: strict UTF-8, JSON, an object at the top.
Result<PersonalAccountModel> decodeForm(const QByteArray &bytes);
