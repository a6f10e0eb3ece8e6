/*
 * Keeps a menu button on the host page and, when it is clicked, fills an overlay with entries that
 * depend on the page kind, the developer mode and the session. open() creates the overlay and
 * fills it at once; later changes in the theme, the switches or the last reply go through
 * refill(), which queues one more fill(). Each fill() walks the whole entry list between the
 * builder's begin() and finish(), keeping the widgets that stay. Clicks in the drawer change the
 * models, and the models' signals bring the change back into the drawer.
 */
#include "section/form_drawer.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/accessibility.h"
#include "ui/drawer_builder.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "form_widgets/svg_icon_button.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/param_model.h"
#include "models/theme_model.h"
#include "quorvit/ui/certificate_page.h"
#include "statement_widget/exit_warning.h"
#include "statement_widget/segment_theme.h"
#include "statement_widget/show_admin.h"

namespace {

// Takes the GUID's place while it is hidden, so that the label still has a line of text to
// double-click.
const QString kBlankLine = QString(11, u' ');
// The part of the last reply the drawer shows; the rest is copied, not laid out.
constexpr int kReplyHeadChars = 8192;

// A line of text that answers a double click (the drawer header's two lines).
class DoubleTapLabel final : public QLabel {
public:
    DoubleTapLabel(const QString &text, std::function<void()> onDoubleTap)
        : QLabel(text), m_onDoubleTap(std::move(onDoubleTap))
    {
        setTextFormat(Qt::PlainText);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        e->accept();
        // Out of the event handler: the drawer is rebuilt and this line goes.
        QMetaObject::invokeMethod(this, m_onDoubleTap, Qt::QueuedConnection);
    }

private:
    std::function<void()> m_onDoubleTap;
};

// A caption that flips its row's switch when tapped.
class TapLabel final : public QLabel {
public:
    TapLabel(const QString &text, std::function<void()> onTap) : QLabel(text), m_onTap(std::move(onTap))
    {
        setTextFormat(Qt::PlainText);
    }

protected:
    // Accepting the press makes this label the mouse grabber. QLabel would ignore it, and the
    // release would then go to a parent instead of the handler below.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Releasing outside the caption cancels the tap. The action is queued on the label itself,
        // so it is dropped if the label is deleted first.
        if (rect().contains(e->position().toPoint()))
            QMetaObject::invokeMethod(this, m_onTap, Qt::QueuedConnection);
    }

private:
    std::function<void()> m_onTap;
};

// Draws the picture at 48 by 48 pixels and marks it as double density, so it measures 24 by 24 in
// layout units, the icon size the drawer's buttons use.
QIcon tinted(const QString &picture, const QColor &colour)
{
    QByteArray svg = SvgIconButton::svgText(picture);
    // The colour is written into the SVG text before rendering. The HexRgb form has no alpha, so a
    // text colour of #DE000000 gives a fully opaque #000000 icon.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter p(&pm);
    renderer.render(&p, QRectF(0, 0, 48, 48));
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

} // namespace

// The drawer object and its button are both children of the host page and are destroyed with it.
// The host must therefore exist first, and the caller only has to place the button in a layout.
FormDrawer::FormDrawer(AppContext *context, Page page, QWidget *hostPage)
    : QObject(hostPage), m_context(context), m_page(page), m_host(hostPage),
      m_button(new SvgIconButton(QStringLiteral("home/menu"), QStringLiteral("Меню"), 24, hostPage))
{
    m_button->setObjectName(QStringLiteral("drawerButton"));
    m_button->setFixedSize(48, 48);
    connect(m_button, &QAbstractButton::clicked, this, [this] { open(); });
    // The cast is valid because the constructor creates the button as an SvgIconButton. The
    // context is checked on each call, since the lambda is kept for later theme changes.
    auto paintButton = [this] {
        if (m_context)
            static_cast<SvgIconButton *>(m_button)->setIconColor(m_context->theme().accentColor());
    };
    paintButton();
    if (m_context) {
        connect(&m_context->theme(), &ThemeModel::changed, this, [this, paintButton] {
            paintButton();
            refill();
        });
        // The drawer shows the switches and the last reply.
        connect(&m_context->form().switches(), &FormSwitches::changed, this, &FormDrawer::refill);
        connect(&m_context->form().session(), &FormSession::lastReplyChanged, this, &FormDrawer::refill);
    }
}

