#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "json_models/form_elements/form_label.h"
#include "json_models/form_elements/form_popup_menu.h"

class AppContext;
class ElementRebuilder;

// One "TLabel" of a server form: its text in its box, with the label's font,
// colour and alignment; a tap sends the label's element event or opens its
// popup menu. Placed on its parent's stack by the anchor rule.
class LabelWidget final : public QWidget {
    Q_OBJECT
public:
    LabelWidget(AppContext *context, const FLabel &element, double formWidth, const PopupMenu &popupMenu,
                QWidget *parent = nullptr);

    const FLabel &element() const { return m_element; }
    double formWidth() const { return m_formWidth; }
    const PopupMenu &popupMenu() const { return m_popupMenu; }
    QPoint tapPosition() const { return m_tapPosition; }

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_visible; }
    QString shownText() const { return m_shownText; }
    QColor textColor() const { return m_color; }
    QFont textFont() const { return m_font; }
    Qt::Alignment textAlignment() const { return m_alignment; }
    // The lines drawn, after wrapping, the line limit and the ellipsis.
    QStringList shownLines() const;
    // Where taps count, in the widget's coordinates.
    QRectF tapArea() const { return m_tapArea; }

    // Parses the texts again and places the widget.
    void rebuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    struct Line {
        QString text;
        double width = 0;
    };
    void layoutText();
    void tap();
    void showMenu();

    AppContext *m_context;
    FLabel m_element;
    double m_formWidth;
    PopupMenu m_popupMenu;
    QPoint m_tapPosition;
    ElementRebuilder *m_rebuilder;
    QTimer m_longPress;
    bool m_longPressed = false;
    bool m_pressed = false;

    QRectF m_box;
    bool m_visible = true;
    bool m_wrap = false;
    bool m_frame = false;
    QString m_shownText;
    QColor m_color;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    double m_lineHeight = 21;
    QList<Line> m_lines;
    QRectF m_tapArea;
};
