#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

#include "models/theme_model.h"

class QPainter;
class QPushButton;
class QRectF;
class QWidget;
class AppContext;

// The current theme's colours; the defaults without a context.
ThemeColors signinPalette(AppContext *context);

// Small icons: those with a home picture (back, menu, eye, lock, info) are
// rendered from it, the rest drawn with QPainter.
enum class SigninGlyph {
    Back,
    Menu,
    Eye,
    EyeOff,
    GlobeLock,
    Pencil,
    Trash,
    DeveloperSettings,
    Lock,
    Device,
    Info,
    Link,
    Barcode,
    Nfc,
    Pin
};
QIcon signinIcon(SigninGlyph glyph, const QColor &color, int size = 24);

// Tool button painted with a glyph; its accessible name is given.
QPushButton *glyphButton(SigninGlyph glyph, const QString &name, const QColor &color, int size = 24,
                         QWidget *parent = nullptr);

// A ring three quarters round inside the rectangle, starting at the angle
// (degrees): one frame of the busy circle.
void drawSpinner(QPainter &p, const QRectF &r, int angle, const QColor &color);

// Style sheet fragments shared by the screens.
QString raisedButtonStyle(const ThemeColors &p);
QString pageStyle(const ThemeColors &p);

// Removes widgets that may be inside their own signal right now.
template <typename W>
void discardWidgets(QList<W *> &widgets)
{
    for (W *w : widgets) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    widgets.clear();
}
