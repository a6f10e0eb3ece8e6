/*
 * Builds the certificate list with its import button and the cards in it. CertificatesView owns a
 * CertificateService and gives AsyncFutureBuilderList a factory that reads through it and a
 * builder that makes a CertificateWidget for each certificate. Taps on a card go to the service,
 * which works through the page context; after an import or removal it drops its entities and emits
 * changed, and the list reads again. An import also passes the keyboard focus to the new card,
 * through m_focusAfterImport when that card is yet to be built.
 */
#include "quorvit/ui/certificates_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "quorvit/repositories/certificate_repository.h"
#include "quorvit/services/certificate_service.h"
#include "quorvit/ui/page_kit.h"
#include "ui/keyboard_focus.h"

namespace {

// The key glyph of the card, drawn: a ring with a toothed shaft.
class KeyIcon final : public QWidget {
public:
    explicit KeyIcon(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(page_theme::primary, 2));
        p.setBrush(Qt::NoBrush);
        // The ring spans x 2 to 10 around y 10, so the shaft starts exactly at its right edge.
        p.drawEllipse(QRectF(2, 6, 8, 8));
        p.drawLine(QPointF(10, 10), QPointF(18, 10));
        p.drawLine(QPointF(15, 10), QPointF(15, 14));
        p.drawLine(QPointF(18, 10), QPointF(18, 13));
    }
};

