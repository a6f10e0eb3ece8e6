/*
 * Lists the downloaded regions as cards and closes with the region that was pressed. The page
 * first draws what the model already holds, then asks it for a fresh list; the model's changed
 * signal leads back to rebuild, which replaces the cards. The page keeps no region list of its
 * own. Its url is only handed to the proxy dialog and to callers of url().
 */
#include "authorization/field_screens/server_url.h"

#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "form_widgets/form_field_widget/proxy_dialog.h"
#include "ui/card_button.h"
#include "ui/keyboard_focus.h"
#include "ui/signin_app_bar.h"
#include "ui/widget_kit.h"
#include "models/authorization_model.h"
#include "models/theme_model.h"

ServerUrl::ServerUrl(AppContext *context, QString url, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_url(std::move(url)), m_bar(new SigninAppBar(QStringLiteral("Регионы"), this))
{
    setObjectName(QStringLiteral("ServerUrl"));
    setAutoFillBackground(true);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_bar);
    QAbstractButton *back = m_bar->setLeading(SigninGlyph::Back, QStringLiteral("Назад"));
    // An empty value tells the receiver that no region was chosen.
    connect(back, &QAbstractButton::clicked, this, [this] { sendDataBack({}); });
    // Escape and Alt+Left press it, as on every page with a back arrow.
    keyboard_focus::setBackButton(back);
    QAbstractButton *proxy = m_bar->addTrailing(SigninGlyph::GlobeLock, QStringLiteral("Настройки прокси"));
    connect(proxy, &QAbstractButton::clicked, this, [this] { ::proxyDialog(navigatorOf(m_ctx), m_ctx, m_url); });

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_box = new QWidget;
    m_list = new QVBoxLayout(m_box);
    m_list->setContentsMargins(16, 16, 16, 16);
    m_list->setSpacing(10);
    // Stays behind the cards, which rebuild inserts from position 0, and so keeps them at the top.
    m_list->addStretch();
    scroll->setWidget(m_box);
    l->addWidget(scroll);

    // The signals are connected before the request at the end, so its answer finds the page
    // listening.
    connect(&m_ctx->authorization(), &AuthorizationModel::changed, this, &ServerUrl::rebuild);
    connect(&m_ctx->theme(), &ThemeModel::changed, this, &ServerUrl::rebuild);
    rebuild();
    // The list is downloaded anew at each opening.
    m_ctx->authorization().requestGetHost(this);
}

void ServerUrl::sendDataBack(const QVariant &value)
{
    if (Navigator *nav = navigatorOf(m_ctx))
        nav->removePage(this, value);
}

void ServerUrl::rebuild()
{
    const ThemeColors p = signinPalette(m_ctx);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, p.background);
    setPalette(pal);
    m_box->setStyleSheet(QStringLiteral("background:%1;").arg(p.background.name()));
    m_bar->applyPalette(p);
    // The old cards go first: the new ones are inserted from position 0 and would otherwise stand
    // above them.
    discardWidgets(m_cards);
    int at = 0;
    // Read as const, so the loop does not detach the shared list.
    for (const Region &region : std::as_const(m_ctx->authorization().regions)) {
        auto *card = new CardButton(region.name, m_box);
        card->applyPalette(p, 18, 5);
        m_list->insertWidget(at++, card);
        m_cards.append(card);
        card->show();
        // The region is captured by value, because the model may replace its list while the card
        // is still on the screen.
        connect(card, &QPushButton::clicked, this, [this, region] { sendDataBack(QVariant::fromValue(region)); });
    }
}
