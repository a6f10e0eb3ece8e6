#include "ui/alert_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/raised_button.h"

namespace {

void setTextColor(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    if (p.isBrushSet(QPalette::Active, QPalette::WindowText) && p.color(QPalette::WindowText) == colour)
        return;
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

AlertDialog::AlertDialog(const QString &title, QWidget *parent)
    : Overlay(Kind::Dialog, parent), m_title(new QLabel(title)), m_body(new QVBoxLayout), m_buttonRow(new QHBoxLayout)
{
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(16);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont f = m_title->font();
    f.setPointSize(18);
    m_title->setFont(f);
    layout->addWidget(m_title);
    // Hidden only once it has a parent: shown while parentless it would be
    // a window of its own, which takes the activation from the main window.
    m_title->setHidden(title.isEmpty());
    layout->addLayout(m_body);
    m_buttonRow->addStretch(1);
    m_buttonRow->setSpacing(8);
    layout->addLayout(m_buttonRow);
    panel()->setObjectName(QStringLiteral("alertDialog"));
    // The panel's rounded fill is painted beneath it by the dialog.
    panel()->setAutoFillBackground(false);
    setColors(palette().color(QPalette::Window), palette().color(QPalette::WindowText),
              palette().color(QPalette::WindowText));
}

QLabel *AlertDialog::setText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // server text, never markup
    label->setObjectName(QStringLiteral("dialogText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The usual dialog body size; callers with a size of their own set it after.
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    setTextColor(label, m_textColor);
    setContent(label);
    // A screen reader reads a dialog's description with its title, whatever
    // the text's length; a label alone it may pass over.
    setAccessibleDescription(text);
    return label;
}

void AlertDialog::setContent(QWidget *content)
{
    if (m_content) {
        m_body->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    m_body->addWidget(content);
    setAccessibleDescription(QString());
}

QPushButton *AlertDialog::addButton(const QString &text, const QVariant &value)
{
    auto *b = new RaisedButton(text);
    b->setAccessibleName(text);
    connect(b, &QPushButton::clicked, this, [this, value] { done(value); });
    m_buttonRow->addWidget(b);
    m_buttons << b;
    return b;
}

QPushButton *AlertDialog::button(const QString &text) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void AlertDialog::setTitlePointSize(int size)
{
    QFont f = m_title->font();
    f.setPointSize(size);
    m_title->setFont(f);
}

void AlertDialog::setColors(const QColor &background, const QColor &title, const QColor &text)
{
    m_background = background;
    m_textColor = text;
    setTextColor(m_title, title);
    if (auto *label = qobject_cast<QLabel *>(m_content); label && label->objectName() == u"dialogText")
        setTextColor(label, text);
    update();
}

void AlertDialog::paintEvent(QPaintEvent *e)
{
    Overlay::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawRoundedRect(QRectF(panel()->geometry()), 4, 4);
}
