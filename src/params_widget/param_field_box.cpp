/*
 * Builds an outlined field whose name label sits on the top border and stays there when the row is
 * resized. Layouts place the box and, inside it, the value between two side layouts that start
 * empty. The name is in no layout, so a resize has placeName() move it over the border. Colours
 * arrive as one style sheet whose selectors match the object names set in the constructor.
 */
#include "params_widget/param_field_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "models/theme_model.h"

#include <algorithm>

namespace {
constexpr int kNameTop = 8; // the box starts below the top half of the name
}

ParamFieldBox::ParamFieldBox(const QString &name, const QString &level, QWidget *parent)
    : QWidget(parent), m_box(new QWidget(this)), m_name(new QLabel(name, this)), m_edit(new QLineEdit),
      m_before(new QHBoxLayout), m_after(new QHBoxLayout)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(indentFor(level), 10 + kNameTop, 20, 10);
    outer->addWidget(m_box);

    m_box->setObjectName(QStringLiteral("paramBox"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_box->setMinimumHeight(52);
    // The edit and the two side layouts are created without a parent; adding them to this row puts
    // them under m_box, which then owns them.
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(10, 2, 0, 2);
    row->setSpacing(0);
    m_before->setSpacing(0);
    m_after->setSpacing(0);
    row->addLayout(m_before);
    row->addWidget(m_edit, 1);
    row->addLayout(m_after);

    m_name->setObjectName(QStringLiteral("paramName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setContentsMargins(4, 0, 4, 0);
    m_name->setAttribute(Qt::WA_StyledBackground, true);
    QFont nf = m_name->font();
    nf.setPixelSize(12);
    m_name->setFont(nf);

    m_edit->setObjectName(QStringLiteral("paramValue"));
    // The value changes only through the row's own controls.
    m_edit->setReadOnly(true);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(name);
    QFont ef = m_edit->font();
    ef.setPixelSize(16);
    m_edit->setFont(ef);
}

int ParamFieldBox::indentFor(const QString &level)
{
    // Level "2" gives 2 x 20 + 20 = 60. Text that does not parse, a negative number or one of 50
    // and more gives 20.
    bool ok = false;
    const double l = level.trimmed().toDouble(&ok);
    return int(((ok && l >= 0 && l < 50) ? l : 0) * 20 + 20);
}

void ParamFieldBox::setText(const QString &text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
    // setText() leaves the cursor at the end, which would show the tail of a long value; position
    // 0 shows its start.
    m_edit->setCursorPosition(0);
}

QColor ParamFieldBox::borderFor(const ThemeModel &theme)
{
    if (theme.themeType() != ThemeType::dark)
        return Qt::black;
    QColor c = theme.textColor();
    c.setAlpha(150);
    return c;
}

// The name is filled with the box's own background, so an opaque one hides the border line behind
// the text.
void ParamFieldBox::setColors(const QColor &label, const QColor &text, const QColor &background, const QColor &border)
{
    const QString bg = background.name(QColor::HexArgb);
    const QString sheet =
        QStringLiteral("#paramBox { border: 1px solid %4; border-radius: 4px; background: %1; }"
                       "#paramName { color: %2; background: %1; }"
                       "#paramValue { color: %3; background: transparent; border: none; }")
            .arg(bg, label.name(QColor::HexArgb), text.name(QColor::HexArgb), border.name(QColor::HexArgb));
    // Set only when it changes: a new sheet restyles the whole row.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void ParamFieldBox::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeName();
}

void ParamFieldBox::placeName()
{
    m_name->adjustSize();
    const QRect box = m_box->geometry();
    // In a box 200 wide the name gets at most 176, from 10 to 186, which keeps both top corners of
    // the border visible.
    const int maxWidth = std::max(0, box.width() - 24);
    m_name->resize(std::min(m_name->width(), maxWidth), m_name->height());
    m_name->move(box.left() + 10, box.top() - m_name->height() / 2);
    m_name->raise();
}
