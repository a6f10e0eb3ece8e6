/*
 * Builds, paints and lays out the page of a modal form and sends the chosen result code to the
 * modal model. The constructor makes the widgets, connects the models' signals and then asks for
 * the form with buildModalDialog(). A model change leads to rebuild(), which applies the theme,
 * hands the widget list to the stack if the page is on top, and then calls place() for the
 * geometry and followBusy() for the indicators. Focus and scroll changes are queued, so that they
 * run once the new widgets and sizes are set.
 */
#include "section/modal_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "form_widgets/element_style.h"
#include "models/app_context.h"
#include "ui/navigator.h"
#include "section/form_drawer.h"
#include "section/page_app_bar.h"
#include "data_parsers/caption_text.h"
#include "ui/app_bar_button.h"
#include "ui/busy_amount.h"
#include "form_widgets/overlay_scroll_bar.h"
#include "form_widgets/widget_list.h"
#include "ui/keyboard_focus.h"
#include "ui/progress_circle.h"
#include "models/form_model.h"
#include "models/load_model.h"
#include "models/modal_result.h"
#include "models/param_model.h"
#include "models/theme_model.h"

namespace {
constexpr int kAppBarHeight = page_app_bar::kHeight;

// It has to stay a template: for a type without a loading member the requires expression is false
// and that branch is discarded, while in an ordinary function the missing member would not
// compile.
template <class Param>
bool addressSearchRunning(const Param &param)
{
    if constexpr (requires { param.loading; })
        return param.loading;
    else
        return false;
}
} // namespace

