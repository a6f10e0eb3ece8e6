#pragma once

#include <QLabel>

class LoadModel;
class ProgressCircle;

// The compact amount under a busy circle: what the long transfers under way
// have moved. Like the circle's layer, it takes no taps, so the form under
// it stays usable.
class BusyAmount final : public QLabel {
    Q_OBJECT
public:
    explicit BusyAmount(QWidget *parent = nullptr);
    // Shows the model's amount under the circle while the circle shows (the
    // circle's accessible name and value follow it), and nothing otherwise.
    void follow(const LoadModel &load, ProgressCircle *circle);
    // Below the circle, centred on it.
    void placeUnder(const ProgressCircle *circle);
    void setColors(const QColor &text, const QColor &fill);
};
