#include "platform/file_share.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/file_dialog.h"

namespace {

// Starts the desktop's opener, xdg-open, with the address as its one argument
// (what Qt's desktop services run on a Unix desktop), so that links and
// folders open under every platform plugin; a desktop without it is left to
// Qt's desktop services. Whether the opener then finds a program is its own
// business: it is not waited for.
bool openOnDesktop(const QUrl &url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    return QProcess::startDetached(opener, {QString::fromLatin1(url.toEncoded())});
}

} // namespace

bool DesktopFileShare::share(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return openOnDesktop(QUrl::fromLocalFile(info.absolutePath()));
}

bool DesktopSystemBrowser::openUrl(const QUrl &url) { return openOnDesktop(url); }

QCoro::Task<std::optional<QStringList>> DesktopFileChooser::openFiles(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowTitle(QStringLiteral("Выбор файлов"));
    std::optional<QStringList> files = co_await runFileDialog(dialog);
    co_return files;
}
