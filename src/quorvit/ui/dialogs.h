#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

class Navigator;
class Overlay;
class QWidget;

// The signing package's own dialogs, over everything on the client's navigator,
// in the page's fixed theme. A tap outside closes them with no result.
namespace dialogs {

// Title message or "Ошибка"; with details, "Показать подробности" opens a
// second error dialog with the details as its title. Completes when it closes.
QCoro::Task<> showError(Navigator *navigator, std::optional<QString> message, std::optional<QString> details = {});
// The dialog itself (tests, screenshots); nullptr without a navigator.
Overlay *openError(Navigator *navigator, const std::optional<QString> &message, const std::optional<QString> &details);

// The identifying details of a certificate: a title and its subject lines,
// over the page background (#FAFAFA) unless another is given.
Overlay *openDetails(Navigator *navigator, const QString &subjectDN, const QColor &background = QColor());

} // namespace dialogs

class QLineEdit;

// The text a prompt was closed with; nothing when it was closed otherwise (or is null).
QCoro::Task<std::optional<QString>> textResult(Overlay *dialog);

// The password field of the prompts: empty, centred, every character as "•",
// no suggestions, hint "Пароль" in #8691AD, corners of 10, no border line.
QLineEdit *passwordField(const QColor &fill);

// The password prompt: the field's text when "Подтвердить" is pressed (maybe
// empty), nothing when closed otherwise. Enter does not confirm.
QCoro::Task<std::optional<QString>> showInputDialog(Navigator *navigator, QString title);
Overlay *openInputDialog(Navigator *navigator, const QString &title);
