/*
 * Shows certificates as painted cards and sends at most one reply: the record index of the chosen
 * card, or an empty request. FormCertificates::changed drives refresh(), which gives RowListView
 * the serial numbers as keys; the delegate lambdas then read the live certificate list by row
 * position. A tap runs choose(), which closes the overlay with the index, and answer() turns that
 * result into the reply. cardHeight(), detailsRect() and paintCard() share fonts and margins and
 * must change together.
 */
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "form_widgets/form_field_widget/row_list_view.h"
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

const QString kDetails = QStringLiteral("Просмотреть идентифицирующие сведения");
const QColor kDetailsColor(0x6A, 0x93, 0xF5);
constexpr int kOuterH = 10; // outer margin beside a card
constexpr int kOuterV = 5;  // and above and below it
constexpr int kInset = 10;  // inner margin left, top and right
constexpr int kIcon = 20;

// The "edit_document" mark of a card, drawn: a page with a pencil stroke.
void paintDocumentIcon(QPainter &p, const QPointF &at)
{
    p.save();
    // The coordinates below suit a box of 20 by 20, the value of kIcon; the painter is moved but
    // not scaled, so a different kIcon would not resize the mark.
    p.translate(at);
    p.setPen(QPen(page_theme::text87, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 2, 11, 15), 1.5, 1.5);
    p.drawLine(QPointF(7, 7), QPointF(12, 7));
    p.drawLine(QPointF(7, 10), QPointF(11, 10));
    p.setPen(QPen(page_theme::text87, 2.2));
    p.drawLine(QPointF(11, 17), QPointF(18, 10));
    p.restore();
}

