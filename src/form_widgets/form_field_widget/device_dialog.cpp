/*
 * Shows name and value pairs in a bottom sheet, as a scrolling grid of two columns.
 * deviceValueText() makes the text of each value and calls itself for the elements of a list. The
 * map overload only copies its entries into a list and passes them on; the list overload builds
 * the widgets, opens the sheet and returns without waiting for it to close. Colours are taken from
 * the theme once, while building.
 */
#include "form_widgets/form_field_widget/device_dialog.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "models/theme_model.h"

// The choice goes by the type stored in the variant. A list of 7, true and the bytes 01 FF becomes
// "[7, true, [1, 255]]", and an empty list "[]".
QString deviceValueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        QStringList parts;
        // Where char is signed the byte FF would count as -1; through quint8 it prints as 255.
        for (char ch : value.toByteArray())
            parts << QString::number(quint8(ch));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        // toList() also turns a QStringList into a list of variants, so both cases share this
        // loop.
        for (const QVariant &v : value.toList())
            parts << deviceValueText(v);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers and strings end here. A type that QVariant can't convert to a string gives an empty
    // text, and its row shows the name alone.
    default:
        return value.toString();
    }
}

Overlay *deviceDialog(Navigator *navigator, AppContext *app, const DeviceInfoEntries &deviceInfo)
{
    if (!navigator || !app)
        return nullptr;
    const ThemeColors c = ThemeColors::of(app->theme());
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet, navigator);
    sheet->setObjectName(QStringLiteral("deviceDialog"));
    sheet->setDismissible(true);
    sheet->setHeightFactor(0.9);
    styleSheetPanel(sheet, c);

    auto *layout = new QVBoxLayout(sheet->panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new SheetHeader(sheet, QStringLiteral("Характеристики"), 16);
    header->setColors(c);
    // The upper limit equals the height factor set above, so the sheet opens at its tallest.
    header->setDragRange(0.5, 0.9);
    layout->addWidget(header);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("deviceList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #deviceRows { background: %1; }").arg(cssColor(c.background)));
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("deviceRows"));
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(5, 6, 5, 6);
    grid->setHorizontalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto &[name, value] : deviceInfo) {
        auto *key = new QLabel(name + QStringLiteral(" :"));
        key->setObjectName(QStringLiteral("deviceKey"));
        key->setWordWrap(true);
        key->setStyleSheet(QStringLiteral("color: #ffff0000; font-size: 18px;"));
        auto *val = new QLabel(deviceValueText(value));
        val->setObjectName(QStringLiteral("deviceValue"));
        val->setWordWrap(true);
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        val->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(cssColor(c.text)));
        grid->addWidget(key, row, 0, Qt::AlignTop);
        grid->addWidget(val, row, 1, Qt::AlignTop);
        ++row;
    }
    // row is now one past the last entry. The stretch there takes the spare height, so a short
    // list stays at the top instead of spreading out.
    grid->setRowStretch(row, 1);
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);
    navigator->open(sheet);
    return sheet;
}

Overlay *deviceDialog(Navigator *navigator, AppContext *app, const QVariantMap &deviceInfo)
{
    DeviceInfoEntries entries;
    // A QVariantMap is walked in key order, so the rows come out sorted by name. A caller that
    // needs its own order has to use the list overload.
    for (auto it = deviceInfo.cbegin(); it != deviceInfo.cend(); ++it)
        entries.append({it.key(), it.value()});
    return deviceDialog(navigator, app, entries);
}
