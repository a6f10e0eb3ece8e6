#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// An icon button drawn from one of the client's SVG pictures in one colour
// (":/files/<name>.svg", or ":/home/<name>.svg" when given as "home/<name>").
// Its accessible name and tool tip are the given text.
class SvgIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    SvgIconButton(const QString &picture, const QString &name, int iconSize = 24, QWidget *parent = nullptr);

    void setIconColor(const QColor &c);
    QColor iconColor() const { return m_color; }
    QString picture() const { return m_picture; }
    QSize sizeHint() const override;

    // The picture's SVG text, "" when there is none.
    static QByteArray svgText(const QString &picture);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_picture;
    int m_iconSize;
    QColor m_color = Qt::black;
};
