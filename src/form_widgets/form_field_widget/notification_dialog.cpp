/*
 * Shows the form engine's notification list as cards on a bottom sheet and acts on them. The list
 * itself stays in FormNotifications: the sheet asks it to load or delete, and its changed signal
 * leads back to rebuild, which makes new rows only if what they show differs. The controls of a
 * row hold just its position, so deleteItem and openItem look the item up again and check the
 * range first. Opening an item runs its command through parseCommand, and the resulting Target
 * decides which of two program calls the form model gets.
 */
#include "form_widgets/form_field_widget/notification_dialog.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "data_parsers/logger.h"
#include "ui/keyboard_focus.h"
#include "ui/accessibility.h"
#include "ui/sheet_kit.h"
#include "json_models/notification.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "statement_widget/show_error.h"

namespace notification_dialog {

namespace {

// The row a control of the list belongs to.
constexpr char kRowProperty[] = "notificationRow";

// tail[from, to) when both ends are inside it and in order.
std::optional<QString> cut(const QString &tail, qsizetype from, qsizetype to)
{
    // An empty range passes: from 8 to 8 gives an empty text, not a failure. So a command with
    // nothing after "ProgId=" still parses, with an empty id.
    if (from < 0 || to < from || to > tail.size())
        return std::nullopt;
    return tail.mid(from, to - from);
}

// A one-line text cut with an ellipsis to the width it gets.
class ElidedLabel final : public QLabel {
public:
    // The label's own text gets shortened, so m_full, the accessible name and the tooltip keep the
    // whole of it.
    explicit ElidedLabel(const QString &full) : QLabel(full), m_full(full)
    {
        setTextFormat(Qt::PlainText);
        setAccessibleName(full);
        setToolTip(full);
        setMinimumWidth(0);
        // The width hint is ignored, so a long title can't widen its card, and the setText in
        // resizeEvent doesn't feed back into the width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        // Cut from m_full, not from the current text, so that a wider label gets its lost
        // characters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

} // namespace

std::optional<Target> parseCommand(const QString &command)
{
    // Without "params:{" the text is taken from its seventh character on.
    const qsizetype start = command.indexOf(QStringLiteral("params:{")) + 7;
    // A start equal to the size passes with an empty tail, which then fails on the missing
    // ",params".
    if (start > command.size())
        return std::nullopt;
    const QString tail = command.mid(start);
    // Both marks are looked for from the start of the tail and the first hit counts, so a value
    // that holds ",params" or a closing brace is cut short there.
    const qsizetype params = tail.indexOf(QStringLiteral(",params"));
    const qsizetype brace = tail.indexOf(u'}');
    if (params < 0 || brace < 0)
        return std::nullopt;
    Target t;
    // "Name" anywhere in the tail settles the form. Without a "Name=" such a command is refused;
    // it is not tried as a "ProgId" one.
    if (tail.contains(QStringLiteral("Name"))) {
        const qsizetype name = tail.indexOf(QStringLiteral("Name="));
        if (name < 0)
            return std::nullopt;
        // The offsets skip "Name=" (5) and ",params=" (8). For "params:{Name=abc,params=x}" the
        // tail is "{Name=abc,params=x}": the name is cut from 6 to 9 as "abc", the params from 17
        // to 18 as "x".
        const auto n = cut(tail, name + 5, params);
        const auto p = cut(tail, params + 8, brace);
        if (!n || !p)
            return std::nullopt;
        t.named = true;
        t.name = *n;
        t.params = *p;
        return t;
    }
    const qsizetype prog = tail.indexOf(QStringLiteral("ProgId="));
    const qsizetype bar = tail.indexOf(u'|');
    if (prog < 0 || bar < 0)
        return std::nullopt;
    // For the tail "{ProgId=12,params=34|5}" the marks stand at 1, 10, 20 and 22. The cuts are 8
    // to 10 for "12", 18 to 20 for "34" and 21 to 22 for "5". A bar before ",params" or after the
    // brace makes a cut run backwards, and the command is refused.
    const auto id = cut(tail, prog + 7, params);
    const auto doc = cut(tail, params + 8, bar);
    const auto type = cut(tail, bar + 1, brace);
    if (!id || !doc || !type)
        return std::nullopt;
    t.progId = *id;
    t.docId = *doc;
    t.typeId = *type;
    return t;
}

ContentButton::ContentButton(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("notificationContent"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    // It opens its notification: a button, not a text.
    accessibility::setRole(this, QAccessible::Button);
}

void ContentButton::mouseReleaseEvent(QMouseEvent *e)
{
    // A press that is dragged off the text and released elsewhere opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

void ContentButton::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit clicked();
        // Returning here leaves the key accepted, so it does not go on to the parent widgets as
        // well.
        return;
    }
    QLabel::keyPressEvent(e);
}

// The app must not be null, as its form and theme are used right away; showNotificationDialog
// checks this.
NotificationDialog::NotificationDialog(AppContext *app, Navigator *navigator, QWidget *parent)
    : Overlay(Kind::BottomSheet, parent), m_app(app), m_navigator(navigator),
      m_header(new SheetHeader(this, QStringLiteral("Уведомления"), 16)), m_list(new QWidget),
      m_rows(new QVBoxLayout(m_list))
{
    // The form engine closes this sheet with its message dialogs by this name.
    setObjectName(QStringLiteral("NotificationDialog"));
    setDismissible(false);
    setHeightFactor(0.94);
    m_header->setDragToClose(true);
    connect(m_header, &SheetHeader::titleClicked, this, [] { logger().i(QStringLiteral("notify")); });

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("notificationList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setObjectName(QStringLiteral("notificationRows"));
    m_rows->setContentsMargins(0, 10, 0, 10);
    m_rows->setSpacing(0);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);

    // Connected before the "list" request below, so that its answer is caught even if it comes
    // during that call.
    connect(&app->form().notifications(), &FormNotifications::changed, this, &NotificationDialog::rebuild);
    connect(&app->theme(), &ThemeModel::changed, this, &NotificationDialog::rebuild);
    rebuild();
    // The current list shows at once; the fresh one arrives with a notification.
    app->form().notifications().handleNotification(QStringLiteral("list"));
}

// Applies the colours on every run but replaces the rows only when their content or the theme type
// has changed. The old rows are dropped as a whole and made anew, with the keyboard focus carried
// over at the end.
void NotificationDialog::rebuild()
{
    if (!m_app)
        return;
    const ThemeColors c = ThemeColors::of(m_app->theme());
    styleSheetPanel(this, c);
    m_header->setColors(c);
    m_list->setStyleSheet(QStringLiteral("#notificationRows { background: %1; }").arg(cssColor(c.background)));
    if (auto *scroll = panel()->findChild<QScrollArea *>(QStringLiteral("notificationList")))
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(cssColor(c.background)));

