#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

#include "models/theme_model.h"

class QLabel;
class QToolButton;
class Overlay;

// One of the home pictures (":/home/<name>.svg") painted in the colour.
QIcon homeIcon(const QString &name, const QColor &color, int size = 24);
QPixmap homePixmap(const QString &name, const QColor &color, int size);
QPixmap homePixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio);

// The head bar of a utility sheet: 50 high in the primary colour with the top
// corners rounded by 20, a back arrow (icon 30) that closes the sheet, the
// title in the middle and an empty 70 wide box at the right. Dragging the bar
// down closes a sheet that allows it; a sheet with a height range is resized.
class SheetHeader final : public QWidget {
    Q_OBJECT
public:
    SheetHeader(Overlay *sheet, const QString &title, int titlePixelSize, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QToolButton *backButton() const { return m_back; }
    void setColors(const ThemeColors &colors);
    // Dragging down by more than a third of the sheet closes it.
    void setDragToClose(bool on) { m_dragToClose = on; }
    // Dragging changes the sheet's share of the window between the two.
    void setDragRange(double minFactor, double maxFactor);

signals:
    void titleClicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    Overlay *m_sheet;
    QToolButton *m_back;
    QLabel *m_title;
    QColor m_color;
    bool m_dragToClose = false;
    double m_minFactor = 0;
    double m_maxFactor = 0;
    double m_factor = 0;
    int m_pressY = -1;
    int m_startHeight = 0;
};

// Paints a sheet's panel in the background colour with rounded top corners.
// The sheet's panel style with the sheet's own rules after it, set in one
// go: a second sheet set right after the first does not reach the grandchildren.
void styleSheetPanel(Overlay *sheet, const ThemeColors &colors, const QString &ownRules = QString());
