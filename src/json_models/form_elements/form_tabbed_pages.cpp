/*
 * Reads a set of tab pages and writes back its own texts. Keys of the set go through the table,
 * while a callback picks out the nested pages and hands each to FTabPagePanel, which may in turn
 * hold further sets.
 */
#include "json_models/form_elements/form_tabbed_pages.h"

#include "json_models/form_elements/element_children.h"

using namespace element_reader;

namespace {
const Table<FTabbedPages> &tabbedPagesTable()
{
    using T = FTabbedPages;
    // The extra true on Height marks it as required; the other rows leave it out.
    static const Table<T> table{{
        {"Type", nullptr, &T::type, {}},
        {"Left", nullptr, &T::left, QStringLiteral("0")},
        {"Top", nullptr, &T::top, QStringLiteral("0")},
        {"Width", nullptr, &T::width, {}},
        {"Height", nullptr, &T::height, {}, true},
        {"Font-name", nullptr, &T::fontName, {}},
        {"Font-size", nullptr, &T::fontSize, QStringLiteral("12")},
        {"Font-style", nullptr, &T::fontStyle, {}},
        {"Font-color", nullptr, &T::fontColor, {}},
        {"Back-color", nullptr, &T::backColor, {}},
        {"Anchors", nullptr, &T::anchors, {}},
        {"Enabled", nullptr, &T::enabled, {}},
        {"Text", nullptr, &T::text, {}},
        {"Index", nullptr, &T::index, QStringLiteral("0")},
        {"Align", nullptr, &T::align, {}},
        {"Tabs", nullptr, &T::tabs, {}},
        {"Visible", nullptr, &T::visible, QStringLiteral("1")},
    }};
    return table;
}

void readTabbedPages(const JsonValue &obj, FTabbedPages &rec)
{
    // The entry's name is ignored, so a page is recognised by its Type alone and may sit under any
    // key.
    read(tabbedPagesTable(), obj, rec, true, [&rec](std::string_view, const JsonValue &v) {
        // A text without a row in the table is accepted and dropped.
        if (v.isString())
            return;
        if (v.isObject()) {
            // Objects of another type are skipped without an error: an entry with Type "TLabel"
            // adds nothing to tabPagePanel.
            if (v.stringViewAt("Type") == "TTabPagePanel")
                FTabPagePanel::appendFromJson(rec.tabPagePanel, v);
            return;
        }
        // Reached by values that are neither text nor object, such as a number or an array.
        v.fail(QStringLiteral("expected text or an object"));
    });
}
} // namespace

LK_RECORD_READERS(FTabbedPages, tabbedPagesTable, readTabbedPages)

QJsonObject FTabbedPages::toJson() const
{
    // The pages themselves are not written, nor is Visible.
    return dump({{"Type", &type},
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
                 {"Index", &index},
                 {"Align", &align},
                 {"Tabs", &tabs}});
}
