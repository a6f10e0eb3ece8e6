// The form's own widgets and dialogs read over the accessibility bus as a
// screen reader reads them: a modal form's first focus, a pressed panel's
// name, page tabs, the progress dialog's stages, a notification card and
// the file chooser.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTranslator>

#include "engine/screens_fixture.h"
#include "form_widgets/form_field_widget/notification_dialog.h"
#include "form_widgets/tabbed_pages_widget.h"
#include "platform/file_share.h"
#include "section/modal_dialog.h"
#include "statement_widget/modal_progress.h"
#include "support/atspi_tree.h"
#include "support/documents_sample.h"
#include "ui/alert_dialog.h"

namespace {

QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QJsonObject element(const char *type, int left, int top, int width, int height, const QJsonObject &extra = {})
{
    QJsonObject o = extra;
    o["Type"] = type;
    o["Left"] = QString::number(left);
    o["Top"] = QString::number(top);
    o["Width"] = QString::number(width);
    o["Height"] = QString::number(height);
    return o;
}

QJsonObject modalForm(const QJsonObject &elements) { return modalFormObject(elements, "400"); }

QByteArray modalCommand(const QJsonObject &elements) { return modalDialogReply("M1", modalForm(elements), "Заявка"); }

// An arrow key as the window system delivers it to the focused widget
// (QTest's own path does not bring arrows to the tabs under xcb).
void arrow(QWidget *to, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

} // namespace

class TestReaderWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void modalFormFocus_data();
    void modalFormFocus();
    void pressedPanelName_data();
    void pressedPanelName();
    void pageTabs();
    void progressStages();
    void notificationCard();
    void fileDialogCells();

private:
    // The focused node once the bus shows this name focused.
    std::optional<atspi::Node> waitFocused(const QString &name);
    std::unique_ptr<atspi::Reader> m_bus;
};

void TestReaderWidgets::initTestCase()
{
    initTestEnvironment();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QString why;
    m_bus = atspi::readThisProcess(&why);
    QVERIFY2(m_bus, qPrintable(why));
}

std::optional<atspi::Node> TestReaderWidgets::waitFocused(const QString &name)
{
    return m_bus->waitFor([&name](const atspi::Node &n) { return n.has(QStringLiteral("focused")) && n.name == name; });
}

void TestReaderWidgets::modalFormFocus_data()
{
    QTest::addColumn<QString>("nextName");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("focused");
    // A new form: its first stop (its heading).
    QTest::newRow("new form") << "btnSave"
                              << "Сохранить"
                              << "Подробности";
    // The new form holds the pressed button again: it keeps the focus.
    QTest::newRow("same button again") << "btnMore"
                                       << "Подробнее"
                                       << "Подробнее";
    // A button of another element with the same text is another control.
    QTest::newRow("namesake of another element") << "btnOther"
                                                 << "Подробнее"
                                                 << "Подробности";
}

QWidget *named(QWidget *scope, const QString &name)
{
    for (QWidget *w : scope->findChildren<QWidget *>())
        if (w->accessibleName() == name && w->isVisible())
            return w;
    return nullptr;
}

// A modal form takes the focus at its first stop when it opens, and the form
// that "Подробнее" brings in its place takes it again: never "Назад", never
// nothing.
void TestReaderWidgets::modalFormFocus()
{
    QFETCH(QString, nextName);
    QFETCH(QString, next);
    QFETCH(QString, focused);
    ScreensFixture f;
    f.nav.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.nav));
    f.run(modalCommand({{"lblNote", element("TLabel", 10, 10, 300, 20, {{"Text", "Заявление № 12"}})},
                        {"btnMore", element("TButton", 10, 40, 200, 40, {{"Text", "Подробнее"}})}}));
    QPointer<ModalDialog> page;
    QTRY_VERIFY((page = qobject_cast<ModalDialog *>(f.nav.topPage())));
    QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == "Заявление № 12",
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : "none"));
    QVERIFY(page->formArea()->isAncestorOf(QApplication::focusWidget()));
    QVERIFY2(waitFocused("Заявление № 12"), qPrintable(m_bus->lastTree().dump()));

    QWidget *pressed = named(page->formArea(), "Подробнее");
    QVERIFY(pressed);
    pressed->setFocus(Qt::TabFocusReason);
    QVERIFY(waitFocused("Подробнее"));
    QVERIFY(m_bus->listen({QStringLiteral("object:state-changed:focused")}));
    m_bus->clearEvents();
    f.remote.queue("/mobile~forms/ElementEvent",
                   compact(
                       {{"Name", "btnMore"},
                        {"Form", modalForm({{"lblDone", element("TLabel", 10, 10, 300, 20, {{"Text", "Подробности"}})},
                                            {nextName, element("TButton", 10, 100, 200, 40, {{"Text", next}})}})}}));
    QTest::keyClick(pressed, Qt::Key_Space);
    QVERIFY(f.remote.waitFor("/mobile~forms/ElementEvent"));
    f.settle();
    QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == focused &&
                     QApplication::focusWidget()->isVisible() && QApplication::focusWidget() != pressed,
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : "none"));
    QVERIFY(page->formArea()->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(named(page->formArea(), "Подробности"));
    // Told to the reader: the new control takes the focus on the bus.
    QVERIFY2(m_bus->waitForEvent([&](const atspi::Event &e) { return e.sourceName == focused && e.detail1 == 1; }),
             qPrintable(QString::number(m_bus->events().size())));
    QVERIFY(waitFocused(focused));
    f.nav.closeAll();
}

