#include "form_widgets/form_field_widget/tree_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "json_models/tree_list_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "params_widget/param_icon_button.h"

namespace {
constexpr int kMaxLines = 3;
constexpr int kTextTop = 8; // the first line stands level with the unfold arrow
} // namespace

TreeRowText::TreeRowText(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
}

void TreeRowText::setIndent(int indent)
{
    m_indent = indent;
    updateGeometry();
    update();
}

void TreeRowText::setColor(const QColor &c)
{
    m_color = c;
    update();
}

QStringList TreeRowText::linesFor(int width) const
{
    const int avail = std::max(20, width - m_indent);
    const QFontMetrics fm(font());
    QStringList lines;
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(avail);
        if (lines.size() == kMaxLines - 1) {
            // The last line takes the rest of the text, cut with an ellipsis.
            lines << fm.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, avail);
            break;
        }
        lines << text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

int TreeRowText::heightForWidth(int width) const
{
    return int(linesFor(width).size()) * QFontMetrics(font()).lineSpacing() + 2 * kTextTop;
}

QSize TreeRowText::sizeHint() const
{
    const int w = std::max(200, m_indent + 200);
    return QSize(w, heightForWidth(w));
}

void TreeRowText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (hasFocus() || isDown()) {
        QColor halo = m_color;
        halo.setAlpha(isDown() ? 40 : 20);
        p.fillRect(rect(), halo);
    }
    p.setPen(m_color);
    p.setFont(font());
    const QFontMetrics fm(font());
    int y = kTextTop + fm.ascent();
    for (const QString &line : linesFor(width())) {
        p.drawText(m_indent, y, line);
        y += fm.lineSpacing();
    }
}

TreeDialog::TreeDialog(AppContext *context, QWidget *answerContext, QString path, QString requestID, QString title)
    : Overlay(Kind::Dialog), m_context(context), m_answerContext(answerContext), m_path(std::move(path)),
      m_requestID(std::move(requestID)), m_titleLabel(new QLabel(title)), m_list(new QWidget),
      m_rows(new QVBoxLayout(m_list))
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
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("treeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(360);
    scroll->setWidget(m_list);
    m_list->setObjectName(QStringLiteral("treeRows"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    column->addWidget(scroll, 1);
    panel()->setMinimumWidth(340);
    panel()->setAttribute(Qt::WA_StyledBackground, true);

    // Closed without a choice (a tap beside it, Escape, its page gone): the
    // server program hears "Отмена" instead of waiting on.
    connect(this, &Overlay::finished, this, [this] { answerOnce(QString()); });
    if (m_context) {
        connect(&m_context->form(), &FormModel::changed, this, &TreeDialog::rebuild);
        connect(&m_context->theme(), &ThemeModel::changed, this, &TreeDialog::rebuild);
    }
    rebuild();
}

// Past this point the overlay's own destructor may still report its end:
// nothing of this class may run then.
TreeDialog::~TreeDialog() { m_answered = true; }

int TreeDialog::indentFor(const QString &leaf)
{
    const auto n = FormModel::parseWhole(leaf);
    return (n && *n > 0 && *n < 20) ? int(*n) * 60 : 0;
}

void TreeDialog::rebuild()
{
    if (!m_context)
        return;
    const FormModel &form = m_context->form();
    const ThemeModel &theme = m_context->theme();
    const QString bg = theme.backgroundColor().name(QColor::HexArgb);
    panel()->setStyleSheet(QStringLiteral("#overlayPanel { background: %1; border-radius: 4px; }"
                                          "#treeTitle { color: %2; }"
                                          "#treeScroll, #treeRows { background: %1; }")
                               .arg(bg, theme.textColor().name(QColor::HexArgb)));
    m_unfold.clear();
    m_texts.clear();
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QList<TreeItems> rows = form.treeRows;
    for (int i = 0; i < rows.size(); ++i) {
        const TreeItems &row = rows.at(i);
        auto *line = new QWidget;
        auto *hl = new QHBoxLayout(line);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(4);
        ParamIconButton *unfold = nullptr;
        if (row.leaf != u"1") {
            const bool asked = form.treeExpanded.contains(row.iD);
            unfold = new ParamIconButton(asked ? ParamIconButton::Icon::ArrowRight : ParamIconButton::Icon::ArrowDown,
                                         QStringLiteral("Раскрыть: ") + row.text);
            unfold->setObjectName(QStringLiteral("treeUnfold"));
            unfold->setFixedSize(36, 36);
            unfold->setColor(theme.textColor());
            connect(unfold, &QAbstractButton::clicked, this, [this, i] { expand(i); });
            hl->addWidget(unfold, 0, Qt::AlignTop);
        }
        auto *text = new TreeRowText(row.text);
        text->setObjectName(QStringLiteral("treeRowText"));
        text->setIndent(indentFor(row.leaf));
        text->setColor(theme.textColor());
        connect(text, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        hl->addWidget(text, 1);
        m_rows->addWidget(line);
        m_unfold << unfold;
        m_texts << text;
    }
    m_rows->addStretch(1);
}

void TreeDialog::expand(int i)
{
    if (!m_context)
        return;
    FormModel &form = m_context->form();
    if (i < 0 || i >= form.treeRows.size())
        return;
    const TreeItems row = form.treeRows.at(i);
    if (row.leaf == u"1" || form.treeExpanded.contains(row.iD))
        return;
    // Marked at once, so a second press sends nothing.
    form.treeExpanded.insert(row.iD);
    if (i < m_unfold.size() && m_unfold.at(i))
        m_unfold.at(i)->setIcon(ParamIconButton::Icon::ArrowRight);
    form.getGroupTree(row.iD, m_path, i);
}

void TreeDialog::choose(int i)
{
    if (!m_context || m_answered)
        return;
    const QList<TreeItems> &rows = m_context->form().treeRows;
    if (i < 0 || i >= rows.size())
        return;
    answerOnce(rows.at(i).iD);
    done(rows.at(i).iD);
}

void TreeDialog::answerOnce(const QString &value)
{
    if (m_answered || !m_context)
        return;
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
