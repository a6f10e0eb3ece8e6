#pragma once

#include <QAbstractButton>
#include <QColor>

// An icon button of the form pages' app bars and their floating "+" button,
// drawn in one colour.
class AppBarButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Icon { Back, Refresh, Plus };

    // name is the accessible name (the plus button shows its "+").
    AppBarButton(Icon icon, const QString &name, QWidget *parent = nullptr);

    void setIconColor(const QColor &c);
    QColor iconColor() const { return m_color; }
    // A filled circle behind the icon (the floating button).
    void setDisc(const QColor &c);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Icon m_icon;
    QColor m_color = Qt::black;
    QColor m_disc;
};
