#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;

// The entries of a drawer's column, declared top to bottom on every pass: an
// entry already there is kept (its caller updates it in place), a new one is
// made, one no longer declared goes. The keyboard stays on the control it is
// on; when that control's entry goes, it moves to the nearest entry left
// (the next one, else the one before). Entries are told apart by object name
// and, for names that repeat, by their rank among those of that name.
class DrawerBuilder final : public QObject {
    Q_OBJECT
public:
    // Lays the entries into layout, which belongs to a widget (the builder's parent).
    explicit DrawerBuilder(QBoxLayout *layout);

    // The builder of the column laid out by the widget's box layout, made
    // (with a layout from makeLayout) on the first call.
    static DrawerBuilder *of(QWidget *column, const std::function<QBoxLayout *(QWidget *)> &makeLayout);

    // Starts a pass.
    void begin();
    // The entry of that name: the one from the last pass, else make()'s;
    // laid out with the stretch and alignment given.
    template <class W, class Make>
    W *entry(const QString &name, const Make &make, int stretch = 0, Qt::Alignment alignment = {})
    {
        return static_cast<W *>(place(
            name, [&make]() -> QWidget * { return make(); }, stretch, alignment));
    }
    void addSpacing(int size);
    void addStretch(int stretch = 1);
    // Ends the pass: the layout in the declared order, the entries left out gone.
    void finish();

    // The entries' object names, top to bottom.
    QStringList names() const;
    // Sets the widget's style sheet unless it has it already (each new sheet
    // polishes the widget and all it holds again).
    static void restyle(QWidget *w, const QString &sheet);

private:
    struct Item {
        QPointer<QWidget> widget;
        int spacing = -1;
        int stretch = -1;
        Qt::Alignment alignment = {};
    };
    QWidget *place(const QString &name, const std::function<QWidget *()> &make, int stretch, Qt::Alignment alignment);

    QBoxLayout *m_layout;
    QList<QPointer<QWidget>> m_entries; // of the last finished pass, in order
    QList<Item> m_pass;
    bool m_open = false;
};