// The body and the form content start without a parent; setWidget() below hands each to its scroll
// area, which then owns it.
ModalDialog::ModalDialog(AppContext *context, const ButtonModel &reply, QWidget *parent)
    : QWidget(parent), m_context(context), m_reply(reply), m_mask(buttonMask(reply.params.buttons)),
      m_appBar(new QFrame(this)), m_back(new AppBarButton(AppBarButton::Icon::Back, QStringLiteral("Назад"), m_appBar)),
      m_title(new QLabel(m_appBar)), m_pageScroll(new QScrollArea(this)), m_body(new QWidget),
      m_formArea(new QWidget(m_body)), m_formScroll(new QScrollArea(m_formArea)), m_formContent(new QWidget),
      m_stack(new WidgetListHost(m_formContent)), m_loading(new ProgressCircle(m_body)),
      m_busy(new ProgressCircle(m_body)), m_busyAmount(new BusyAmount(m_body)), m_address(new ProgressCircle(m_body)),
      m_buttonRow(new QWidget(m_body)), m_pageBar(new OverlayScrollBar(m_pageScroll)),
      m_formBar(new OverlayScrollBar(m_formScroll))
{
    setObjectName(QStringLiteral("ModalDialog"));
    QHBoxLayout *bar = page_app_bar::setUp(m_appBar, m_back, m_title);
    bar->addWidget((new FormDrawer(m_context, FormDrawer::Page::Modal, this))->menuButton());
    m_title->setObjectName(QStringLiteral("modalTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_title, 50);
    // Balances the back arrow and the menu button so the title stays centred.
    bar->addSpacing(96);

    m_pageScroll->setObjectName(QStringLiteral("pageScroll"));
    m_pageScroll->setFrameShape(QFrame::NoFrame);
    m_pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // place() gives the body its size, which may be higher than the viewport; a resizable scroll
    // area would override it.
    m_pageScroll->setWidgetResizable(false);
    m_pageScroll->setWidget(m_body);
    m_body->setObjectName(QStringLiteral("modalBody"));
    m_formArea->setObjectName(QStringLiteral("formArea"));
    m_formScroll->setObjectName(QStringLiteral("formScroll"));
    m_formScroll->setFrameShape(QFrame::NoFrame);
    m_formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized by place() as well, since the form may be wider or higher than its area.
    m_formScroll->setWidgetResizable(false);
    m_formScroll->setWidget(m_formContent);
    m_formContent->setObjectName(QStringLiteral("formContent"));
    m_stack->setObjectName(QStringLiteral("formStack"));
    m_loading->setObjectName(QStringLiteral("loadingIndicator"));
    m_busy->setObjectName(QStringLiteral("busyIndicator"));
    m_address->setObjectName(QStringLiteral("addressIndicator"));
    m_buttonRow->setObjectName(QStringLiteral("buttonRow"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_appBar);
    column->addWidget(m_pageScroll, 1);

    // The row: a gap of 10, then each chosen button followed by a gap of 10.
    auto *row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    const QStringList captions = reply.jsonData.buttons;
    qint64 bitValue = 1;
    // Bit i of the mask stands for the button at position i. A mask of 5 is 1 + 4, so buttons 0
    // and 2 are made, with the codes of positions 0 and 2.
    for (int i = 0; i < 10; ++i, bitValue *= 2) {
        if (!(m_mask & bitValue))
            continue;
        // Captions are looked up by bit position, not by how many buttons were made. With mask 5
        // and two captions, button 2 finds no caption of its own and takes the default one at
        // index 2.
        const QString caption = i < captions.size() ? captions.at(i) : PersonalAccountModel::defaultButtons().value(i);
        auto *b = new QPushButton(literalCaption(caption), m_buttonRow);
        b->setObjectName(QStringLiteral("resultButton"));
        b->setAccessibleName(caption);
        b->setFixedHeight(40);
        // The caption's width is ignored, so the equal stretch factors give buttons with long and
        // short captions the same width.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        const QString code = modalResultCode(i);
        connect(b, &QPushButton::clicked, this, [this, code] {
            if (m_context)
                m_context->form().modals().closeQuery(code, this);
        });
        row->addWidget(b, 1, Qt::AlignVCenter);
        row->addSpacing(10);
        m_buttons << b;
    }
    // The mask can be non-zero and still choose no button: 1024 lies above the highest bit tested,
    // 512. The row is then shown with nothing but this stretch.
    if (m_buttons.isEmpty())
        row->addStretch(1);
    // Tests the mask, as place() does, so the row is shown exactly when place() reserves room for
    // it.
    m_buttonRow->setVisible(m_mask != 0);

    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_context)
            m_context->form().modals().closeQuery(QStringLiteral("2"), this);
    });
    if (m_context) {
        connect(&m_context->form().modals(), &FormModals::changed, this, &ModalDialog::rebuild);
        // The form area is as wide as the open section's form.
        connect(&m_context->form().sections(), &FormSections::changed, this, &ModalDialog::rebuild);
        connect(&m_context->theme(), &ThemeModel::changed, this, &ModalDialog::rebuild);
        // Load and parameter signals change the indicators alone, so they skip the painting and
        // layout of rebuild().
        connect(&m_context->load(), &LoadModel::changed, this, &ModalDialog::followBusy);
        connect(&m_context->load(), &LoadModel::amountChanged, this, &ModalDialog::followBusy);
        connect(&m_context->param(), &ParamModel::changed, this, &ModalDialog::followBusy);
    }
    // Draws the page once before the form is asked for. The signals are connected by now, so a
    // change announced during the build already reaches rebuild().
    rebuild();
    if (m_context)
        m_context->form().modals().buildModalDialog(reply.jsonData);
    // The page scroll view starts at offset 1.
    QTimer::singleShot(0, this, [this] { m_pageScroll->verticalScrollBar()->setValue(1); });
}

// The text is read as a decimal number and must be one as a whole: "5" gives 5, while "5;" or a
// number too large for 64 bits gives 0. Zero hides the button row and makes place() use the form's
// own height.
qint64 ModalDialog::buttonMask(const QString &buttons)
{
    bool ok = false;
    const qint64 mask = buttons.toLongLong(&ok);
    return ok ? mask : 0;
}

// The search is case-sensitive, and a caption without the word comes back unchanged. In "Отчет о
// расходах за май" the word starts at 8 and is 8 long, so the first 16 characters stay: "Отчет о
// расходах".
QString ModalDialog::titleFor(const QString &caption)
{
    static const QString word = QStringLiteral("расходах");
    const qsizetype at = caption.indexOf(word);
    return at < 0 ? caption : caption.left(at + word.size());
}

// Decides whether the back arrow shows. A page whose parent is no Navigator, the root page and a
// page alone on the stack have none.
bool ModalDialog::canPop() const
{
    auto *nav = qobject_cast<Navigator *>(parentWidget());
    return nav && nav->pageCount() > 1 && nav->rootPage() != this;
}

