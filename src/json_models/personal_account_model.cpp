/*
 * Turns the JSON of a form reply into a PersonalAccountModel and writes a shorter JSON form of it
 * back. decodeForm() parses the bytes and hands the root object to
 * PersonalAccountModel::fromJson(), which reads the texts and button captions and passes "Form" on
 * to PAForm::fromJson(). Reading does not stop at a bad value: the failure is recorded in the JSON
 * document, and a model comes back all the same. The document must therefore be asked once more
 * after reading, as decodeForm() does, before the model is used.
 */
#include "json_models/personal_account_model.h"

#include <QJsonArray>

#include <array>
#include <string>

#include "json_models/form_elements/element_children.h"
#include "json_models/json_reader.h"

using namespace element_reader;

PAForm PAForm::fromJson(const JsonValue &obj)
{
    // Built on the first call and shared by later ones. The entries hold member pointers, not
    // addresses inside one form, so the same table fills whichever form is passed to read().
    static const Table<PAForm> table{{
                                         {"Type", nullptr, &PAForm::type, {}},
                                         {"Width", nullptr, &PAForm::width, {}, true},
                                         {"Height", nullptr, &PAForm::height, {}, true},
                                         {"Left", nullptr, &PAForm::left, {}, true},
                                         {"Top", nullptr, &PAForm::top, {}, true},
                                         {"Path", nullptr, &PAForm::path, {}},
                                         {"Font-name", nullptr, &PAForm::fontName, {}, true},
                                         {"Font-size", nullptr, &PAForm::fontSize, {}, true},
                                         {"Font-style", nullptr, &PAForm::fontStyle, {}, true},
                                         {"Font-color", nullptr, &PAForm::fontColor, {}, true},
                                         {"Back-color", nullptr, &PAForm::backColor, {}, true},
                                         {"Anchors", nullptr, &PAForm::anchors, {}, true},
                                         {"Enabled", nullptr, &PAForm::enabled, {}},
                                         {"OnOpen", nullptr, &PAForm::onOpen, {}, true},
                                         {"Name", nullptr, &PAForm::name, {}},
                                     },
                                     {"Yscroll"}};
    PAForm form;
    // The callback adds the child elements to the same form that read() fills with properties, so
    // form has to exist before the call and is captured by reference.
    read(table, obj, form, true, [&form](std::string_view key, const JsonValue &v) {
        // Text and whole numbers are the form's properties.
        if (v.isString() || v.isInt())
            return;
        // An array, a boolean or a fraction that gets here fails the whole document rather than
        // being skipped.
        if (!v.isObject()) {
            v.fail(QStringLiteral("expected text, a whole number or an object"));
            return;
        }
        // The child's own "Type" selects its kind, not the key it stands under. Popup menus add up
        // in a list, while the floating button is a single optional, so a later one replaces an
        // earlier one.
        const std::string_view type = v.stringViewAt("Type");
        if (type == "TPopupMenu")
            PopupMenu::appendFromJson(form.popupMenu, v);
        else if (type == "TFloatingButton")
            form.floatingButton = TFloatingButton::fromJson(v);
        else
            addChild(form, type, key, v, false);
    });
    return form;
}

QJsonObject PAForm::toJson() const
{
    // The output is grouped by kind, one list under each kind's name, while the input has every
    // element as an object under its own key. The order between elements of different kinds is
    // therefore not kept.
    QJsonObject o = dump({{"Width", &width},
                          {"Height", &height},
                          {"Left", &left},
                          {"Top", &top},
                          {"Font-name", &fontName},
                          {"Font-size", &fontSize},
                          {"Font-style", &fontStyle},
                          {"Font-color", &fontColor},
                          {"Back-color", &backColor},
                          {"Anchors", &anchors},
                          {"Enabled", &enabled},
                          {"OnOpen", &onOpen}});
    o.insert(QStringLiteral("Label"), dumpList(label));
    o.insert(QStringLiteral("Button"), dumpList(button));
    o.insert(QStringLiteral("Image"), dumpList(image));
    o.insert(QStringLiteral("CategoryPanelGroup"), dumpList(categoryPanelGroup));
    o.insert(QStringLiteral("TabbedPages"), dumpList(tabbedPages));
    o.insert(QStringLiteral("GradientPanel"), dumpList(gradientPanel));
    o.insert(QStringLiteral("SectionCheckBox"), dumpList(sectionCheckBox));
    return o;
}

