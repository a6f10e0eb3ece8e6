#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "ui/accessibility.h"
#include "form_widgets/element_core.h"

class AppContext;

// A two-state control with the element's text beside it, its state kept in
// a value map of the form model ("0" off, any other text on): the check box
// and the radio button. A click flips the value, shows the new state at once
// and sends the element event with it.
class ToggleWidget : public QWidget, public accessibility::Control {
    Q_OBJECT
public:
    // The texts both kinds read.
    struct Texts {
        QString left, top, width, height, anchors, visible, text, fontSize, fontStyle, fontColor;
        template <class E>
        static Texts of(const E &e)
        {
            return {e.left,    e.top,  e.width,    e.height,    e.anchors,
                    e.visible, e.text, e.fontSize, e.fontStyle, e.fontColor};
        }
    };

    // What the last build computed (read by tests and the painter).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    bool isOn() const;
    // Where a click flips the state, in the widget's coordinates.
    QRectF tapArea() const { return m_tapArea; }
    QRectF controlRect() const { return m_control; }
    QColor textColor() const { return m_color; }
    QFont textFont() const { return m_font; }
    const QString &key() const { return m_key; }

    void rebuild();

protected:
    enum class Kind { CheckBox, Radio };
    ToggleWidget(AppContext *context, Kind kind, QString key, Texts texts, ElementRef element, double formWidth,
                 QWidget *parent);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    const QMap<QString, QString> *values() const;
    void flip();

    Kind m_kind;
    QString m_key;
    Texts m_texts;
    ElementRef m_element;
    ElementCore m_core;

    QRectF m_box;
    QRectF m_tapArea;
    QRectF m_control;
    QRectF m_textRect;
    QColor m_color;
    QColor m_controlColor;
    QFont m_font;
};
