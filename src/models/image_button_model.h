#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include "json_models/item_list_model.h"

class AppContext;

// The lists that the open drop-down picker shows: option texts for the pick
// list, ItemNumber entries for the classifier list. Lists are replaced whole;
// a list handed in stays shared with its source (implicit sharing).
class ImageButtonModel final : public QObject {
    Q_OBJECT
public:
    explicit ImageButtonModel(AppContext *context = nullptr, QObject *parent = nullptr);

    QStringList options() const { return m_options; }
    QList<ItemNumber> items() const { return m_items; }

    // Replace a list; notify() afterwards so the picker redraws.
    void setOptions(const QStringList &options) { m_options = options; }
    void setItems(const QList<ItemNumber> &items) { m_items = items; }
    void notify() { emit changed(); }

    // The picker's search: the entries of the source whose lower-case text
    // contains the lower-case search text, in source order; an empty text
    // gives the whole source. Sets the list and notifies.
    void filterOptions(const QStringList &source, const QString &search);
    void filterItems(const QList<ItemNumber> &source, const QString &search);

    static QStringList filtered(const QStringList &source, const QString &search);
    static QList<ItemNumber> filtered(const QList<ItemNumber> &source, const QString &search);

signals:
    void changed();

private:
    AppContext *m_context;
    QStringList m_options;
    QList<ItemNumber> m_items;
};