// May run at any time and repeatedly: it reads the whole state from the models. It runs on modal,
// section and theme changes and whenever the page is shown.
void ModalDialog::rebuild()
{
    if (!m_context)
        return;
    FormModals &form = m_context->form().modals();
    const ThemeModel &theme = m_context->theme();
    const bool standard = theme.themeType() == ThemeType::standart;
    // A desktop window has no bottom inset.
    form.setBottomInset(0);

    page_app_bar::paint(theme, m_appBar, m_back, m_title);
    m_back->setVisible(canPop());
    m_title->setText(titleFor(form.modalCaption));
    const QColor buttonText = standard ? QColor(Qt::black) : theme.onPrimaryColor();
    // Palette fills, not a page style sheet, so the element widgets keep the plain style.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_pageScroll), m_pageScroll->viewport(),
                       m_body, m_formArea, static_cast<QWidget *>(m_formScroll), m_formScroll->viewport(),
                       m_formContent, static_cast<QWidget *>(m_stack)})
        element_style::fillBackground(w, theme.backgroundColor());
    element_style::styleScrollBar(m_pageBar);
    element_style::styleScrollBar(m_formBar);
    // Set on the row, so the rules reach the buttons inside it and not the form's element widgets.
    element_style::setStyleSheetIfNew(m_buttonRow,
                                      QStringLiteral("#resultButton { background: %1; color: %2; border: none;"
                                                     " border-radius: 4px; font-size: 12px; padding: 0 4px; }"
                                                     "#resultButton:pressed { background: %3; }")
                                          .arg(theme.primarySwatch().base.name(QColor::HexArgb),
                                               buttonText.name(QColor::HexArgb),
                                               theme.primarySwatch().base.darker(115).name(QColor::HexArgb)));
    m_loading->setColor(theme.primarySwatch().base);
    m_busy->setColor(theme.primarySwatch().base);
    m_busyAmount->setColors(theme.textColor(), theme.backgroundColor());
    m_address->setColor(theme.primarySwatch().base);

    // Only the top modal page shows the top modal form's widgets.
    auto *nav = qobject_cast<Navigator *>(parentWidget());
    // Without a navigator the page counts as the top one. A covered page keeps the list it has
    // until a rebuild() finds it on top again, because the model's list then belongs to another
    // page.
    if (!nav || nav->topPage() == this) {
        const bool empty = !form.modalWidgets || form.modalWidgets->isEmpty();
        // This must come before setList(): focusNewForm() notes the focused control while the old
        // form's widgets are still in the stack. The same list drawn again, as after a theme
        // change, has the same address and leaves the focus where it is.
        if (!empty && nav && form.modalWidgets.get() != m_focusedList) {
            m_focusedList = form.modalWidgets.get();
            focusNewForm();
        }
        m_stack->setList(empty ? WidgetListPtr() : form.modalWidgets);
        m_formArea->setVisible(!empty);
        m_loading->setVisible(empty);
        scheduleScrollJump();
    }
    place();
    followBusy();
}

// A form that comes (the page's first, or one in place of the last) takes
// the focus at its first control, as a page does, rather than leaving it on
// "Назад" or on a control that went with the old form: a screen reader then
// reads it at once. A control of the same kind and name in the new form
// keeps the focus that its namesake had.
void ModalDialog::focusNewForm()
{
    QWidget *now = QApplication::focusWidget();
    const bool inForm = now && m_formArea->isAncestorOf(now);
    // Not yet in this page (it is being shown), or left on the back arrow.
    const bool unplaced = !now || !isAncestorOf(now) || now == m_back;
    // A focus on a result button or the menu button was put there on purpose and stays.
    if (!inForm && !unplaced)
        return;
    // Copies of the control's traits rather than a pointer to it, since the control may be gone
    // when the queued call below runs.
    struct Was {
        QByteArray className;
        QString name;
        QString id;
    };
    const Was was = inForm ? Was{now->metaObject()->className(), now->accessibleName(), now->objectName()} : Was{};
    QPointer<ModalDialog> self(this);
    // Once the new widgets show, and after the navigator has put back a focus the old form lost.
    QMetaObject::invokeMethod(
        this,
        [self, was, inForm] {
            if (!self)
                return;
            // Another page or an overlay that opened in the meantime keeps the focus.
            auto *nav = qobject_cast<Navigator *>(self->parentWidget());
            if (nav && (nav->topPage() != self || nav->topOverlay()))
                return;
            QWidget *focus = QApplication::focusWidget();
            // Moved on by the user meanwhile: to the buttons or the menu.
            if (focus && focus != nav && focus != self && focus != self->m_back &&
                !self->m_formArea->isAncestorOf(focus))
                return;
            const QList<QWidget *> stops = keyboard_focus::tabStops(self->m_formArea);
            QWidget *target = nullptr;
            // The class, accessible name and object name must all match. If several controls do,
            // the first in tab order wins.
            if (inForm)
                for (QWidget *w : stops)
                    if (w->metaObject()->className() == was.className && w->accessibleName() == was.name &&
                        w->objectName() == was.id) {
                        target = w;
                        break;
                    }
            // The choice falls back step by step: the namesake, then the form's initial control,
            // then the first result button. If none exists, the focus does not move.
            if (!target)
                target = keyboard_focus::initialFocus(self->m_formArea);
            if (!target && !self->m_buttons.isEmpty())
                target = self->m_buttons.first();
            if (target && target != focus) {
                target->setFocus(Qt::OtherFocusReason);
                keyboard_focus::ensureVisible(target);
            }
        },
        Qt::QueuedConnection);
}

