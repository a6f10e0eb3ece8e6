#include "app/main_window.h"

#include <QVBoxLayout>

#include "app/app_context.h"
#include "app/navigator.h"
#include "app/splash.h"

MainWindow::MainWindow(AppContext *context, QWidget *parent)
    : QWidget(parent), m_context(context), m_navigator(new Navigator(this))
{
    setWindowTitle(QStringLiteral("Личный кабинет"));
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_context->setNavigator(m_navigator);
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
