/*
 * Narrows a picker's list by a search text. The filter methods run the static filtered() overloads
 * on the source passed in, not on the stored list, so a shortened search brings dropped entries
 * back. The result is stored before changed() goes out, so a directly connected slot already reads
 * the new list.
 */
#include "models/image_button_model.h"

ImageButtonModel::ImageButtonModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

QStringList ImageButtonModel::filtered(const QStringList &source, const QString &search)
{
    if (search.isEmpty())
        return source;
    const QString needle = search.toLower();
    QStringList out;
    for (const QString &s : source)
        if (s.toLower().contains(needle))
            out << s;
    return out;
}

QList<ItemNumber> ImageButtonModel::filtered(const QList<ItemNumber> &source, const QString &search)
{
    if (search.isEmpty())
        return source;
    const QString needle = search.toLower();
    QList<ItemNumber> out;
    for (const ItemNumber &i : source)
        if (i.text.toLower().contains(needle))
            out << i;
    return out;
}

void ImageButtonModel::filterOptions(const QStringList &source, const QString &search)
{
    m_options = filtered(source, search);
    emit changed();
}

void ImageButtonModel::filterItems(const QList<ItemNumber> &source, const QString &search)
{
    m_items = filtered(source, search);
    emit changed();
}
