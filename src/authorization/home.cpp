/*
 * Draws the home screen: an app bar with the menu and the notification bell, the list of sections,
 * and a settings drawer made on demand. The constructor builds the fixed widgets once; after that
 * rebuild puts colours, title and badge on them, and rebuildList matches the rows to the model's
 * sections and icons. Model signals reach these two through ShownRebuild, which holds them back
 * while the screen is covered. formLoad runs once per screen: it fetches the icons if the model
 * has not had them yet, then starts a program if the form data names one. The drawer is filled by
 * fillDrawer, both on opening and again while it is open.
 */
#include "authorization/home.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/accessibility.h"
#include "ui/drawer_builder.h"
#include "ui/widget_kit.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"
#include "ui/shown_rebuild.h"
#include "data_parsers/logger.h"
#include "form_widgets/form_field_widget/change_password.h"
#include "form_widgets/form_field_widget/notification_dialog.h"
#include "form_widgets/form_field_widget/push_token.h"
#include "form_widgets/warm_up.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "quorvit/ui/certificate_page.h"
#include "section/form_section.h"
#include "statement_widget/exit_warning.h"
#include "statement_widget/segment_theme.h"
#include "statement_widget/show_admin.h"

// Shown in the drawer in place of the session GUID while that is hidden, so the line is still
// there to be double-clicked.
const QString Home::kBlankGuidLine = QStringLiteral("           ");

namespace {

// With a margin of 12 on both sides, the circle of 50 leaves a square of 26 pixels for the
// picture, the loading arc or the broken mark.
constexpr int kCircle = 50;
constexpr int kIconMargin = 12;

// The test is for the word "null" as text. An empty title is not replaced by the name.
QString sectionLabel(const Sections &s) { return s.title == QStringLiteral("null") ? s.name : s.title; }

// Every visible pixel white, its transparency kept.
QImage whitened(const QImage &source)
{
    // A format with an alpha channel is needed, as SourceIn multiplies the white by the alpha
    // already in the image. A pixel with alpha 128 becomes white at alpha 128, and one with alpha
    // 0 stays invisible.
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), Qt::white);
    return img;
}

} // namespace

// ---------------------------------------------------------------- row

