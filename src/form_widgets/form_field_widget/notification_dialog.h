#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

#include <optional>

#include "ui/navigator.h"

class AppContext;
class QVBoxLayout;
class SheetHeader;
struct NotificationItem;

namespace notification_dialog {

// The program a notification's command names.
struct Target {
    bool named = false; // by "Name" (name, params), else by "ProgId" (progId, docId, typeId)
    QString name;
    QString params;
    QString progId;
    QString docId;
    QString typeId;
};

// Cuts the command after its "params:{"; nothing when a mark is missing or
// out of order.
std::optional<Target> parseCommand(const QString &command);

// A text that opens something when clicked (the notification's content).
class ContentButton final : public QLabel {
    Q_OBJECT
public:
    explicit ContentButton(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
};

// "Уведомления": the notification list of the form engine, one card each;
// refreshed when it opens; a tap outside does not close it.
class NotificationDialog final : public Overlay {
    Q_OBJECT
public:
    NotificationDialog(AppContext *app, Navigator *navigator, QWidget *parent = nullptr);

    SheetHeader *header() const { return m_header; }
    // Deletes or opens the item at position i of the list.
    void deleteItem(int i);
    void openItem(int i);

private:
    void rebuild();

    QPointer<AppContext> m_app;
    QPointer<Navigator> m_navigator;
    SheetHeader *m_header;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    // What the rows were built from; an unrelated change of the form model
    // leaves them (and the keyboard's place in them) as they are.
    QStringList m_shown;
    bool m_built = false;
};

} // namespace notification_dialog

// Opens the notification sheet and returns at once (the sheet, for tests).
notification_dialog::NotificationDialog *showNotificationDialog(Navigator *navigator, AppContext *app);
