#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator (a turning arc).
class ProgressCircle final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCircle(QWidget *parent = nullptr, int diameter = 40);
    void setColor(const QColor &c);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QTimer m_timer;
    QColor m_color = QColor(0xFF2196F3);
    int m_angle = 0;
};
