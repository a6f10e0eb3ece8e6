#pragma once

#include <QAbstractButton>
#include <QColor>

// The on/off switch of a parameter row: a thin track with a round thumb that
// stands right, in the active colour, while on.
class ParamSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ParamSwitch(const QString &name, QWidget *parent = nullptr);

    void setActiveColor(const QColor &c);
    QColor activeColor() const { return m_active; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_active = QColor(0xFF2196F3);
};
