#pragma once

#include <QList>
#include <QWidget>

#include "json_models/button_model.h"

class AppContext;
class AppBarButton;
class ProgressCircle;
class QFrame;
class QLabel;
class QPushButton;
class OverlayScrollBar;
class QScrollArea;
class WidgetListHost;

// The page of a modal form that a server program opens and waits on. It has
// the engine lay the form out, shows it with the result buttons the server
// chose, and never closes itself: each result button and the back arrow send
// a close query with a result code, and the server's answer decides.
class ModalDialog final : public QWidget {
    Q_OBJECT
public:
    ModalDialog(AppContext *context, const ButtonModel &reply, QWidget *parent = nullptr);

    const ButtonModel &reply() const { return m_reply; }

    // "Buttons" as a whole number; "" and texts that are no number give 0.
    static qint64 buttonMask(const QString &buttons);
    // The title: the caption cut after its first "расходах".
    static QString titleFor(const QString &caption);

    qint64 mask() const { return m_mask; }
    QLabel *titleLabel() const { return m_title; }
    AppBarButton *backButton() const { return m_back; }
    QList<QPushButton *> resultButtons() const { return m_buttons; }
    QWidget *buttonRow() const { return m_buttonRow; }
    QScrollArea *pageScroll() const { return m_pageScroll; }
    QWidget *body() const { return m_body; }
    QWidget *formArea() const { return m_formArea; }
    QScrollArea *formScroll() const { return m_formScroll; }
    // The scroll bars over the right edges of the page and of the form.
    OverlayScrollBar *pageScrollBar() const { return m_pageBar; }
    OverlayScrollBar *formScrollBar() const { return m_formBar; }
    WidgetListHost *formStack() const { return m_stack; }
    ProgressCircle *loadingIndicator() const { return m_loading; }
    ProgressCircle *busyIndicator() const { return m_busy; }
    ProgressCircle *addressIndicator() const { return m_address; }

    void rebuild();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void place();
    void followBusy();
    void scheduleScrollJump();
    void focusNewForm();
    bool canPop() const;

    AppContext *m_context;
    ButtonModel m_reply;
    qint64 m_mask = 0;
    QFrame *m_appBar;
    AppBarButton *m_back;
    QLabel *m_title;
    QScrollArea *m_pageScroll;
    QWidget *m_body;
    QWidget *m_formArea;
    QScrollArea *m_formScroll;
    QWidget *m_formContent;
    WidgetListHost *m_stack;
    ProgressCircle *m_loading;
    ProgressCircle *m_busy;
    ProgressCircle *m_address;
    QWidget *m_buttonRow;
    OverlayScrollBar *m_pageBar;
    OverlayScrollBar *m_formBar;
    QList<QPushButton *> m_buttons;
    // The form list the focus was last placed in (compared, never used).
    const void *m_focusedList = nullptr;
};
