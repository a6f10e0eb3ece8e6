#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "quorvit/core/sign_request.h"
#include "quorvit/models/certificate.h"
#include "quorvit/ui/async_builder.h"

class CertificatePageContext;
class CertificateRepository;
class CertificateService;
class SmoothButton;
class SmoothCard;

// A one-line text that shrinks to fit its width, never grows.
class FitLabel final : public QWidget {
    Q_OBJECT
public:
    FitLabel(const QString &text, int pixelSize, int weight, Qt::Alignment alignment, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    // The pixel size the text is drawn with at the current width.
    double drawnPixelSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    Qt::Alignment m_alignment;
};

class QHBoxLayout;
class QLabel;

// The lines of a certificate card, shared by the page and the choice sheet.
namespace certificate_rows {
// A line's label, size 12, black at 87 %.
QLabel *label(const QString &text);
// A divider 5 high.
QWidget *divider();
// The label, a gap of 10 and the value at the right end, shrunk to fit one line.
QHBoxLayout *valueRow(const QString &label, const QString &value, const QString &valueName);
} // namespace certificate_rows

// One certificate's card: "№" and the serial with the remove button, owner,
// end date, algorithm and the identifying-details button. A tap elsewhere on it signs.
class CertificateWidget final : public QWidget {
    Q_OBJECT
public:
    CertificateWidget(Certificate certificate, std::function<void(Certificate)> onTap,
                      std::function<void(Certificate)> onRemove, QWidget *parent = nullptr);
    const Certificate &certificate() const { return m_certificate; }
    SmoothButton *removeButton() const { return m_remove; }
    SmoothButton *detailsButton() const { return m_details; }
    SmoothCard *card() const { return m_card; }
    void focusCard();

private:
    Certificate m_certificate;
    SmoothCard *m_card = nullptr;
    SmoothButton *m_remove;
    SmoothButton *m_details;
};

// The page's content: the import button, the prompt and the certificate list.
class CertificatesView final : public QWidget {
    Q_OBJECT
public:
    CertificatesView(std::shared_ptr<CertificateRepository> repository, SignRequest<SignResult>::Signer signer,
                     CertificatePageContext *page, QString subtitle, QWidget *parent = nullptr);
    CertificateService *service() const { return m_service; }
    AsyncFutureBuilderList<Certificate> *list() const { return m_list; }
    SmoothButton *importButton() const { return m_import; }

private:
    // Imports a container; the keyboard then goes to its new card.
    QCoro::Task<> importCertificate();
    // The certificate whose card takes the focus once the list is built.
    QString m_focusAfterImport;
    CertificateService *m_service;
    QPointer<CertificatePageContext> m_page;
    SmoothButton *m_import;
    AsyncFutureBuilderList<Certificate> *m_list;
};
