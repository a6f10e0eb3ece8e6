/*
 * Shows a failure as a panel with a picture, its text, a folding trace and a repeat button.
 * ErrorViewWidget makes its texts from the Failure once, in its constructor, and hands the trace
 * to ErrorDetailsView. That view holds the trace and an expanded flag; a change of the flag tears
 * down its column and builds it again in the other state, so pointers to its child widgets do not
 * outlast a toggle. The repeat button runs the caller's callback, which may remove the panel.
 */
#include "quorvit/ui/error_view.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "quorvit/ui/page_kit.h"

namespace {

// The package's error picture, 50 wide: a red disc with a white bar.
QPixmap errorPicture()
{
    QPixmap pix(50, 50);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(page_theme::error);
    p.setPen(Qt::NoPen);
    // The shapes share the centre 25 of the 50 square: the disc spans 2 to 48, and the mark runs
    // from 11 to 39, with the bar 19 high, a gap of 3 and a dot 6 high.
    p.drawEllipse(QRectF(2, 2, 46, 46));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(22, 11, 6, 19), 3, 3);
    p.drawEllipse(QRectF(22, 33, 6, 6));
    return pix;
}

} // namespace

ErrorDetailsView::ErrorDetailsView(QString stackTrace, QWidget *parent)
    : QWidget(parent), m_stackTrace(std::move(stackTrace)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("errorDetailsView"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
}

void ErrorDetailsView::setExpanded(bool on)
{
    // Rebuilding replaces the widgets and loses the scroll position, so a call that changes
    // nothing stops here.
    if (m_expanded == on)
        return;
    m_expanded = on;
    rebuild();
}

void ErrorDetailsView::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so both are released separately. The
    // widgets go through deleteLater() because a toggle runs inside the clicked signal of one of
    // them, and the sender must outlive its own signal.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        // The button row is a nested layout whose widgets belong to this view, not to the row, so
        // they need releasing too. This goes one level deep, which fits the layouts built below; a
        // deeper one would leave its widgets behind.
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget())
                    w->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    if (!m_expanded) {
        auto *more = new SmoothButton(QStringLiteral("Подробнее"));
        more->setObjectName(QStringLiteral("moreButton"));
        connect(more, &QAbstractButton::clicked, this, [this] { setExpanded(true); });
        m_column->addWidget(more, 0, Qt::AlignHCenter);
        return;
    }
    auto *row = new QHBoxLayout;
    auto *hide = new SmoothButton(QStringLiteral("Скрыть"));
    hide->setObjectName(QStringLiteral("hideButton"));
    connect(hide, &QAbstractButton::clicked, this, [this] { setExpanded(false); });
    auto *copy = new SmoothButton(QStringLiteral("Скопировать"));
    copy->setObjectName(QStringLiteral("copyButton"));
    connect(copy, &QAbstractButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_stackTrace); });
    row->addWidget(hide);
    row->addStretch(1);
    row->addWidget(copy);
    m_column->addLayout(row);
    m_column->addSpacing(10);

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("traceBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(
        QStringLiteral("#traceBox { background: %1; border-radius: 15px; }").arg(page_theme::background.name()));
    auto *shadow = new QGraphicsDropShadowEffect(box);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 0.5);
    shadow->setColor(QColor(0, 0, 0, 51));
    box->setGraphicsEffect(shadow);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 10, 0, 10);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("traceScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, #traceText { background: transparent; }"
        " QScrollBar:vertical { width: 3px; background: transparent; margin: 3px 0 3px 0; }"
        " QScrollBar::handle:vertical { background: rgba(0,0,0,90); border-radius: 1px; min-height: 18px; }"
        " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    auto *text = new QLabel(m_stackTrace);
    text->setObjectName(QStringLiteral("traceText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(page_theme::font(13));
    text->setContentsMargins(20, 0, 20, 0);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(text);
    // Before it is shown the view has no window of its own yet: the client's window is 720 high.
    const int windowHeight = window() != this && window()->height() > 100 ? window()->height() : 720;
    // A window 600 high gives 150, the fallback of 720 gives 180. The limit is worked out when the
    // trace is opened and does not follow a later resize.
    const int limit = windowHeight / 4;
    text->adjustSize();
    scroll->setMaximumHeight(limit);
    // Estimates the text's height at a width of 300. With a limit of 180, a text 40 high gives a
    // minimum of 42, while one 500 high makes minimum and maximum both 180, a fixed box that
    // scrolls.
    scroll->setMinimumHeight(std::min(limit, text->heightForWidth(300) + 2));
    boxLayout->addWidget(scroll);
    m_column->addWidget(box);
    m_column->addSpacing(10);
}

ErrorViewWidget::ErrorViewWidget(Failure error, QString stackTrace, std::function<void()> onRepeat, QString repeatText,
                                 QWidget *parent)
    : QWidget(parent), m_onRepeat(std::move(onRepeat))
{
    setObjectName(QStringLiteral("errorView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("errorPicture"));
    picture->setPixmap(errorPicture());
    picture->setAlignment(Qt::AlignCenter);
    picture->setContentsMargins(0, 5, 0, 5);
    picture->setAccessibleName(QStringLiteral("Ошибка"));
    column->addWidget(picture);
    auto *text = new QLabel(_resolveError(error));
    text->setObjectName(QStringLiteral("errorText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(page_theme::font(14, 600));
    text->setContentsMargins(0, 5, 0, 5);
    text->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    column->addWidget(text);
    // A trace given by the caller wins; an empty one is replaced by the text traceOf() makes from
    // the failure.
    auto *details = new ErrorDetailsView(stackTrace.isEmpty() ? traceOf(error) : stackTrace);
    auto *detailsBox = new QHBoxLayout;
    detailsBox->setContentsMargins(10, 0, 10, 0);
    detailsBox->addWidget(details);
    column->addLayout(detailsBox);
    column->addSpacing(10);
    auto *repeat = new SmoothButton(repeatText);
    repeat->setObjectName(QStringLiteral("repeatButton"));
    connect(repeat, &QAbstractButton::clicked, this, &ErrorViewWidget::onRepeatButtonTap);
    column->addWidget(repeat, 0, Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(1);
}

QString ErrorViewWidget::_resolveError(const Failure &error)
{
    const QString message = error.message.isEmpty() ? QStringLiteral("Неизвестная ошибка") : error.message;
    return error.details.isEmpty() ? message : message + u'\n' + error.details;
}

QString ErrorViewWidget::traceOf(const Failure &error)
{
    // A failure with neither text gives an empty trace. With details "B" alone the result is
    // "ApiResponseException. null B".
    if (error.message.isEmpty() && error.details.isEmpty())
        return QString();
    // In the words of the package's log line for it.
    return QStringLiteral("ApiResponseException. ") +
           (error.message.isEmpty() ? QStringLiteral("null") : error.message) + u' ' + error.details;
}

void ErrorViewWidget::onRepeatButtonTap()
{
    // An empty callback makes the button do nothing. Running a local copy keeps the callable alive
    // even when it destroys this widget and m_onRepeat with it, and no member is touched
    // afterwards.
    if (m_onRepeat) {
        auto onRepeat = m_onRepeat; // the repeat replaces this panel
        onRepeat();
    }
}
