#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPoint>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include "ui/accessibility.h"
#include "form_widgets/element_core.h"
#include "json_models/form_elements/form_label.h"
#include "json_models/form_elements/form_popup_menu.h"

class AppContext;

// One "TLabel" of a server form: its text in its box, with the label's font,
// colour and alignment; a tap sends the label's element event or opens its
// popup menu. Placed on its parent's stack by the anchor rule.
class LabelWidget final : public QWidget, public accessibility::Control {
    Q_OBJECT
public:
    LabelWidget(AppContext *context, const FLabel &element, double formWidth, const PopupMenu &popupMenu,
                QWidget *parent = nullptr);

    const FLabel &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }
    const PopupMenu &popupMenu() const { return m_core.menu(); }
    QPoint tapPosition() const { return m_core.tapPosition(); }

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    QString shownText() const { return m_shownText; }
    QColor textColor() const { return m_color; }
    QFont textFont() const { return m_font; }
    Qt::Alignment textAlignment() const { return m_alignment; }
    // The lines drawn, after wrapping, the line limit and the ellipsis.
    QStringList shownLines() const;
    // Where taps count, in the widget's coordinates.
    QRectF tapArea() const;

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
    // Measures the lines of a text that was only known to fit its box; grows
    // the widget if it does not fit after all.
    void measureLines();
    void layoutWrapped(const QFontMetricsF &fm, bool ellipsis);
    void tap();

    AppContext *m_context;
    FLabel m_element;
    ElementCore m_core;

    QRectF m_box;
    bool m_wrap = false;
    bool m_frame = false;
    QString m_shownText;
    QColor m_color;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    double m_lineHeight = 21;
    QList<Line> m_lines;
    bool m_measured = true; // the lines' widths and the tap area are known
    QRectF m_tapArea;
};
