#include "json_models/form_elements/form_category_panel_group.h"

#include "json_models/form_elements/element_children.h"

using namespace element_reader;

LK_RECORD_SPECIAL_MEMBERS_DEFAULT(FCategoryPanel);

FCategoryPanel FCategoryPanel::fromJson(const JsonValue &obj)
{
    using P = FCategoryPanel;
    static const Table<P> table{{
                                    {"Type", nullptr, &P::type, {}},
                                    {"Caption", nullptr, &P::caption, {}},
                                    {"Height", nullptr, &P::height, {}},
                                    {"Font-size", nullptr, &P::fontSize, QStringLiteral("12")},
                                    {"Font-style", nullptr, &P::fontStyle, {}},
                                    {"Font-color", nullptr, &P::fontColor, {}},
                                },
                                {"Width", "Collapsed", "Visible"}};
    P rec;
    read(table, obj, rec, true, childEntries(rec, false, false));
    return rec;
}

QJsonObject FCategoryPanel::toJson() const
{
    QJsonObject o = dump({{"Type", &type}, {"caption", &caption}, {"height", &height}});
    o.insert(QStringLiteral("Label"), dumpList(label));
    return o;
}

FCategoryPanelGroup FCategoryPanelGroup::fromJson(const JsonValue &obj)
{
    using G = FCategoryPanelGroup;
    static const Table<G> table{{
        {"Type", nullptr, &G::type, {}},
        {"Left", nullptr, &G::left, QStringLiteral("0")},
        {"Top", nullptr, &G::top, QStringLiteral("0")},
        {"Width", nullptr, &G::width, {}},
        {"Height", nullptr, &G::height, {}},
        {"Font-name", nullptr, &G::fontName, {}},
        {"Font-size", nullptr, &G::fontSize, QStringLiteral("12")},
        {"Font-style", nullptr, &G::fontStyle, {}},
        {"Font-color", nullptr, &G::fontColor, {}},
        {"Back-color", nullptr, &G::backColor, {}},
        {"Anchors", nullptr, &G::anchors, {}},
        {"Enabled", nullptr, &G::enabled, {}},
        {"text", nullptr, &G::text, {}},
        {"Visible", nullptr, &G::visible, QStringLiteral("1")},
    }};
    G rec;
    read(table, obj, rec, true, [&rec](std::string_view, const JsonValue &v) {
        if (v.isString())
            return;
        if (v.isObject()) {
            if (v.stringViewAt("Type") == "TCategoryPanel")
                rec.categoryPanel.append(FCategoryPanel::fromJson(v));
            return;
        }
        v.fail(QStringLiteral("expected text or an object"));
    });
    return rec;
}

QJsonObject FCategoryPanelGroup::toJson() const
{
    QJsonObject o = dump({{"Type", &type},
                          {"Left", &left},
                          {"Top", &top},
                          {"Width", &width},
                          {"Height", &height},
                          {"Font-name", &fontName},
                          {"Font-size", &fontSize},
                          {"Font-style", &fontStyle},
                          {"Font-color", &fontColor},
                          {"Back-color", &backColor},
                          {"Anchors", &anchors},
                          {"Enabled", &enabled},
                          {"text", &text}});
    o.insert(QStringLiteral("CategoryPanel"), dumpList(categoryPanel));
    return o;
}
