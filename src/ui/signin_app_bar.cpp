/*
 * Lays out a title that stretches between two side slots, each a spacer until a button takes its
 * place. Buttons are recorded with their glyphs, so applyPalette() can redraw the icons, while
 * buttons added later start from the stored palette.
 */
#include "ui/signin_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/accessibility.h"

SigninAppBar::SigninAppBar(const QString &title, QWidget *parent) : QWidget(parent), m_title(new QLabel(title))
{
    setFixedHeight(56);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 4, 0);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    // The page's heading; its page is named by it once the bar is in one.
    accessibility::setHeading(nullptr, m_title);
    m_row->addSpacing(40);
    m_row->addWidget(m_title, 1);
    m_row->addSpacing(40);
}

void SigninAppBar::setTitle(const QString &title) { m_title->setText(title); }
QString SigninAppBar::title() const { return m_title->text(); }

QAbstractButton *SigninAppBar::setLeading(SigninGlyph glyph, const QString &name)
{
    auto *b = glyphButton(glyph, name, m_palette.text.isValid() ? m_palette.text : QColor(Qt::black), 24, this);
    // takeAt() hands over the layout item, so it is deleted here. On the first call it is the left
    // spacer, and the button goes in at the same index.
    delete m_row->takeAt(0);
    m_row->insertWidget(0, b);
    m_leading = b;
    m_glyphs.append({b, glyph});
    return b;
}

QAbstractButton *SigninAppBar::addTrailing(SigninGlyph glyph, const QString &name)
{
    auto *b = glyphButton(glyph, name, m_palette.text.isValid() ? m_palette.text : QColor(Qt::black), 24, this);
    // The first trailing button replaces the right spacer, the last item in the row; later ones
    // line up after it.
    if (m_trailing.isEmpty())
        delete m_row->takeAt(m_row->count() - 1);
    m_row->addWidget(b);
    m_trailing.append(b);
    m_glyphs.append({b, glyph});
    return b;
}

void SigninAppBar::applyPalette(const ThemeColors &p)
{
    m_palette = p;
    QFont f = m_title->font();
    f.setPixelSize(p.titleSize);
    f.setWeight(p.titleWeight);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(cssColor(p.titleColor)));
    for (auto &[b, g] : m_glyphs)
        b->setIcon(signinIcon(g, p.text));
    update();
}

void SigninAppBar::paintEvent(QPaintEvent *)
{
    // Nothing is filled, so what lies behind the bar shows through.
    if (m_transparent)
        return;
    QPainter p(this);
    p.fillRect(rect(), m_palette.appBar.isValid() ? m_palette.appBar : QColor(0xDCD8CB));
    if (m_palette.appBarElevation > 0) {
        // A shadow inside the bar's bottom edge: in a bar 56 high, rows 52 to 55 get alpha 40, 30,
        // 20 and 10.
        for (int i = 0; i < 4; ++i)
            p.fillRect(0, height() - 4 + i, width(), 1, QColor(0, 0, 0, 40 - i * 10));
    }
}
