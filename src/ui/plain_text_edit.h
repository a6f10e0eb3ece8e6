#pragma once

#include <QPlainTextEdit>

class QMimeData;

// The client's editable plain text. Qt 6.4.2's
// QWidgetTextControl::insertFromMimeData reads the first format of its source
// without asking whether there is one, so a stock QPlainTextEdit crashes on a
// paste of an empty clipboard or selection (Ctrl+V, Shift+Insert, a middle
// click on X11 at session start or once the program that copied has quit).
// This edit refuses a source that holds no text, for pastes and drops alike,
// and takes text as before.
class PlainTextEdit final : public QPlainTextEdit {
public:
    explicit PlainTextEdit(QWidget *parent = nullptr);

    static bool holdsText(const QMimeData *source);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
