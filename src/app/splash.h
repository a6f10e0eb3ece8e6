#pragma once

#include <QWidget>

// The start-up picture over the whole window, kept until the start screen has
// read the device information.
class Splash final : public QWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