// The clear (cross) icon of the remove button: 14 in red with 7.5 around.
class ClearIcon final : public QWidget {
public:
    explicit ClearIcon(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(29, 29);
        setAccessibleName(QStringLiteral("Удалить"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(page_theme::clearRed, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The widget's 29 pixels are a 14 pixel icon with 7.5 on either side; a further inset of
        // 2.5 leaves a cross of 9, from 10 to 19 both ways.
        const QRectF r(7.5 + 2.5, 7.5 + 2.5, 9, 9);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
};

} // namespace

namespace certificate_rows {

QLabel *label(const QString &text)
{
    auto *label = new QLabel(text);
    // QLabel would otherwise guess the format and could render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(page_theme::font(12));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(page_theme::text87.name(QColor::HexArgb)));
    return label;
}

QWidget *divider()
{
    auto *box = new QWidget;
    box->setFixedHeight(5);
    auto *layout = new QVBoxLayout(box);
    // Margins of 2 above and below leave exactly the 1 pixel line in the fixed height of 5.
    layout->setContentsMargins(0, 2, 0, 2);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(page_theme::divider.name(QColor::HexArgb)));
    layout->addWidget(line);
    return box;
}

QHBoxLayout *valueRow(const QString &label, const QString &value, const QString &valueName)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Qualified because the parameter named label hides the function. The caption keeps its
    // natural width and the value, with stretch 1, gets the rest.
    row->addWidget(certificate_rows::label(label));
    auto *fit = new FitLabel(value, 14, 700, Qt::AlignRight | Qt::AlignVCenter);
    fit->setObjectName(valueName);
    row->addWidget(fit, 1);
    return row;
}

} // namespace certificate_rows

FitLabel::FitLabel(const QString &text, int pixelSize, int weight, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(page_theme::font(pixelSize, weight)), m_alignment(alignment)
{
    // The text is painted by hand, so assistive tools can learn it only from this name.
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Shrinks the font size in proportion when the text is wider than the widget: a text 200 wide at
// size 14 in a width of 100 gives 7. Text that fits keeps its size, empty text returns before the
// division, and the result never falls below 1.
double FitLabel::drawnPixelSize() const
{
    const double natural = QFontMetricsF(m_font).horizontalAdvance(m_text);
    const double size = m_font.pixelSize();
    if (natural <= width() || natural <= 0)
        return size;
    return std::max(1.0, size * width() / natural);
}

QSize FitLabel::sizeHint() const
{
    const QFontMetrics fm(m_font);
    return QSize(fm.horizontalAdvance(m_text), fm.height());
}

// A minimum width of 0 lets the layout squeeze the label below its text width; without it the row
// would keep the full width and the scaling would not come into play.
QSize FitLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(m_font).height()); }

void FitLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = m_font;
    const double px = drawnPixelSize();
    if (px < m_font.pixelSize()) {
        // Scaled rather than re-laid out, so the text keeps one line at any width.
        const double scale = px / m_font.pixelSize();
        const double natural = QFontMetricsF(f).horizontalAdvance(m_text);
        const double h = QFontMetricsF(f).height();
        // The painter is scaled, so the offsets use the scaled size: in a height of 20, a text 16
        // high at scale 0.5 starts at (20 - 8) / 2 = 6. Right alignment is done here too, as the
        // text itself is drawn from the left.
        p.translate(m_alignment & Qt::AlignRight ? width() - natural * scale : 0, (height() - h * scale) / 2);
        p.scale(scale, scale);
        p.setFont(f);
        p.setPen(page_theme::text87);
        // This rectangle is in unscaled units, hence the natural width; the extra 1 leaves slack
        // for rounding.
        p.drawText(QRectF(0, 0, natural + 1, h), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        return;
    }
    p.setFont(f);
    p.setPen(page_theme::text87);
    p.drawText(rect(), int(m_alignment | Qt::AlignVCenter), m_text);
}

CertificateWidget::CertificateWidget(Certificate certificate, std::function<void(Certificate)> onTap,
                                     std::function<void(Certificate)> onRemove, QWidget *parent)
    : QWidget(parent), m_certificate(std::move(certificate))
{
    setObjectName(QStringLiteral("certificateCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 5);
    auto *card = new SmoothCard;
    card->setInsets(QMargins(10, 5, 10, 0));
    // The callbacks capture this copy instead of the widget, so they hold their certificate
    // without reaching into a card that a new read of the list may replace.
    const Certificate c = m_certificate;
    card->setOnTap([onTap, c] {
        if (onTap)
            onTap(c);
    });
    // Read as the rows it shows: owner, end date and algorithm; the serial number after them.
    card->setAccessibleName(c.alias + QStringLiteral(", действителен до ") + c.notAfterDate + QStringLiteral(", ") +
                            c.algorithm.name);
    card->setAccessibleDescription(QStringLiteral("№") + c.serialNumber);
    m_card = card;
    outer->addWidget(card);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(new KeyIcon);
    head->addSpacing(10);
    auto *serial = new FitLabel(QStringLiteral("№") + c.serialNumber, 12, 400, Qt::AlignLeft | Qt::AlignVCenter);
    serial->setObjectName(QStringLiteral("serial"));
    head->addWidget(serial, 1);
    head->addSpacing(5);
    m_remove = new SmoothButton(new ClearIcon, Qt::transparent);
    m_remove->setObjectName(QStringLiteral("removeButton"));
    // With this as the context, the connection ends when the card is destroyed.
    connect(m_remove, &QAbstractButton::clicked, this, [onRemove, c] {
        if (onRemove)
            onRemove(c);
    });
    head->addWidget(m_remove);
    column->addLayout(head);
    column->addSpacing(10);
    column->addLayout(certificate_rows::valueRow(QStringLiteral("Владелец"), c.alias, QStringLiteral("alias")));
    column->addWidget(certificate_rows::divider());
    column->addLayout(
        certificate_rows::valueRow(QStringLiteral("Действителен до"), c.notAfterDate, QStringLiteral("notAfter")));
    column->addWidget(certificate_rows::divider());
    column->addLayout(certificate_rows::valueRow(QStringLiteral("Алгоритм публичного ключа"), c.algorithm.name,
                                                 QStringLiteral("algorithm")));
    column->addSpacing(10);
    // Not connected here: whoever builds the card connects it through detailsButton(), as
    // CertificatesView does.
    m_details = new SmoothButton(QStringLiteral("Просмотреть идентифицирующие сведения"));
    m_details->setObjectName(QStringLiteral("detailsButton"));
    m_details->setTextPixelSize(12);
    m_details->setPadding(QMargins(10, 5, 10, 5));
    column->addWidget(m_details, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    card->setChild(content);
}

// Focus goes to the inner card, which carries the tap handler and the accessible name, not to this
// outer widget.
void CertificateWidget::focusCard()
{
    m_card->setFocus(Qt::OtherFocusReason);
    keyboard_focus::ensureVisible(m_card);
}

CertificatesView::CertificatesView(std::shared_ptr<CertificateRepository> repository,
                                   SignRequest<SignResult>::Signer signer, CertificatePageContext *page,
                                   QString subtitle, QWidget *parent)
    : QWidget(parent), m_service(new CertificateService(std::move(repository), std::move(signer), this)), m_page(page)
{
    setObjectName(QStringLiteral("certificatesView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    m_import = new SmoothButton(QStringLiteral("Добавить сертификат (.pfx)"), page_theme::secondary);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setTextColor(Qt::white);
    m_import->setPadding(QMargins(40, 10, 40, 10));
    // The list and its cards store callbacks that outlive this constructor, so these reach the
    // service and the page through guarded pointers and do nothing once either has gone.
    QPointer<CertificateService> service(m_service);
    QPointer<CertificatePageContext> pageGuard(page);
    connect(m_import, &QAbstractButton::clicked, this, [this] { importCertificate(); });
    column->addWidget(m_import, 0, Qt::AlignHCenter);
    auto *prompt = new QLabel(subtitle);
    prompt->setObjectName(QStringLiteral("subtitle"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setFont(page_theme::font(14));
    prompt->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(page_theme::text87.name(QColor::HexArgb)));
    prompt->setContentsMargins(0, 10, 0, 10);
    column->addWidget(prompt);

    QPointer<CertificatesView> view(this);
    auto itemBuilder = [service, pageGuard, view](Certificate certificate) -> QWidget * {
        auto *card = new CertificateWidget(
            std::move(certificate),
            [service, pageGuard](Certificate c) {
                // The task is not awaited; sign() shows its errors on the page and closes the page
                // with the result by itself.
                if (service && pageGuard)
                    service->sign(pageGuard, c);
            },
            [service](Certificate c) {
                // No refresh is needed here: removeCertificate() ends by emitting changed, which
                // reaches the list through the connection below.
                if (service)
                    service->removeCertificate(c);
            });
        // Copied out so that the handler needs only the text, not the card.
        const QString subject = card->certificate().subjectDN;
        QObject::connect(card->detailsButton(), &QAbstractButton::clicked, card, [pageGuard, subject] {
            if (pageGuard)
                pageGuard->showDetails(subject);
        });
        // The builder runs before the card has been placed in the shown list, so focusing waits
        // for the next turn of the event loop; with the card as context the timer is dropped if
        // the card goes first. The identifier is cleared at once, so later reads of the list do
        // not take the focus again.
        if (view && !view->m_focusAfterImport.isEmpty() && card->certificate().uuid == view->m_focusAfterImport) {
            view->m_focusAfterImport.clear();
            // Once the list holding it is shown.
            QTimer::singleShot(0, card, [card] { card->focusCard(); });
        }
        return card;
    };
    // The list starts its first read inside its constructor, and the service has no entities yet
    // at this point.
    m_list = new AsyncFutureBuilderList<Certificate>(
        [service]() -> QCoro::Task<Result<QList<Certificate>>> {
            if (!service)
                co_return QList<Certificate>();
            // With ObjectSPStorageRepository a stored text that cannot be parsed comes back as an
            // empty list, so it shows the empty text and not the error panel.
            co_return co_await service->getEntities();
        },
        itemBuilder, QStringLiteral("Список сертификатов пуст"), m_service->entities());
    m_list->setObjectName(QStringLiteral("certificateList"));
    column->addWidget(m_list, 1);
    // Both directions matter: after a read this hands the list its entities, and after an import
    // or removal it hands over none. Only that change from a list to none makes setEntities() read
    // again. getEntities() waits 50 ms before it reads, so this connection is in place before the
    // first list arrives.
    connect(m_service, &BaseChangeNotifier::changed, this, [this] { m_list->setEntities(m_service->entities()); });
}

// Runs one import and then moves the focus to the new card. By the time addCertificate() returns a
// certificate it has already emitted changed, so the list may be loading or may already show the
// card; both cases are handled below.
QCoro::Task<> CertificatesView::importCertificate()
{
    QPointer<CertificatesView> self(this);
    QPointer<CertificateService> service(m_service);
    QPointer<CertificatePageContext> page(m_page);
    if (!service || !page)
        co_return;
    const std::optional<Certificate> added = co_await service->addCertificate(page);
    // Nothing is added when the user cancels, the import fails or an equal certificate is stored
    // already; the focus then stays where it is.
    if (!self || !added)
        co_return;
    // The import button stays where it was; the keyboard goes on at the new
    // card, in the list read again (or already read).
    for (CertificateWidget *card : self->findChildren<CertificateWidget *>())
        if (card->certificate().uuid == added->uuid && card->isVisible()) {
            // The visibility test above skips cards of a replaced view, which are hidden but stay
            // children until the event loop deletes them.
            card->focusCard();
            co_return;
        }
    // The card is not built yet: the item builder compares each new card with this identifier and
    // focuses the one that matches.
    self->m_focusAfterImport = added->uuid;
}
