/*
 * Fills a memo record from JSON through a key table and writes fifteen of its eighteen fields
 * back. The table has two parts: rows bound to members, and bare keys for which the record has no
 * member. Unlike a label, a memo takes its name from "Name" in its own object, so the parent has
 * no entry key to set.
 */
#include "json_models/form_elements/form_memo.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
const Table<FMemo> &memoTable()
{
    // Width, height, font size, background and anchors have the same fallbacks as in the gradient
    // panel table, for example "50" by "0" for the size; change both if the two kinds are to stay
    // alike. A key from the second list that gains a member needs a row in the first. The anchors
    // text is Cyrillic, so the file's encoding must be kept.
    static const Table<FMemo> table{{
                                        {"Type", nullptr, &FMemo::type, {}},
                                        {"Left", nullptr, &FMemo::left, QStringLiteral("0")},
                                        {"Top", nullptr, &FMemo::top, QStringLiteral("0")},
                                        {"Width", nullptr, &FMemo::width, QStringLiteral("50")},
                                        {"Height", nullptr, &FMemo::height, QStringLiteral("0")},
                                        {"Font-name", nullptr, &FMemo::fontName, {}},
                                        {"Font-size", nullptr, &FMemo::fontSize, QStringLiteral("12")},
                                        {"Font-style", nullptr, &FMemo::fontStyle, {}},
                                        {"Font-color", nullptr, &FMemo::fontColor, {}},
                                        {"Back-color", nullptr, &FMemo::backColor, QStringLiteral("250:249:245")},
                                        {"Anchors", nullptr, &FMemo::anchors, QStringLiteral("лево,верх")},
                                        {"Enabled", nullptr, &FMemo::enabled, {}},
                                        {"Text", nullptr, &FMemo::text, {}},
                                        {"Alignment", nullptr, &FMemo::align, {}},
                                        {"Changed", nullptr, &FMemo::changed, {}},
                                        {"Visible", nullptr, &FMemo::visible, QStringLiteral("1")},
                                        {"Name", nullptr, &FMemo::name, {}},
                                        {"Hint", nullptr, &FMemo::hint, {}},
                                    },
                                    {"EventHandler", "Scrolling", "Parent", "Shadow", "PickList", "ScrollBars",
                                     "ShowHint", "TabOrder", "Tag", "Target", "WordWarp"}};
    return table;
}

} // namespace

LK_PLAIN_RECORD_READERS(FMemo, memoTable)

QJsonObject FMemo::toJson() const
{
    // visible, name and hint stay out of the output, and align, read from "Alignment", is written
    // as "Align".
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
                 {"Align", &align},
                 {"Changed", &changed}});
}
