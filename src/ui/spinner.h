/*
 * Declares a busy indicator that keeps its own angle, colour and timer, and turns only between its
 * show and hide events.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A spinning circle on its own (list still loading).
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_angle = 0;
    QColor m_color;
    // Child of the spinner, so Qt deletes it.
    QTimer *m_timer;
};