void TestReaderWidgets::pressedPanelName_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::newRow("debt, no caption") << ""
                                      << "OnClick"
                                      << "Задолженность, 1 234,56 ₽"
                                      << "push button";
    QTest::newRow("caption and sum") << "Лицевой счёт"
                                     << "OnClick"
                                     << "Лицевой счёт, Задолженность, 1 234,56 ₽"
                                     << "push button";
    // Not pressed: a plain panel keeps its caption, its texts read on their own.
    QTest::newRow("not pressed") << "Лицевой счёт"
                                 << ""
                                 << "Лицевой счёт"
                                 << "";
}

// A panel the user presses is read as one button, named by its caption and
// the texts shown in it; a button inside keeps its own name.
void TestReaderWidgets::pressedPanelName()
{
    QFETCH(QString, caption);
    QFETCH(QString, handler);
    QFETCH(QString, name);
    QFETCH(QString, role);
    ScreensFixture f;
    f.nav.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.nav));
    QJsonObject panel = element("TGradientPanel", 10, 10, 380, 90,
                                {{"Text", caption}, {"EventHandler", handler}, {"Alignment", "влево"}});
    // Made right to left: read as shown, left to right.
    panel["lblSum"] = element("TLabel", 200, 30, 150, 20, {{"Text", "1 234,56 ₽"}});
    panel["lblDebt"] = element("TLabel", 10, 30, 150, 20, {{"Text", "Задолженность"}});
    f.run(modalCommand({{"pnlDebt", panel}, {"btnPay", element("TButton", 10, 120, 200, 40, {{"Text", "Оплатить"}})}}));
    QTRY_VERIFY(qobject_cast<ModalDialog *>(f.nav.topPage()));
    f.settle();
    const auto tree =
        m_bus->waitFor([&](const atspi::Node &n) { return n.name == name && (role.isEmpty() || n.role == role); });
    QVERIFY2(tree, qPrintable(m_bus->lastTree().dump()));
    QVERIFY(m_bus->lastTree().find([](const atspi::Node &n) { return n.name == u"Оплатить"; }));
    if (role.isEmpty())
        QVERIFY(!m_bus->lastTree().find([](const atspi::Node &n) { return n.name.contains(u"1 234,56 ₽,"); }));
    f.nav.closeAll();
}