HomeSectionRow::HomeSectionRow(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("homeSectionRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The fixed vertical policy makes the layout use the height from sizeHint as it is.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(20);
    f.setWeight(QFont::Normal);
    setFont(f);
}

QSize HomeSectionRow::sizeHint() const
{
    // The 85 is the width that paintEvent leaves to the side of the text: 75 pixels before it and
    // 10 after it, so the two must be changed together. The lower bound of 100 keeps the text from
    // being measured in a tiny or negative width before the row has its size.
    const int textHeight =
        fontMetrics().boundingRect(QRect(0, 0, std::max(width() - 85, 100), 1000), Qt::TextWordWrap, text()).height();
    // One line of text is lower than the circle, so the row is 50 + 16 = 66 high; a wrapped text
    // 70 high gives 86. The 16 is the 8 pixels above and below the text in paintEvent.
    return QSize(300, std::max(kCircle, textHeight) + 16);
}

void HomeSectionRow::setColors(const ThemeColors &colors)
{
    m_colors = colors;
    update();
}

// Chooses what the circle shows. No value gives the broken mark, an empty array means the icon is
// still awaited and gives the arc, and other bytes give a picture or, if they cannot be read, the
// broken mark.
void HomeSectionRow::setIcon(const std::optional<QByteArray> &bytes, const ThemeColors &colors)
{
    // The same bytes in the same theme: the picture made before still holds.
    const bool same = m_iconSet && m_iconBytes == bytes && m_colors.themeType == colors.themeType &&
                      m_colors.text == colors.text;
    // Stored only after the comparison, which needs the old colours, but before the early return,
    // since the circle and focus colours can differ even when the picture is kept.
    m_colors = colors;
    if (same) {
        update();
        return;
    }
    // Before the first call m_iconBytes says nothing about what was drawn; this flag keeps that
    // call from being taken for a repeat.
    m_iconSet = true;
    m_iconBytes = bytes;
    m_picture = QImage();
    // Tested before decoding: an empty array is no readable picture and would otherwise show as
    // broken while the download is still running.
    if (bytes && bytes->isEmpty()) {
        m_state = IconState::Loading;
    } else {
        QImage img;
        if (bytes && img.loadFromData(*bytes) && !img.isNull()) {
            m_state = IconState::Picture;
            // In theme type 0 the picture keeps its own colours; in the others only its shape is
            // used, in white.
            m_picture = colors.themeType == 0 ? img : whitened(img);
        } else {
            // A failed fetch, bytes that are no picture, or a row past the slots.
            m_state = IconState::Broken;
        }
    }
    const QColor mark = colors.themeType == 0 ? colors.text : QColor(Qt::white);
    m_broken = homePixmap(QStringLiteral("broken_image"), mark, kCircle - 2 * kIconMargin);
    update();
}

void HomeSectionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (hasFocus()) {
        QColor focus = m_colors.primary;
        focus.setAlpha(60);
        p.fillRect(rect(), focus);
    }
    // Centred in the height: in a row of 66 pixels the circle starts at 8. The inner square then
    // starts at x 22 and y 20.
    const QRect circle(10, (height() - kCircle) / 2, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colors.primary);
    p.drawEllipse(circle);
    const QRect inner = circle.adjusted(kIconMargin, kIconMargin, -kIconMargin, -kIconMargin);
    switch (m_state) {
    case IconState::Loading:
        p.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree. The arc starts at twelve o'clock and runs
        // 270 degrees clockwise, as the sign is negative, leaving the upper left quarter open. The
        // inset of 2 keeps the 3 pixel pen inside the square.
        p.drawArc(inner.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
        break;
    case IconState::Picture: {
        // The picture is fitted without distortion: 100 by 50 becomes 26 by 13.
        const QSize s = m_picture.size().scaled(inner.size(), Qt::KeepAspectRatio);
        // The centre of a rectangle with an even side is rounded down, and the 1 makes up for it.
        // For the square from x 22 to 47 the centre is 34, so a picture 26 wide starts at 34 - 13
        // + 1 = 22, exactly on the left edge.
        const QRect target(inner.center().x() - s.width() / 2 + 1, inner.center().y() - s.height() / 2 + 1, s.width(),
                           s.height());
        p.drawImage(target, m_picture);
        break;
    }
    case IconState::Broken:
        p.drawPixmap(inner, m_broken);
        break;
    }
    p.setPen(m_colors.text);
    p.setFont(font());
    // The circle's right edge is 59, so the text starts at 75 and is width - 85 wide. In a row of
    // 400 that is 315, ending 10 pixels before the edge.
    const QRect textRect(circle.right() + 1 + 15, 8, width() - circle.right() - 16 - 10, height() - 16);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}

// ---------------------------------------------------------------- GUID line

void HomeGuidLine::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Only reports the double click; what it means is decided where fillDrawer connects the
    // signal. Accepting the event keeps it from going on to the parent widgets.
    emit doubleTapped();
    e->accept();
}

// ---------------------------------------------------------------- screen

