#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// A labelled on/off switch: a rounded track, in the active colour while on,
// with a white knob that sits right while on and left while off.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &text, QWidget *parent = nullptr);
    void setColors(const QColor &text, const QColor &active, const QColor &inactive);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_text = Qt::black;
    QColor m_active = Qt::blue;
    QColor m_inactive = Qt::gray;
};
