// The developer switches.

#include "models/form_switches.h"

FormSwitches::FormSwitches(QObject *parent) : QObject(parent) {}

void FormSwitches::setAdminMode(bool on)
{
    adminMode = on;
    emit changed();
}

// The field is passed as &FormSwitches::showLabelFrames, for example; changed() is emitted even if
// the value stays the same.
void FormSwitches::setSwitch(bool FormSwitches::*field, bool on)
{
    this->*field = on;
    emit changed();
}
