/*
 * Shows the tree rows of FormDataSets in one painted list and sends the iD of the tapped row as
 * the reply. FormDataSets::changed leads to refresh(), which passes the iDs to RowListView as
 * keys; the delegate lambdas then read text, level and unfold state from the live rows by
 * position. expand() marks a row and requests its group, and row changes arrive by the same
 * signal. A choice and a close without one both pass through answerOnce(), where m_answered lets
 * only the first through.
 */
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "form_widgets/form_field_widget/picker_kit.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "form_widgets/form_field_widget/row_list_view.h"
#include "json_models/tree_list_model.h"
#include "models/app_context.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "models/theme_model.h"
#include "params_widget/param_icon_button.h"
#include "ui/navigator.h"

namespace {
constexpr int kMaxLines = 3;
constexpr int kTextTop = 8; // the first line stands level with the unfold arrow
constexpr int kUnfold = 36; // the unfold button's square
constexpr int kUnfoldGap = 4;
constexpr int kIconSize = 24;
} // namespace

TreeDialog::TreeDialog(AppContext *context, QWidget *answerContext, QString path, QString requestID, QString title)
    : Overlay(Kind::Dialog), m_context(context), m_answerContext(answerContext), m_path(std::move(path)),
      m_requestID(std::move(requestID)), m_titleLabel(new QLabel(title)), m_list(new RowListView)
{
    setObjectName(QStringLiteral("treeDialog"));
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_titleLabel->setObjectName(QStringLiteral("treeTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    QFont f = m_titleLabel->font();
    f.setPixelSize(20);
    m_titleLabel->setFont(f);
    column->addWidget(m_titleLabel);
    m_list->setObjectName(QStringLiteral("treeRows"));
    m_list->setAccessibleName(title);
    m_list->setMinimumHeight(360);
    m_list->setSpacing(10);
    // rowHeight() and paintRow() both wrap text with this font, so it must be set before refresh()
    // hands the list its rows.
    m_font = m_list->font();
    m_font.setPixelSize(15);
    // Most rows take one line.
    m_list->setEstimatedHeight(std::max(kUnfold, QFontMetrics(m_font).lineSpacing() + 2 * kTextTop));
    RowListView::Delegate delegate;
    delegate.height = [this](int i, int width) { return rowHeight(i, width); };
    delegate.paint = [this](QPainter &p, int i, const QRect &rect, const RowListView::RowState &s) {
        paintRow(p, i, rect, s.pressed, s.buttonPressed, s.current);
    };
    delegate.button = [this](int i, const QRect &rect) { return unfoldRect(i, rect); };
    delegate.text = [this](int i) {
        return (m_context && i < m_context->form().dataSets().treeRows.size())
                   ? m_context->form().dataSets().treeRows.at(i).text()
                   : QString();
    };
    // Turns 1 as soon as expand() marks the row, without waiting for its group to arrive.
    delegate.expansion = [this](int i) {
        if (!m_context || i >= m_context->form().dataSets().treeRows.size())
            return -1;
        const TreeItems &row = m_context->form().dataSets().treeRows.at(i);
        return hasUnfold(row) ? int(m_context->form().dataSets().treeExpanded.contains(row.iD())) : -1;
    };
    m_list->setDelegate(std::move(delegate));
    connect(m_list, &RowListView::rowTapped, this, &TreeDialog::choose);
    connect(m_list, &RowListView::buttonTapped, this, &TreeDialog::expand);
    column->addWidget(m_list, 1);
    panel()->setMinimumWidth(340);
    // Lets a plain widget paint the background that restyle() gives it by style sheet.
    panel()->setAttribute(Qt::WA_StyledBackground, true);

    // Closed without a choice (a tap beside it, Escape, its page gone): the
    // server program hears "Отмена" instead of waiting on.
    connect(this, &Overlay::finished, this, [this] { answerOnce(QString()); });
    if (m_context) {
        connect(&m_context->form().dataSets(), &FormDataSets::changed, this, &TreeDialog::refresh);
        // restyle() goes first because it stores m_text, the colour the rows are then painted
        // with.
        connect(&m_context->theme(), &ThemeModel::changed, this, [this] {
            restyle();
            m_list->repaintRows();
        });
    }
    restyle();
    refresh();
}

// Past this point the overlay's own destructor may still report its end:
// nothing of this class may run then.
TreeDialog::~TreeDialog() { m_answered = true; }

// "1" gives 60 pixels and "2" gives 120; zero, negative numbers, 20 and above, and text that is
// not a whole number give no indent.
int TreeDialog::indentFor(const QString &leaf)
{
    const auto n = parseWhole(leaf);
    return (n && *n > 0 && *n < 20) ? int(*n) * 60 : 0;
}

// A leaf of exactly "1" has no arrow; other values, numbers or not, get one. This decides the
// drawn arrow, its tap area and the width left for text alike.
bool TreeDialog::hasUnfold(const TreeItems &row) { return row.leafUtf8() != "1"; }

// Measuring and painting both wrap through here; they must pass the same font and width, or a row
// could be painted with more lines than its height allows.
QStringList TreeDialog::linesFor(const QString &text, const QFont &font, int width)
{
    return picker_kit::wrapLines(text, font, width, kMaxLines);
}

QRect TreeDialog::unfoldRect(int i, const QRect &rect) const
{
    if (!m_context || i < 0 || i >= m_context->form().dataSets().treeRows.size() ||
        !hasUnfold(m_context->form().dataSets().treeRows.at(i)))
        return {};
    return QRect(rect.left(), rect.top(), kUnfold, kUnfold);
}

int TreeDialog::rowHeight(int i, int width) const
{
    if (!m_context || i >= m_context->form().dataSets().treeRows.size())
        return 0;
    const TreeItems &row = m_context->form().dataSets().treeRows.at(i);
    const bool unfold = hasUnfold(row);
    // At 300 wide, a row with an arrow and no indent has 300 - 40 = 260 for text, and a leaf of
    // "1" has 300 - 60 = 240.
    const int textWidth = width - (unfold ? kUnfold + kUnfoldGap : 0) - indentFor(row.leaf());
    const int text =
        int(linesFor(row.text(), m_font, textWidth).size()) * QFontMetrics(m_font).lineSpacing() + 2 * kTextTop;
    // One line of 18 gives 18 + 16 = 34, which a row with an arrow raises to 36; two lines give 52
    // and stay.
    return std::max(text, unfold ? kUnfold : 0);
}

void TreeDialog::paintRow(QPainter &p, int i, const QRect &rect, bool pressed, bool buttonPressed, bool current) const
{
    if (!m_context || i >= m_context->form().dataSets().treeRows.size())
        return;
    const FormModel &form = m_context->form();
    const TreeItems &row = form.dataSets().treeRows.at(i);
    QRect textRect = rect;
    if (hasUnfold(row)) {
        const QRect button = unfoldRect(i, rect);
        p.setRenderHint(QPainter::Antialiasing);
        if (buttonPressed) {
            QColor halo = m_text;
            halo.setAlpha(60);
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(QRectF(button).adjusted(1, 1, -1, -1));
        }
        // This comes to 24, so the icon is centred with 6 free on each side of the 36 square.
        const double s = std::min(kUnfold - 2, kIconSize);
        const QPointF c = QRectF(button).center();
        const bool asked = form.dataSets().treeExpanded.contains(row.iD());
        ParamIconButton::paintIcon(p, asked ? ParamIconButton::Icon::ArrowRight : ParamIconButton::Icon::ArrowDown,
                                   QRectF(c.x() - s / 2, c.y() - s / 2, s, s), m_text);
        // QRect::right() is left + width - 1, hence the + 1: text starts 40 from the row's left,
        // the same 40 that rowHeight() takes off the width.
        textRect.setLeft(button.right() + 1 + kUnfoldGap);
    }
    // The shade covers the text only, as the arrow has its own halo; a held row is shaded twice as
    // strongly as the current one, and pressed wins when both hold.
    if (pressed || current) {
        QColor halo = m_text;
        halo.setAlpha(pressed ? 40 : 20);
        p.fillRect(textRect, halo);
    }
    const int indent = indentFor(row.leaf());
    p.setPen(m_text);
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    // drawText() with a point takes the baseline, so the ascent is added: with an ascent of 14 the
    // first line is drawn 22 below the row's top.
    int y = textRect.top() + kTextTop + fm.ascent();
    for (const QString &line : linesFor(row.text(), m_font, textRect.width() - indent)) {
        p.drawText(textRect.left() + indent, y, line);
        y += fm.lineSpacing();
    }
}

void TreeDialog::restyle()
{
    if (!m_context)
        return;
    const ThemeModel &theme = m_context->theme();
    const QString bg = theme.backgroundColor().name(QColor::HexArgb);
    panel()->setStyleSheet(QStringLiteral("#overlayPanel { background: %1; border-radius: 4px; }"
                                          "#treeTitle { color: %2; }"
                                          "#treeRows { background: %1; }")
                               .arg(bg, theme.textColor().name(QColor::HexArgb)));
    m_text = theme.textColor();
}

void TreeDialog::refresh()
{
    if (!m_context)
        return;
    const QList<TreeItems> &rows = m_context->form().dataSets().treeRows;
    QStringList keys;
    keys.reserve(rows.size());
    for (const TreeItems &row : rows)
        keys << row.iD();
    // Keys go first, since rowsChanged() below takes positions in the new list; setKeys() itself
    // sees only the iDs and cannot notice a new text or level.
    m_list->setKeys(keys);
    // A row that kept its ID but changed its text or level is measured again.
    if (m_shown.size() == rows.size()) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).leafUtf8() != m_shown.at(i).leafUtf8() || rows.at(i).textUtf8() != m_shown.at(i).textUtf8())
                m_list->rowsChanged(i, i);
    }
    // The rows share their texts' buffers: keeping them copies no text.
    m_shown = rows;
    // The arrows follow FormDataSets::treeExpanded.
    m_list->repaintRows();
}

