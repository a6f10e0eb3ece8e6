#pragma once

#include <QAbstractButton>
#include <QString>

// A tappable text with rich formatting (links, underline); its accessible
// name is the plain text that a person reads.
class LinkButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(QWidget *parent = nullptr);
    void setHtml(const QString &html, const QString &plainText);
    QString html() const { return m_html; }
    void setAlignment(Qt::Alignment a)
    {
        m_alignment = a;
        update();
    }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_html;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};