// An overlay that has finished may still exist for a while. It counts as closed, so open() makes a
// new one instead of returning it.
bool FormDrawer::isOpen() const { return m_overlay && !m_overlay->isFinished(); }

Overlay *FormDrawer::open()
{
    if (isOpen())
        return m_overlay;
    Navigator *nav = navigatorOf(m_context);
    if (!nav)
        return nullptr;
    m_overlay = new Overlay(Overlay::Kind::Drawer, nav);
    m_overlay->setObjectName(QStringLiteral("formDrawer"));
    m_overlay->setDismissible(true);
    // Filled directly, not through refill(), so the entries are in place before the navigator gets
    // the overlay. fill() works on m_overlay, which has to be set by now.
    fill();
    nav->open(m_overlay, m_host);
    return m_overlay;
}

// The flag flips in any mode, but fill() shows the GUID only when developer mode is on as well. A
// double click made without that mode takes effect once the mode is turned on.
void FormDrawer::toggleGuid()
{
    m_guidShown = !m_guidShown;
    if (m_host)
        m_host->update();
    refill();
}

QCoro::Task<> FormDrawer::askAdmin()
{
    if (!m_context)
        co_return;
    // Section and modal pages hand the whole exchange to askDeveloperMode(). Only the parameter
    // page reads the answer here and stores it itself.
    if (m_page != Page::Param) {
        Navigator *nav = navigatorOf(m_context);
        co_await askDeveloperMode(nav, m_context);
        co_return;
    }
    // The parameter page redraws its drawer; the form model is not told.
    QPointer<FormDrawer> self(this);
    // The page can be closed while the dialog waits, and this object goes with it. These guards
    // live in the coroutine's own frame, so they can still be tested after the wait, and no member
    // may be touched before that test.
    QPointer<AppContext> context(m_context);
    Navigator *nav = navigatorOf(context);
    const bool answer = co_await showAdmin(nav, context);
    if (!self || !context)
        co_return;
    context->form().switches().setAdminMode(answer);
    refill();
}

void FormDrawer::openCertificates(AppContext *context, QWidget *hostPage)
{
    Q_UNUSED(hostPage);
    if (!context)
        return;
    logger().i(QStringLiteral("certificates page"));
    openCertificatePage(navigatorOf(context));
}

// Joins several changes into one pass. If a theme change and two switch changes arrive before the
// event loop runs again, the first queues a fill() and the other two return at the flag.
void FormDrawer::refill()
{
    if (!isOpen() || m_refillQueued)
        return;
    // Later: the change may come from a control inside the drawer itself.
    m_refillQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before fill(), so a change raised during the pass can queue another one. It
            // is also cleared when the drawer has closed meanwhile; otherwise the next drawer
            // would never be refilled.
            m_refillQueued = false;
            if (isOpen())
                fill();
        },
        Qt::QueuedConnection);
}

// Reads the names from the layout rather than from the child list, because only the layout gives
// the order on screen. A closed drawer gives an empty list.
QStringList FormDrawer::entries() const
{
    QStringList out;
    if (!isOpen())
        return out;
    auto *list = m_overlay->panel()->findChild<QWidget *>(QStringLiteral("drawerList"));
    if (!list || !list->layout())
        return out;
    // Stretches and spacers are layout items without a widget and are skipped.
    for (int i = 0; i < list->layout()->count(); ++i) {
        if (QWidget *w = list->layout()->itemAt(i)->widget())
            out << w->objectName();
    }
    return out;
}

