#pragma once

#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "form_widgets/element_rebuilder.h"
#include "json_models/form_elements/form_popup_menu.h"
#include "models/form_model.h"

class AppContext;
class QEvent;
class QMouseEvent;
class QTimer;

// What every element widget shares, held by value in the widget: the
// rebuilder that follows the models and the window, the anchored box, the
// hidden state, the tap and the long press, the popup menu and the element
// events. The widget forwards event() to widgetEvent() and its mouse presses
// and releases to press() and release(), and calls start() last in its
// constructor, once its own members are set.
class ElementCore final {
public:
    ElementCore(QWidget *widget, AppContext *context, double formWidth, PopupMenu menu = noMenu());
    ~ElementCore();
    ElementCore(const ElementCore &) = delete;
    ElementCore &operator=(const ElementCore &) = delete;

    // A menu of type "popNull": no menu.
    static PopupMenu noMenu();

    // Makes the rebuilder and builds once.
    void start(std::function<void()> rebuild, ElementRebuilder::ModelInputs modelInputs = {});
    // Safe before start(): the widget gets events while it is being made.
    void widgetEvent(QEvent *event);
    ElementRebuilder *rebuilder() const { return m_rebuilder; }

    AppContext *context() const { return m_context; }
    QWidget *widget() const { return m_widget; }
    double formWidth() const { return m_formWidth; }
    // Window width minus the form's design width, read now.
    double extra() const;
    // The element's box by the anchor rule against the window width.
    QRectF anchoredBox(const QString &anchors, const QString &left, const QString &top, const QString &width,
                       const QString &height) const;

    // Hidden widgets draw nothing and let the mouse through; returns shown.
    bool setShown(const QString &visible);
    bool isShown() const { return m_shown; }

    // Tap and long press. press() arms the long press (a press held
    // kLongPressMs) and, with a menu, keeps the tap position; release() tells
    // whether the press ends in a tap: never after a long press.
    void press(QMouseEvent *event);
    bool release();
    void cancelPress();
    bool isPressed() const { return m_pressed; }
    QPoint tapPosition() const { return m_tapPosition; }
    void setTapPosition(QPoint global) { m_tapPosition = global; }
    // Space and Enter on the focused widget act as a tap while the element is
    // shown and takes taps (by default always); such a widget takes focus by Tab.
    void setKeyTap(std::function<void()> tap, std::function<bool()> takesTaps = {});
    // What a long press does besides swallowing the tap; by default it opens
    // the menu when there is one and does nothing otherwise.
    void setLongPressAction(std::function<void()> action) { m_longPressAction = std::move(action); }

    const PopupMenu &menu() const { return m_menu; }
    bool hasMenu() const;
    // The menu's colour: the toolkit's default or the theme's background.
    enum class MenuColour { Toolkit, ThemeBackground };
    // What a chosen entry of the menu sends with the popup element event: the
    // tag, the element and the sender name.
    void setMenuEvent(MenuColour colour, const QString &tag, const ElementRef &element, const QString &sender);
    // Opens the menu at the tap position (the widget's corner before any tap).
    void showMenu();

    // Starts the element event (not waited for) with the widget as context.
    void elementEvent(const QString &name, const QString &tag, const ElementRef &element,
                      const QString &checked = QStringLiteral("2"), std::optional<QString> text = std::nullopt);

private:
    struct MenuArgs {
        MenuColour colour;
        QString tag;
        ElementRef element;
        QString sender;
    };
    void longPress();
    friend class KeyTapFilter;
    // Space or Enter on the widget: true when it made a tap.
    bool keyTapped();

    QWidget *m_widget;
    AppContext *m_context;
    double m_formWidth;
    PopupMenu m_menu;
    ElementRebuilder *m_rebuilder = nullptr;
    std::unique_ptr<QTimer> m_longPressTimer; // made on the first press
    std::function<void()> m_longPressAction;
    std::function<void()> m_keyTap;
    std::function<bool()> m_takesTaps;
    bool m_keyFiltered = false; // the widget's keys go through KeyTapFilter
    void updateFocusPolicy();
    std::optional<MenuArgs> m_menuArgs;
    QPoint m_tapPosition;
    bool m_pressed = false;
    bool m_longPressed = false;
    bool m_shown = true;
};
