#pragma once

#include <QLabel>
#include <QPointer>

class AppContext;
class Overlay;
class QWidget;

// The parameter dialog page's drawer: the session line (its GUID on a double
// tap, in developer mode), "Меню настроек" with the developer-mode entry,
// "Выйти", and in developer mode the two layout switches and the last reply.
// No theme switch, no certificates. Built on the navigator's drawer overlay;
// fill() lays the column out again from the models.
class ParamDrawer final : public QObject {
    Q_OBJECT
public:
    ParamDrawer(AppContext *context, QWidget *page);

    // Opens the drawer over the page (or returns the open one).
    Overlay *open();
    Overlay *overlay() const { return m_overlay; }
    bool showLicGuid() const { return m_showLicGuid; }

    void fill();

private:
    void askAdmin();

    QPointer<AppContext> m_context;
    QPointer<QWidget> m_page;
    QPointer<Overlay> m_overlay;
    bool m_showLicGuid = false;
};

// A line of the drawer that reports a double tap.
class DoubleTapLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void doubleTapped();

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override;
};
