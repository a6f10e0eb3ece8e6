// The client as a screen reader reads it: its tree over the AT-SPI bus.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "form_widgets/form_field_widget/row_list_view.h"
#include "support/atspi_tree.h"
#include "support/test_env.h"
#include "ui/accessibility.h"

namespace {

// A custom-painted control of the kind the forms use.
class Painted final : public QWidget, public accessibility::Control {};

const atspi::Node *named(const atspi::Node &root, const QString &name)
{
    return root.find([&name](const atspi::Node &n) { return n.name == name; });
}

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readerSeesWidgets();
    void fieldValues_data();
    void fieldValues();
    void readingOrder();
    void typedText_data();
    void typedText();
    void focusBeforeCaret();
    void treeRowUnfolds();
    void plainFieldReadWhole_data();
    void plainFieldReadWhole();
    void screenHeading();
    void renamedButton();

private:
    std::unique_ptr<atspi::Reader> m_bus;
};

void TestScreenReader::initTestCase()
{
    initTestEnvironment();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QString why;
    m_bus = atspi::readThisProcess(&why);
    QVERIFY2(m_bus, qPrintable(why));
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

void TestScreenReader::fieldValues_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("busRole");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("number");
    QTest::newRow("choice") << int(QAccessible::ComboBox) << QStringLiteral("combo box") << QStringLiteral("Москва")
                            << QStringLiteral("Казань") << false;
    QTest::newRow("text") << int(QAccessible::EditableText) << QStringLiteral("text") << QStringLiteral("черновик")
                          << QString() << false;
    QTest::newRow("number") << int(QAccessible::SpinBox) << QStringLiteral("spin button") << QStringLiteral("2")
                            << QStringLiteral("3") << true;
}

// A field reads as what it shows, named by the caption on its left (its hint
// is its description), read-only; a new value is announced and read.
void TestScreenReader::fieldValues()
{
    QFETCH(int, role);
    QFETCH(QString, busRole);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, number);
    QDialog window;
    window.resize(300, 100);
    auto *caption = new Painted;
    caption->setParent(&window);
    accessibility::setRole(caption, QAccessible::StaticText);
    caption->setAccessibleName(QStringLiteral("Подпись"));
    caption->setGeometry(10, 10, 80, 20);
    auto *field = new Painted;
    field->setParent(&window);
    accessibility::setRole(field, QAccessible::Role(role));
    field->setFocusPolicy(Qt::StrongFocus);
    field->setAccessibleName(QStringLiteral("Подсказка"));
    field->setGeometry(100, 5, 150, 30);
    accessibility::setValue(field, before);
    accessibility::setState(field, accessibility::ReadOnly);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto node = m_bus->waitFor([&](const atspi::Node &n) { return n.role == busRole; });
    QVERIFY2(node, qPrintable(m_bus->lastTree().dump()));
    QCOMPARE(node->name, QStringLiteral("Подпись"));
    QCOMPARE(node->description, QStringLiteral("Подсказка"));
    QVERIFY(node->hasText);
    QCOMPARE(node->text, before);
    QVERIFY(node->has(QStringLiteral("read-only")));
    QCOMPARE(node->hasValue, number);
    if (number)
        QCOMPARE(node->value, before.toDouble());

    QVERIFY(m_bus->listen({QStringLiteral("object:text-changed"), QStringLiteral("object:property-change"),
                           QStringLiteral("object:selection-changed")}));
    // Qt learns of the listener after the listen call returns.
    int round = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString mark = before + QString::number(++round);
            accessibility::setValue(field, mark);
            return bool(m_bus->waitForEvent(
                [&](const atspi::Event &e) {
                    return e.sourceName == u"Подпись" && e.type.startsWith(u"object:text-changed:insert") &&
                           e.data == mark;
                },
                500));
        },
        10000));
    m_bus->clearEvents();
    accessibility::setValue(field, after);
    const auto heard = m_bus->waitForEvent(
        [](const atspi::Event &e) { return e.sourceName == u"Подпись" && e.type.startsWith(u"object:text-changed"); });
    QVERIFY2(heard, qPrintable(QString::number(m_bus->events().size())));
    node = m_bus->waitFor([&](const atspi::Node &n) { return n.role == busRole && n.text == after; });
    QVERIFY2(node, qPrintable(m_bus->lastTree().dump()));
    if (number)
        QCOMPARE(node->value, after.toDouble());
}

