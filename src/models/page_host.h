#pragma once

#include <QList>
#include <QMetaObject>

#include <functional>

class QObject;
class QWidget;

// The form engine's dialogs and viewer pages that stay open across replies:
// the stop confirmation, up to two progress dialogs, the PDF and the picture
// viewer. The screen side keeps them; each screen registers itself while it
// is open.
class FormScreenKeys {
public:
    virtual ~FormScreenKeys() = default;

    // A PDF or picture viewer page is open.
    virtual bool viewerOpen() const = 0;
    // The stop confirmation or a progress dialog is open.
    virtual bool dialogOpen() const = 0;
    // While no viewer is open, closes the stop confirmation and the progress
    // dialogs, each forgotten before it closes.
    virtual void hideDialogs() = 0;
    virtual void setPdfViewer(QWidget *page) = 0;
    virtual void setImageViewer(QWidget *page) = 0;
    // A new progress dialog: the first one, or the second one while the first is open.
    virtual void addProgressDialog(QWidget *dialog) = 0;
};

// What the models ask of the window's stack of pages.
class PageHost {
public:
    virtual ~PageHost() = default;

    // Takes ownership and shows the page on top.
    virtual void pushPage(QWidget *page) = 0;
    // Removes the page wherever it is in the stack; an overlay (a sheet or a
    // dialog) closes with no result.
    virtual void closePage(QWidget *page) = 0;
    // Removes every page but the first.
    virtual void popToRoot() = 0;
    // The pages, bottom first.
    virtual QList<QWidget *> currentPages() const = 0;
    // Calls onChange, in receiver's thread and while it lives, after each change of the pages.
    virtual QMetaObject::Connection watchPages(QObject *receiver, std::function<void()> onChange) = 0;
    // The host's own widget: dialogs opened on it show over the pages. It
    // lives exactly as long as the host.
    virtual QWidget *dialogContext() = 0;
    virtual FormScreenKeys &screenKeys() = 0;
};
