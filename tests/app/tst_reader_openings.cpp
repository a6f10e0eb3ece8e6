// Dialogs opened again and again in one client, each read over the
// accessibility bus as a screen reader reads it: every button shown is in
// the tree, every time.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAccessible>
#include <QPointer>
#include <QPushButton>

#include "engine/screens_fixture.h"
#include "section/modal_dialog.h"
#include "statement_widget/modal_progress.h"
#include "support/atspi_tree.h"
#include "ui/alert_dialog.h"

namespace {

// Enough openings for freed widgets' addresses to come round again. Under
// AddressSanitizer freed memory waits in its quarantine before reuse, so
// more openings show nothing more there and only slow the run (each opening
// reads the whole tree three times).
#ifdef __SANITIZE_ADDRESS__
constexpr int kOpenings = 40;
#else
constexpr int kOpenings = 200;
#endif

QByteArray modalCommand(int n)
{
    return modalDialogReply(QString("M%1").arg(n), modalFormObject(), QString("Выбор %1").arg(n));
}

QStringList pushButtons(const atspi::Node &tree)
{
    QStringList out;
    for (const atspi::Node *n : tree.findAll([](const atspi::Node &n) { return n.role == u"push button"; }))
        out << n->name;
    return out;
}

// The interfaces Qt made for these widgets, by id.
QList<QAccessible::Id> interfaceIds(const QList<QPushButton *> &buttons)
{
    QList<QAccessible::Id> ids;
    for (QPushButton *b : buttons)
        ids << QAccessible::uniqueId(QAccessible::queryAccessibleInterface(b));
    return ids;
}

} // namespace

class TestReaderOpenings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyOpeningShowsItsButtons();

private:
    // One read of the tree once the opened screen has settled: the label
    // that names this opening is there, and so is every button it shows.
    void expectOnTheBus(const QString &label, const QStringList &buttons);
    std::unique_ptr<atspi::Reader> m_bus;
};

void TestReaderOpenings::initTestCase()
{
    initTestEnvironment();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QString why;
    m_bus = atspi::readThisProcess(&why);
    QVERIFY2(m_bus, qPrintable(why));
}

void TestReaderOpenings::expectOnTheBus(const QString &label, const QStringList &buttons)
{
    const auto tree = m_bus->read();
    QVERIFY2(tree, qPrintable(label));
    const bool labelled = tree->find([&](const atspi::Node &n) { return n.name == label; });
    const bool missing = tree->find([](const atspi::Node &n) { return n.role == u"(missing)"; });
    const QStringList shown = pushButtons(*tree);
    bool all = true;
    for (const QString &b : buttons)
        all = all && shown.contains(b);
    QVERIFY2(labelled && !missing && all,
             qPrintable(
                 QString("%1: buttons %2 of %3\n%4").arg(label, shown.join(','), buttons.join(','), tree->dump())));
}

// A message box with two buttons, the progress dialog and a modal form,
// opened and closed in turn in one client.
void TestReaderOpenings::everyOpeningShowsItsButtons()
{
    ScreensFixture f;
    for (int n = 1; n <= kOpenings; ++n) {
        const QString message = QString("Удалить заявление %1?").arg(n);
        f.remote.queue("/mobile~programs/execABLProgram",
                       commandReply("MessageBox",
                                    {{"Message", message}, {"Buttons", "12"}, {"DlgType", "3"}, {"RequestID", "MB"}}));
        QCoro::waitFor(f.form().modals().execABLProg(f.root, "42"));
        QPointer<AlertDialog> box;
        QTRY_VERIFY((box = qobject_cast<AlertDialog *>(f.nav.topOverlay())));
        f.settle();
        expectOnTheBus(message, {"Да", "Нет"});
        if (QTest::currentTestFailed())
            return;
        const QList<QAccessible::Id> boxIds = interfaceIds(box->buttons());
        QTest::mouseClick(box->button("Да"), Qt::LeftButton);
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        f.settle();
        QTRY_VERIFY(box.isNull());

        const QString title = QString("Выгрузка %1").arg(n);
        f.remote.server.clearRequests();
        f.run(commandReply("ShowProgressDialog",
                           {{"Title", title}, {"Sections", "Подготовка,Передача"}, {"RequestID", "P"}}));
        QPointer<AlertDialog> progress;
        QTRY_VERIFY((progress = qobject_cast<AlertDialog *>(f.nav.topOverlay())) &&
                    progress->findChild<ModalProgressContent *>());
        f.settle();
        expectOnTheBus(title, {"Отмена"});
        if (QTest::currentTestFailed())
            return;
        const QList<QAccessible::Id> progressIds = interfaceIds(progress->buttons());
        f.run(commandReply("HideProgressDialog", {{"RequestID", "P"}}));
        f.settle();
        QTRY_VERIFY(progress.isNull());

        f.remote.server.clearRequests();
        f.run(modalCommand(n));
        QPointer<ModalDialog> page;
        QTRY_VERIFY((page = qobject_cast<ModalDialog *>(f.nav.topPage())));
        f.settle();
        QStringList names;
        for (QPushButton *b : page->resultButtons())
            names << b->text();
        QCOMPARE(names, (QStringList{"Выбрать", "Отмена"}));
        expectOnTheBus(QString("Выбор %1").arg(n), names);
        if (QTest::currentTestFailed())
            return;
        const QList<QAccessible::Id> pageIds = interfaceIds(page->resultButtons());
        f.remote.queue("/mobile~forms/CloseQuery", R"({"Result":"1"})");
        page->resultButtons().value(0)->click();
        QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
        f.settle();
        QTRY_VERIFY(page.isNull());
        f.remote.server.clearRequests();

        // A button that is gone takes its interface with it: one left in
        // Qt's cache would be handed to the next widget made at its address.
        for (QAccessible::Id id : boxIds + progressIds + pageIds)
            QVERIFY2(!QAccessible::accessibleInterface(id), qPrintable(QString("opening %1").arg(n)));
    }
}

LK_ATSPI_TEST_MAIN(TestReaderOpenings)
#include "tst_reader_openings.moc"
