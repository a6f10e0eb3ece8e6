#include "platform/file_dialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QPointer>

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

} // namespace

QCoro::Task<std::optional<QStringList>> runFileDialog(QFileDialog *dialog)
{
    DialogOwner owner{dialog};
    DialogWatch watch(dialog);
    dialog->open();
    co_await EndOf{&watch};
    std::optional<QStringList> files = std::move(watch.files);
    if (files && files->isEmpty())
        files.reset();
    co_return files;
}
