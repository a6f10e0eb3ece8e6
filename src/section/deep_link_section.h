#pragma once

#include <QWidget>

class QLabel;

// Test page of the deep links: shows the item ID the link carried, in the
// toolkit's own look rather than the client's theme.
class DeepLinkSection final : public QWidget {
    Q_OBJECT
public:
    explicit DeepLinkSection(QString itemId, QWidget *parent = nullptr);

    QString itemId() const { return m_itemId; }
    QString text() const;

private:
    QString m_itemId;
    QLabel *m_label;
};
