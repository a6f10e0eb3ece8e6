/*
 * Shows the server form of one section under an app bar, with a loading circle or a failure text
 * in its place when there is no form. The constructor builds the widgets, connects the models and
 * requests the form; from then on nearly every change leads to rebuild(), which reads the state
 * afresh from the models. rebuild() sizes the form through placeOverlays(), puts the list in and
 * ends with followBusy(), which load progress also calls by itself. The page keeps only the
 * section's index, so ID and title are looked up at each use.
 */
#include "section/form_section.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "form_widgets/element_style.h"
#include "models/app_context.h"
#include "ui/navigator.h"
#include "section/form_drawer.h"
#include "section/page_app_bar.h"
#include "ui/app_bar_button.h"
#include "ui/busy_amount.h"
#include "form_widgets/overlay_scroll_bar.h"
#include "form_widgets/widget_list.h"
#include "ui/progress_circle.h"
#include "ui/widget_kit.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/http_factory/http_send.h"
#include "models/load_model.h"
#include "models/theme_model.h"
#if __has_include("json_models/structure_model.h")
#include "json_models/structure_model.h"
#endif

namespace {

// A copy of the three fields the page needs, so that no reference into the session's section list
// is held while that list may change.
struct SectionInfo {
    QString id;
    QString title;
    QString name;
};

// Finds the section at an index, or nothing when the index is outside the list: with three
// sections, 0 to 2 give a result and -1 or 3 do not. Callers have to handle the empty result,
// because the list can change while the page is open.
template <class Auth>
std::optional<SectionInfo> sectionAt(const Auth &auth, int index)
{
    // The test depends on the template parameter, so for a type without a sections member the
    // block is discarded at compile time and the result is empty. In an ordinary function the same
    // line would not compile for such a type.
    if constexpr (requires { auth.sections; }) {
        if (index >= 0 && index < auth.sections.size()) {
            const auto &s = auth.sections.at(index);
            return SectionInfo{s.iD, s.title, s.name};
        }
    }
    return std::nullopt;
}

constexpr auto kLoadFailed = "Не удалось загрузить форму.";

} // namespace

