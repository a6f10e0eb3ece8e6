#pragma once

#include <QPointer>
#include <QWidget>

class AppContext;
class AppBarButton;
class BusyAmount;
class ProgressCircle;
class QFrame;
class QLabel;
class QPushButton;
class OverlayScrollBar;
class QScrollArea;
class WidgetListHost;

// The page of one section of the personal account: it asks the form engine
// for the section's form and shows the laid-out element widgets, with an app
// bar (back, title, reload), the section's floating "+" program button and a
// busy indicator over a form that stays usable.
class FormSection final : public QWidget {
    Q_OBJECT
public:
    // sectionIndex: position in AuthorizationModel::sections.
    FormSection(AppContext *context, int sectionIndex, QWidget *parent = nullptr);

    int sectionIndex() const { return m_sectionIndex; }

    // The section's ID, title and name at the index; empty when the list no
    // longer holds it (the session ended).
    QString sectionID() const;
    QString title() const;

    QLabel *titleLabel() const { return m_title; }
    AppBarButton *backButton() const { return m_back; }
    AppBarButton *refreshButton() const { return m_refresh; }
    AppBarButton *floatingButton() const { return m_fab; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The scroll bar over the form's right edge.
    OverlayScrollBar *scrollBar() const { return m_scrollBar; }
    // The box that holds the form's stack; as high as the larger of the window
    // height and the form's height.
    QWidget *formBox() const { return m_box; }
    WidgetListHost *formStack() const { return m_stack; }
    // The centred indicator while the form is missing; the busy indicator.
    ProgressCircle *loadingIndicator() const { return m_loading; }
    ProgressCircle *busyIndicator() const { return m_busy; }
    // Under each, what a long transfer has moved.
    BusyAmount *loadingAmount() const { return m_loadingAmount; }
    BusyAmount *busyAmount() const { return m_busyAmount; }
    // In place of the indicator when the form could not be loaded: the
    // message and the button that loads it again.
    QWidget *failurePanel() const { return m_failure; }
    QLabel *failureText() const { return m_failureText; }
    QPushButton *retryButton() const { return m_retry; }

    // Redraws from the models.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void goBack();
    void refresh();
    void followBusy();
    void placeOverlays();
    bool canPop() const;

    AppContext *m_context;
    int m_sectionIndex;
    QFrame *m_appBar;
    AppBarButton *m_back;
    QLabel *m_title;
    AppBarButton *m_refresh;
    QScrollArea *m_scroll;
    OverlayScrollBar *m_scrollBar;
    QWidget *m_box;
    WidgetListHost *m_stack;
    ProgressCircle *m_loading;
    ProgressCircle *m_busy;
    BusyAmount *m_loadingAmount;
    BusyAmount *m_busyAmount;
    QWidget *m_failure;
    QLabel *m_failureText;
    QPushButton *m_retry;
    AppBarButton *m_fab;
};
