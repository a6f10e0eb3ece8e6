#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/accessibility.h"
#include "models/page_host.h"
#include "ui/completion.h"
#include "ui/screen_keys.h"

class AppContext;
class FocusRing;
class Navigator;

// Anything drawn over the pages: a dialog, a bottom sheet, the side drawer or
// the busy layer. It covers the whole window; its panel() is placed by kind.
// Closing it in any way (done(), a tap outside, Escape, its owner page going
// away, deletion) resolves its result exactly once.
class Overlay : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Dialog, BottomSheet, Drawer, Busy };

    explicit Overlay(Kind kind, QWidget *parent = nullptr);
    ~Overlay() override;

    Kind kind() const { return m_kind; }
    QWidget *panel() const { return m_panel; }

    // A tap outside the panel and Escape close it with an empty result.
    void setDismissible(bool on) { m_dismissible = on; }
    bool isDismissible() const { return m_dismissible; }
    // Share of the window height a bottom sheet takes; 0 uses the panel's size hint.
    void setHeightFactor(double f) { m_heightFactor = f; }
    void setScrimColor(const QColor &c);

    PendingResult result() const { return m_result; }
    bool isFinished() const { return m_result.isDone(); }

    // The page this overlay belongs to; it closes when that page is removed.
    QWidget *owner() const { return m_owner; }

    // What Escape does instead of the dismissal (e.g. the sheet's own back).
    void setEscapeAction(std::function<void()> action) { m_escape = std::move(action); }
    // Escape: the escape action, else the dismissal when allowed.
    void escape();

public slots:
    // Resolves the result and removes the overlay; later calls do nothing.
    void done(const QVariant &result = {});

signals:
    void finished(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    // The second press of a double click never closes the overlay: its first
    // press either opened it or already closed it.
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    void placePanel();

    Kind m_kind;
    QWidget *m_panel;
    bool m_dismissible = true;
    double m_heightFactor = 0;
    QColor m_scrim;
    PendingResult m_result;
    QPointer<QWidget> m_owner;
    bool m_hadOwner = false;
    std::function<void()> m_escape;
    QPointer<QWidget> m_focusBefore; // where focus returns on close
    friend class Navigator;
};

// The one window's stack of pages with its overlays above them.
class Navigator final : public QWidget, public PageHost, public accessibility::Control {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Pages. push() takes ownership; the result resolves when the page is popped.
    PendingResult push(QWidget *page);
    // Pops the top page (never the last one) with a result.
    bool pop(const QVariant &result = {});
    // Removes a page anywhere in the stack.
    void removePage(QWidget *page, const QVariant &result = {});
    // Pops until only the first page is left.
    void popToRoot() override;
    // Replaces the whole stack with one page.
    void setRoot(QWidget *page);
    QWidget *topPage() const;
    QWidget *rootPage() const;
    int pageCount() const { return int(m_pages.size()); }
    QList<QWidget *> pages() const;

    // Overlays. open() takes ownership and shows it over the top page (its
    // owner, unless one is given); the result resolves when it closes.
    PendingResult open(Overlay *overlay, QWidget *owner = nullptr);
    Overlay *topOverlay() const;
    QList<Overlay *> overlays() const;
    // Closes every overlay.
    void closeAll();

    // What a person sees, for the screen reader: the top overlay while one
    // covers the pages, else the top page.
    QList<QWidget *> exposedWidgets() const;
    FocusRing *focusRing() const { return m_ring; }

    // The models' side of the stack.
    void pushPage(QWidget *page) override;
    void closePage(QWidget *page) override;
    QList<QWidget *> currentPages() const override;
    QMetaObject::Connection watchPages(QObject *receiver, std::function<void()> onChange) override;
    QWidget *dialogContext() override;
    ScreenKeys &screenKeys() override { return m_screenKeys; }

signals:
    void pagesChanged();
    void overlaysChanged();

protected:
    void resizeEvent(QResizeEvent *) override;
    // Escape and Enter that the focused widget let through: Escape closes
    // the top overlay, Enter presses the focused button or the default one.
    void keyPressEvent(QKeyEvent *) override;
    // Tab cycles through the top overlay, or the top page when none is open.
    bool focusNextPrevChild(bool next) override;

private:
    struct PageEntry {
        QPointer<QWidget> page;
        QWidget *raw; // identity after the page is gone
        PendingResult result;
        QPointer<QWidget> lastFocus; // kept while a page above covers it
    };
    void pageDestroyed(QObject *page);
    void showTop();
    void closeOverlaysOf(QWidget *page);
    void overlayGone(Overlay *overlay);
    // The scope that owns the keyboard: the top overlay, else the top page.
    QWidget *keyScope() const;
    void keepFocusInScope(QWidget *old, QWidget *now);
    // Focus taken from a control that was hidden (a screen that rebuilds
    // its content) goes, once the content is back, to the control that
    // looks the same, else to the scope's first one.
    void restoreLostFocus();
    void announceChildren();

    std::vector<PageEntry> m_pages;
    std::vector<QPointer<Overlay>> m_overlays;
    ScreenKeys m_screenKeys;
    FocusRing *m_ring;
    struct Lost {
        bool pending = false;
        QPointer<QWidget> scope;
        QByteArray className;
        QString name;
        QString id;
        QPoint at;                 // its centre in the scope
        QPointer<QWidget> movedTo; // where Qt moved the focus when it was hidden
    } m_lost;
    friend class Overlay;
};

// The navigator that is the context's page host; null when there is none or
// while it is being destroyed.
Navigator *navigatorOf(const AppContext *context);