// The order is part of the contract: position i gives both the default caption of button i and, in
// fromJson(), the key it is read from. The loops there call at(i) for 0 to 9, so the list needs at
// least ten entries.
const QStringList &PersonalAccountModel::defaultButtons()
{
    static const QStringList captions{QStringLiteral("Выбрать"),      QStringLiteral("Отмена"),
                                      QStringLiteral("Да"),           QStringLiteral("Нет"),
                                      QStringLiteral("Прервать"),     QStringLiteral("Повторить"),
                                      QStringLiteral("Пропустить"),   QStringLiteral("Для всех"),
                                      QStringLiteral("Нет для всех"), QStringLiteral("Да для всех")};
    return captions;
}

PersonalAccountModel PersonalAccountModel::fromJson(const JsonValue &obj, const QString &text)
{
    // The UTF-8 keys are put together once, so decoding a reply does no conversion for them. Index
    // 0 gives "Кнопка$Выбрать", index 2 "Кнопка$Да".
    static const std::array<std::string, 10> buttonKeys = [] {
        std::array<std::string, 10> keys;
        for (int i = 0; i < 10; ++i)
            keys[size_t(i)] = (QStringLiteral("Кнопка$") + defaultButtons().at(i)).toStdString();
        return keys;
    }();

    PersonalAccountModel m;
    m.jsbody = text;
    m.path = obj.text("Path");
    m.name = obj.text("Name");
    const JsonValue form = obj["Form"];
    // Without a "Form" the model keeps its default, empty form. A value of another kind fails the
    // document.
    if (form.isObject())
        m.form = PAForm::fromJson(form);
    else if (!form.isAbsent())
        form.fail(QStringLiteral("expected an object"));
    m.buttons.reserve(10);
    // One caption is appended in each round, found or not, so the position in the list stays the
    // button's index. Without "Кнопка$Да", buttons[2] is the default "Да".
    for (int i = 0; i < 10; ++i)
        m.buttons.append(obj.text(buttonKeys[size_t(i)], defaultButtons().at(i)));
    return m;
}

QJsonObject PersonalAccountModel::toJson() const
{
    // The reply text and the button captions are not written.
    QJsonObject o;
    o.insert(QStringLiteral("Path"), path);
    o.insert(QStringLiteral("Name"), name);
    o.insert(QStringLiteral("Form"), form.toJson());
    return o;
}

Result<PersonalAccountModel> decodeForm(const QByteArray &bytes)
{
    // simdjson checks the UTF-8 of the whole body while parsing.
    const auto doc = JsonDocument::parse(bytes);
    // A syntax error or bad UTF-8 ends here, before the root is touched.
    if (!doc->ok())
        return Result<PersonalAccountModel>::failure(doc->error());
    const JsonValue root = doc->root();
    if (!root.isObject())
        return Result<PersonalAccountModel>::failure(QStringLiteral("JSON: the document is not an object"));
    // The text is left empty for now and set below, once the model is known to be good.
    PersonalAccountModel m = PersonalAccountModel::fromJson(root, QString());
    // This second check catches what fromJson() found, such as a "Form" that is no object; it has
    // no other way to report it.
    if (!doc->ok())
        return Result<PersonalAccountModel>::failure(doc->error());
    m.jsbody = ReplyText::fromUtf8(bytes);
    return Result<PersonalAccountModel>::success(std::move(m));
}