// Children are read as a person reads the screen, whatever order they were
// made in; a picture with no text that cannot be pressed is left out, one
// that can stays, and so is a bare drawing; a dialog is named by its heading.
void TestScreenReader::readingOrder()
{
    QDialog window;
    window.resize(300, 200);
    const auto place = [&window](const QString &name, QRect box, QAccessible::Role role, bool focus) {
        auto *w = new Painted;
        w->setParent(&window);
        accessibility::setRole(w, role);
        w->setAccessibleName(name);
        w->setGeometry(box);
        w->setFocusPolicy(focus ? Qt::StrongFocus : Qt::NoFocus);
        return w;
    };
    // Made bottom first, each row right to left.
    place(QStringLiteral("Низ справа"), {160, 150, 100, 30}, QAccessible::Button, true);
    place(QStringLiteral("Низ слева"), {10, 152, 100, 30}, QAccessible::Button, true);
    place(QString(), {10, 100, 30, 30}, QAccessible::Graphic, false);
    place(QString(), {50, 100, 30, 30}, QAccessible::Graphic, true)->setAccessibleName(QStringLiteral("Меню"));
    place(QStringLiteral("Середина"), {100, 100, 100, 30}, QAccessible::StaticText, false);
    // A bare drawing that holds nothing is left out as well.
    (new QWidget(&window))->setGeometry(250, 100, 10, 10);
    auto *heading = new QLabel(QStringLiteral("Заголовок"), &window);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setGeometry(10, 10, 200, 30);
    accessibility::setRole(&window, QAccessible::Dialog);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto dialog = m_bus->waitFor([](const atspi::Node &n) { return n.role == u"dialog"; });
    QVERIFY2(dialog, qPrintable(m_bus->lastTree().dump()));
    QCOMPARE(dialog->name, QStringLiteral("Заголовок"));
    QStringList order;
    for (const atspi::Node &c : dialog->children)
        order << c.name;
    QCOMPARE(order, QStringList({QStringLiteral("Заголовок"), QStringLiteral("Меню"), QStringLiteral("Середина"),
                                 QStringLiteral("Низ слева"), QStringLiteral("Низ справа")}));
    QVERIFY(named(*dialog, QStringLiteral("Меню")));
}

void TestScreenReader::typedText_data()
{
    QTest::addColumn<int>("echo");
    QTest::newRow("plain") << int(QLineEdit::Normal);
    QTest::newRow("password") << int(QLineEdit::Password);
    QTest::newRow("no echo") << int(QLineEdit::NoEcho);
}

// What is typed or set into a field reaches the bus as its text events,
// except a password's: those carry stars at most.
void TestScreenReader::typedText()
{
    QFETCH(int, echo);
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    edit->setAccessibleName(QStringLiteral("Поле"));
    edit->setEchoMode(QLineEdit::EchoMode(echo));
    auto *marker = new QLineEdit;
    marker->setAccessibleName(QStringLiteral("Метка"));
    layout->addWidget(edit);
    layout->addWidget(marker);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QVERIFY(m_bus->waitFor([](const atspi::Node &n) { return n.name == u"Поле"; }));
    QVERIFY(m_bus->listen({QStringLiteral("object:text-changed")}));
    // Qt learns of the listener after the listen call returns: the marker
    // is written until its text is heard, then the bus carries the field's.
    int round = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString mark = QString::number(++round);
            marker->setText(mark);
            return bool(m_bus->waitForEvent(
                [&](const atspi::Event &e) {
                    return e.sourceName == u"Метка" && e.type.startsWith(u"object:text-changed:insert") &&
                           e.data == mark;
                },
                500));
        },
        10000));
    m_bus->clearEvents();

    QTest::keyClicks(edit, QStringLiteral("secret"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    edit->setText(QStringLiteral("key1"));
    QCOMPARE(edit->text(), QStringLiteral("key1"));
    // The bus delivers in order: once the marker's text is there, so is the field's.
    marker->setText(QStringLiteral("end"));
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.sourceName == u"Метка" && e.type.startsWith(u"object:text-changed:insert") && e.data == u"end";
    }));
    QString inserted, removed;
    for (const atspi::Event &e : m_bus->events()) {
        if (e.sourceName != u"Поле")
            continue;
        if (e.type.startsWith(u"object:text-changed:insert"))
            inserted += e.data;
        else if (e.type.startsWith(u"object:text-changed:delete"))
            removed += e.data;
    }
    const QString said = inserted + removed;
    if (echo == QLineEdit::Normal) {
        QVERIFY2(inserted.endsWith(QStringLiteral("key1")), qPrintable(inserted));
        return;
    }
    // Not one typed character: stars at most.
    QVERIFY2(std::all_of(said.cbegin(), said.cend(), [](QChar c) { return c == u'*'; }), qPrintable(said));
}

