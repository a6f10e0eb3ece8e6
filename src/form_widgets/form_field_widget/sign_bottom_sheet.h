#pragma once

#include <QPointer>
#include <QString>

#include "ui/navigator.h"

class AppContext;
class QVBoxLayout;
class SheetHeader;

namespace sign_bottom_sheet {

// "Действующие ключи": the local certificates that match the server's
// certificate table, as cards; a tap answers the server with the matched
// record's index, the back arrow with the cancel answer.
class NotificationDialog final : public Overlay {
    Q_OBJECT
public:
    NotificationDialog(AppContext *app, QString requestID, QWidget *context, QWidget *parent = nullptr);
    ~NotificationDialog() override;

    SheetHeader *header() const { return m_header; }
    // The card at position i was chosen.
    void choose(int i);

private:
    void rebuild();
    void answer(const QVariant &result);

    QPointer<AppContext> m_app;
    QString m_requestID;
    QPointer<QWidget> m_context;
    SheetHeader *m_header;
    QVBoxLayout *m_rows;
    bool m_answered = false;
};

} // namespace sign_bottom_sheet

// Opens the sheet over the navigator's top page and returns at once.
sign_bottom_sheet::NotificationDialog *showSignBottomSheet(AppContext *app, QWidget *context, const QString &requestID);

// Binds the certificate choice, the password prompt and the certificate
// services of the form engine.
void installCertificateScreens(AppContext *app);