// The parents decide what scrolls. The form stack, the busy circle and its amount are inside m_box
// and move with the form, while the loading circle, its amount and the floating button belong to
// the page and stay put. These are in no layout, so placeOverlays() has to position them.
FormSection::FormSection(AppContext *context, int sectionIndex, QWidget *parent)
    : QWidget(parent), m_context(context), m_sectionIndex(sectionIndex), m_appBar(new QFrame(this)),
      m_back(new AppBarButton(AppBarButton::Icon::Back, QStringLiteral("Назад"), m_appBar)),
      m_title(new QLabel(m_appBar)),
      m_refresh(new AppBarButton(AppBarButton::Icon::Refresh, QStringLiteral("Обновить"), m_appBar)),
      m_scroll(new QScrollArea(this)), m_scrollBar(new OverlayScrollBar(m_scroll)), m_box(new QWidget),
      m_stack(new WidgetListHost(m_box)), m_loading(new ProgressCircle(this)), m_busy(new ProgressCircle(m_box)),
      m_loadingAmount(new BusyAmount(this)), m_busyAmount(new BusyAmount(m_box)), m_failure(new QWidget(this)),
      m_failureText(new QLabel(QString::fromUtf8(kLoadFailed), m_failure)),
      m_retry(new QPushButton(QStringLiteral("Повторить"), m_failure)),
      m_fab(new AppBarButton(AppBarButton::Icon::Plus, QStringLiteral("Добавить"), this))
{
    setObjectName(QStringLiteral("FormSection"));
    QHBoxLayout *bar = page_app_bar::setUp(m_appBar, m_back, m_title);
    m_appBar->setAutoFillBackground(true);
    bar->setSpacing(4);
    bar->addWidget((new FormDrawer(m_context, FormDrawer::Page::Section, this))->menuButton());
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(m_title, 30);
    bar->addWidget(m_refresh, 3, Qt::AlignRight);
    m_refresh->setFixedSize(48, 48);

    m_scroll->setObjectName(QStringLiteral("formScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not size the box, because placeOverlays() gives it the form's own
    // height.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_box);
    m_box->setObjectName(QStringLiteral("formBox"));
    m_stack->setObjectName(QStringLiteral("formStack"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_appBar);
    column->addWidget(m_scroll, 1);
    // Takes the body in place of the form.
    column->addWidget(m_failure, 1);
    // Holds the app bar at the top while neither is shown (the form loading),
    // so that it is not laid out and painted again once the form comes in.
    column->addStretch(0);

    m_busy->setObjectName(QStringLiteral("busyIndicator"));
    m_loading->setObjectName(QStringLiteral("loadingIndicator"));
    m_fab->setObjectName(QStringLiteral("floatingButton"));
    m_fab->setFixedSize(56, 56);

    m_failure->setObjectName(QStringLiteral("loadFailure"));
    m_failureText->setObjectName(QStringLiteral("loadFailureText"));
    m_failureText->setAccessibleName(m_failureText->text());
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    QFont big = m_failureText->font();
    big.setPixelSize(18);
    m_failureText->setFont(big);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setAccessibleName(m_retry->text());
    auto *failureColumn = new QVBoxLayout(m_failure);
    failureColumn->setContentsMargins(24, 0, 24, 0);
    failureColumn->setSpacing(16);
    failureColumn->addStretch(1);
    failureColumn->addWidget(m_failureText);
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    m_failure->hide();

    connect(m_back, &QAbstractButton::clicked, this, &FormSection::goBack);
    connect(m_refresh, &QAbstractButton::clicked, this, &FormSection::refresh);
    connect(m_retry, &QAbstractButton::clicked, this, &FormSection::refresh);
    connect(m_fab, &QAbstractButton::clicked, this, [this] {
        if (m_context)
            m_context->form().modals().execABLProg(this, m_context->form().sections().progID);
    });
    if (m_context) {
        connect(&m_context->form().sections(), &FormSections::changed, this, &FormSection::rebuild);
        connect(&m_context->theme(), &ThemeModel::changed, this, &FormSection::rebuild);
        connect(&m_context->authorization(), &AuthorizationModel::changed, this, &FormSection::rebuild);
        // Progress can change often during a load, so it updates only the indicators and leaves
        // the form and the colours alone.
        connect(&m_context->load(), &LoadModel::changed, this, &FormSection::followBusy);
        connect(&m_context->load(), &LoadModel::amountChanged, this, &FormSection::followBusy);
    }
    // Runs before the request so that the page has its colours, title and loading state from the
    // start. The call after the request shows whatever state the request left, without relying on
    // a signal.
    rebuild();
    // The form is asked for once, when the page is made.
    if (m_context && sectionAt(m_context->authorization(), m_sectionIndex))
        m_context->form().sections().getSectionForm(sectionID(), false);
    rebuild();
}

QString FormSection::sectionID() const
{
    if (!m_context)
        return {};
    const auto s = sectionAt(m_context->authorization(), m_sectionIndex);
    return s ? s->id : QString();
}

QString FormSection::title() const
{
    if (!m_context)
        return {};
    const auto s = sectionAt(m_context->authorization(), m_sectionIndex);
    if (!s)
        return {};
    // The title can be the literal text "null", and the name is shown then: title "null" with name
    // "Orders" gives "Orders". An empty title is not replaced.
    return s->title == u"null" ? s->name : s->title;
}

// True only when the page is a direct child of the navigator, is not its root and is not alone
// there. The answer can change after construction, so rebuild() asks again each time the page is
// shown.
bool FormSection::canPop() const
{
    auto *nav = qobject_cast<Navigator *>(parentWidget());
    return nav && nav->pageCount() > 1 && nav->rootPage() != this;
}

// Sets everything visible from the models and keeps no state of its own, so it can be called at
// any time and repeatedly.
void FormSection::rebuild()
{
    if (!m_context)
        return;
    const ThemeModel &theme = m_context->theme();
    const FormSections &form = m_context->form().sections();
    const bool standard = theme.themeType() == ThemeType::standart;

    page_app_bar::paint(theme, m_appBar, m_back, m_title);
    m_refresh->setIconColor(theme.accentColor());
    m_back->setVisible(canPop());
    m_title->setText(title());

    // Palette fills, not a page style sheet, so the element widgets keep the plain style.
    const QColor bg = theme.backgroundColor();
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_scroll), m_scroll->viewport(), m_box,
                       static_cast<QWidget *>(m_stack)})
        element_style::fillBackground(w, bg);
    element_style::styleScrollBar(m_scrollBar);

    m_fab->setVisible(!form.progID.isEmpty());
    m_fab->setDisc(theme.primarySwatch().base);
    m_fab->setIconColor(standard ? QColor(Qt::black) : QColor(Qt::white));

    // A missing list and a list without elements are treated alike.
    const bool empty = !form.sectionWidgets || form.sectionWidgets->isEmpty();
    // A failed load shows what was laid out before the failure, if anything.
    const bool failed = empty && form.sectionLoadFailed;
    // Exactly one of the three is shown. With elements it is the form, even if the last load
    // failed; without them it is the failure text after a failed load and the loading circle
    // otherwise.
    m_scroll->setVisible(!empty);
    m_loading->setVisible(empty && !failed);
    m_failure->setVisible(failed);
    if (failed) {
        const ThemeColors colors = signinPalette(m_context);
        element_style::setStyleSheetIfNew(m_failureText, pageStyle(colors));
        element_style::setStyleSheetIfNew(m_retry, raisedButtonStyle(colors));
    }
    m_loading->setColor(theme.primarySwatch().base);
    m_busy->setColor(theme.primarySwatch().base);
    for (BusyAmount *a : {m_loadingAmount, m_busyAmount})
        a->setColors(theme.textColor(), bg);
    // The box takes the form's size before the form comes in, so no shown
    // element is moved or resized after it.
    placeOverlays();
    m_stack->setList(empty ? WidgetListPtr() : form.sectionWidgets);
    followBusy();
}

