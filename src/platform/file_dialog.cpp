#include "platform/file_dialog.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace {

// Ends the wait once: the dialog finished, the widget under it went away or
// the dialog was destroyed. The awaiting coroutine resumes from the event
// loop, never inside the dialog's own code, so the dialog can be deleted then.
class DialogWatch final : public QObject {
public:
    explicit DialogWatch(QFileDialog *dialog) : m_dialog(dialog), m_under(dialog->parentWidget())
    {
        connect(dialog, &QDialog::finished, this, [this](int code) {
            if (code == QDialog::Accepted && m_dialog)
                files = m_dialog->selectedFiles();
            end();
        });
        connect(dialog, &QObject::destroyed, this, [this] { end(); });
        if (m_under)
            m_under->installEventFilter(this);
    }
    ~DialogWatch() override
    {
        if (m_under)
            m_under->removeEventFilter(this);
    }

    std::optional<QStringList> files;

    bool hasEnded() const { return m_ended; }
    void resumeOnEnd(std::coroutine_handle<> awaiting) { m_awaiting = awaiting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window minimised hides it spontaneously; the dialog stays then.
        if (watched == m_under && event->type() == QEvent::Hide && !event->spontaneous() && m_dialog &&
            m_dialog->isVisible())
            m_dialog->reject();
        return false;
    }

private:
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto awaiting = std::exchange(m_awaiting, {}))
                    awaiting.resume();
            },
            Qt::QueuedConnection);
    }

    QPointer<QFileDialog> m_dialog;
    QPointer<QWidget> m_under;
    std::coroutine_handle<> m_awaiting;
    bool m_ended = false;
};

struct EndOf {
    DialogWatch *watch;
    bool await_ready() const noexcept { return watch->hasEnded(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { watch->resumeOnEnd(awaiting); }
    void await_resume() const noexcept {}
};

// Deletes the dialog on every way out of the coroutine.
struct DialogOwner {
    QPointer<QFileDialog> dialog;
    ~DialogOwner() { delete dialog.data(); }
};

// The detail columns in Russian. The toolkit writes sizes ("KiB") and dates
// with the system locale, which is the process's (often "C"), not the
// default one, and names a folder's type in a context ("Folder" of
// QAbstractFileIconProvider) that the Russian catalogue does not hold.
// Drawn (and measured) with the texts here; the model stays the toolkit's.
class RussianColumns final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *files = qobject_cast<const QFileSystemModel *>(index.model());
        if (!files || index.column() == 0)
            return;
        const QFileInfo info = files->fileInfo(index);
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1:
            option->text = info.isDir() ? QString()
                                        : ru.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
            break;
        case 2:
            if (info.isRoot())
                option->text = QStringLiteral("Диск");
            else if (info.isDir())
                option->text = QStringLiteral("Папка");
            break;
        case 3:
            if (const QDateTime changed = files->lastModified(index); changed.isValid())
                option->text = ru.toString(changed, QStringLiteral("dd.MM.yyyy HH:mm"));
            break;
        default:
            break;
        }
    }
};

// The folder of the last file chosen in this run.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

QString startFolder()
{
    if (!lastFolder().isEmpty() && QDir(lastFolder()).exists())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

// The toolkit's own dialog: Russian columns, each as wide as its texts,
// the name taking the rest of a window wide enough for all four.
void prepareWidgets(QFileDialog *dialog)
{
    QSize size(760, 480);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    dialog->resize(size.expandedTo(dialog->sizeHint()).boundedTo(size));
    // The places at the left wide enough for a folder's name.
    if (auto *split = dialog->findChild<QSplitter *>(QStringLiteral("splitter")); split && split->count() == 2)
        split->setSizes({180, std::max(1, size.width() - 180)});
    if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        details->setItemDelegate(new RussianColumns(details));
        QHeaderView *header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

} // namespace

QCoro::Task<std::optional<QStringList>> runFileDialog(QFileDialog *dialog)
{
    DialogOwner owner{dialog};
    dialog->setDirectory(startFolder());
    DialogWatch watch(dialog);
    dialog->open();
    // The toolkit makes its widgets on showing, unless a native dialog took its place.
    if (dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
        prepareWidgets(dialog);
    co_await EndOf{&watch};
    std::optional<QStringList> files = std::move(watch.files);
    if (files && files->isEmpty())
        files.reset();
    if (files)
        lastFolder() = QFileInfo(files->constFirst()).absolutePath();
    co_return files;
}
