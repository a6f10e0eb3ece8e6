#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AppContext;
class Overlay;
class QAbstractButton;
class QWidget;

// The side drawer of the pages that host a server form: the section page, the
// modal form page and the parameter dialog page. A page makes one FormDrawer
// (a child of the page, so that its GUID flag lives and dies with the page),
// puts menuButton() into its app bar and the drawer does the rest; which
// entries it shows follows the page kind and the developer mode.
class FormDrawer final : public QObject {
    Q_OBJECT
public:
    enum class Page { Section, Modal, Param };

    FormDrawer(AppContext *context, Page page, QWidget *hostPage);

    Page page() const { return m_page; }
    // The app-bar button that opens the drawer (owned by the host page).
    QAbstractButton *menuButton() const { return m_button; }
    // Opens the drawer over the host page (or returns the open one).
    Overlay *open();
    Overlay *overlay() const { return m_overlay; }
    bool isOpen() const;

    // The session GUID is shown (developer mode only).
    bool guidShown() const { return m_guidShown; }
    void toggleGuid();
    // "Меню настроек": the developer-password dialog; its answer becomes the developer mode.
    QCoro::Task<> askAdmin();

    // The object names of the open drawer's entries, top to bottom (tests, automation).
    QStringList entries() const;

    // "Мои сертификаты": the signing package's certificate page over a test message.
    static void openCertificates(AppContext *context, QWidget *hostPage);

private:
    void fill();
    void refill();

    QPointer<AppContext> m_context;
    Page m_page;
    QPointer<QWidget> m_host;
    QAbstractButton *m_button;
    QPointer<Overlay> m_overlay;
    bool m_guidShown = false;
    bool m_refillQueued = false;
};