Home::Home(AppContext *app, FormData formData, QWidget *parent)
    : QWidget(parent), m_app(app), m_authorizationModel(&app->authorization()), m_formData(std::move(formData)),
      m_appBar(new QWidget), m_drawerButton(new QToolButton), m_title(new QLabel), m_bell(new QToolButton),
      m_badge(new QLabel(m_bell)), m_scroll(new QScrollArea), m_listHolder(new QWidget),
      m_list(new QVBoxLayout(m_listHolder)), m_empty(new QLabel(QStringLiteral("Отсутсвуют секции")))
{
    // In the initialiser list m_badge uses m_bell and m_list uses m_listHolder. Members are
    // initialised in the order of their declaration, so the class must keep declaring the used
    // ones first.
    setObjectName(QStringLiteral("Home"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_appBar->setObjectName(QStringLiteral("homeAppBar"));
    m_appBar->setAttribute(Qt::WA_StyledBackground, true);
    m_appBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->setSpacing(0);
    m_drawerButton->setObjectName(QStringLiteral("homeDrawerButton"));
    m_drawerButton->setAccessibleName(QStringLiteral("Меню"));
    m_drawerButton->setToolTip(QStringLiteral("Меню"));
    m_drawerButton->setAutoRaise(true);
    m_drawerButton->setIconSize(QSize(24, 24));
    m_drawerButton->setFixedSize(48, 48);
    connect(m_drawerButton, &QToolButton::clicked, this, [this] { openDrawer(); });
    bar->addWidget(m_drawerButton);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_title, 50);
    auto *bellBox = new QWidget;
    auto *bellLayout = new QVBoxLayout(bellBox);
    bellLayout->setContentsMargins(0, 4, 0, 0);
    m_bell->setObjectName(QStringLiteral("homeBell"));
    m_bell->setAccessibleName(QStringLiteral("Уведомления"));
    m_bell->setToolTip(QStringLiteral("Уведомления"));
    m_bell->setAutoRaise(true);
    m_bell->setIconSize(QSize(26, 26));
    m_bell->setFixedSize(44, 44);
    bellLayout->addWidget(m_bell, 0, Qt::AlignTop | Qt::AlignLeft);
    bar->addWidget(bellBox, 6);
    m_badge->setObjectName(QStringLiteral("homeBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    // The badge covers a corner of the bell; a click on it has to reach the button below.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_bell, &QToolButton::clicked, this, [this] {
        if (m_app)
            showNotificationDialog(navigatorOf(m_app), m_app);
    });
    layout->addWidget(m_appBar);

    m_empty->setObjectName(QStringLiteral("homeEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // This label and the scroll area have the same stretch in the same place; rebuildList shows
    // one and hides the other.
    layout->addWidget(m_empty, 1);
    m_scroll->setObjectName(QStringLiteral("homeSections"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHolder->setObjectName(QStringLiteral("homeSectionRows"));
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // Remains after the last row, because rebuildList inserts a row at its own index; it takes the
    // space left under a short list.
    m_list->addStretch(1);
    m_scroll->setWidget(m_listHolder);
    layout->addWidget(m_scroll, 1);

    // Under a section page the screen waits and catches up when it shows again.
    auto *whenShown = new ShownRebuild(this, [this] { rebuild(); });
    // Kept apart from the full rebuild, so that changes of the authorization model redraw the rows
    // and leave the bar, the badge and the drawer alone.
    auto *listWhenShown = new ShownRebuild(this, [this] { rebuildList(); });
    connect(&app->theme(), &ThemeModel::changed, whenShown, &ShownRebuild::request);
    // The bell counts the notifications; the drawer offers the GUID in developer mode.
    connect(&app->form().notifications(), &FormNotifications::changed, whenShown, &ShownRebuild::request);
    connect(&app->form().switches(), &FormSwitches::changed, whenShown, &ShownRebuild::request);
    connect(&app->authorization(), &AuthorizationModel::changed, listWhenShown, &ShownRebuild::request);
    // The screen is drawn before loading starts, so the rows are there while the icons are still
    // on their way. formLoad is not awaited and may go on after the constructor has returned.
    rebuild();
    formLoad();
}

Home::~Home()
{
    if (m_authorizationModel)
        m_authorizationModel->getRequestLeave();
}

QCoro::Task<> Home::formLoad()
{
    // The screen or the model can be destroyed while the coroutine waits. These guards live in its
    // own frame, and members may be used after the wait only once both have been tested.
    QPointer<Home> self(this);
    QPointer<AuthorizationModel> auth = m_authorizationModel;
    if (!auth)
        co_return;
    // The flag belongs to the model and not to the screen, so a Home opened later with the same
    // model skips the download while it is set.
    if (!auth->homeOpened) {
        co_await auth->imgAll();
        if (!self || !auth)
            co_return;
    }
    // Set after the wait. If the screen is closed during the download the flag stays false, and
    // the next Home fetches the icons again.
    auth->homeOpened = true;
    if (m_app && m_formData.isComplete()) {
        // Not awaited: the program's pages come over the home screen.
        logger().i(QStringLiteral("execABLProgramDeepLink ") + m_formData.progId + u' ' + m_formData.docId + u' ' +
                   m_formData.typeId + u' ');
        m_app->form().modals().execABLProgramDeepLink(this, QString(), m_formData.progId, m_formData.docId,
                                                      m_formData.typeId);
    }
    // Set before the signal, so that a receiver of loaded finds the flag already true.
    m_loaded = true;
    // The user looks at the list now: the first section drawn needs the
    // fonts and painting of the form widgets.
    warm_up::startWhileShown(this);
    emit loaded();
}

void Home::rebuild()
{
    if (!m_app)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    const QString sheet = QStringLiteral("#Home { background: %1; } #homeAppBar { background: %2; }"
                                         " #homeSections, #homeSectionRows { background: %1; }"
                                         " #homeEmpty { color: %3; font-size: 16px; }"
                                         " #homeBadge { background: #ff2196f3; color: white; border-radius: 9px;"
                                         " font-size: 11px; font-weight: 600; padding: 0 4px; }"
                                         " QToolButton { border: none; background: transparent; }")
                              .arg(cssColor(c.background), cssColor(c.appBar), cssColor(c.text));
    // A sheet set again restyles every widget of the screen.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    // An existing shadow is kept and only adjusted. An elevation of 4 gives a blur of 8 and an
    // offset of 2 downwards.
    if (c.appBarElevation > 0) {
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(m_appBar->graphicsEffect());
        if (!shadow) {
            shadow = new QGraphicsDropShadowEffect(m_appBar);
            m_appBar->setGraphicsEffect(shadow);
        }
        shadow->setBlurRadius(c.appBarElevation * 2);
        shadow->setOffset(0, c.appBarElevation / 2);
        shadow->setColor(QColor(0, 0, 0, 90));
    } else {
        // Setting no effect also deletes the one that was installed, so a later theme with an
        // elevation makes a new shadow.
        m_appBar->setGraphicsEffect(nullptr);
    }
    m_drawerButton->setIcon(homeIcon(QStringLiteral("menu"), c.accent));
    m_bell->setIcon(homeIcon(QStringLiteral("bell"), c.accent, 26));
    const bool vorna = m_authorizationModel && m_authorizationModel->vornaMode;
    m_title->setText(vorna ? QStringLiteral("Ворна") : QStringLiteral("Личный кабинет"));
    QFont tf = m_title->font();
    tf.setPixelSize(c.titleSize);
    tf.setWeight(c.titleWeight);
    m_title->setFont(tf);
    const QString titleSheet = QStringLiteral("color: %1;").arg(cssColor(c.titleColor));
    if (m_title->styleSheet() != titleSheet)
        m_title->setStyleSheet(titleSheet);

    // The badge follows the number of notifications and is hidden at zero; the bell's accessible
    // name carries the same number for screen readers.
    const qsizetype count = m_app->form().notifications().notifications.size();
    m_badge->setVisible(count != 0);
    m_badge->setText(QString::number(count));
    m_badge->setAccessibleName(m_badge->text());
    m_bell->setAccessibleName(count ? QStringLiteral("Уведомления: ") + m_badge->text()
                                    : QStringLiteral("Уведомления"));
    m_badge->adjustSize();
    // The badge is in no layout, so it is placed by hand. One digit usually fits the minimum of
    // 18, which with the radius of 9 makes a circle; a longer number widens it to a pill. In the
    // bell of 44 a badge of 18 starts at 44 - 18 - 2 = 24.
    const int side = std::max(18, m_badge->sizeHint().width());
    m_badge->setGeometry(m_bell->width() - side - 2, 2, side, 18);
    m_badge->raise();

    // The rows are redrawn too, since their colours and whitened pictures depend on the theme.
    rebuildList();
    // Later: a change can come from a control inside the drawer itself.
    if (m_drawer && !m_drawer->isFinished())
        QMetaObject::invokeMethod(this, &Home::fillDrawer, Qt::QueuedConnection);
}

// Keeps the existing row widgets and only adds or removes at the end, then gives each row the
// label and icon of its section. Pictures already decoded are thus reused when nothing changed for
// them.
void Home::rebuildList()
{
    if (!m_app || !m_authorizationModel)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    const QList<Sections> &sections = m_authorizationModel->sections;
    const QList<QByteArray> &icons = m_authorizationModel->sectionIcons;
    m_empty->setVisible(sections.isEmpty());
    m_scroll->setVisible(!sections.isEmpty());
    // With five rows and three sections, the rows 4 and 3 are deleted. Taking them from the end
    // leaves the index stored in the other rows equal to their position.
    while (m_rowWidgets.size() > sections.size())
        delete m_rowWidgets.takeLast();
    while (m_rowWidgets.size() < sections.size()) {
        auto *row = new HomeSectionRow;
        // The click handler keeps this index for the life of the row. That holds because rows do
        // not move; it names a position in the list, not a particular section.
        const int index = int(m_rowWidgets.size());
        connect(row, &QAbstractButton::clicked, this, [this, index] { openSection(index); });
        m_list->insertWidget(index, row);
        m_rowWidgets << row;
    }
    for (int i = 0; i < sections.size(); ++i) {
        HomeSectionRow *row = m_rowWidgets.at(i);
        row->setText(sectionLabel(sections.at(i)));
        row->setAccessibleName(row->text());
        // Rows past the icon slots have no icon to wait for.
        row->setIcon(i < icons.size() ? std::optional<QByteArray>(icons.at(i)) : std::nullopt, c);
        // The height hint depends on the label and on the current width, so the layout is asked to
        // read it again.
        row->updateGeometry();
    }
}

// The index is checked against the model because the rows can be behind it: their update waits
// while the screen is covered. The page pushed here receives the index, not a copy of the section.
void Home::openSection(int index)
{
    if (!m_app || !m_authorizationModel || index < 0 || index >= m_authorizationModel->sections.size())
        return;
    logger().i(QStringLiteral("Select section ") + m_authorizationModel->sections.at(index).iD);
    if (Navigator *nav = navigatorOf(m_app)) {
        logger().i(QStringLiteral("open section page ") + QString::number(index));
        nav->push(new FormSection(m_app, index));
    }
}

// Returns the drawer that is open, or makes a new one; without a navigator there is nothing to
// open it on and the result is null.
Overlay *Home::openDrawer()
{
    if (!m_app || !navigatorOf(m_app))
        return nullptr;
    if (m_drawer && !m_drawer->isFinished())
        return m_drawer;
    m_drawer = new Overlay(Overlay::Kind::Drawer, navigatorOf(m_app));
    m_drawer->setObjectName(QStringLiteral("homeDrawer"));
    m_drawer->setDismissible(true);
    // Comes after m_drawer is set, since fillDrawer works through that member, and before opening,
    // so the drawer appears with its entries in place.
    fillDrawer();
    navigatorOf(m_app)->open(m_drawer, this);
    return m_drawer;
}

void Home::fillDrawer()
{
    // Calls also arrive through the event queue, after the caller's own test of the drawer, so it
    // is tested again here.
    if (!m_drawer || !m_app)
        return;
    QWidget *panel = m_drawer->panel();
    const ThemeColors c = ThemeColors::of(m_app->theme());
    FormModel &form = m_app->form();
    const bool vorna = m_authorizationModel && m_authorizationModel->vornaMode;
    panel->setAutoFillBackground(false);
    panel->setAttribute(Qt::WA_StyledBackground, true);
    DrawerBuilder::restyle(panel, QStringLiteral("#overlayPanel { background: %1; }"
                                                 " QLabel { color: %2; }"
                                                 " #drawerHeader { border-bottom: 1px solid %3; }"
                                                 " QPushButton { text-align: left; padding: 10px 16px; border: none;"
                                                 " color: %2; font-size: 16px; background: transparent; }"
                                                 " QPushButton:pressed, QPushButton:focus { background: %4; }"
                                                 " QToolButton { border: none; background: transparent; }")
                                      .arg(cssColor(c.background), cssColor(c.text), cssColor(c.border),
                                           cssColor(QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 90))));
    // The entries follow the models; those that stay are updated in place.
    DrawerBuilder *b = DrawerBuilder::of(panel, [](QWidget *w) {
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        return l;
    });
    // The entries are asked for by name in the order in which they stand in the drawer. What can
    // change between two fills, such as icons and the GUID text, is set after entry returns and
    // not inside the function that makes the widget.
    b->begin();

    auto *header = b->entry<QWidget>(QStringLiteral("drawerHeader"), [this] {
        auto *h = new QWidget;
        h->setAttribute(Qt::WA_StyledBackground, true);
        auto *hl = new QVBoxLayout(h);
        hl->setContentsMargins(16, 24, 8, 12);
        hl->setSpacing(8);
        auto *guid = new HomeGuidLine(kBlankGuidLine);
        guid->setObjectName(QStringLiteral("drawerGuid"));
        guid->setMinimumHeight(24);
        guid->setWordWrap(true);
        // The flag is a member of the screen, so the choice outlives this drawer and holds when
        // the next one is opened.
        connect(guid, &HomeGuidLine::doubleTapped, this, [this] {
            m_showLicGuid = !m_showLicGuid;
            // Out of the double-click handler.
            QMetaObject::invokeMethod(this, &Home::fillDrawer, Qt::QueuedConnection);
        });
        hl->addWidget(guid);
        auto *settingsRow = new QHBoxLayout;
        auto *settingsLabel = new QLabel(QStringLiteral("Меню настроек"));
        accessibility::setTitle(m_drawer, settingsLabel);
        settingsLabel->setStyleSheet(QStringLiteral("font-size: 18px;"));
        settingsRow->addWidget(settingsLabel, 1);
        auto *settings = new QToolButton;
        settings->setObjectName(QStringLiteral("drawerAdmin"));
        // Named by what it opens, not by the drawer; the start drawer's icon.
        settings->setAccessibleName(QStringLiteral("Режим разработчика"));
        settings->setToolTip(QStringLiteral("Режим разработчика"));
        settings->setIconSize(QSize(26, 26));
        connect(settings, &QToolButton::clicked, this, [this] { askAdmin(); });
        settingsRow->addWidget(settings);
        hl->addLayout(settingsRow);
        return h;
    });
    // The parts of the header are found by the object names given above. Renaming one in only one
    // of the two places would give a null pointer here.
    auto *settings = header->findChild<QToolButton *>(QStringLiteral("drawerAdmin"));
    settings->setIcon(signinIcon(SigninGlyph::DeveloperSettings, c.text, 26));
    // The session GUID is offered only in developer mode.
    const bool guidShown = m_showLicGuid && form.switches().adminMode;
    auto *guid = header->findChild<HomeGuidLine *>(QStringLiteral("drawerGuid"));
    // Both conditions must hold. A double click outside developer mode flips m_showLicGuid but the
    // line stays blank; when the mode is switched on later, the GUID appears without another
    // double click.
    guid->setText(guidShown ? form.session().licGUID : kBlankGuidLine);
    // The hidden state goes back to the flags a QLabel has by default, so the blanks cannot be
    // selected.
    guid->setTextInteractionFlags(guidShown ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                            : Qt::TextInteractionFlags(Qt::LinksAccessibleByMouse));
    if (guidShown)
        guid->setCursor(Qt::IBeamCursor);
    else
        guid->unsetCursor();
    // Done before the line gives up its focus policy, so the keyboard moves to the button beside
    // it and does not remain on a blank line.
    if (!guidShown && guid->hasFocus())
        settings->setFocus(Qt::OtherFocusReason);
    // Must follow setTextInteractionFlags, which changes the focus policy of a label itself;
    // StrongFocus lets the Tab key reach the GUID.
    guid->setFocusPolicy(guidShown ? Qt::StrongFocus : Qt::NoFocus);
    guid->setAccessibleName(guid->text());

    // In this mode the drawer has no theme choice and, further down, no password entry.
    if (!vorna) {
        b->entry<QLabel>(QStringLiteral("drawerThemeHeading"), [] {
            auto *heading = new QLabel(QStringLiteral("Тема приложения"));
            heading->setStyleSheet(QStringLiteral("font-size: 16px; padding: 12px 16px 6px 16px;"));
            return heading;
        });
        b->entry<QWidget>(QStringLiteral("drawerTheme"), [this] {
            auto *segmentBox = new QWidget;
            auto *sl = new QHBoxLayout(segmentBox);
            sl->setContentsMargins(12, 0, 12, 0);
            sl->addWidget(new SegmentTheme(m_app));
            return segmentBox;
        });
    }
    b->addSpacing(10);

    // The action is connected only where the button is made; connecting it on each fill would run
    // it several times for one click. The icon is set each time because its colour follows the
    // theme. The reference captures are good only during this call, while the action itself is
    // copied into the connection.
    auto item = [&](const QString &icon, const QString &text, const QString &name, auto action) {
        auto *button = b->entry<QPushButton>(name, [&] {
            auto *made = new QPushButton(text);
            made->setIconSize(QSize(24, 24));
            made->setCursor(Qt::PointingHandCursor);
            connect(made, &QPushButton::clicked, this, action);
            return made;
        });
        button->setIcon(homeIcon(icon, c.text));
    };
    item(QStringLiteral("lock"), QStringLiteral("Мои сертификаты"), QStringLiteral("drawerCertificates"), [this] {
        if (Navigator *nav = navigatorOf(m_app)) {
            logger().i(QStringLiteral("certificates page"));
            openCertificatePage(nav);
        }
    });
    if (!vorna)
        item(QStringLiteral("eye"), QStringLiteral("Сменить пароль"), QStringLiteral("drawerPassword"),
             [this] { showChangePassword(navigatorOf(m_app), m_app); });
    item(QStringLiteral("logout"), QStringLiteral("Выйти"), QStringLiteral("drawerExit"), [this] {
        if (m_authorizationModel)
            m_authorizationModel->logout();
    });
    // A change of the switches leads through rebuild to another fill, so these two entries can
    // come and go while the drawer is open.
    if (form.switches().adminMode) {
        item(QStringLiteral("info"), QStringLiteral("PushToken"), QStringLiteral("drawerPushToken"),
             [this] { showPushToken(navigatorOf(m_app), m_app); });
        item(QStringLiteral("info"), QStringLiteral("message"), QStringLiteral("drawerMessageToken"),
             [this] { showMessageToken(navigatorOf(m_app), m_app); });
    }
    // Takes the remaining height, so the entries stay together at the top.
    b->addStretch(1);
    b->finish();
}

// Nothing of the screen is used after the wait, so it may be closed while the question is open. A
// granted mode comes back through the switches' changed signal, not through a result here.
QCoro::Task<> Home::askAdmin()
{
    if (!m_app)
        co_return;
    Navigator *nav = navigatorOf(m_app);
    co_await askDeveloperMode(nav, m_app);
}
