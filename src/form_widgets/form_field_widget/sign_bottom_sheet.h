#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "ui/navigator.h"

class AppContext;
class LoadingWidget;
class QPainter;
class RowListView;
class SheetHeader;

namespace sign_bottom_sheet {

// "Действующие ключи": the local certificates that match the server's
// certificate table, as cards; a tap answers the server with the matched
// record's index, the back arrow with the cancel answer. The cards are
// painted rows kept by serial number: a notification repaints only the cards
// that changed.
class CertificateSheet final : public Overlay {
    Q_OBJECT
public:
    CertificateSheet(AppContext *app, QString requestID, QWidget *context, QWidget *parent = nullptr);
    ~CertificateSheet() override;

    SheetHeader *header() const { return m_header; }
    RowListView *cards() const { return m_cards; }
    LoadingWidget *loading() const { return m_loading; }
    // The card at position i was chosen.
    void choose(int i);

private:
    void refresh();
    void restyle();
    int cardHeight(int i, int width) const;
    void paintCard(QPainter &p, int i, const QRect &rect, bool pressed, bool buttonPressed, bool current) const;
    QRect detailsRect(const QRect &rect) const;
    void showDetails(int i);
    void answer(const QVariant &result);

    QPointer<AppContext> m_app;
    QString m_requestID;
    QPointer<QWidget> m_context;
    SheetHeader *m_header;
    LoadingWidget *m_loading;
    RowListView *m_cards;
    QList<QString> m_shown; // what each card showed at the last refresh
    bool m_answered = false;
};

} // namespace sign_bottom_sheet

// Opens the sheet over the navigator's top page and returns at once.
sign_bottom_sheet::CertificateSheet *showSignBottomSheet(AppContext *app, QWidget *context, const QString &requestID);

// Binds the certificate choice, the password prompt and the certificate
// services of the form engine.
void installCertificateScreens(AppContext *app);
