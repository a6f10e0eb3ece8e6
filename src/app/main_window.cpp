#include "app/main_window.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "models/app_context.h"
#include "ui/accessibility.h"
#include "ui/navigator.h"
#include "app/splash.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "ui/alert_dialog.h"
#include "ui/intent_watch.h"
#include "statement_widget/exit_warning.h"
#include "statement_widget/show_error.h"

namespace {

// The sheet a model message was asked for from, if the context lies in one.
Overlay *notificationSheetOf(QObject *context)
{
    for (QObject *o = context; o; o = o->parent()) {
        if (o->objectName() == u"NotificationDialog")
            return qobject_cast<Overlay *>(o);
    }
    return nullptr;
}

} // namespace

MainWindow::MainWindow(AppContext *context, QWidget *parent)
    : QWidget(parent), m_context(context), m_navigator(new Navigator(this))
{
    setWindowTitle(QStringLiteral("Личный кабинет"));
    accessibility::setRole(this, QAccessible::Window);
    fitToScreen();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_context->setPageHost(m_navigator);

    // The models' message dialogs open over whatever screen is showing.
    connect(&m_context->authorization(), &AuthorizationModel::errorMessage, this,
            [this](const QString &, const QString &text, QObject *) { show_error::showError(m_navigator, text); });
    connect(&m_context->form().session(), &FormSession::messageRequested, this, &MainWindow::showFormMessage);
    // The ping's announcement of the automatic sign-out, on every screen of a
    // session (also the section page an own-server sign-in opens directly).
    connect(&m_context->authorization(), &AuthorizationModel::sessionEndAnnounced, this,
            [this](QObject *) { resumeMessage(m_navigator, m_context); });
    // The pointer over the window, a key, the window activated: a click may
    // follow, and finds the session's connection open.
    new IntentWatch(this, [context] { context->authorization().warmConnection(); });
}

int MainWindow::fittedHeight(int availableHeight, int frameHeight)
{
    if (availableHeight <= 0)
        return kHeight;
    return std::clamp(availableHeight - std::max(0, frameHeight), kMinHeight, kHeight);
}

void MainWindow::fitToScreen()
{
    QScreen *s = screen();
    if (!s) {
        setFixedSize(kWidth, kHeight);
        return;
    }
    const QRect free = s->availableGeometry();
    // The frame is known once the window is shown; until then none.
    const int frame = isVisible() ? frameGeometry().height() - geometry().height() : 0;
    m_fittedFrame = frame;
    setFixedSize(kWidth, fittedHeight(free.height(), frame));
    if (isVisible() && !free.contains(frameGeometry())) {
        const QRect f = frameGeometry();
        move(std::clamp(f.left(), free.left(), std::max(free.left(), free.right() - f.width() + 1)),
             std::clamp(f.top(), free.top(), std::max(free.top(), free.bottom() - f.height() + 1)));
    }
}

void MainWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (QWindow *w = windowHandle()) {
        // Follow the screen and its free area when they change.
        if (!m_watchingScreen) {
            m_watchingScreen = true;
            connect(w, &QWindow::screenChanged, this, [this](QScreen *s) {
                fitToScreen();
                if (s)
                    connect(s, &QScreen::availableGeometryChanged, this, &MainWindow::fitToScreen,
                            Qt::UniqueConnection);
            });
            if (QScreen *s = w->screen())
                connect(s, &QScreen::availableGeometryChanged, this, &MainWindow::fitToScreen, Qt::UniqueConnection);
        }
    }
    fitToScreen();
}

void MainWindow::fitToNewFrame()
{
    if (isVisible() && frameGeometry().height() - geometry().height() != m_fittedFrame)
        fitToScreen();
}

// A window manager frames the window after it is mapped and says how wide
// the frame is then (on X11 its _NET_FRAME_EXTENTS): the window moves into
// the frame, or is activated in it.
void MainWindow::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    fitToNewFrame();
}

void MainWindow::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange)
        fitToNewFrame();
}

void MainWindow::showFormMessage(const QString &title, const QString &text, QObject *context)
{
    auto *d = new AlertDialog(title);
    d->setObjectName(title == u"Ошибка" ? QStringLiteral("showError") : QStringLiteral("showMsg"));
    d->setDismissible(false);
    d->setText(text);
    d->addButton(QStringLiteral("ОК"), {});
    // "ОК" also closes the notification sheet the message came from.
    QPointer<Overlay> sheet = notificationSheetOf(context);
    connect(d, &Overlay::finished, this, [sheet] {
        if (sheet)
            sheet->done({});
    });
    m_navigator->open(d);
}

void MainWindow::keepSplash()
{
    if (!m_splash)
        m_splash = new Splash(this);
    m_splash->show();
    m_splash->raise();
}

void MainWindow::removeSplash()
{
    if (m_splash) {
        m_splash->hide();
        m_splash->deleteLater();
        m_splash = nullptr;
    }
}
