#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <variant>

#include "ui/accessibility.h"
#include "form_widgets/element_core.h"
#include "json_models/form_elements/form_section_editor.h"
#include "json_models/form_elements/form_section_panel.h"

class AppContext;
class HtmlShow;
class ProgressCircle;
class QLabel;
class QScrollArea;

// The on/off switch of a switch field. It shows what it is given and only
// reports a flip: the field's value decides what it shows.
class FieldSwitch final : public QAbstractButton, public accessibility::Control {
    Q_OBJECT
public:
    explicit FieldSwitch(QWidget *parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    void setColors(const QColor &active, const QColor &track, const QColor &thumb);
    QSize sizeHint() const override { return {46, 28}; }

signals:
    // The user flipped it; the switch itself keeps showing the old state.
    void flipped(bool on);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_on = false;
    QColor m_active;
    QColor m_track;
    QColor m_thumb;
};

// The field editor of a "TSectionEditor" or "TSectionPanel": the value from
// FormFields::editorValues in a box drawn by the element's edit style; a tap
// edits the value through the style's picker or sends the element event.
class CustomFormField final : public QWidget, public accessibility::Control {
    Q_OBJECT
public:
    enum class Style { Date, List, Switch, Period, Button, Step, Text, Address, Html };

    CustomFormField(AppContext *context, const FSectionEditor &editor, double formWidth, QWidget *parent = nullptr);
    CustomFormField(AppContext *context, const FSectionPanel &panel, double formWidth, QWidget *parent = nullptr);
    ~CustomFormField() override;

    // What the field is to a screen reader, by its style.
    static QAccessible::Role fieldRole(Style style);
    // The style table: the first word the edit style contains decides.
    static Style styleOf(const QString &editStyle, const QString &typeName, const QString &content);

    Style style() const { return m_style; }
    QString name() const { return m_props.name; }
    bool isPanel() const { return std::holds_alternative<FSectionPanel>(m_element); }

    // What the last build computed (tests, painting).
    bool isShown() const { return m_visible; }
    QRectF box() const { return m_box; }
    double textAreaWidth() const { return m_textWidth; }
    QString value() const { return m_value; }
    QString shownText() const { return m_shownText; }
    bool showsEmptyText() const { return m_emptyShown; }
    QColor textColor() const { return m_textColor; }
    QColor iconColor() const { return m_iconColor; }
    QColor background() const { return m_background; } // invalid: none
    QFont textFont() const { return m_font; }
    bool hasIcon() const;
    FieldSwitch *switchControl() const { return m_switch; }
    HtmlShow *htmlView() const { return m_html; }

    void rebuild();
    // The box's tap handler; completes once the picker or sheet is open. A tap
    // while a handler of the field runs is ignored (a double click is one tap).
    QCoro::Task<> tap();
    // The switch's own handler.
    QCoro::Task<> switchFlipped(bool on);
    bool handlerRunning() const { return m_handlerRunning; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    // An HTML field scrolls its text by the wheel and by a drag.
    void wheelEvent(QWheelEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    // The properties editors and panels share, as the server sent them.
    struct Props {
        QString name, left, top, width, height, anchors, visible, enabled, readOnly, mobileNotEdit, editStyle, typeName,
            tag, text, emptyText, fontStyle, fontColor, painting, content;
        // Editors only.
        QString hint, objType, onDropDownList, pickList;
    };
    CustomFormField(AppContext *context, std::variant<FSectionEditor, FSectionPanel> element, Props props,
                    double formWidth, QWidget *parent);
    template <class E>
    static Props sharedProps(const E &e);
    const FSectionEditor *editor() const { return std::get_if<FSectionEditor>(&m_element); }
    const FSectionPanel *panel() const { return std::get_if<FSectionPanel>(&m_element); }

    bool guardsPass(bool readOnlyChecked, bool readOnlyMustBeZero);
    void buildChildren();
    void colourValueLine();
    QCoro::Task<> runTap();
    QCoro::Task<> listFlow();
    QCoro::Task<> periodFlow();
    QCoro::Task<> switchEvent(QString value);
    bool scrollHtml(QWheelEvent *e);
    void openTextDialog();
    void paintIcon(QPainter &p, const QRectF &area) const;
    int modelInputs() const;
    // The caption beside the field (a plain label on its left) is no Tab
    // stop of its own: it hands the keys to the field.
    void adoptCaption();
    QWidget *keyTarget();

    QPointer<AppContext> m_context;
    std::variant<FSectionEditor, FSectionPanel> m_element;
    Props m_props;
    Style m_style;
    ElementCore m_core;
    // Own press tracking: a held press is still a tap here (the field has no
    // menu); a press that drags an HTML field's text is none.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_dragFrom;
    bool m_handlerRunning = false;

    bool m_visible = true;
    QRectF m_box;
    double m_textWidth = 0;
    QString m_value;
    QString m_shownText;
    bool m_emptyShown = false;
    QColor m_textColor;
    QColor m_iconColor;
    QColor m_background;
    QFont m_font;

    FieldSwitch *m_switch = nullptr;
    QLabel *m_caption = nullptr;
    QScrollArea *m_htmlScroll = nullptr;
    HtmlShow *m_html = nullptr;
    ProgressCircle *m_htmlLoading = nullptr; // while a long text is read
    QPointer<QWidget> m_captionLabel;        // the caption whose keys this field takes
};
