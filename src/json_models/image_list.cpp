/*
 * Reads and writes the reply holding a list of images. It keeps a missing "Images" apart from an
 * empty list, in the optional and again in the output.
 */
#include "json_models/image_list.h"

#include <QJsonArray>

#include "json_models/json_reader.h"
#include "json_models/structure_model.h"

Images Images::fromJson(const JsonValue &map) { return Images{map.requiredText("Image")}; }

QJsonObject Images::toJson() const
{
    QJsonObject o;
    o.insert(u"Image", image);
    return o;
}

ImageList ImageList::fromJson(const JsonValue &map)
{
    ImageList l;
    const JsonValue v = map["Images"];
    if (v.isAbsent())
        return l;
    // Set before the type check, so a value that isn't a list ends as an empty list, not as an
    // absent one.
    l.images = QList<Images>();
    if (!v.isArray()) {
        v.fail(QStringLiteral("Images is not a list"));
        return l;
    }
    // Entries that aren't objects are reported and left out, so the list can be shorter than the
    // array.
    v.forEachElement([&](const JsonValue &e) {
        if (!e.isObject())
            e.fail(QStringLiteral("image entry is not an object"));
        else
            l.images->append(Images::fromJson(e));
    });
    return l;
}

QJsonObject ImageList::toJson() const
{
    QJsonObject o;
    if (images) {
        QJsonArray a;
        for (const Images &i : *images)
            a.append(i.toJson());
        o.insert(u"Images", a);
    } else {
        // An absent list is written as null, an empty one as [].
        o.insert(u"Images", QJsonValue(QJsonValue::Null));
    }
    return o;
}
