/*
 * Turns a server reply into a message box and sends the pressed button's code back. showMessage
 * reads the title, text and button mask from the reply's params; buttonMask and buttonsFor turn
 * the mask into labels with codes. The call ends once the box is open, and the answer goes out
 * later, from the finished handler, through the form model.
 */
#include "statement_widget/show_message.h"

#include <QPointer>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "json_models/button_model.h"
#include "models/form_model.h"
#include "models/modal_result.h"
#include "models/theme_model.h"
#include "ui/alert_dialog.h"
#include "ui/keyboard_focus.h"

namespace show_message {

QString title(const QString &dlgType)
{
    if (dlgType == u"0")
        return QStringLiteral("Предупреждение");
    if (dlgType == u"1")
        return QStringLiteral("Ошибка");
    if (dlgType == u"2")
        return QStringLiteral("Информация");
    if (dlgType == u"3")
        return QStringLiteral("Подтверждение");
    return {};
}

qint64 buttonMask(const QString &buttons)
{
    bool ok = false;
    const qint64 mask = buttons.toLongLong(&ok);
    // Text such as "3x" does not parse and gives 0, which leads to a box without buttons that can
    // be dismissed.
    return ok ? mask : 0;
}

QList<ResultButton> buttonsFor(qint64 mask)
{
    // The position is the bit number and also the argument of modalResultCode(), so entries must
    // not be reordered.
    static const char *const labels[] = {"Ок",        "Отмена",     "Да",       "Нет",          "Прервать",
                                         "Повторить", "Пропустить", "Для всех", "Нет для всех", "Да для всех"};
    QList<ResultButton> out;
    qint64 bitValue = 1;
    // Mask 6 is 2 + 4, so bits 1 and 2 give "Отмена" and "Да". Higher bits are ignored: 1024 alone
    // gives no button.
    for (int i = 0; i < 10; ++i, bitValue *= 2) {
        if (mask & bitValue)
            out << ResultButton{i, QString::fromUtf8(labels[i]), modalResultCode(i)};
    }
    return out;
}

static Navigator *navigatorOf(AppContext *app, QWidget *context)
{
    // The nearest navigator around the context wins, the context itself included; a null context
    // goes straight to the app's own.
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    }
    return navigatorOf(app);
}

void showMessage(AppContext *app, QWidget *context, const ButtonModel &reply)
{
    Navigator *nav = navigatorOf(app, context);
    if (!nav || !app)
        return;
    const Params &params = reply.params;
    auto *box = new AlertDialog(title(params.dlgType));
    box->setObjectName(QStringLiteral("showMessage"));
    const ThemeModel &theme = app->theme();
    box->setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
    box->setText(params.message);
    const QList<ResultButton> buttons = buttonsFor(buttonMask(params.buttons));
    box->setDismissible(buttons.isEmpty());
    for (const ResultButton &b : buttons)
        box->addButton(b.label, b.code);
    // Enter presses the first button, which also has focus when the box opens.
    if (!box->buttons().isEmpty())
        keyboard_focus::setDefaultButton(box->buttons().first());

    // Copied because the handler runs after this call, when the reply may be gone. The page and
    // the app are guarded for the same reason; a page closed meanwhile is passed on as null.
    const QString requestID = params.requestID;
    QPointer<QWidget> owner(context);
    QPointer<AppContext> appGuard(app);
    QObject::connect(box, &Overlay::finished, app, [appGuard, owner, requestID](const QVariant &value) {
        if (!appGuard)
            return;
        // A closed box without buttons answers with the empty result.
        const QString code = value.isValid() ? value.toString() : QString();
        appGuard->form().postResumeRequest(code, QStringLiteral("Result"), requestID, QString(), owner.data());
    });
    // Opened last, so that the handler is connected before the box can finish.
    nav->open(box);
}

} // namespace show_message
