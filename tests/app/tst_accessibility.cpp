// The roles, states and values custom controls report to a screen reader,
// whether they were set before or after an accessibility client came.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/accessibility.h"

namespace {

class ControlWidget final : public QWidget, public accessibility::Control {};

std::unique_ptr<QWidget> makeWidget(bool control)
{
    return control ? std::unique_ptr<QWidget>(new ControlWidget) : std::make_unique<QWidget>();
}

struct Seen {
    QAccessible::Event type;
    QObject *object;
    QAccessible::State changed;
    QVariant value;
};

std::vector<Seen> g_seen;

void record(QAccessibleEvent *event)
{
    Seen s{event->type(), event->object(), {}, {}};
    if (event->type() == QAccessible::StateChanged)
        s.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
    if (event->type() == QAccessible::ValueChanged)
        s.value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
    g_seen.push_back(s);
}

// Accessibility switched on with every event recorded, for one test.
struct ActiveClient {
    ActiveClient()
    {
        g_seen.clear();
        previous = QAccessible::installUpdateHandler(record);
        QAccessible::setActive(true);
    }
    ~ActiveClient()
    {
        QAccessible::setActive(false);
        QAccessible::installUpdateHandler(previous);
        g_seen.clear();
    }
    std::vector<Seen> of(QObject *object, QAccessible::Event type) const
    {
        std::vector<Seen> out;
        for (const Seen &s : g_seen)
            if (s.object == object && s.type == type)
                out.push_back(s);
        return out;
    }
    QAccessible::UpdateHandler previous = nullptr;
};

} // namespace

class TstAccessibility : public QObject {
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<bool>("control");
        QTest::newRow("control") << true;
        QTest::newRow("plain widget") << false;
    }

    void setWhileInactive_data() { kinds_data(); }
    // Set with no client: what the interface reports once one asks.
    void setWhileInactive()
    {
        QFETCH(bool, control);
        QVERIFY(!QAccessible::isActive());
        auto w = makeWidget(control);
        accessibility::setRole(w.get(), QAccessible::CheckBox);
        w->setAccessibleName(QStringLiteral("Согласие"));
        accessibility::setState(w.get(), accessibility::Checkable | accessibility::Checked);
        accessibility::setValue(w.get(), QStringLiteral("да"));
        QCOMPARE(accessibility::state(w.get()), unsigned(accessibility::Checkable | accessibility::Checked));

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w.get());
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Согласие"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("да"));
        QVERIFY(iface->state().checkable);
        QVERIFY(iface->state().checked);
        QVERIFY(!iface->state().expandable);
    }

    void setWhileActive_data() { kinds_data(); }
    // With a client: a name made the interface before the role came; the
    // role still reaches it, and changes of state and value are announced once.
    void setWhileActive()
    {
        QFETCH(bool, control);
        auto w = makeWidget(control);
        ActiveClient client;
        if (!QAccessible::isActive())
            QSKIP("this platform keeps accessibility off");
        w->setAccessibleName(QStringLiteral("Раздел"));
        accessibility::setRole(w.get(), QAccessible::Button);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w.get());
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Раздел"));

        accessibility::setState(w.get(), accessibility::Expandable);
        accessibility::setState(w.get(), accessibility::Expandable);
        accessibility::setState(w.get(), accessibility::Expandable | accessibility::Expanded);
        const auto states = client.of(w.get(), QAccessible::StateChanged);
        QCOMPARE(states.size(), size_t(2));
        QVERIFY(states[0].changed.expandable);
        QVERIFY(states[1].changed.expanded);
        QVERIFY(!states[1].changed.expandable);
        QVERIFY(QAccessible::queryAccessibleInterface(w.get())->state().expanded);

        accessibility::setValue(w.get(), QString());
        accessibility::setValue(w.get(), QString());
        accessibility::setValue(w.get(), QStringLiteral("3"));
        const auto values = client.of(w.get(), QAccessible::ValueChanged);
        QCOMPARE(values.size(), size_t(2));
        QCOMPARE(values[1].value.toString(), QStringLiteral("3"));
    }

    // A plain widget's traits go with it: widgets made after it in its
    // place report nothing of them.
    void traitsGoWithTheirWidget()
    {
        for (int round = 0; round < 50; ++round) {
            auto w = std::make_unique<QWidget>();
            QCOMPARE(accessibility::state(w.get()), 0u);
            QCOMPARE(QAccessible::queryAccessibleInterface(w.get())->role(), QAccessible::Client);
            accessibility::setRole(w.get(), QAccessible::Graphic);
            accessibility::setState(w.get(), accessibility::HasPopup);
        }
    }
};

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
