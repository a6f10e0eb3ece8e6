#include "platform/file_dialog.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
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
            closedByUser = !m_closedHere;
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
    // The user answered the dialog (it was not closed with the widget under it).
    bool closedByUser = false;

    bool hasEnded() const { return m_ended; }
    void resumeOnEnd(std::coroutine_handle<> awaiting) { m_awaiting = awaiting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window minimised hides it spontaneously; the dialog stays then.
        if (watched == m_under && event->type() == QEvent::Hide && !event->spontaneous() && m_dialog &&
            m_dialog->isVisible()) {
            m_closedHere = true;
            m_dialog->reject();
        }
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
    bool m_closedHere = false;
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

// The detail columns in Russian, in the model itself: the view draws and
// measures these texts and a screen reader reads the same ones. The toolkit
// writes sizes ("KiB") and dates with the system locale, which is the
// process's (often "C"), not the default one, and asks for a folder's type in
// a context ("Folder" of QAbstractFileIconProvider) that its Russian
// catalogue holds only under QFileDialog.
class RussianDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : ru.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        case 2:
            if (info.isRoot())
                return QStringLiteral("Диск");
            if (info.isDir())
                return QStringLiteral("Папка");
            break;
        case 3:
            if (const QDateTime changed = files->lastModified(source); changed.isValid())
                return ru.toString(changed, QStringLiteral("dd.MM.yyyy HH:mm"));
            return QString();
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The files the name field holds: one name, or several each in quotes;
// relative to the dialog's folder, "~" for the home folder.
QStringList typedPaths(const QFileDialog *dialog, const QString &text)
{
    QStringList names;
    if (!text.contains(u'"')) {
        names << text;
    } else {
        const QStringList tokens = text.split(u'"');
        for (qsizetype i = 1; i < tokens.size(); i += 2)
            names << tokens.at(i);
    }
    const QDir folder = dialog->directory();
    QStringList paths;
    for (QString name : std::as_const(names)) {
        if (name.isEmpty())
            continue;
        if (name == u'~' || name.startsWith(QStringLiteral("~/")))
            name.replace(0, 1, QDir::homePath());
        paths << QDir::cleanPath(folder.absoluteFilePath(name));
    }
    return paths;
}

// While the user types names, the toolkit selects the files they name, but
// it compares the selection (the proxy's rows) with the model's own rows:
// with a proxy it deselects, on every key, what is already selected. Run
// after its own handler, this leaves exactly the typed files selected, as
// the toolkit does without a proxy.
void selectTyped(QFileDialog *dialog, const QLineEdit *name, const QString &text)
{
    const auto *proxy = qobject_cast<const QAbstractProxyModel *>(dialog->proxyModel());
    const auto *files = proxy ? qobject_cast<QFileSystemModel *>(proxy->sourceModel()) : nullptr;
    auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (!files || !list || !list->selectionModel() || !name->hasFocus() || text.startsWith(QStringLiteral("//")) ||
        text.startsWith(u'\\'))
        return;
    QItemSelection typed;
    for (const QString &path : typedPaths(dialog, text))
        if (const QModelIndex row = proxy->mapFromSource(files->index(path)); row.isValid())
            typed.select(row, row);
    list->selectionModel()->select(typed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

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
// the name taking the rest of a window wide enough for all four. The
// toolkit takes a proxy model only once its widgets exist.
void prepareWidgets(QFileDialog *dialog)
{
    dialog->setProxyModel(new RussianDetails(dialog));
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        QObject::connect(name, &QLineEdit::textChanged, dialog,
                         [dialog, name](const QString &text) { selectTyped(dialog, name, text); });
    QSize size(760, 480);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    dialog->resize(size.expandedTo(dialog->sizeHint()).boundedTo(size));
    // The places at the left wide enough for a folder's name.
    if (auto *split = dialog->findChild<QSplitter *>(QStringLiteral("splitter")); split && split->count() == 2)
        split->setSizes({180, std::max(1, size.width() - 180)});
    if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

// The window manager may leave the window under a closed dialog inactive
// (openbox did so here, with a stock Qt 6.4 program too): the window then
// has no keyboard focus, takes no keys and a screen reader hears nothing
// from it again. The window the user came back to asks for the
// activation itself, once the dialog is gone.
void activateAgain(QWidget *window)
{
    if (!window)
        return;
    QTimer::singleShot(0, window, [window] {
        if (window->isVisible() && !window->isActiveWindow() && !QApplication::activeWindow())
            window->activateWindow();
    });
}

} // namespace

QCoro::Task<std::optional<QStringList>> runFileDialog(QFileDialog *dialog)
{
    const QPointer<QWidget> back = dialog->parentWidget() ? dialog->parentWidget()->window()
                                                          : QApplication::activeWindow();
    DialogOwner owner{dialog};
    dialog->setDirectory(startFolder());
    DialogWatch watch(dialog);
    dialog->open();
    // The toolkit makes its widgets on showing, unless a native dialog took its place.
    if (dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
        prepareWidgets(dialog);
    co_await EndOf{&watch};
    if (watch.closedByUser)
        activateAgain(back);
    std::optional<QStringList> files = std::move(watch.files);
    if (files && files->isEmpty())
        files.reset();
    if (files)
        lastFolder() = QFileInfo(files->constFirst()).absolutePath();
    co_return files;
}
