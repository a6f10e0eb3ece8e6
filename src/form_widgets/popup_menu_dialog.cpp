/*
 * Builds and opens a three-entry popup menu whose icons are painted at run time. show() makes the
 * menu, reads the text colour from its palette, has entryIcon() draw a picture for each entry in
 * that colour, and ties the menu's life to its hiding before it pops up. Each entry carries its
 * number as action data; no handler is connected to the entries here.
 */
#include "form_widgets/popup_menu_dialog.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "form_widgets/element_popup_menu.h"

namespace popup_menu_dialog {

namespace {

// Small line icons, 20 pixels, in the text colour of the menu.
QIcon entryIcon(int value, const QColor &colour)
{
    // 40 device pixels at ratio 2 make a canvas of 20 by 20 units, so the path coordinates below
    // run from 0 to 20.
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    switch (value) {
    case 1: // a pencil
        path.moveTo(4, 16);
        path.lineTo(5, 12);
        path.lineTo(13, 4);
        path.lineTo(16, 7);
        path.lineTo(8, 15);
        path.closeSubpath();
        break;
    case 2: // a paper plane
        path.moveTo(3, 4);
        path.lineTo(17, 10);
        path.lineTo(3, 16);
        path.lineTo(5, 10);
        path.closeSubpath();
        path.moveTo(5, 10);
        path.lineTo(17, 10);
        break;
    default: // a bin
        path.moveTo(4, 6);
        path.lineTo(16, 6);
        path.moveTo(8, 6);
        path.lineTo(8, 4);
        path.lineTo(12, 4);
        path.lineTo(12, 6);
        path.moveTo(6, 6);
        path.lineTo(7, 17);
        path.lineTo(13, 17);
        path.lineTo(14, 6);
        break;
    }
    p.drawPath(path);
    return QIcon(pixmap);
}

} // namespace

QMenu *show(QWidget *owner, QPoint globalPosition)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("popUpMenuDialog"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(false);
    // Text at the left, the icon at the right, 40 high.
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 40px; padding: 0px 12px 0px 16px; }"
                                       "QMenu::icon { padding-left: 5px; }"));
    const QColor text = menu->palette().color(QPalette::WindowText);
    const struct {
        int value;
        const char16_t *caption;
    } entries[] = {{1, u"Изменить"}, {2, u"Отправить"}, {3, u"Удалить"}};
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(entryIcon(entry.value, text), QString::fromUtf16(entry.caption));
        action->setData(entry.value);
    }
    // deleteLater waits for the event loop, so the menu outlives its own hide signal and the
    // chosen action can still report.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    element_popup_menu::closeWithOwner(menu, owner);
    // popup() returns at once, so the caller gets the menu while it is open and must not use the
    // pointer after it has hidden.
    menu->popup(globalPosition);
    return menu;
}

} // namespace popup_menu_dialog