void FormSection::followBusy()
{
    // With the context gone, the circle is hidden and the method stops before it reads the load
    // model.
    m_busy->setVisible(m_context && m_context->load().isBlocked());
    m_busy->raise();
    if (!m_context)
        return;
    m_busyAmount->follow(m_context->load(), m_busy);
    m_loadingAmount->follow(m_context->load(), m_loading);
}

void FormSection::placeOverlays()
{
    if (!m_context)
        return;
    // For a page that is itself a window, window() returns the page, and its own height is used.
    const double windowHeight = window() != this ? window()->height() : height();
    const int boxWidth = m_scroll->viewport()->width();
    // The box is never lower than the window: in a window 800 high, a form of 500 gets a box of
    // 800 and a form of 1200 gets 1200.
    const int boxHeight = int(qMax(windowHeight, m_context->form().sections().formHeight));
    m_box->resize(boxWidth, boxHeight);
    m_stack->setGeometry(0, 0, boxWidth, boxHeight);
    // Centred in the whole box, not in the visible part. In a box 400 wide, a circle of 40 starts
    // at 180.
    m_busy->move((boxWidth - m_busy->width()) / 2, (boxHeight - m_busy->height()) / 2);
    m_busyAmount->placeUnder(m_busy);
    // The area below the app bar, so the loading circle is centred where the form will appear and
    // not on the whole page.
    const QRect body(0, page_app_bar::kHeight, width(), height() - page_app_bar::kHeight);
    m_loading->move(body.center() - QPoint(m_loading->width() / 2, m_loading->height() / 2));
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16);
    // The last widget raised lies on top, so the loading circle covers the floating button and its
    // amount covers both.
    m_fab->raise();
    m_loading->raise();
    m_loadingAmount->placeUnder(m_loading);
    m_loadingAmount->raise();
}

void FormSection::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeOverlays();
}

void FormSection::showEvent(QShowEvent *e)
{
    // State that depends on the navigator, such as the back arrow, may have changed while the page
    // was hidden.
    QWidget::showEvent(e);
    rebuild();
}

void FormSection::goBack()
{
    if (!m_context)
        return;
    auto *nav = qobject_cast<Navigator *>(parentWidget());
    if (!nav)
        return;
    // Back also leaves a page whose form is still loading, or whose events
    // still wait for their answer: they end.
    m_context->form().sections().leaveSection(sectionID());
    // Comes last because the page may not outlive it. The section is left beforehand, while its ID
    // can still be looked up.
    nav->removePage(this, false);
}

// Serves both the refresh button and the retry button of the failure text.
void FormSection::refresh()
{
    if (!m_context)
        return;
    // A section the session no longer lists has nothing to reload.
    if (sectionAt(m_context->authorization(), m_sectionIndex))
        m_context->form().sections().getSectionForm(sectionID(), true);
    // Until the reply the engine holds no form: only the indicator shows.
    rebuild();
}
