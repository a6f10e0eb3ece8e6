/*
 * Swaps the views of an asynchronous step and turns mouse drags into list refreshes. A subclass's
 * repeat() raises m_generation, shows the loading view and starts runStep(), which ends in
 * setView() or showFailure(); the error view's button leads back to repeat(). RefreshScrollArea
 * listens to the application's mouse events, measures a drag that began at the top of the list and
 * grows its header by that amount. Letting go past the threshold emits refreshRequested, which
 * AsyncFutureBuilderList answers with another repeat().
 */
#include "quorvit/ui/async_builder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "quorvit/ui/error_view.h"
#include "quorvit/ui/page_kit.h"
#include "ui/accessibility.h"

AsyncViewFrame::AsyncViewFrame(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// The type of the current view is the loading state itself, so no separate flag can fall out of
// step with it.
bool AsyncViewFrame::isLoading() const { return m_view && qobject_cast<LoadingWidget *>(m_view.data()); }

void AsyncViewFrame::setView(QWidget *view)
{
    if (m_view) {
        m_layout->removeWidget(m_view);
        m_view->hide();
        // Deletion has to wait for the event loop: the old view may be the sender of the signal
        // being handled, as when refreshRequested from a RefreshScrollArea leads through repeat()
        // to this line.
        m_view->deleteLater();
    }
    m_view = view;
    m_layout->addWidget(view, 1);
    view->show();
}

void AsyncViewFrame::showLoading() { setView(new LoadingWidget); }

void AsyncViewFrame::showFailure(Failure error)
{
    QPointer<AsyncViewFrame> self(this);
    // Taken before the call below, since that call moves error away.
    const QString trace = ErrorViewWidget::traceOf(error);
    setView(new ErrorViewWidget(std::move(error), trace, [self] {
        if (self)
            self->repeat();
    }));
}

RefresherHeader::RefresherHeader(QWidget *parent) : QWidget(parent), m_icon(new QLabel), m_text(new QLabel)
{
    setObjectName(QStringLiteral("refresherHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(m_icon);
    row->addWidget(m_text);
    row->addStretch(1);
    const QString color = QStringLiteral("color: %1; background: transparent;").arg(page_theme::primary.name());
    m_icon->setFont(page_theme::font(20));
    m_icon->setStyleSheet(color);
    m_text->setFont(page_theme::font(14));
    m_text->setStyleSheet(color);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    // At height 0 the header stays in the layout but takes no room until pull() gives it some.
    setFixedHeight(0);
    setStatus(Status::Idle);
}

void RefresherHeader::setStatus(Status status)
{
    m_status = status;
    switch (status) {
    case Status::Idle:
        m_icon->setText(QStringLiteral("↓"));
        m_text->setText(QStringLiteral("Потяните вниз, чтобы обновить"));
        break;
    case Status::CanRefresh:
        m_icon->setText(QStringLiteral("↻"));
        m_text->setText(QStringLiteral("Отпустите, чтобы обновить"));
        break;
    case Status::Other:
        m_icon->clear();
        m_text->clear();
        break;
    }
    m_icon->setVisible(status != Status::Other);
    m_text->setAccessibleName(m_text->text());
}

QString RefresherHeader::text() const { return m_text->text(); }

RefreshScrollArea::RefreshScrollArea(QWidget *content, QWidget *parent)
    : QScrollArea(parent), m_header(new RefresherHeader)
{
    setObjectName(QStringLiteral("certificateListArea"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("listHolder"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header scrolls in one column with the content, so its growing height pushes the list
    // down.
    column->addWidget(m_header);
    column->addWidget(content, 1);
    setWidget(holder);
    setStyleSheet(QStringLiteral(
        "QScrollArea, #listHolder, #listContent { background: transparent; }"
        " QScrollBar:vertical { width: 3px; background: transparent; margin: 3px 0 3px 0; }"
        " QScrollBar::handle:vertical { background: rgba(0,0,0,90); border-radius: 1px; min-height: 18px; }"
        " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    // Mouse events go to the cards and buttons inside the list, not to this area, so it filters at
    // the application and picks out its own in eventFilter().
    qApp->installEventFilter(this);
}

RefreshScrollArea::~RefreshScrollArea() { qApp->removeEventFilter(this); }

// The full distance decides the status while the height stops at 100: dy 59 is still Idle, 60 is
// CanRefresh, and 130 shows a header of 100. An upward drag counts as 0.
void RefreshScrollArea::pull(int dy)
{
    m_pulled = std::max(0, dy);
    m_header->setFixedHeight(std::min(m_pulled, 100));
    m_header->setStatus(m_pulled >= kThreshold ? RefresherHeader::Status::CanRefresh : RefresherHeader::Status::Idle);
}

// The decision is taken first and the state reset before the signal, because the listener replaces
// this area while the emit is still running.
void RefreshScrollArea::release()
{
    const bool refresh = m_pulled >= kThreshold;
    m_pulled = 0;
    m_pressY = -1;
    m_header->setFixedHeight(0);
    m_header->setStatus(RefresherHeader::Status::Idle);
    if (refresh)
        emit refreshRequested();
}

bool RefreshScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !(w == viewport() || viewport()->isAncestorOf(w)))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Global, since successive events may reach different child widgets, each with its own local
    // origin.
    const int y = int(mouse->globalPosition().y());
    if (type == QEvent::MouseButtonPress) {
        // A pull can begin only with the left button and the list at its very top; -1 means no
        // pull is possible until the next press.
        m_pressY = mouse->button() == Qt::LeftButton && verticalScrollBar()->value() == 0 ? y : -1;
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (m_pressY < 0 || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const int dy = y - m_pressY;
        // The first 10 pixels are left to the widget below, so a shaky tap stays a tap: pressed at
        // 300, a move to 310 passes on and one to 311 starts a pull of 11.
        if (dy <= 10 && m_pulled == 0)
            return false;
        pull(dy);
        return true;
    }
    // Release: a pull never also taps what it started on.
    const bool pulling = m_pulled > 0;
    if (pulling)
        release();
    // Members can still be used after release(), as setView() only schedules the replaced area for
    // deletion.
    m_pressY = -1;
    return pulling;
}

namespace async_builder_detail {

// The layout is returned without a parent; the caller's setLayout() takes it over together with
// its label.
QVBoxLayout *emptyListLayout(const QString &text)
{
    auto *column = new QVBoxLayout;
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("emptyText"));
    accessibility::setHeading(nullptr, label);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(page_theme::font(14));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(page_theme::primary.name()));
    column->addStretch(1);
    column->addWidget(label);
    column->addStretch(1);
    return column;
}

QVBoxLayout *itemColumn()
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(15, 0, 15, 20);
    column->setSpacing(0);
    return column;
}

} // namespace async_builder_detail