// Brings the panel in line with the models and may run any number of times on the same overlay.
// The first run builds the scroll area and the list; later runs find them by name. What an entry's
// factory sets is fixed when the entry is made, so whatever can change between runs is set after
// the entry() call.
void FormDrawer::fill()
{
    if (!m_overlay || !m_context)
        return;
    QWidget *panel = m_overlay->panel();
    AppContext *app = m_context;
    FormModel &form = app->form();
    const ThemeModel &theme = app->theme();
    const bool admin = form.switches().adminMode;
    const bool vorna = app->authorization().vornaMode;
    const QString text = theme.textColor().name(QColor::HexArgb);
    const QString primary = theme.primarySwatch().base.name(QColor::HexArgb);
    QColor pressed = theme.primarySwatch().base;
    // An alpha of 70 out of 255 leaves about 27 % of the primary colour. The HexArgb names used
    // for the style sheet keep this alpha; plain #RRGGBB names would lose it.
    pressed.setAlpha(70);

    panel->setAttribute(Qt::WA_StyledBackground, true);
    // The arguments in order are the background (%1), the text (%2), the primary colour (%3), its
    // translucent form (%4) and the border (%5). A new argument belongs at the end, or the numbers
    // in the rules shift.
    DrawerBuilder::restyle(
        panel,
        QStringLiteral(
            "#overlayPanel, #drawerScroll, #drawerList { background: %1; }"
            " QLabel { color: %2; }"
            " #drawerHeader { border-bottom: 1px solid %5; }"
            " QPushButton { text-align: left; border: none; background: transparent; color: %2;"
            " font-size: 16px; padding: 12px 16px; }"
            " QPushButton:pressed, QPushButton:focus { background: %4; }"
            " QCheckBox { padding: 8px 12px 8px 16px; }"
            " QCheckBox::indicator { width: 34px; height: 16px; border-radius: 8px;"
            " background: %5; }"
            " QCheckBox::indicator:checked { background: %3; }"
            " QPlainTextEdit { color: %2; background: transparent; border: none; font-size: 12px; padding: 4px 12px; }")
            .arg(theme.backgroundColor().name(QColor::HexArgb), text, primary, pressed.name(QColor::HexArgb),
                 theme.borderColor().name(QColor::HexArgb)));

    // Only direct children of the panel are searched. A missing scroll area means that this
    // overlay has not been filled yet.
    auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("drawerScroll"), Qt::FindDirectChildrenOnly);
    if (!scroll) {
        auto *outer = new QVBoxLayout(panel);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("drawerScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer->addWidget(scroll);
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("drawerList"));
        auto *layout = new QVBoxLayout(list);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // No pointer is kept here: the code below looks the builder up among the direct children
        // of the list widget on every pass, the first one included.
        new DrawerBuilder(layout);
        scroll->setWidget(list);
    }
    // The entries follow the models; those that stay are updated in place.
    auto *b = scroll->widget()->findChild<DrawerBuilder *>(QString(), Qt::FindDirectChildrenOnly);
    // Opens a pass that finish() closes at the end of the method. An early return added in between
    // would leave the pass unfinished.
    b->begin();

    // Header: the GUID line and "Меню настроек", each a double-tap target.
    auto *header = b->entry<QWidget>(QStringLiteral("drawerHeader"), [this] {
        auto *h = new QWidget;
        h->setAttribute(Qt::WA_StyledBackground, true);
        auto *hl = new QVBoxLayout(h);
        hl->setContentsMargins(16, 24, 16, 12);
        hl->setSpacing(8);
        auto *picture = new QWidget;
        picture->setFixedSize(64, 64);
        hl->addWidget(picture);
        auto *guid = new DoubleTapLabel(kBlankLine, [this] { toggleGuid(); });
        guid->setObjectName(QStringLiteral("drawerGuid"));
        guid->setWordWrap(true);
        guid->setMinimumHeight(20);
        hl->addWidget(guid);
        auto *settings = new DoubleTapLabel(QStringLiteral("Меню настроек"), [this] { askAdmin(); });
        settings->setObjectName(QStringLiteral("drawerSettings"));
        accessibility::setTitle(m_overlay, settings);
        settings->setStyleSheet(QStringLiteral("font-size: 18px;"));
        hl->addWidget(settings);
        return h;
    });
    const bool showGuid = m_guidShown && admin;
    // The parameter page takes the GUID from the parameter model, the other two kinds from the
    // form session.
    const QString guidText = m_page == Page::Param ? app->param().licGUID : form.session().licGUID;
    auto *guid = header->findChild<QLabel *>(QStringLiteral("drawerGuid"));
    guid->setText(showGuid ? guidText : kBlankLine);
    // A screen reader would find only spaces in the hidden line, so it gets a fixed description
    // until the GUID is shown.
    guid->setAccessibleName(showGuid ? guidText : QStringLiteral("Идентификатор сессии"));
    if (showGuid && m_page != Page::Param) {
        guid->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        guid->setCursor(Qt::IBeamCursor);
    } else {
        // The label is kept between passes, so the selectable text and the I-beam cursor of an
        // earlier pass have to be undone. The flag set here is QLabel's default.
        guid->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        guid->unsetCursor();
    }

    // The modal page has the theme block in every case, the section page only while vornaMode is
    // off, and the parameter page never.
    const bool themeBlock = m_page == Page::Modal || (m_page == Page::Section && !vorna);
    if (themeBlock) {
        b->entry<QWidget>(QStringLiteral("drawerTheme"), [app] {
            auto *block = new QWidget;
            auto *bl = new QVBoxLayout(block);
            bl->setContentsMargins(0, 0, 0, 0);
            bl->setSpacing(0);
            auto *title = new QLabel(QStringLiteral("Тема приложения"));
            title->setStyleSheet(QStringLiteral("font-size: 16px;"));
            title->setContentsMargins(10, 10, 0, 15);
            bl->addWidget(title);
            auto *segment = new SegmentTheme(app);
            // Three equal parts of the drawer's width, whatever their captions' width.
            for (QPushButton *part : segment->segments())
                part->setSizePolicy(QSizePolicy::Ignored, part->sizePolicy().verticalPolicy());
            auto *segmentBox = new QWidget;
            auto *sl = new QHBoxLayout(segmentBox);
            sl->setContentsMargins(8, 0, 8, 0);
            sl->addWidget(segment);
            bl->addWidget(segmentBox);
            return block;
        });
    }
    if (m_page == Page::Section) {
        for (int i = 0; i < 2; ++i) {
            b->entry<QWidget>(QStringLiteral("drawerGap"), [] {
                auto *gap = new QWidget;
                gap->setFixedHeight(10);
                return gap;
            });
        }
    }
    // Makes or reuses a menu button. Caption and action are taken only when the button is made,
    // while the icon is drawn again on each pass to follow the theme's text colour.
    auto item = [&](const QString &picture, const QString &caption, const QString &name, auto action) {
        auto *button = b->entry<QPushButton>(name, [&] {
            auto *made = new QPushButton(caption);
            made->setIconSize(QSize(24, 24));
            made->setCursor(Qt::PointingHandCursor);
            // The action outlives this pass, so the callers capture what it needs by value. With
            // the drawer as context object, the connection ends when the drawer is destroyed.
            connect(made, &QPushButton::clicked, this, action);
            return made;
        });
        button->setIcon(tinted(picture, theme.textColor()));
        return button;
    };
    QPointer<QWidget> host = m_host;
    if (m_page == Page::Section)
        item(QStringLiteral("home/lock"), QStringLiteral("Мои сертификаты"), QStringLiteral("drawerCertificates"),
             [app, host] { openCertificates(app, host); });
    QPushButton *exit = item(QStringLiteral("home/logout"), QStringLiteral("Выйти"), QStringLiteral("drawerExit"),
                             [app] { app->authorization().logout(); });
    DrawerBuilder::restyle(exit, QStringLiteral("padding-left: 32px;"));

    // The switches, the last reply and the test entry are requested only in developer mode. The
    // refill after the mode is turned off simply does not ask for them.
    if (admin) {
        // A switch at the start of a row whose caption wraps; a tap on the caption flips it too.
        auto flag = [&](const QString &caption, const QString &name, bool FormSwitches::*field) {
            auto *row = b->entry<QWidget>(name, [&] {
                auto *made = new QWidget;
                auto *rl = new QHBoxLayout(made);
                rl->setContentsMargins(0, 0, 16, 0);
                rl->setSpacing(0);
                auto *box = new QCheckBox;
                box->setObjectName(name + QStringLiteral("Switch"));
                box->setAccessibleName(caption);
                box->setCursor(Qt::PointingHandCursor);
                connect(box, &QCheckBox::toggled, this, [app, field](bool on) {
                    FormSwitches &switches = app->form().switches();
                    // Stops the loop between box and model. When the model turns a switch on, the
                    // refill checks the box, toggled(true) arrives here, the field is already true
                    // and nothing is written back. Only a user's tap finds a different value and
                    // goes on to setSwitch().
                    if (switches.*field == on)
                        return;
                    switches.setSwitch(field, on);
                });
                // The caption toggles the box instead of writing the model, so both ways of
                // flipping the switch share one handler. The bare pointer is good for as long as
                // the label, because both are children of the same row.
                auto *label = new TapLabel(caption, [box] { box->toggle(); });
                label->setWordWrap(true);
                label->setCursor(Qt::PointingHandCursor);
                label->setStyleSheet(QStringLiteral("font-size: 15px;"));
                rl->addWidget(box);
                rl->addWidget(label, 1);
                return made;
            });
            // Searched by type alone, which relies on the row holding a single check box.
            row->findChild<QCheckBox *>()->setChecked(form.switches().*field);
        };
        flag(QStringLiteral("Показать рамки у меток"), QStringLiteral("drawerLabelFrames"),
             &FormSwitches::showLabelFrames);
        flag(QStringLiteral("Масштабировать ширину под экран"), QStringLiteral("drawerScaleWidth"),
             &FormSwitches::scaleToScreen);
        if (m_page == Page::Modal)
            item(QStringLiteral("read_more"), QStringLiteral("Тест"), QStringLiteral("drawerTest"),
                 [app] { resumeMessage(navigatorOf(app), app); });
        // A long reply shows its head only (laying out megabytes of one line
        // would hold the window); the whole text goes to the clipboard.
        const QString whole = form.session().lastReply();
        // A reply of exactly 8192 characters is shown whole. One of 8193 is cut to 8192 and gets
        // the note and the copy button.
        const bool cut = whole.size() > kReplyHeadChars;
        auto *reply = b->entry<QPlainTextEdit>(QStringLiteral("drawerLastReply"), [] {
            auto *made = new QPlainTextEdit;
            made->setAccessibleName(QStringLiteral("Последний ответ сервера"));
            made->setReadOnly(true);
            made->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            made->setMinimumHeight(160);
            return made;
        });
        const QString shown = cut ? whole.left(kReplyHeadChars) : whole;
        // Setting the text again would drop the reader's selection and scroll position, so a
        // refill for some other reason, such as a theme change, leaves an unchanged reply alone.
        if (reply->toPlainText() != shown)
            reply->setPlainText(shown);
        if (cut) {
            auto *more = b->entry<QWidget>(QStringLiteral("drawerLastReplyMore"), [app] {
                auto *made = new QWidget;
                auto *ml = new QVBoxLayout(made);
                ml->setContentsMargins(12, 4, 12, 8);
                ml->setSpacing(4);
                auto *note = new QLabel;
                note->setObjectName(QStringLiteral("drawerLastReplyNote"));
                note->setWordWrap(true);
                note->setStyleSheet(QStringLiteral("font-size: 12px;"));
                ml->addWidget(note);
                auto *copy = new QPushButton(QStringLiteral("Копировать весь ответ"));
                copy->setObjectName(QStringLiteral("drawerLastReplyCopy"));
                copy->setCursor(Qt::PointingHandCursor);
                // The reply is read at the moment of the click, so the clipboard gets the
                // session's current text even if a newer reply has arrived since the last pass.
                // The connection ends with the row.
                connect(copy, &QPushButton::clicked, made, [ctx = QPointer<AppContext>(app)] {
                    if (ctx)
                        QGuiApplication::clipboard()->setText(ctx->form().session().lastReply());
                });
                ml->addWidget(copy);
                return made;
            });
            // The row may be left from an earlier long reply, so the total is written on each
            // pass.
            more->findChild<QLabel *>(QStringLiteral("drawerLastReplyNote"))
                ->setText(QStringLiteral("Показано %1 из %2 символов")
                              .arg(QLocale(QLocale::Russian).toString(kReplyHeadChars),
                                   QLocale(QLocale::Russian).toString(qlonglong(whole.size()))));
        }
    }
    // The stretch comes after the last entry and takes the spare height, which keeps a short list
    // at the top.
    b->addStretch(1);
    b->finish();
}
