#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;

// Test page of the deep links: shows the item ID the link carried, in the
// toolkit's own look rather than the client's theme. Its text takes the
// keyboard (a screen reader reads it there); the page has no back arrow.
class DeepLinkSection final : public QWidget {
    Q_OBJECT
public:
    explicit DeepLinkSection(QString itemId, QWidget *parent = nullptr);

    QString itemId() const { return m_itemId; }
    QString text() const;

protected:
    // Escape and Alt+Left lead back, as on the pages with a back arrow.
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_itemId;
    QLabel *m_label;
};
