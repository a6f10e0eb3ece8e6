#pragma once

#include <QList>
#include <QString>

class AppContext;
class QWidget;
struct ButtonModel;

namespace show_message {

// One result button: its label and the code it answers with.
struct ResultButton {
    int bit;
    QString label;
    QString code;
};

// The title for a "DlgType"; "" for any other value.
QString title(const QString &dlgType);
// "Buttons" as a whole decimal number; "" and any other text count as 0.
qint64 buttonMask(const QString &buttons);
// The buttons of bits 0 to 9 set in the mask, in ascending bit order.
QList<ResultButton> buttonsFor(qint64 mask);

// The server's message box over the context's page; returns at once. A button
// answers the waiting request ("RequestID") with {"Result": code} and closes
// the box. A box whose mask sets none of bits 0 to 9 can be closed by a tap
// beside it or Escape and then answers {"Result": ""}, so the server is not
// left waiting.
void showMessage(AppContext *app, QWidget *context, const ButtonModel &reply);

} // namespace show_message
