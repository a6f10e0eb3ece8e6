#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

class QPainter;

// A small icon button of the parameter editors and pickers, drawn in one
// colour. Its accessible name is the action it stands for.
class ParamIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Icon { Calendar, Step, Ellipsis, DropDown, Back, Minus, Plus, ArrowDown, ArrowRight };

    ParamIconButton(Icon icon, const QString &name, QWidget *parent = nullptr);

    Icon icon() const { return m_icon; }
    void setIcon(Icon icon);
    void setColor(const QColor &c);
    QColor color() const { return m_color; }
    void setIconSize(int size);

    QSize sizeHint() const override;

    static void paintIcon(QPainter &p, Icon icon, const QRectF &box, const QColor &colour);
    // The colour itself, or a darker one where it would hardly show on the background.
    static QColor readableOn(const QColor &colour, const QColor &background);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Icon m_icon;
    QColor m_color = Qt::black;
    int m_size = 24;
};
