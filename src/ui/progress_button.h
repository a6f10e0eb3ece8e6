#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

class QTimer;

// The sign-in button: its text, or a small spinning circle while busy. It
// stays pressable while busy; the caller ignores such presses.
class ProgressButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ProgressButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setSpinnerColor(const QColor &c) { m_spinner = c; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    bool m_busy = false;
    int m_angle = 0;
    QColor m_spinner = Qt::white;
    QTimer *m_timer;
};
