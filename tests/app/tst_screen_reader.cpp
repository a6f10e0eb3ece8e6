// The client as a screen reader reads it: its tree over the AT-SPI bus.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <unistd.h>

#include "support/atspi_tree.h"
#include "support/test_env.h"

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readerSeesWidgets();

private:
    std::unique_ptr<atspi::Reader> m_bus;
};

void TestScreenReader::initTestCase()
{
    initTestEnvironment();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_bus = std::make_unique<atspi::Reader>();
    QVERIFY2(m_bus->isReady(), qPrintable(m_bus->error()));
    QVERIFY(m_bus->attach(getpid()));
}

// The reader's own check: plain Qt widgets read back with their role, name,
// text, states and extents, children in order.
void TestScreenReader::readerSeesWidgets()
{
    QDialog window;
    window.setWindowTitle(QStringLiteral("Проба"));
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(QStringLiteral("абв"));
    edit->setAccessibleName(QStringLiteral("Поле"));
    auto *button = new QPushButton(QStringLiteral("Готово"));
    layout->addWidget(edit);
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto frame = m_bus->waitFor([](const atspi::Node &n) { return n.name == u"Проба"; });
    QVERIFY2(frame, qPrintable(m_bus->lastTree().dump()));
    QCOMPARE(frame->role, QStringLiteral("dialog"));
    const atspi::Node *field = frame->find([](const atspi::Node &n) { return n.name == u"Поле"; });
    const atspi::Node *press = frame->find([](const atspi::Node &n) { return n.name == u"Готово"; });
    QVERIFY2(field && press, qPrintable(frame->dump()));
    QCOMPARE(field->role, QStringLiteral("text"));
    QVERIFY(field->hasText);
    QCOMPARE(field->text, QStringLiteral("абв"));
    QVERIFY(field->has(QStringLiteral("editable")));
    QCOMPARE(press->role, QStringLiteral("push button"));
    QVERIFY(press->has(QStringLiteral("focusable")));
    QVERIFY(press->actions.contains(QStringLiteral("Press")) || press->actions.contains(QStringLiteral("press")));
    QCOMPARE(press->extents.size(), button->size());
    QCOMPARE(press->extents.topLeft(), button->mapToGlobal(QPoint(0, 0)));
    QVERIFY(field->extents.bottom() < press->extents.top());
    QVERIFY(field->path.size() == press->path.size() && field->path.last() < press->path.last());

    // Pressed through the bus as a screen reader presses it.
    bool clicked = false;
    connect(button, &QPushButton::clicked, this, [&clicked] { clicked = true; });
    QVERIFY(m_bus->doAction(press->path, press->actions.first()));
    QTRY_VERIFY(clicked);
}

LK_ATSPI_TEST_MAIN(TestScreenReader)
#include "tst_screen_reader.moc"
