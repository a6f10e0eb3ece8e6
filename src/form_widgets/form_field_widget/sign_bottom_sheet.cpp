#include "form_widgets/form_field_widget/sign_bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "quorvit/models/certificate.h"
#include "quorvit/ui/certificates_view.h"
#include "quorvit/ui/dialogs.h"
#include "quorvit/ui/page_kit.h"
#include "statement_widget/password_dialog.h"

namespace {

// The "edit_document" mark of a card, drawn: a page with a pencil stroke.
class DocumentIcon final : public QWidget {
public:
    DocumentIcon() { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(page_theme::text87, 1.6));
        p.drawRoundedRect(QRectF(4, 2, 11, 15), 1.5, 1.5);
        p.drawLine(QPointF(7, 7), QPointF(12, 7));
        p.drawLine(QPointF(7, 10), QPointF(11, 10));
        p.setPen(QPen(page_theme::text87, 2.2));
        p.drawLine(QPointF(11, 17), QPointF(18, 10));
    }
};

} // namespace

namespace sign_bottom_sheet {

NotificationDialog::NotificationDialog(AppContext *app, QString requestID, QWidget *context, QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_requestID(std::move(requestID)), m_context(context),
      m_header(new SheetHeader(this, QStringLiteral("Действующие ключи"), 16)), m_rows(new QVBoxLayout)
{
    // The form engine closes a sheet of this name after a signature.
    setObjectName(QStringLiteral("NotificationDialog"));
    setDismissible(false);
    setHeightFactor((720.0 - 50.0) / 720.0);
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("signSheetList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("signSheetRows"));
    list->setLayout(m_rows);
    m_rows->setContentsMargins(0, 10, 0, 10);
    m_rows->setSpacing(0);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    connect(this, &Overlay::finished, this, &NotificationDialog::answer);
    if (app) {
        connect(&app->form(), &FormModel::changed, this, &NotificationDialog::rebuild);
        connect(&app->theme(), &ThemeModel::changed, this, &NotificationDialog::rebuild);
    }
    rebuild();
}

NotificationDialog::~NotificationDialog()
{
    // Deleted without closing: the base would announce it after this part is gone.
    disconnect(this, &Overlay::finished, this, &NotificationDialog::answer);
    answer(QVariant());
}

void NotificationDialog::rebuild()
{
    if (!m_app)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    styleSheetPanel(this, c,
                    QStringLiteral("QScrollArea, #signSheetRows { background: %1; }").arg(cssColor(c.background)));
    m_header->setColors(c);
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const FormModel &form = m_app->form();
    if (!form.certificatesLoaded) {
        auto *loading = new LoadingWidget(nullptr, 36, 4, c.primary);
        loading->setObjectName(QStringLiteral("signSheetLoading"));
        loading->setMinimumHeight(50);
        m_rows->addWidget(loading);
    }
    const QList<Certificate> list = form.certificates;
    for (int i = 0; i < list.size(); ++i) {
        const Certificate &certificate = list.at(i);
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("signCard"));
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(10, 5, 10, 5);
        auto *card = new SmoothCard;
        card->setInsets(QMargins(10, 10, 10, 0));
        card->setAccessibleName(QStringLiteral("№") + certificate.serialNumber);
        QPointer<NotificationDialog> self(this);
        card->setOnTap([self, i] {
            if (self)
                self->choose(i);
        });
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->setSpacing(5);
        head->addWidget(new DocumentIcon);
        auto *serial =
            new FitLabel(QStringLiteral("№") + certificate.serialNumber, 12, 400, Qt::AlignLeft | Qt::AlignVCenter);
        serial->setObjectName(QStringLiteral("serial"));
        head->addWidget(serial, 1);
        column->addLayout(head);
        column->addSpacing(5);
        column->addLayout(
            certificate_rows::valueRow(QStringLiteral("Владелец"), certificate.alias, QStringLiteral("alias")));
        column->addWidget(certificate_rows::divider());
        column->addLayout(certificate_rows::valueRow(QStringLiteral("Действителен до"), certificate.notAfterDate,
                                                     QStringLiteral("notAfter")));
        column->addWidget(certificate_rows::divider());
        column->addLayout(certificate_rows::valueRow(QStringLiteral("Алгоритм публичного ключа"),
                                                     certificate.algorithm.name, QStringLiteral("algorithm")));
        auto *details = new SmoothButton(QStringLiteral("Просмотреть идентифицирующие сведения"));
        details->setObjectName(QStringLiteral("detailsButton"));
        details->setTextPixelSize(12, 400);
        details->setPadding(QMargins(10, 8, 10, 8));
        const QString subject = certificate.subjectDN;
        connect(details, &QAbstractButton::clicked, this, [this, subject] {
            dialogs::openDetails(qobject_cast<Navigator *>(parentWidget()), subject, Qt::white);
        });
        column->addWidget(details, 0, Qt::AlignHCenter);
        card->setChild(content);
        holderLayout->addWidget(card);
        m_rows->addWidget(holder);
    }
    m_rows->addStretch(1);
}

void NotificationDialog::choose(int i)
{
    if (!m_app || m_answered)
        return;
    done(QVariant(i));
}

void NotificationDialog::answer(const QVariant &result)
{
    if (!m_app || m_answered)
        return;
    m_answered = true;
    FormModel &form = m_app->form();
    const int i = result.typeId() == QMetaType::Int ? result.toInt() : -1;
    if (i < 0 || i >= form.certificates.size()) {
        // Closed without a choice: the server is not left waiting.
        form.emptyRequest(m_context, m_requestID);
        return;
    }
    // The server's own record that matched the chosen certificate.
    const int record = i < form.certificateRecords.size() ? form.certificateRecords.at(i) : i;
    form.postResumeRequest(QStringLiteral("1"), QStringLiteral("RecordIndex"), m_requestID, QString::number(record),
                           m_context);
}

} // namespace sign_bottom_sheet

sign_bottom_sheet::NotificationDialog *showSignBottomSheet(AppContext *app, QWidget *context, const QString &requestID)
{
    Navigator *navigator = navigatorOf(app);
    if (!navigator)
        return nullptr;
    auto *sheet = new sign_bottom_sheet::NotificationDialog(app, requestID, context, navigator);
    navigator->open(sheet);
    return sheet;
}

void installCertificateScreens(AppContext *app)
{
    if (!app)
        return;
    QPointer<AppContext> ctx(app);
    FormModel &form = app->form();
    form.screens().showSignBottomSheet = [ctx](QWidget *context, const QString &requestID) {
        showSignBottomSheet(ctx, context, requestID);
    };
    form.installCertificateServices([ctx](QWidget *) -> QCoro::Task<std::optional<QString>> {
        Navigator *navigator = navigatorOf(ctx);
        co_return co_await showPasswordDialog(navigator);
    });
}
