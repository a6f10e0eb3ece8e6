/*
 * Reads a tab page, both its own texts and the elements placed on it, and writes a reduced form of
 * it. The texts go through a table, and the child elements through a handler bound to the same
 * record.
 */
#include "json_models/form_elements/form_tab_page_panel.h"

#include "json_models/form_elements/element_children.h"

using namespace element_reader;

// Defined here rather than in the header because destroying or copying a QList needs its complete
// element type, and the header only forward-declares three of them.
LK_RECORD_SPECIAL_MEMBERS_DEFAULT(FTabPagePanel);

namespace {
const Table<FTabPagePanel> &tabPagePanelTable()
{
    using T = FTabPagePanel;
    // A page without Text gets the caption "Секция". The second list names geometry and style keys
    // for which the page has no member.
    static const Table<T> table{{
                                    {"Type", nullptr, &T::type, {}},
                                    {"Title", nullptr, &T::title, {}},
                                    {"Text", nullptr, &T::text, QStringLiteral("Секция")},
                                    {"Index", nullptr, &T::index, QStringLiteral("0")},
                                    {"Font-size", nullptr, &T::fontSize, QStringLiteral("12")},
                                    {"Font-style", nullptr, &T::fontStyle, {}},
                                    {"Font-color", nullptr, &T::fontColor, {}},
                                    {"Anchors", nullptr, &T::anchors, {}},
                                    {"Visible", nullptr, &T::visible, QStringLiteral("1")},
                                },
                                {"Left", "Top", "Width", "Height", "Font-name", "Back-color", "Enabled", "Align"}};
    return table;
}

// The handler refers to rec, so rec must outlive the read call.
void readTabPagePanel(const JsonValue &obj, FTabPagePanel &rec)
{
    read(tabPagePanelTable(), obj, rec, true, childEntries(rec, false, true));
}
} // namespace

LK_RECORD_READERS(FTabPagePanel, tabPagePanelTable, readTabPagePanel)

QJsonObject FTabPagePanel::toJson() const
{
    // Only three of the twelve child lists are written, and of the texts only these four, so the
    // result can't rebuild the page.
    QJsonObject o = dump({{"Type", &type}, {"Title", &title}, {"Text", &text}, {"Index", &index}});
    o.insert(QStringLiteral("GradientPanel"), dumpList(gradientPanel));
    o.insert(QStringLiteral("CategoryPanelGroup"), dumpList(categoryPanelGroup));
    o.insert(QStringLiteral("Label"), dumpList(label));
    return o;
}