// Sets the geometry by hand, in two ways. With result buttons the body fills the window below the
// app bar and the form scrolls inside its own area. With mask 0 the body and the area are as high
// as the form, so the page scroll view does the scrolling. Call it again after a change of window
// size, form size or bottom inset.
void ModalDialog::place()
{
    if (!m_context)
        return;
    const FormModals &form = m_context->form().modals();
    const FormSections &section = m_context->form().sections();
    // The sizes are those of the whole window, app bar included, which is why the bar's height is
    // subtracted below.
    const QWidget *win = window() != this ? window() : this;
    const double H = win->height();
    const double W = win->width();
    const int u = form.bottomInset;
    const int boxWidth = m_pageScroll->viewport()->width();
    const double boxHeight = m_mask != 0 ? H - kAppBarHeight : form.modalHeight;
    m_body->resize(boxWidth, int(boxHeight));
    // For a window 800 high with no inset, the body is 800 - 56 = 744 high and the form area 800 -
    // 150 = 650.
    const double areaHeight = m_mask != 0 ? H - 150 - 30 * u : form.modalHeight;
    m_formArea->setGeometry(0, 0, int(W), int(areaHeight));
    m_formScroll->setGeometry(0, 0, int(W), int(areaHeight));
    // At least as wide as the viewport: a form width of 400 in a viewport of 600 gives 600, a form
    // width of 900 stays 900.
    const int contentWidth = int(qMax(section.formWidth, double(m_formScroll->viewport()->width())));
    m_formContent->resize(contentWidth, int(form.modalHeight));
    m_stack->setGeometry(0, 0, contentWidth, int(form.modalHeight));
    const QPoint centre(boxWidth / 2, int(boxHeight / 2));
    for (ProgressCircle *c : {m_loading, m_busy, m_address}) {
        c->move(centre - QPoint(c->width() / 2, c->height() / 2));
        c->raise();
    }
    // Placed after the circle has moved, as its position is taken from the circle.
    m_busyAmount->placeUnder(m_busy);
    m_busyAmount->raise();
    if (m_mask != 0) {
        // With a window height of 800 and no inset, the row starts at 800 - 240 + 56 = 616 and is
        // 744 - 616 = 128 high. It begins 34 pixels above the lower edge of the form area (650),
        // so it has to be raised to stay on top and get the clicks there.
        const int top = int(H - 240 - 60 * u + kAppBarHeight);
        m_buttonRow->setGeometry(0, top, boxWidth, qMax(0, int(boxHeight) - top));
        m_buttonRow->raise();
    }
}

// Switches the indicators on and off without moving the circles; they stay where place() put them.
void ModalDialog::followBusy()
{
    if (!m_context)
        return;
    m_busy->setVisible(m_context->load().isBlocked());
    m_busyAmount->follow(m_context->load(), m_busy);
    m_address->setVisible(addressSearchRunning(m_context->param()));
}

// rebuild() calls this before place(), so the jump waits for the event loop. A scroll bar clamps
// its value to its current range, and an offset set before the body has its new height could be
// cut short. With no offset waiting, the view stays where it is.
void ModalDialog::scheduleScrollJump()
{
    QPointer<ModalDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_context)
            return;
        FormModals &form = self->m_context->form().modals();
        if (const std::optional<double> offset = form.takeScrollOffset())
            self->m_pageScroll->verticalScrollBar()->setValue(int(*offset));
    });
}

// A new size changes no colours or lists, so the geometry alone is redone.
void ModalDialog::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    place();
}

// While another page was on top, rebuild() left this page's form alone; showing the page again
// catches up.
void ModalDialog::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    rebuild();
}