    // The key of what is on show: the theme type, as the row colours depend on it, then one string
    // per item. The separator keeps field borders apart, so "ab" with "c" differs from "a" with
    // "bc". The command is not in the key; openItem reads it from the list at the click.
    QStringList shown{QString::number(int(m_app->theme().themeType()))};
    for (const NotificationItem &item : std::as_const(m_app->form().notifications().notifications))
        shown << (QStringList{item.iD, item.time, item.title, item.content,
                              item.isSameDay ? QStringLiteral("1") : QStringLiteral("0")}
                      .join(QChar(0x1f)));
    if (m_built && shown == m_shown)
        return;
    m_built = true;
    m_shown = std::move(shown);

    // Focus on a row's control moves to the same control of the nearest row
    // that is left (the one now in its place, else the one before it).
    QWidget *focused = QApplication::focusWidget();
    // Noted before the rows are taken out, as the focused control is one of those about to go.
    const bool focusInList = focused && m_list->isAncestorOf(focused);
    const int focusRow = focusInList ? focused->property(kRowProperty).toInt() : -1;
    const QString focusName = focusInList ? focused->objectName() : QString();
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Deleted later, not at once: the rebuild may run inside the clicked signal of a button in
        // this very row. The stretch at the end has no widget, so only its layout item is freed.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QString text = cssColor(c.text);
    const QList<NotificationItem> items = m_app->form().notifications().notifications;
    QList<QPointer<QWidget>> focusable; // the new rows' controls named as the focused one
    for (int i = 0; i < items.size(); ++i) {
        const NotificationItem &item = items.at(i);
        // An item not marked as of the same day gets a date line above its card. The time text is
        // cut by position: the first ten characters are the day, one separator is skipped, and the
        // clock time starts at index 11.
        if (!item.isSameDay) {
            auto *date = new QLabel(item.time.left(10));
            date->setObjectName(QStringLiteral("notificationDate"));
            date->setTextFormat(Qt::PlainText);
            date->setStyleSheet(QStringLiteral("color: %1; padding: 0 12px 4px 12px; font-size: 14px;").arg(text));
            m_rows->addWidget(date);
        }
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(10, 0, 10, 10);
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("notificationCard"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        // The background rule goes by object name, so it colours the card alone and not the
        // widgets inside it.
        card->setStyleSheet(QStringLiteral("#notificationCard { background: %1; border-radius: 10px; }"
                                           " QLabel { color: %2; font-size: 15px; }")
                                .arg(cssColor(c.fill), text));
        auto *shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 70));
        card->setGraphicsEffect(shadow);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 6, 4, 8);
        cardLayout->setSpacing(2);
        auto *row = new QHBoxLayout;
        auto *time = new QLabel(item.time.mid(11));
        time->setObjectName(QStringLiteral("notificationTime"));
        time->setTextFormat(Qt::PlainText);
        auto *title = new ElidedLabel(item.title);
        title->setObjectName(QStringLiteral("notificationTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("notificationDelete"));
        close->setAccessibleName(QStringLiteral("Удалить: ") + item.title);
        close->setToolTip(QStringLiteral("Удалить"));
        close->setAutoRaise(true);
        close->setIcon(homeIcon(QStringLiteral("close"), c.text));
        close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        // Lets the next rebuild find out which row a focused control belongs to; the content
        // button gets the same mark.
        close->setProperty(kRowProperty, i);
        // The captured position holds only as long as the rows match the list. A change of ids or
        // order alters the key, and the new rows come with new positions.
        connect(close, &QToolButton::clicked, this, [this, i] { deleteItem(i); });
        row->addWidget(time, 1);
        row->addWidget(title, 3);
        row->addWidget(close, 1, Qt::AlignRight);
        cardLayout->addLayout(row);
        auto *content = new ContentButton(item.content);
        content->setProperty(kRowProperty, i);
        // The card's title, day and time stand beside the text, where a
        // screen reader on the text does not go: it reads them with it.
        QStringList about{item.title, item.time.left(10), item.time.mid(11)};
        // Blank parts go, so that a notification without a title or time is not read out with
        // stray commas.
        about.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
        content->setAccessibleDescription(about.join(QStringLiteral(", ")));
        connect(content, &ContentButton::clicked, this, [this, i] { openItem(i); });
        // One pointer per item, so the index is the row. With three rows and the focus on row 2,
        // deleting that one leaves two, and min(2, 1) picks row 1; after deleting row 0, min(0, 1)
        // picks the row that moved up.
        if (focusInList)
            focusable << (focusName == close->objectName() ? static_cast<QWidget *>(close) : content);
        cardLayout->addWidget(content);
        holderLayout->addWidget(card);
        m_rows->addWidget(holder);
    }
    // Keeps a short list at the top. The loop above takes it out with the rows, so it has to be
    // added again here.
    m_rows->addStretch(1);
    if (!focusInList)
        return;
    // Once the new rows show (the layout shows them later).
    QPointer<QWidget> target = focusable.isEmpty() ? nullptr : focusable.value(qMin(focusRow, focusable.size() - 1));
    // With this dialog as the context, the queued call is dropped if the dialog is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            // The target is null when the list is now empty, or when another rebuild has removed
            // the row since. The focus then goes to the dialog's starting place, unless the dialog
            // has finished.
            if (target && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
            else if (!isFinished())
                keyboard_focus::focusInitial(this, this);
        },
        Qt::QueuedConnection);
}

void NotificationDialog::deleteItem(int i)
{
    if (!m_app || i < 0 || i >= m_app->form().notifications().notifications.size())
        return;
    FormNotifications &list = m_app->form().notifications();
    // Only the request is sent here; the card goes when the list reports its change and rebuild
    // runs.
    list.handleNotification(QStringLiteral("delete"), list.notifications.at(i).iD);
}

void NotificationDialog::openItem(int i)
{
    if (!m_app || i < 0 || i >= m_app->form().notifications().notifications.size())
        return;
    // A copy, so that the id and command stay valid if the calls below change the list.
    const NotificationItem item = m_app->form().notifications().notifications.at(i);
    const auto target = parseCommand(item.command);
    // A command that can't be cut apart ends in an error message, and no program is started.
    if (!target) {
        show_error::showMessage(m_navigator);
        return;
    }
    if (!m_app)
        return;
    // Not awaited: the program's pages come over this sheet.
    if (target->named) {
        logger().i(QStringLiteral("execABLProgramDeepLinkName ") + target->name + u' ' + target->params + u' ' +
                   item.iD);
        m_app->form().modals().execABLProgramDeepLinkName(this, item.iD, target->name, target->params);
    } else {
        logger().i(QStringLiteral("execABLProgramDeepLink ") + target->progId + u' ' + target->docId + u' ' +
                   target->typeId + u' ' + item.iD);
        m_app->form().modals().execABLProgramDeepLink(this, item.iD, target->progId, target->docId, target->typeId);
    }
}

} // namespace notification_dialog

notification_dialog::NotificationDialog *showNotificationDialog(Navigator *navigator, AppContext *app)
{
    if (!navigator || !app)
        return nullptr;
    // The navigator is passed twice: as the one that shows error messages, and as the parent that
    // owns the sheet.
    auto *sheet = new notification_dialog::NotificationDialog(app, navigator, navigator);
    navigator->open(sheet);
    return sheet;
}