// Tab into a line edit selects its text: the caret event, or the selection's.
static bool movesCaret(const atspi::Event &e)
{
    return e.type.startsWith(u"object:text-caret-moved") || e.type.startsWith(u"object:text-selection-changed");
}

// An empty field taking the focus is announced before its caret moves: a
// screen reader that follows the caret otherwise takes the focus for old
// news and does not read the field's name.
void TestScreenReader::focusBeforeCaret()
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QPushButton(QStringLiteral("Первое"));
    auto *edit = new QLineEdit;
    edit->setAccessibleName(QStringLiteral("Логин"));
    auto *probe = new QLineEdit;
    probe->setAccessibleName(QStringLiteral("Проба"));
    layout->addWidget(first);
    layout->addWidget(edit);
    layout->addWidget(probe);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QVERIFY(m_bus->waitFor([](const atspi::Node &n) { return n.name == u"Логин"; }));
    // Qt learns of a new listener over the bus, after the listen call
    // returns: a field of its own is focused until its caret is heard.
    QVERIFY(m_bus->listen({QStringLiteral("object:state-changed:focused"), QStringLiteral("object:text-caret-moved"),
                           QStringLiteral("object:text-selection-changed"),
                           QStringLiteral("object:property-change:accessible-name")}));
    m_bus->clearEvents();
    QVERIFY(QTest::qWaitFor(
        [&] {
            first->setFocus();
            probe->setFocus(Qt::TabFocusReason);
            return bool(
                m_bus->waitForEvent([](const atspi::Event &e) { return e.sourceName == u"Проба" && movesCaret(e); },
                                    500));
        },
        10000));
    first->setFocus();
    QTRY_VERIFY(first->hasFocus() && window.isActiveWindow());
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.sourceName == u"Первое" && e.type.startsWith(u"object:state-changed:focused") && e.detail1 == 1;
    }));
    m_bus->clearEvents();
    edit->setFocus(Qt::TabFocusReason);
    // A change sent after all that setFocus sends.
    first->setAccessibleName(QStringLiteral("Конец"));
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.sourceName == u"Логин" && e.type.startsWith(u"object:state-changed:focused") && e.detail1 == 1;
    }));
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) { return e.sourceName == u"Логин" && movesCaret(e); }));
    QStringList order;
    for (const atspi::Event &e : m_bus->events())
        if (e.sourceName == u"Логин" && (movesCaret(e) || e.detail1 == 1))
            order << e.type.section(u':', 0, 1);
    QVERIFY2(!order.isEmpty() && order.first() == u"object:state-changed", qPrintable(order.join(u',')));
    // Told once: Qt's own focus event, coming after the caret, is no second
    // change (the field lost and took the focus again), which a screen
    // reader that keeps the last of equal changes would take for the news
    // and find old.
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.sourceName == u"Конец" && e.type.startsWith(u"object:property-change:accessible-name");
    }));
    int gained = 0, lost = 0;
    for (const atspi::Event &e : m_bus->events())
        if (e.sourceName == u"Логин" && e.type.startsWith(u"object:state-changed:focused"))
            ++(e.detail1 == 1 ? gained : lost);
    QCOMPARE(gained, 1);
    QCOMPARE(lost, 0);
}

