/*
 * Reads a category panel group and its panels, each through a key table and a callback for the
 * entries that the table does not name. A group takes only "TCategoryPanel" objects as children,
 * while a panel takes the twelve element kinds, among them another group, so the two readers can
 * recurse into each other through addChild().
 */
#include "json_models/form_elements/form_category_panel_group.h"

#include "json_models/form_elements/element_children.h"

using namespace element_reader;

LK_RECORD_SPECIAL_MEMBERS_DEFAULT(FCategoryPanel);

namespace {
const Table<FCategoryPanel> &categoryPanelTable()
{
    using P = FCategoryPanel;
    // The three keys in the second list are accepted as text and thrown away. Being named, they
    // never reach the child callback, so an object under one of them fails instead of becoming a
    // child.
    static const Table<P> table{{
                                    {"Type", nullptr, &P::type, {}},
                                    {"Caption", nullptr, &P::caption, {}},
                                    {"Height", nullptr, &P::height, {}},
                                    {"Font-size", nullptr, &P::fontSize, QStringLiteral("12")},
                                    {"Font-style", nullptr, &P::fontStyle, {}},
                                    {"Font-color", nullptr, &P::fontColor, {}},
                                },
                                {"Width", "Collapsed", "Visible"}};
    return table;
}

void readCategoryPanel(const JsonValue &obj, FCategoryPanel &rec)
{
    // The first false refuses whole numbers under unnamed keys, the second leaves section editors
    // and shapes without a name from their entry key. The callback opens a NestingGuard for each
    // child object; the group's reader opens none, so a group inside a panel adds one level, not
    // two.
    read(categoryPanelTable(), obj, rec, true, childEntries(rec, false, false));
}
} // namespace

LK_RECORD_READERS(FCategoryPanel, categoryPanelTable, readCategoryPanel)

QJsonObject FCategoryPanel::toJson() const
{
    // Of the child lists only the labels are dumped, and "caption" and "height" are spelled
    // differently from the keys that the table reads.
    QJsonObject o = dump({{"Type", &type}, {"caption", &caption}, {"height", &height}});
    o.insert(QStringLiteral("Label"), dumpList(label));
    return o;
}

namespace {
const Table<FCategoryPanelGroup> &categoryPanelGroupTable()
{
    using G = FCategoryPanelGroup;
    // For a group read as a child, addChild() overwrites the text field with the entry key
    // afterwards, so a value under "text" lasts only when the group is read on its own.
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
    return table;
}

void readCategoryPanelGroup(const JsonValue &obj, FCategoryPanelGroup &rec)
{
    read(categoryPanelGroupTable(), obj, rec, true, [&rec](std::string_view, const JsonValue &v) {
        if (v.isString())
            return;
        if (v.isObject()) {
            // The entry key is not stored, so a panel keeps only its place in the list. Objects of
            // other types are skipped without a failure.
            if (v.stringViewAt("Type") == "TCategoryPanel")
                FCategoryPanel::appendFromJson(rec.categoryPanel, v);
            return;
        }
        v.fail(QStringLiteral("expected text or an object"));
    });
}
} // namespace

LK_RECORD_READERS(FCategoryPanelGroup, categoryPanelGroupTable, readCategoryPanelGroup)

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
