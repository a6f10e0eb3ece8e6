/*
 * Turns a panel's JSON object into an FGradientPanel and writes part of it back. The table pairs
 * JSON keys with members and fallback texts; readGradientPanel hands it to read together with a
 * child handler, and the reader macro builds fromJson and appendFromJson on both. toJson works
 * from its own key list, so a new property needs a row in the table to be read and an entry there
 * to be written. The output is a subset: radius, visibility, both scroll values and seven of the
 * twelve child lists are left out.
 */
#include "json_models/form_elements/form_gradient_panel.h"

#include "json_models/form_elements/element_children.h"

using namespace element_reader;

// Defaulted here because the header only declares FTabbedPages and FCategoryPanelGroup, and
// copying or destroying lists of them needs the complete types.
LK_RECORD_SPECIAL_MEMBERS_DEFAULT(FGradientPanel);

namespace {
// nameText has no row, as it comes from the parent's entry key and not from this object.
const Table<FGradientPanel> &gradientPanelTable()
{
    using G = FGradientPanel;
    // Fallbacks are texts like the values themselves: without "Width" and "Height" a panel gets
    // "50" and "0", and "Anchors" falls back to the Russian words for left and top. The keys in
    // the second list have no member in the record.
    static const Table<G> table{{
                                    {"Type", nullptr, &G::type, {}},
                                    {"Left", nullptr, &G::left, QStringLiteral("0")},
                                    {"Top", nullptr, &G::top, QStringLiteral("0")},
                                    {"Width", nullptr, &G::width, QStringLiteral("50")},
                                    {"Height", nullptr, &G::height, QStringLiteral("0")},
                                    {"Font-name", nullptr, &G::fontName, {}},
                                    {"Font-size", nullptr, &G::fontSize, QStringLiteral("12")},
                                    {"Font-style", nullptr, &G::fontStyle, {}},
                                    {"Font-color", nullptr, &G::fontColor, {}},
                                    {"Back-color", nullptr, &G::backColor, QStringLiteral("250:249:245")},
                                    {"Anchors", nullptr, &G::anchors, QStringLiteral("лево,верх")},
                                    {"Enabled", nullptr, &G::enabled, {}},
                                    {"FrameEdges", nullptr, &G::frameEdges, {}},
                                    {"Radius", nullptr, &G::radius, QStringLiteral("0")},
                                    {"Text", nullptr, &G::text, {}},
                                    {"Alignment", nullptr, &G::align, {}},
                                    {"Edges", nullptr, &G::edges, {}},
                                    {"BorderWidth", nullptr, &G::borderWidth, QStringLiteral("0")},
                                    {"ClientColor", nullptr, &G::clientColor, {}},
                                    {"BevelInner", nullptr, &G::bevelInner, {}},
                                    {"BevelOuter", nullptr, &G::bevelOuter, {}},
                                    {"Gradient", nullptr, &G::gradient, {}},
                                    {"Changed", nullptr, &G::changed, {}},
                                    {"EventHandler", nullptr, &G::eventHandler, {}},
                                    {"Visible", nullptr, &G::visible, QStringLiteral("1")},
                                    {"Scrolling", nullptr, &G::scrolling, QStringLiteral("0")},
                                    {"Shadow", nullptr, &G::shadow, QStringLiteral("0")},
                                    {"Name", nullptr, &G::name, {}},
                                    {"NamePopupMenu", nullptr, &G::namePopupMenu, {}},
                                    {"Painting", nullptr, &G::painting, {}},
                                    {"Xscroll", nullptr, &G::horizontalScroll, QStringLiteral("0")},
                                    {"Yscroll", nullptr, &G::verticalScroll, QStringLiteral("-1")},
                                },
                                {"BorderStyle", "BevelWidth", "Parent"}};
    return table;
}

void readGradientPanel(const JsonValue &obj, FGradientPanel &rec)
{
    // rec is passed twice, so that the table fills its properties and the handler from
    // childEntries its lists of nested elements in the same read.
    read(gradientPanelTable(), obj, rec, true, childEntries(rec, true, false));
}
} // namespace

LK_RECORD_READERS(FGradientPanel, gradientPanelTable, readGradientPanel)

QJsonObject FGradientPanel::toJson() const
{
    // align is filled from "Alignment" but goes out as "Align", so input and output cannot be
    // compared key by key.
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
                          {"Text", &text},
                          {"Align", &align},
                          {"Edges", &edges},
                          {"BevelInner", &bevelInner},
                          {"BevelOuter", &bevelOuter},
                          {"Gradient", &gradient},
                          {"Changed", &changed}});
    // The order of these inserts does not show in the result, because QJsonObject keeps its keys
    // sorted.
    o.insert(QStringLiteral("Label"), dumpList(label));
    o.insert(QStringLiteral("GradientPanel"), dumpList(gradientPanel));
    o.insert(QStringLiteral("Button"), dumpList(button));
    o.insert(QStringLiteral("Image"), dumpList(image));
    o.insert(QStringLiteral("SectionCheckBox"), dumpList(sectionCheckBox));
    return o;
}
