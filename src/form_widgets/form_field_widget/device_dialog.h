#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class AppContext;
class Navigator;
class Overlay;

// Device information entries in the platform's order.
using DeviceInfoEntries = QList<QPair<QString, QVariant>>;

// "Характеристики": one line per entry, the name and " :" in red on the left
// half, the value on the right. A draggable sheet between 50 % and 90 % of the
// window; a tap outside closes it. Returns at once (the sheet, for tests).
Overlay *deviceDialog(Navigator *navigator, AppContext *app, const DeviceInfoEntries &deviceInfo);
Overlay *deviceDialog(Navigator *navigator, AppContext *app, const QVariantMap &deviceInfo);

// A value as the sheet shows it: whole numbers in decimal, bytes and lists as
// "[1, 2, 3]", a date and time as its text, anything else as text.
QString deviceValueText(const QVariant &value);