// Text on one line in the box: shrunk to fit rather than cut.
void paintFitted(QPainter &p, const QRectF &box, const QString &text, const QFont &font, Qt::Alignment align)
{
    // Text 200 wide in a box 100 wide gets a scale of 0.5; text that fits keeps 1. The floor of
    // 0.05 keeps the scale above zero when the box has no width.
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    const double h = QFontMetricsF(font).height();
    const double scale = (natural > box.width() && natural > 0) ? std::max(0.05, box.width() / natural) : 1.0;
    p.save();
    const double x = (align & Qt::AlignRight) ? box.right() - natural * scale : box.left();
    p.translate(x, box.top() + (box.height() - h * scale) / 2);
    p.scale(scale, scale);
    p.setFont(font);
    p.setPen(page_theme::text87);
    p.drawText(QRectF(0, 0, natural + 1, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

// The two shadows of a card (black at 10 %: a thin edge and a soft blur of 5).
void paintCardShadow(QPainter &p, const QRectF &card)
{
    // The painter keeps this state on return: paintCard() fills the card next and relies on there
    // being no outline pen.
    p.setPen(Qt::NoPen);
    // Runs from the widest layer to the narrowest: k = 4 reaches 3 beside and 4 below the card
    // with alpha 6, k = 1 reaches 0.75 and 1 with alpha 12. The layers overlap, so the shade
    // deepens towards the card.
    for (int k = 4; k >= 1; --k) {
        p.setBrush(QColor(0, 0, 0, 6 + (4 - k) * 2));
        p.drawRoundedRect(card.adjusted(-k * 0.75, -k * 0.5, k * 0.75, k), 10 + k * 0.5, 10 + k * 0.5);
    }
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawRoundedRect(card.adjusted(-0.5, -0.5, 0.5, 0.5), 10.5, 10.5);
}

// Members are initialised in the order written, so both fonts must stand before the sizes measured
// from them. The 16 and 20 are the label's padding, which paintCard() takes off again as 8 and 10
// per side.
struct CardFonts {
    QFont small = page_theme::font(12);
    QFont value = page_theme::font(14, 700);
    int smallHeight = QFontMetrics(small).height();
    int lineHeight = std::max(QFontMetrics(small).height(), QFontMetrics(value).height());
    int buttonHeight = QFontMetrics(small).height() + 16;
    int buttonWidth = QFontMetrics(small).horizontalAdvance(kDetails) + 20;
};
const CardFonts &fonts()
{
    // Built on the first call rather than at program start, since font metrics need a
    // QGuiApplication; the sizes then stay the same until the program ends.
    static const CardFonts f;
    return f;
}

} // namespace

namespace sign_bottom_sheet {

CertificateSheet::CertificateSheet(AppContext *app, QString requestID, QWidget *context, QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_requestID(std::move(requestID)), m_context(context),
      m_header(new SheetHeader(this, QStringLiteral("Действующие ключи"), 16)), m_loading(nullptr),
      m_cards(new RowListView)
{
    // The form engine closes a sheet of this name after a signature.
    setObjectName(QStringLiteral("NotificationDialog"));
    setDismissible(false);
    setHeightFactor((720.0 - 50.0) / 720.0);
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addSpacing(10);
    m_cards->setObjectName(QStringLiteral("signSheetList"));
    m_cards->setAccessibleName(QStringLiteral("Действующие ключи"));
    m_cards->setSpacing(0);
    m_cards->setMargins(QMargins(0, 0, 0, 10));
    // cardHeight() ignores both arguments, so this estimate equals the measured height and the
    // content keeps its length as rows get measured.
    m_cards->setEstimatedHeight(cardHeight(0, 400));
    RowListView::Delegate delegate;
    delegate.height = [this](int i, int width) { return cardHeight(i, width); };
    delegate.paint = [this](QPainter &p, int i, const QRect &rect, const RowListView::RowState &s) {
        paintCard(p, i, rect, s.pressed, s.buttonPressed, s.current);
    };
    delegate.button = [this](int, const QRect &rect) { return detailsRect(rect); };
    delegate.text = [this](int i) {
        return (m_app && i < m_app->form().certificates().certificates.size())
                   ? QStringLiteral("№") + m_app->form().certificates().certificates.at(i).serialNumber
                   : QString();
    };
    delegate.buttonText = [](int) { return kDetails; };
    m_cards->setDelegate(std::move(delegate));
    connect(m_cards, &RowListView::rowTapped, this, &CertificateSheet::choose);
    connect(m_cards, &RowListView::buttonTapped, this, &CertificateSheet::showDetails);
    layout->addWidget(m_cards, 1);
    connect(this, &Overlay::finished, this, &CertificateSheet::answer);
    if (app) {
        connect(&app->form().certificates(), &FormCertificates::changed, this, &CertificateSheet::refresh);
        connect(&app->theme(), &ThemeModel::changed, this, &CertificateSheet::restyle);
    }
    refresh();
    restyle();
}

CertificateSheet::~CertificateSheet()
{
    // Deleted without closing: the base would announce it after this part is gone.
    disconnect(this, &Overlay::finished, this, &CertificateSheet::answer);
    // An empty QVariant is no int, so answer() sends the empty request for a sheet not answered
    // yet; after an earlier answer m_answered stops it.
    answer(QVariant());
}

void CertificateSheet::restyle()
{
    if (!m_app)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    styleSheetPanel(this, c, QStringLiteral("#signSheetList { background: %1; }").arg(cssColor(c.background)));
    m_header->setColors(c);
    if (m_loading) {
        // Drawn in the theme's primary colour.
        delete m_loading;
        m_loading = nullptr;
        refresh();
    }
    m_cards->repaintRows();
}

void CertificateSheet::refresh()
{
    if (!m_app)
        return;
    const FormCertificates &form = m_app->form().certificates();
    // The progress indicator stands above the cards while the table loads.
    if (form.certificatesLoaded && m_loading) {
        delete m_loading;
        m_loading = nullptr;
    } else if (!form.certificatesLoaded && !m_loading) {
        m_loading = new LoadingWidget(nullptr, 36, 4, ThemeColors::of(m_app->theme()).primary);
        m_loading->setObjectName(QStringLiteral("signSheetLoading"));
        m_loading->setMinimumHeight(50);
        // Index 0 is the header and 1 the spacing, so the indicator lands at 2, just above the
        // cards. The cast holds because the constructor gives the panel a QVBoxLayout.
        static_cast<QVBoxLayout *>(panel()->layout())->insertWidget(2, m_loading);
    }
    QStringList keys;
    QList<QString> looks;
    keys.reserve(form.certificates.size());
    looks.reserve(form.certificates.size());
    for (const Certificate &c : form.certificates) {
        keys << c.serialNumber;
        // U+001F keeps neighbouring fields apart: without it, "ab" with "c" and "a" with "bc"
        // would give the same look and the change would be missed.
        looks << c.alias + u'\x1f' + c.notAfterDate + u'\x1f' + c.algorithm.name + u'\x1f' + c.subjectDN;
    }
    // Keys go first, because rowsChanged() takes positions in the new list. setKeys() sees only
    // serial numbers, so a new alias or date under the same number has to be found by comparing
    // looks.
    m_cards->setKeys(keys);
    if (m_shown.size() == looks.size()) {
        for (int i = 0; i < looks.size(); ++i)
            if (looks.at(i) != m_shown.at(i))
                m_cards->rowsChanged(i, i);
    }
    m_shown = std::move(looks);
}

// With a small font 15 high and value lines of 17 this is 5 + 10 + 20 + 5 + 51 + 10 + 31 + 5 =
// 137. Text is shrunk to one line instead of wrapped, so neither the certificate nor the width
// matters.
int CertificateSheet::cardHeight(int, int) const
{
    const CardFonts &f = fonts();
    // Serial line, gap, three value lines with two dividers, the button.
    return kOuterV + kInset + std::max(kIcon, f.smallHeight) + 5 + 3 * f.lineHeight + 2 * 5 + f.buttonHeight + kOuterV;
}

QRect CertificateSheet::detailsRect(const QRect &rect) const
{
    const CardFonts &f = fonts();
    const QRect card = rect.adjusted(kOuterH, kOuterV, -kOuterH, -kOuterV);
    const int w = std::min(f.buttonWidth, card.width() - 2 * kInset);
    // QRect::bottom() is top + height - 1, hence the + 1 that sets the button flush with the
    // card's lower edge.
    return QRect(card.left() + (card.width() - w) / 2, card.bottom() + 1 - f.buttonHeight, w, f.buttonHeight);
}

void CertificateSheet::paintCard(QPainter &p, int i, const QRect &rect, bool pressed, bool buttonPressed,
                                 bool current) const
{
    if (!m_app || i >= m_app->form().certificates().certificates.size())
        return;
    const Certificate &c = m_app->form().certificates().certificates.at(i);
    const CardFonts &f = fonts();
    const QRectF card = QRectF(rect.adjusted(kOuterH, kOuterV, -kOuterH, -kOuterV));
    p.setRenderHint(QPainter::Antialiasing);
    paintCardShadow(p, card);
    p.setBrush(page_theme::background);
    p.drawRoundedRect(card, 10, 10);
    if (pressed) {
        p.setBrush(QColor(0xE6, 0xE6, 0xE6, 120));
        p.drawRoundedRect(card, 10, 10);
    }
    if (current) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.5, Qt::DotLine));
        p.drawRoundedRect(card.adjusted(2, 2, -2, -2), 8, 8);
        p.setPen(Qt::NoPen);
    }
    const double left = card.left() + kInset;
    const double width = card.width() - 2 * kInset;
    // From here y has to use up exactly what cardHeight() adds up, or the last line would run into
    // the button, which detailsRect() places from the bottom edge.
    double y = card.top() + kInset;
    const double head = std::max(kIcon, f.smallHeight);
    paintDocumentIcon(p, QPointF(left, y + (head - kIcon) / 2));
    paintFitted(p, QRectF(left + kIcon + 5, y, width - kIcon - 5, head), QStringLiteral("№") + c.serialNumber, f.small,
                Qt::AlignLeft);
    y += head + 5;
    const QPair<QString, QString> lines[] = {{QStringLiteral("Владелец"), c.alias},
                                             {QStringLiteral("Действителен до"), c.notAfterDate},
                                             {QStringLiteral("Алгоритм публичного ключа"), c.algorithm.name}};
    for (int k = 0; k < 3; ++k) {
        const double labelWidth = QFontMetricsF(f.small).horizontalAdvance(lines[k].first);
        p.setFont(f.small);
        p.setPen(page_theme::text87);
        p.drawText(QRectF(left, y, labelWidth + 1, f.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lines[k].first);
        // With 360 inside the card and a label 170 wide, the value gets 180; one that needs 240 is
        // scaled to 0.75.
        paintFitted(p, QRectF(left + labelWidth + 10, y, std::max(0.0, width - labelWidth - 10), f.lineHeight),
                    lines[k].second, f.value, Qt::AlignRight);
        y += f.lineHeight;
        if (k < 2) {
            p.fillRect(QRectF(left, y + 2, width, 1), page_theme::divider);
            y += 5;
        }
    }
    const QRect button = detailsRect(rect);
    if (buttonPressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawRoundedRect(QRectF(button), 10, 10);
    }
    p.setFont(f.small);
    p.setPen(kDetailsColor);
    p.drawText(button.adjusted(10, 8, -10, -8), Qt::AlignCenter | Qt::TextSingleLine, kDetails);
}

void CertificateSheet::showDetails(int i)
{
    if (!m_app || i < 0 || i >= m_app->form().certificates().certificates.size())
        return;
    dialogs::openDetails(qobject_cast<Navigator *>(parentWidget()),
                         m_app->form().certificates().certificates.at(i).subjectDN, Qt::white);
}

void CertificateSheet::choose(int i)
{
    if (!m_app || m_answered)
        return;
    // m_answered is left alone here, because answer() would otherwise drop the choice. The index
    // must travel as an int, the one type answer() accepts.
    done(QVariant(i));
}

void CertificateSheet::answer(const QVariant &result)
{
    if (!m_app || m_answered)
        return;
    // Set before anything is sent, so the destructor or a second close cannot reply again.
    m_answered = true;
    FormModel &form = m_app->form();
    const FormCertificates &certificates = form.certificates();
    const int i = result.typeId() == QMetaType::Int ? result.toInt() : -1;
    if (i < 0 || i >= certificates.certificates.size()) {
        // Closed without a choice: the server is not left waiting.
        form.emptyRequest(m_context, m_requestID);
        return;
    }
    // The server's own record that matched the chosen certificate.
    const int record = i < certificates.certificateRecords.size() ? certificates.certificateRecords.at(i) : i;
    // With records 0, 2 and 5, a tap on card 1 sends "2"; a card without an entry in
    // certificateRecords sends its own position.
    form.postResumeRequest(QStringLiteral("1"), QStringLiteral("RecordIndex"), m_requestID, QString::number(record),
                           m_context);
}

} // namespace sign_bottom_sheet

sign_bottom_sheet::CertificateSheet *showSignBottomSheet(AppContext *app, QWidget *context, const QString &requestID)
{
    Navigator *navigator = navigatorOf(app);
    if (!navigator)
        return nullptr;
    auto *sheet = new sign_bottom_sheet::CertificateSheet(app, requestID, context, navigator);
    navigator->open(sheet);
    return sheet;
}

void installCertificateScreens(AppContext *app)
{
    if (!app)
        return;
    // The callbacks stored below hold a QPointer, which turns null once the context is destroyed.
    QPointer<AppContext> ctx(app);
    FormModel &form = app->form();
    form.screens().showSignBottomSheet = [ctx](QWidget *context, const QString &requestID) {
        showSignBottomSheet(ctx, context, requestID);
    };
    form.certificates().installCertificateServices([ctx](QWidget *) -> QCoro::Task<std::optional<QString>> {
        // The navigator is read into the coroutine's own frame before it waits, as the capture
        // belongs to the lambda object; nothing after the co_await uses it. The widget argument is
        // ignored.
        Navigator *navigator = navigatorOf(ctx);
        co_return co_await showPasswordDialog(navigator);
    });
}