// Page tabs stand in a page-tab list, the chosen one selected; the arrows
// choose the tab beside and take the focus there, told as it happens.
void TestReaderWidgets::pageTabs()
{
    ScreensFixture f;
    f.nav.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.nav));
    QJsonObject pages = element("TTabbedPages", 10, 10, 380, 200);
    QJsonObject one{{"Type", "TTabPagePanel"}, {"Index", "0"}, {"Text", "Начисления"}};
    one["lblOne"] = element("TLabel", 10, 10, 200, 20, {{"Text", "Первая страница"}});
    QJsonObject two{{"Type", "TTabPagePanel"}, {"Index", "1"}, {"Text", "Оплаты"}};
    two["lblTwo"] = element("TLabel", 10, 10, 200, 20, {{"Text", "Вторая страница"}});
    QJsonObject three{{"Type", "TTabPagePanel"}, {"Index", "2"}, {"Text", "Счётчики"}};
    pages["tabOne"] = one;
    pages["tabTwo"] = two;
    pages["tabThree"] = three;
    f.run(modalCommand({{"pgMain", pages}}));
    QTRY_VERIFY(qobject_cast<ModalDialog *>(f.nav.topPage()));
    f.settle();
    auto *widget = f.nav.topPage()->findChild<TabbedPagesWidget *>();
    QVERIFY(widget);
    QCOMPARE(widget->tabs().size(), 3);

    auto list = m_bus->waitFor([](const atspi::Node &n) { return n.role == u"page tab list"; });
    QVERIFY2(list, qPrintable(m_bus->lastTree().dump()));
    QStringList tabs, selected;
    for (const atspi::Node &c : list->children) {
        QCOMPARE(c.role, QStringLiteral("page tab"));
        tabs << c.name;
        if (c.has(QStringLiteral("selected")))
            selected << c.name;
    }
    QCOMPARE(tabs, (QStringList{"Начисления", "Оплаты", "Счётчики"}));
    QCOMPARE(selected, QStringList{"Начисления"});

    QVERIFY(m_bus->listen({QStringLiteral("object:state-changed")}));
    m_bus->clearEvents();
    widget->tabs().first()->setFocus(Qt::TabFocusReason);
    arrow(widget->tabs().first(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), widget->tabs().at(1));
    QCOMPARE(widget->currentPage(), 1);
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.type == u"object:state-changed:selected" && e.sourceName == u"Оплаты" && e.detail1 == 1;
    }));
    QVERIFY(m_bus->waitFor([](const atspi::Node &n) {
        return n.role == u"page tab" && n.name == u"Оплаты" && n.has(QStringLiteral("selected")) &&
               n.has(QStringLiteral("focused"));
    }));
    QVERIFY(m_bus->lastTree().find([](const atspi::Node &n) { return n.name == u"Вторая страница"; }));
    // The arrows stop at the ends.
    arrow(widget->tabs().at(1), Qt::Key_Left);
    arrow(widget->tabs().at(0), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), widget->tabs().at(0));
    QCOMPARE(widget->currentPage(), 0);
    f.nav.closeAll();
}

// The progress dialog is named by its title and has the focus; the stage
// under way is selected and, as it changes, read out on the focused button.
void TestReaderWidgets::progressStages()
{
    ScreensFixture f;
    f.nav.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.nav));
    f.run(commandReply("ShowProgressDialog", {{"Title", "Отправка заявления"},
                                              {"Sections", "Проверка данных,Регистрация"},
                                              {"RequestID", "P"}}));
    f.run(commandReply("SetProgressSection", {{"Index", "0"}, {"RequestID", "P"}}));
    QPointer<AlertDialog> dialog;
    QTRY_VERIFY((dialog = qobject_cast<AlertDialog *>(f.nav.topOverlay())));
    f.settle();
    auto focused = waitFocused("Отмена");
    QVERIFY2(focused, qPrintable(m_bus->lastTree().dump()));
    const atspi::Node *box = m_bus->lastTree().find([](const atspi::Node &n) { return n.role == u"dialog"; });
    QVERIFY(box);
    QCOMPARE(box->name, QStringLiteral("Отправка заявления"));
    QVERIFY(box->find([](const atspi::Node &n) { return n.name == u"Отмена" && n.has(QStringLiteral("focused")); }));
    QCOMPARE(focused->description, QStringLiteral("Проверка данных"));

    QVERIFY(m_bus->listen({QStringLiteral("object:state-changed:selected"), QStringLiteral("object:property-change")}));
    m_bus->clearEvents();
    f.run(commandReply("SetProgressSection", {{"Index", "1"}, {"RequestID", "P"}}));
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.sourceName == u"Отмена" && e.type.startsWith(u"object:property-change:accessible-description");
    }));
    QVERIFY(m_bus->waitForEvent([](const atspi::Event &e) {
        return e.type == u"object:state-changed:selected" && e.sourceName == u"Регистрация" && e.detail1 == 1;
    }));
    focused = m_bus->waitFor([](const atspi::Node &n) {
        return n.name == u"Отмена" && n.has(QStringLiteral("focused")) && n.description == u"Регистрация";
    });
    QVERIFY2(focused, qPrintable(m_bus->lastTree().dump()));
    QVERIFY(m_bus->lastTree().find(
        [](const atspi::Node &n) { return n.name == u"Регистрация" && n.has(QStringLiteral("selected")); }));
    QVERIFY(m_bus->lastTree().find(
        [](const atspi::Node &n) { return n.name == u"Проверка данных" && !n.has(QStringLiteral("selected")); }));
    f.nav.closeAll();
}