void TreeDialog::expand(int i)
{
    if (!m_context)
        return;
    FormModel &form = m_context->form();
    if (i < 0 || i >= form.dataSets().treeRows.size())
        return;
    // A copy, not a reference: the iD stays usable even if the calls below change treeRows.
    const TreeItems row = form.dataSets().treeRows.at(i);
    // Unfolding goes one way: a row already marked is skipped, so its arrow does not fold it
    // again.
    if (!hasUnfold(row) || form.dataSets().treeExpanded.contains(row.iD()))
        return;
    // Marked at once, so a second press sends nothing.
    form.dataSets().markExpanded(row.iD());
    m_list->repaintRows();
    form.dataSets().getGroupTree(row.iD(), m_path, i);
}

void TreeDialog::choose(int i)
{
    if (!m_context || m_answered)
        return;
    const QList<TreeItems> &rows = m_context->form().dataSets().treeRows;
    if (i < 0 || i >= rows.size())
        return;
    const QString id = rows.at(i).iD();
    // The answer goes out before the close, because the handler of finished would otherwise send
    // its empty value first and the choice would be dropped.
    answerOnce(id);
    done(id);
}

void TreeDialog::answerOnce(const QString &value)
{
    if (m_answered || !m_context)
        return;
    // Set before sending, so a close that happens during the request finds the dialog already
    // answered.
    m_answered = true;
    // The reply is handled over the page the picker was opened on.
    QWidget *context = m_answerContext ? m_answerContext.data() : navigatorOf(m_context);
    m_context->form().postResumeRequest(value, QStringLiteral("Result"), m_requestID, QString(), context);
}

TreeDialog *treeDialog(AppContext *context, QWidget *answerContext, const QString &path, const QString &requestID,
                       const QString &title)
{
    if (!context || !navigatorOf(context))
        return nullptr;
    auto *dialog = new TreeDialog(context, answerContext, path, requestID, title);
    navigatorOf(context)->open(dialog);
    return dialog;
}
