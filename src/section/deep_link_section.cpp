/*
 * Builds a page with one centred line of text made from the item ID, and lets the keyboard leave
 * it. A back key passes through two handlers: event() claims it while Qt is still looking for
 * shortcuts, so Qt then sends it as an ordinary key press, and keyPressEvent() acts on that press.
 * Both ask isBackKey(), so the keys claimed and the keys acted on stay the same set.
 */
#include "section/deep_link_section.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/navigator.h"

namespace {

bool isBackKey(const QKeyEvent *e)
{
    // Arrow keys can carry the keypad flag on some platforms, so it is dropped before the exact
    // comparison. Alt+Left with that flag still matches, while Ctrl+Alt+Left does not.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return (e->key() == Qt::Key_Escape && mods == Qt::NoModifier) ||
           (e->key() == Qt::Key_Left && mods == Qt::AltModifier);
}

} // namespace

DeepLinkSection::DeepLinkSection(QString itemId, QWidget *parent)
    : QWidget(parent), m_itemId(std::move(itemId)), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("DeepLinkSection"));
    // Its own default look, not the client's colour theme.
    QPalette page = QApplication::style()->standardPalette();
    page.setColor(QPalette::Window, QColor::fromRgba(0xFFFAFAFA));
    setPalette(page);
    setAutoFillBackground(true);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("orangeBox"));
    QPalette orange = page;
    orange.setColor(QPalette::Window, QColor::fromRgba(0xFFFF9800));
    orange.setColor(QPalette::WindowText, QColor::fromRgba(0xDE000000)); // black at 87 %
    box->setPalette(orange);
    box->setAutoFillBackground(true);

    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(QStringLiteral("test link number ") + m_itemId);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setLayoutDirection(Qt::LeftToRight);
    m_label->setObjectName(QStringLiteral("deepLinkText"));
    m_label->setFocusPolicy(Qt::StrongFocus);
    QFont f = m_label->font();
    f.setPixelSize(22);
    m_label->setFont(f);

    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 25, 0, 0);
    boxLayout->addWidget(m_label);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(box, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

QString DeepLinkSection::text() const { return m_label->text(); }

bool DeepLinkSection::event(QEvent *e)
{
    // Alt+Left is the navigator's shortcut, which presses a back arrow: this
    // page takes the key itself.
    if (e->type() == QEvent::ShortcutOverride && isBackKey(static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void DeepLinkSection::keyPressEvent(QKeyEvent *e)
{
    // Repeats of a held key go to the base class, so one long press asks for one page removal.
    if (!isBackKey(e) || e->isAutoRepeat()) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    // The page must be a direct child of the navigator. Under another parent the key is still
    // accepted, but nothing is removed.
    if (auto *nav = qobject_cast<Navigator *>(parentWidget()))
        nav->removePage(this);
}