// A notification card's text is read with its title, day and time.
void TestReaderWidgets::notificationCard()
{
    ScreensFixture f;
    f.nav.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.nav));
    // The sheet asks for the list as it opens.
    f.remote.queue("/mobile~audit/HandleNotifications",
                   R"({"Items":{"items":[)"
                   R"({"ID":"1","Time":"14.12.2026 09:15","Title":"Заявка принята","Command":"info",)"
                   R"("content":"Ваша заявка №15 принята в работу"},)"
                   R"({"ID":"2","Time":"14.12.2026 16:40","Title":"Начисления","Command":"info",)"
                   R"("content":"Откройте, чтобы посмотреть начисления"}]}})");
    auto *sheet = new notification_dialog::NotificationDialog(&f.app, &f.nav);
    f.nav.open(sheet);
    const auto card = m_bus->waitFor([](const atspi::Node &n) {
        return n.role == u"push button" && n.name == u"Откройте, чтобы посмотреть начисления";
    });
    QVERIFY2(card, qPrintable(m_bus->lastTree().dump()));
    // The second card shows no day of its own: it is read all the same.
    QCOMPARE(card->description, QStringLiteral("Начисления, 14.12.2026, 16:40"));
    const atspi::Node *other = m_bus->lastTree().find(
        [](const atspi::Node &n) { return n.role == u"push button" && n.name == u"Ваша заявка №15 принята в работу"; });
    QVERIFY(other);
    QCOMPARE(other->description, QStringLiteral("Заявка принята, 14.12.2026, 09:15"));
    f.nav.closeAll();
}

// The file chooser reads in Russian, its detail columns too (a folder's
// type, a size, a date), as the view shows them.
void TestReaderWidgets::fileDialogCells()
{
    // As the application sets itself up: Russian by default, the toolkit's Russian texts.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator ru;
    QVERIFY(ru.load(QLocale(QLocale::Russian), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&ru);
    const auto restore = qScopeGuard([&] {
        QCoreApplication::removeTranslator(&ru);
        QLocale::setDefault(before);
    });
    ScreensFixture f;
    const QString documents = fillDocuments();
    QVERIFY(!documents.isEmpty());
    DesktopFileChooser chooser;
    QCoro::Task<std::optional<QStringList>> task = chooser.openFiles(&f.nav);
    const auto cell = [](const QString &name) {
        return [name](const atspi::Node &n) { return n.role == u"table cell" && n.name == name; };
    };
    QVERIFY2(m_bus->waitFor(cell("Папка")), qPrintable(m_bus->lastTree().dump()));
    const atspi::Node tree = m_bus->lastTree();
    QVERIFY2(tree.find(cell("2,4 кБ")), qPrintable(tree.dump()));
    const QRegularExpression russianDate("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$");
    QVERIFY2(tree.find(
                 [&](const atspi::Node &n) { return n.role == u"table cell" && russianDate.match(n.name).hasMatch(); }),
             qPrintable(tree.dump()));
    // Nothing else in English either. A path, a file's or folder's own name
    // and an abbreviation ("Документ PDF") are what they are.
    const atspi::Node *window = tree.find([](const atspi::Node &n) { return n.role == u"dialog"; });
    QVERIFY(window);
    const QRegularExpression abbreviation("\\b[A-Z0-9]{2,}\\b");
    const QRegularExpression latin("[A-Za-z]");
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    // Files and folders by their names: those listed, home, those the user
    // went to before, those at the side.
    QStringList ownNames = QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ownNames << QDir::home().dirName();
    for (const QString &folder : dialog->history())
        ownNames << QFileInfo(folder).fileName();
    for (const QUrl &place : dialog->sidebarUrls())
        ownNames << QFileInfo(place.toLocalFile()).fileName();
    for (const atspi::Node *n : window->findAll([](const atspi::Node &) { return true; })) {
        if (n->name.startsWith(u'/') || ownNames.contains(n->name))
            continue;
        const QString read = QString(n->name + u' ' + n->description).remove(abbreviation);
        QVERIFY2(!read.contains(latin), qPrintable(n->role + " \"" + n->name + "\"\n" + window->dump()));
    }
    dialog->reject();
    QTRY_VERIFY(task.isReady());
    QVERIFY(!QCoro::waitFor(std::move(task)));
}

LK_ATSPI_TEST_MAIN(TestReaderWidgets)
#include "tst_reader_widgets.moc"