// A tree's row reads as its own text, says that it unfolds, and unfolding
// it (by the reader's action or the keyboard) is told as it happens.
void TestScreenReader::treeRowUnfolds()
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *rows = new RowListView;
    rows->setAccessibleName(QStringLiteral("Разделы"));
    rows->setMinimumSize(300, 200);
    layout->addWidget(rows);
    QStringList names{QStringLiteral("Услуги"), QStringLiteral("Архив"), QStringLiteral("Справка")};
    // Two groups and a leaf; a group once unfolded stays so.
    QList<int> unfolded{0, 0, -1};
    RowListView::Delegate d;
    d.height = [](int, int) { return 30; };
    d.paint = [](QPainter &, int, const QRect &, const RowListView::RowState &) {};
    d.button = [&unfolded](int i, const QRect &r) {
        return unfolded.value(i) >= 0 ? QRect(r.topLeft(), QSize(30, 30)) : QRect();
    };
    d.text = [&names](int i) { return names.value(i); };
    d.buttonText = [](int) { return QStringLiteral("Раскрыть"); };
    d.expansion = [&unfolded](int i) { return unfolded.value(i, -1); };
    rows->setDelegate(d);
    rows->setKeys({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    connect(rows, &RowListView::buttonTapped, rows, [&unfolded, rows](int i) {
        unfolded[i] = 1;
        rows->repaintRows();
    });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    rows->setFocus();

    auto group = m_bus->waitFor([](const atspi::Node &n) { return n.name == u"Услуги"; });
    QVERIFY2(group, qPrintable(m_bus->lastTree().dump()));
    // No child of its own: a reader reads a cell by its children when it has any.
    QVERIFY2(group->children.isEmpty(), qPrintable(group->dump()));
    QVERIFY(group->has(QStringLiteral("expandable")) && group->has(QStringLiteral("collapsed")));
    QVERIFY(!group->has(QStringLiteral("expanded")));
    QVERIFY2(group->actions.contains(QStringLiteral("expand")), qPrintable(group->actions.join(u',')));
    const atspi::Node *leaf = m_bus->lastTree().find([](const atspi::Node &n) { return n.name == u"Справка"; });
    QVERIFY(leaf && !leaf->has(QStringLiteral("expandable")) && !leaf->actions.contains(QStringLiteral("expand")));
    QVERIFY(!m_bus->lastTree().find([](const atspi::Node &n) { return n.name.contains(u"Раскрыть"); }));

    const atspi::Node *second = m_bus->lastTree().find([](const atspi::Node &n) { return n.name == u"Архив"; });
    QVERIFY(second);
    const QList<int> secondPath = second->path;

    // From the keyboard: Right unfolds the keyboard's row.
    QVERIFY(m_bus->listen({QStringLiteral("object:state-changed")}));
    m_bus->clearEvents();
    QTest::keyClick(rows, Qt::Key_Home);
    QTest::keyClick(rows, Qt::Key_Right);
    QVERIFY2(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.type == u"object:state-changed:expanded" && e.sourceName == u"Услуги" && e.detail1 == 1;
    }),
             qPrintable(QString::number(m_bus->events().size())));
    QVERIFY(m_bus->waitFor([](const atspi::Node &n) {
        return n.name == u"Услуги" && n.has(QStringLiteral("expanded")) && !n.has(QStringLiteral("collapsed"));
    }));

    // By the reader's action.
    QVERIFY(m_bus->doAction(secondPath, QStringLiteral("expand")));
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.type == u"object:state-changed:expanded" && e.sourceName == u"Архив" && e.detail1 == 1;
    }));
    // Each told once, and nothing of the row that did not change.
    QStringList told;
    for (const atspi::Event &e : m_bus->events())
        if (e.type == u"object:state-changed:expanded")
            told << e.sourceName;
    QCOMPARE(told, (QStringList{QStringLiteral("Услуги"), QStringLiteral("Архив")}));
}

void TestScreenReader::plainFieldReadWhole_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("echo");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("busRole");
    QTest::addColumn<QString>("busText");
    QTest::newRow("word") << QStringLiteral("demo") << int(QLineEdit::Normal) << false << QStringLiteral("text")
                          << QStringLiteral("demo");
    QTest::newRow("one digit") << QStringLiteral("1") << int(QLineEdit::Normal) << false << QStringLiteral("text")
                               << QStringLiteral("1");
    QTest::newRow("read-only zero") << QStringLiteral("0") << int(QLineEdit::Normal) << true << QStringLiteral("text")
                                    << QStringLiteral("0");
    QTest::newRow("password") << QStringLiteral("zx9q") << int(QLineEdit::Password) << false
                              << QStringLiteral("password text") << QString();
}

