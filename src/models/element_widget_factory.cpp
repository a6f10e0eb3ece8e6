#include "models/element_widget_factory.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {
// The sheet's own class tells a parked sheet apart at the cost of a cast.
class ParkedSheet final : public QWidget {};

// A hidden sheet of more widgets than this goes a slice a turn.
constexpr qsizetype kDeletedAtOnce = 400;
// The time one turn of the event loop spends deleting a sheet's widgets.
constexpr qint64 kDeleteStepMs = 10;

// Deletes the widgets of the hidden sheet it is a child of, oldest first, a
// bounded time a turn, and then the sheet (and itself with it): deleting
// thousands of widgets takes longer than a UI step may. Nothing of the sheet
// is on screen meanwhile.
class SheetDeleter final : public QObject {
public:
    explicit SheetDeleter(QWidget *sheet) : QObject(sheet), m_sheet(sheet)
    {
        m_nextTurn.setSingleShot(true);
        m_nextTurn.setInterval(0);
        connect(&m_nextTurn, &QTimer::timeout, this, &SheetDeleter::step);
        m_nextTurn.start();
    }

private:
    void step()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kDeleteStepMs) {
            // The deleter came last: widgets are ahead of it.
            QWidget *next = qobject_cast<QWidget *>(m_sheet->children().constFirst());
            if (!next) {
                m_sheet->deleteLater();
                return;
            }
            delete next;
        }
        m_nextTurn.start();
    }

    QWidget *m_sheet;
    QTimer m_nextTurn;
};
} // namespace

WidgetList::~WidgetList()
{
    for (auto &w : m_widgets) {
        if (w && w->parentWidget() != m_sheet)
            delete w.data();
    }
    QWidget *sheet = m_sheet.data();
    if (sheet && sheet->isHidden() && sheet->children().size() > kDeletedAtOnce)
        new SheetDeleter(sheet);
    else
        delete sheet;
}

void WidgetList::make() const
{
    if (!m_maker)
        return;
    // Taken first: the maker appends, and appending reads the sheet.
    const auto maker = std::move(m_maker);
    m_maker = nullptr;
    maker(const_cast<WidgetList &>(*this));
}

QWidget *WidgetList::sheet()
{
    make();
    if (!m_sheet) {
        m_sheet = new ParkedSheet;
        m_sheet->setObjectName(QStringLiteral("widgetSheet"));
    }
    return m_sheet;
}

bool WidgetList::isParkedSheet(const QWidget *widget)
{
    return widget && !widget->parentWidget() && dynamic_cast<const ParkedSheet *>(widget);
}

void WidgetList::append(QWidget *widget)
{
    if (!widget)
        return;
    m_widgets.emplace_back(widget);
    // Parenting in list order stacks a later widget over an earlier one; one
    // made on the sheet (see ElementWidgetFactory::targetList) is there already.
    QWidget *onto = sheet();
    if (widget->parentWidget() != onto)
        widget->setParent(onto);
    else if (onto->children().constLast() != widget)
        widget->raise();
    widget->show();
}

QList<QWidget *> WidgetList::widgets() const
{
    make();
    QList<QWidget *> out;
    out.reserve(qsizetype(m_widgets.size()));
    for (const auto &w : m_widgets) {
        if (w)
            out.append(w.data());
    }
    return out;
}

ElementWidgetFactory::~ElementWidgetFactory() = default;

QWidget *ElementWidgetFactory::shape(AppContext *, const FShape &, double) { return nullptr; }
QWidget *ElementWidgetFactory::label(AppContext *, const FLabel &, double, const PopupMenu &) { return nullptr; }
QWidget *ElementWidgetFactory::image(AppContext *, const FImage &, double) { return nullptr; }
QWidget *ElementWidgetFactory::checkBox(AppContext *, const FSectionCheckBox &, double) { return nullptr; }
QWidget *ElementWidgetFactory::radioButton(AppContext *, const FRadioButton &, double) { return nullptr; }
QWidget *ElementWidgetFactory::sectionEditor(AppContext *, const FSectionEditor &, double) { return nullptr; }
QWidget *ElementWidgetFactory::sectionPanel(AppContext *, const FSectionPanel &, double) { return nullptr; }
QWidget *ElementWidgetFactory::tabbedPages(AppContext *, const FTabbedPages &, double, const QList<WidgetListPtr> &)
{
    return nullptr;
}
QWidget *ElementWidgetFactory::categoryPanelGroup(AppContext *, const FCategoryPanelGroup &, double,
                                                  const QList<WidgetListPtr> &)
{
    return nullptr;
}
QWidget *ElementWidgetFactory::gradientPanel(AppContext *, const FGradientPanel &, double, double, double,
                                             WidgetListPtr, const PopupMenu &)
{
    return nullptr;
}
QWidget *ElementWidgetFactory::memo(AppContext *, const FMemo &, double) { return nullptr; }
QWidget *ElementWidgetFactory::button(AppContext *, const QString &, const FButton &, double, const PopupMenu &)
{
    return nullptr;
}
QWidget *ElementWidgetFactory::sectionPlaceholder() { return nullptr; }
