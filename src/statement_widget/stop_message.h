#pragma once

class AppContext;
class QWidget;
class Overlay;

// The stop confirmation "Подтверждение" / "Остановить процесс?" over the
// owner page, registered as the navigator's stopMessageKey while it is open. "Да"
// asks the server to stop the process; both buttons close only this dialog.
// Returns at once.
Overlay *stopMessage(AppContext *context, QWidget *owner = nullptr);
