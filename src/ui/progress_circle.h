#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator (a turning arc), a progress
// bar to a screen reader, named "Загрузка".
class ProgressCircle final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCircle(QWidget *parent = nullptr, int diameter = 40);
    void setColor(const QColor &c);
    QColor color() const { return m_color; }
    // What the wait has moved ("" for nothing), said in the accessible name
    // after "Загрузка: ", and its share in percent (-1 when not known) as the
    // accessible value. The circle itself is drawn the same.
    void setAmount(const QString &text, int percent = -1);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QTimer m_timer;
    QColor m_color = QColor(0xFF2196F3);
    int m_angle = 0;
};
