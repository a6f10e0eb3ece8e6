#include "form_widgets/element_popup_menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include "data_parsers/caption_text.h"
#include "models/theme_model.h"

namespace element_popup_menu {

bool hasMenu(const PopupMenu &menu) { return menu.type != u"popNull"; }

// The panel stands apart from the page under it in every theme: its own
// background, a thin edge and a highlighted item in shades of the text colour.
static QString menuStyle(const ThemeModel &theme, const QColor &background)
{
    const QColor text = theme.textColor();
    const QColor panel = background.isValid() ? background : theme.backgroundColor();
    QColor edge = text;
    edge.setAlphaF(0.35f);
    QColor hover = text;
    hover.setAlphaF(0.12f);
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px 0px; }"
                          "QMenu::item { min-height: 48px; padding: 0px 32px 0px 16px; color: %3; }"
                          "QMenu::item:selected { background: %4; }")
        .arg(panel.name(QColor::HexArgb), edge.name(QColor::HexArgb), text.name(QColor::HexArgb),
             hover.name(QColor::HexArgb));
}

static QMenu *rootOf(QMenu *menu)
{
    QMenu *root = menu;
    while (auto *up = qobject_cast<QMenu *>(root->parentWidget()))
        root = up;
    return root;
}

namespace {

// Closes the menu once its owner hides: its page left or another covers it. A
// popup is a window of its own, which nothing else closes with the page.
class OwnerWatch final : public QObject {
public:
    OwnerWatch(QMenu *menu, QWidget *owner) : QObject(menu), m_menu(menu), m_owner(owner)
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_owner && e->type() == QEvent::Hide && m_menu)
            m_menu->close();
        return false;
    }

private:
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_owner;
};

} // namespace

void closeWithOwner(QMenu *menu, QWidget *owner)
{
    if (!menu || !owner)
        return;
    new OwnerWatch(menu, owner);
}

void loadPopupMenu(QMenu *menu, const QList<MenuItem> &items, const ThemeModel &theme, const Chosen &chosen)
{
    for (const MenuItem &item : items) {
        if (!item.menuItems.isEmpty()) {
            auto *sub = new QMenu(item.caption, menu);
            sub->setAccessibleName(item.caption);
            sub->setStyleSheet(menu->styleSheet());
            // Entries of a nested menu are built when it opens.
            const QList<MenuItem> children = item.menuItems;
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, children, &theme, chosen] {
                if (sub->actions().isEmpty())
                    loadPopupMenu(sub, children, theme, chosen);
            });
            QAction *a = menu->addMenu(sub);
            a->setText(literalCaption(item.caption));
        } else {
            QAction *a = menu->addAction(literalCaption(item.caption));
            const QString name = item.name;
            QObject::connect(a, &QAction::triggered, menu, [menu, name, chosen] {
                rootOf(menu)->close();
                if (chosen)
                    chosen(name);
            });
        }
    }
}

QMenu *showContextMenu(QWidget *owner, const PopupMenu &menu, QPoint tapPosition, const ThemeModel &theme,
                       const QColor &background, const Chosen &chosen)
{
    auto *m = new QMenu(owner);
    m->setObjectName(QStringLiteral("elementPopupMenu"));
    m->setStyleSheet(menuStyle(theme, background));
    loadPopupMenu(m, menu.menuItems, theme, chosen);
    // Keep the menu inside the window, opening from the anchor box.
    QPoint pos = tapPosition;
    if (owner) {
        const QWidget *w = owner->window();
        const QRect win(w->mapToGlobal(QPoint(0, 0)), w->size());
        const QSize hint = m->sizeHint();
        if (pos.x() + hint.width() > win.right())
            pos.setX(qMax(win.left(), pos.x() + 30 - hint.width()));
        if (pos.y() + hint.height() > win.bottom())
            pos.setY(qMax(win.top(), pos.y() + 30 - hint.height()));
    }
    QObject::connect(m, &QMenu::aboutToHide, m, &QObject::deleteLater);
    closeWithOwner(m, owner);
    m->popup(pos);
    return m;
}

} // namespace element_popup_menu
