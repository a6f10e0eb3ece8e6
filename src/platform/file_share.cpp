#include "platform/file_share.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <QCoroSignal>

bool DesktopFileShare::share(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

bool DesktopSystemBrowser::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

QCoro::Task<std::optional<QStringList>> DesktopFileChooser::openFiles(QWidget *parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowTitle(QStringLiteral("Выбор файлов"));
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog || code != QDialog::Accepted)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files;
}
