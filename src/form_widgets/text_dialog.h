#pragma once

#include <QPointer>
#include <QString>

#include "ui/navigator.h"
#include "models/form_model.h"

class AppContext;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SheetHeader;

// What the text dialog reads of the element it edits: a memo, a text editor
// or an HTML panel.
struct TextDialogElement {
    QString name;
    QString type;
    QString hint;
    ElementRef ref;

    TextDialogElement() = default;
    template <class E>
    requires requires(const E &e)
    {
        e.name;
        e.type;
    }
    TextDialogElement(const E &e) // NOLINT: any of the three records converts
        : name(e.name), type(e.type), ref(e)
    {
        if constexpr (requires { e.hint; })
            hint = e.hint;
    }
};

// A bottom sheet in which a longer text for a form element is typed and
// handed back with "Выбрать": sent with the element event and, unless the
// element is a memo, stored as the element's value. The back arrow closes
// it with nothing stored or sent; a tap outside does not close it.
class TextDialog final : public Overlay {
    Q_OBJECT
public:
    static constexpr int kMaxTyped = 1024;

    TextDialog(AppContext *app, QWidget *context, TextDialogElement element, const QString &text,
               QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QPushButton *chooseButton() const { return m_choose; }
    SheetHeader *header() const { return m_header; }
    QString counterText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void textEdited();
    void choose();
    void restyle();
    void fitHeight();

    QPointer<AppContext> m_app;
    QPointer<QWidget> m_context;
    TextDialogElement m_element;
    SheetHeader *m_header;
    QPlainTextEdit *m_field;
    QLabel *m_counter;
    QPushButton *m_choose;
    QString m_text;
};

// Opens the text dialog over the page of context and returns at once (the
// sheet, for tests).
TextDialog *textDialog(AppContext *app, QWidget *context, TextDialogElement element, const QString &text);
