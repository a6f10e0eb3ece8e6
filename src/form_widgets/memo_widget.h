#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include "ui/accessibility.h"
#include "form_widgets/element_core.h"
#include "json_models/form_elements/form_memo.h"

class AppContext;

// One "TMemo": its "Text" in the page's default text style, wrapped in its
// box; a tap opens the text dialog with the text, whatever "Enabled" says.
class MemoWidget final : public QWidget, public accessibility::Control {
    Q_OBJECT
public:
    MemoWidget(AppContext *context, const FMemo &element, double formWidth, QWidget *parent = nullptr);

    const FMemo &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    QColor textColor() const { return m_color; }

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void tap();

    FMemo m_element;
    ElementCore m_core;
    QRectF m_box;
    QColor m_color;
};
