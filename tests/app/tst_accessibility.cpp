// The roles, states and values custom controls report to a screen reader,
// set while no accessibility client is active.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

#include "ui/accessibility.h"

namespace {

class ControlWidget final : public QWidget, public accessibility::Control {};

std::unique_ptr<QWidget> makeWidget(bool control)
{
    return control ? std::unique_ptr<QWidget>(new ControlWidget) : std::make_unique<QWidget>();
}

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
