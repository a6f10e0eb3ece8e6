#pragma once

#include <QObject>

// The developer switches of the drawers. The element widgets, the drawers
// and the screens that show developer mode listen to changed().
class FormSwitches final : public QObject {
    Q_OBJECT
public:
    explicit FormSwitches(QObject *parent = nullptr);

    bool showLabelFrames = false; // developer switch: frames round labels and panels
    bool scaleToScreen = true;    // developer switch: scale form widths to the screen
    bool adminMode = false;       // developer mode

    // Each notifies.
    void setAdminMode(bool on);
    // A switch such as showLabelFrames or scaleToScreen.
    void setSwitch(bool FormSwitches::*field, bool on);

signals:
    void changed();
};
