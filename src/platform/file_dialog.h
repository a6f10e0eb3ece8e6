#pragma once

#include <QStringList>

#include <QCoroTask>

#include <optional>

class QFileDialog;

// Opens a file dialog window-modal without blocking and waits until it
// closes. Takes the dialog and deletes it once its selection is read. The
// dialog is cancelled when the widget it was opened over is closed or hidden
// by the program (not when the window is minimised), and counts as cancelled
// when that widget is deleted with it. The chosen files; nothing when
// cancelled.
QCoro::Task<std::optional<QStringList>> runFileDialog(QFileDialog *dialog);
