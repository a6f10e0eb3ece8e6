#include "app/my_home_page.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_context.h"
#include "models/theme_model.h"

MyHomePage::MyHomePage(AppContext *context, FormData formData, QWidget *parent)
    : QWidget(parent), m_context(context), m_formData(std::move(formData)), m_appBar(new QWidget(this)),
      m_title(new QLabel(QStringLiteral("Личный кабинет"), m_appBar))
{
    setObjectName(QStringLiteral("MyHomePage"));
    m_appBar->setObjectName(QStringLiteral("appBar"));
    m_appBar->setAutoFillBackground(true);
    m_appBar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(m_appBar);
    barLayout->addWidget(m_title, 0, Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_appBar);
    layout->addStretch(1);

    if (m_context)
        connect(&m_context->theme(), &ThemeModel::changed, this, &MyHomePage::rebuild);
    rebuild();
    // Nothing to wait for on the desktop yet: the device information is at hand.
    QTimer::singleShot(0, this, &MyHomePage::deviceInfoRead);
}

void MyHomePage::setFormData(const FormData &formData)
{
    if (formData == m_formData)
        return;
    m_formData = formData;
    emit formDataChanged();
}

void MyHomePage::rebuild()
{
    if (m_context) {
        const ThemeModel &theme = m_context->theme();
        QPalette bar = m_appBar->palette();
        bar.setColor(QPalette::Window, theme.appBarColor());
        bar.setColor(QPalette::WindowText, theme.appBarTitleStyle().color);
        m_appBar->setPalette(bar);
        m_title->setFont(theme.appBarTitleStyle().font(font()));
    }
}
