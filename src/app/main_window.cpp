#include "app/main_window.h"

#include <QVBoxLayout>

#include "app/app_context.h"
#include "app/navigator.h"

MainWindow::MainWindow(AppContext *context, QWidget *parent)
    : QWidget(parent), m_context(context), m_navigator(new Navigator(this))
{
    setWindowTitle(QStringLiteral("Личный кабинет"));
    setFixedSize(410, 720);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_context->setNavigator(m_navigator);
}
