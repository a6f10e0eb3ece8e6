/*
 * Reads common properties from an element of any kind by visiting the FElementRef variant and
 * testing at compile time whether the held record has the member. One macro generates the plain
 * readers, while elementName tries three members in order. The pointer in the variant must not be
 * null.
 */
#include "json_models/form_elements/form_element.h"

namespace {
// The requires test is settled per record type, so renaming a member does not stop the build: the
// reader just returns "" for that kind. FMemo has hint and FLabel has not, so elementHint gives ""
// for a label.
#define LK_FIELD_READER(fn, field)                                                                                     \
    QString fn(const FElementRef &e)                                                                                   \
    {                                                                                                                  \
        return std::visit(                                                                                             \
            [](const auto *r) -> QString {                                                                             \
                if constexpr (requires { r->field; })                                                                  \
                    return r->field;                                                                                   \
                else                                                                                                   \
                    return QString();                                                                                  \
            },                                                                                                         \
            e);                                                                                                        \
    }
} // namespace

LK_FIELD_READER(elementType, type)
LK_FIELD_READER(elementLeft, left)
LK_FIELD_READER(elementTop, top)
LK_FIELD_READER(elementWidth, width)
LK_FIELD_READER(elementHeight, height)
LK_FIELD_READER(elementAnchors, anchors)
LK_FIELD_READER(elementHint, hint)

QString elementName(const FElementRef &e)
{
    return std::visit(
        [](const auto *r) -> QString {
            // FGradientPanel has both nameText and name: with entry key "p1" and "Name" "p2" the
            // result is "p1". The choice goes by type, so an empty nameText is returned as it is.
            if constexpr (requires { r->labelName; })
                return r->labelName;
            else if constexpr (requires { r->nameText; })
                return r->nameText;
            else if constexpr (requires { r->name; })
                return r->name;
            else
                return QString();
        },
        e);
}