// A plain line edit (sign-in, registration, a parameter row) is read whole:
// Qt 6.4's own interface gives an empty attribute run at the first
// character, and a reader that walks the runs stops there. Its name, its
// hint as description, editable or read-only, as Qt reports them.
void TestScreenReader::plainFieldReadWhole()
{
    QFETCH(QString, value);
    QFETCH(int, echo);
    QFETCH(bool, readOnly);
    QFETCH(QString, busRole);
    QFETCH(QString, busText);
    accessibility::install();
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    edit->setAccessibleName(QStringLiteral("Значение"));
    edit->setPlaceholderText(QStringLiteral("Введите значение"));
    edit->setEchoMode(QLineEdit::EchoMode(echo));
    edit->setReadOnly(readOnly);
    edit->setText(value);
    layout->addWidget(edit);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto node = m_bus->waitFor([](const atspi::Node &n) { return n.name == u"Значение"; });
    QVERIFY2(node, qPrintable(m_bus->lastTree().dump()));
    QCOMPARE(node->role, busRole);
    QCOMPARE(node->description, QStringLiteral("Введите значение"));
    QVERIFY(node->hasText);
    QCOMPARE(node->text, busText);
    const QList<QPair<int, int>> whole{{0, int(value.size())}};
    QCOMPARE(node->textRuns, whole);
    QCOMPARE(node->has(QStringLiteral("editable")), !readOnly);
    QCOMPARE(node->has(QStringLiteral("read-only")), readOnly);
    QVERIFY(node->has(QStringLiteral("focusable")));
}

// A screen's heading reads as a heading, and the screen as a panel named by
// it (Orca says a named panel as the focus enters it, and passes a filler
// by); the name follows the heading's text.
void TestScreenReader::screenHeading()
{
    QDialog window;
    auto *outer = new QVBoxLayout(&window);
    auto *screen = new QWidget;
    auto *column = new QVBoxLayout(screen);
    auto *heading = new QLabel;
    accessibility::setHeading(screen, heading);
    heading->setText(QStringLiteral("Укажите регион"));
    auto *button = new QPushButton(QStringLiteral("Демо"));
    column->addWidget(heading);
    column->addWidget(button);
    outer->addWidget(screen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto node = m_bus->waitFor([](const atspi::Node &n) { return n.role == u"heading"; });
    QVERIFY2(node, qPrintable(m_bus->lastTree().dump()));
    QCOMPARE(node->name, QStringLiteral("Укажите регион"));
    const atspi::Node *panel = m_bus->lastTree().find([](const atspi::Node &n) {
        return n.role == u"panel" && n.find([](const atspi::Node &c) { return c.name == u"Демо"; });
    });
    QVERIFY2(panel, qPrintable(m_bus->lastTree().dump()));
    QCOMPARE(panel->name, QStringLiteral("Укажите регион"));
    heading->setText(QStringLiteral("Ошибка загрузки"));
    QVERIFY2(m_bus->waitFor([](const atspi::Node &n) { return n.role == u"panel" && n.name == u"Ошибка загрузки"; }),
             qPrintable(m_bus->lastTree().dump()));
}

// A button's new name reaches the bus with its text (Qt 6.4's bridge sends
// the object instead, and Orca, which says the new name of the control it
// is on, said nothing when an eye button became "Скрыть пароль").
void TestScreenReader::renamedButton()
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *eye = new QPushButton(QStringLiteral("Показать пароль"));
    layout->addWidget(eye);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    accessibility::install();
    QVERIFY(m_bus->waitFor([](const atspi::Node &n) { return n.name == u"Показать пароль"; }));
    QVERIFY(m_bus->listen({QStringLiteral("object:property-change:accessible-name")}));
    // Qt learns of the listener after the listen call returns.
    int round = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString name = QStringLiteral("Скрыть пароль ") + QString::number(++round);
            eye->setAccessibleName(name);
            return bool(m_bus->waitForEvent(
                [&](const atspi::Event &e) {
                    return e.type.startsWith(u"object:property-change:accessible-name") && e.data == name;
                },
                500));
        },
        10000));
}

LK_ATSPI_TEST_MAIN(TestScreenReader)
#include "tst_screen_reader.moc"
