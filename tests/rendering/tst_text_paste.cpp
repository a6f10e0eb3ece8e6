// A paste or a drop into the text sheet under X11, where an empty clipboard
// or selection is a source with no formats at all (the offscreen platform
// has no clipboard to paste from).

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>

#include "form_widgets/text_dialog.h"
#include "support/atspi_tree.h"
#include "support/test_env.h"

using namespace Qt::StringLiterals;

// Tries each way of bringing text into the sheet's field (two key combinations, a middle click and
// a drop) with a source that has text and with one that has no formats. Each row first brings the
// clipboard or selection into the wanted state, then opens a sheet holding "начало" and performs
// the action. Rows share one X11 display, so their order is part of the test. main() starts that
// display before the application object exists.
class TestTextPaste final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        // On another platform the rows would say nothing about X11; a failure here keeps all of
        // them from running.
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    }
    void pasteTakesTextOnly_data();
    void pasteTakesTextOnly();
};

void TestTextPaste::pasteTakesTextOnly_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("source"); // empty: nothing copied
    QTest::addColumn<QString>("after");
    // The empty ones first: the display is fresh, nothing was ever copied.
    const QStringList hows{u"Ctrl+V"_s, u"Shift+Insert"_s, u"middle click"_s, u"drop"_s};
    for (const QString &how : hows)
        QTest::addRow("%s, nothing copied", qPrintable(how)) << how << QString() << u"начало"_s;
    // Four ways in three states make twelve rows. These four must stand between the others: they
    // put in the text that the "cleared" rows then remove.
    for (const QString &how : hows)
        QTest::addRow("%s, text", qPrintable(how)) << how << u" и конец"_s << u"начало и конец"_s;
    // Cleared after a copy: empty again.
    for (const QString &how : hows)
        QTest::addRow("%s, cleared", qPrintable(how)) << how << QString() << u"начало"_s;
}

void TestTextPaste::pasteTakesTextOnly()
{
    QFETCH(QString, how);
    QFETCH(QString, source);
    QFETCH(QString, after);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Under X11 a middle click pastes the selection, the keys paste the clipboard. A drop uses
    // neither, as it brings its own data.
    const QClipboard::Mode mode = how == u"middle click" ? QClipboard::Selection : QClipboard::Clipboard;
    if (source.isEmpty()) {
        // Cleared only if something is there: clearing would make this program the owner, and the
        // first rows need a clipboard nobody has owned.
        if (!clipboard->mimeData(mode)->formats().isEmpty())
            clipboard->clear(mode);
        // Changes of the clipboard's owner arrive as X11 events, so the new state is waited for.
        QTRY_VERIFY(clipboard->mimeData(mode)->formats().isEmpty());
    } else {
        clipboard->setText(source, mode);
        QTRY_COMPARE(clipboard->text(mode), source);
    }

    TextDialog sheet(nullptr, nullptr, TextDialogElement(), u"начало"_s);
    sheet.resize(410, 720);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QPlainTextEdit *field = sheet.field();
    QWidget *viewport = field->viewport();
    const QPoint end = viewport->rect().bottomRight() - QPoint(2, 2); // below the text: its end
    // The keys do not move the cursor, so "начало и конец" also needs the sheet to open with it at
    // the end.
    if (how == u"Ctrl+V") {
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"Shift+Insert") {
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (how == u"middle click") {
        QTest::mouseClick(viewport, Qt::MiddleButton, {}, end);
    } else {
        QMimeData data;
        // Without this the data has no formats, like an empty clipboard.
        if (!source.isEmpty())
            data.setText(source);
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // A drag is taken exactly when it carries text.
        QCOMPARE(enter.isAccepted(), !source.isEmpty());
        // Move and drop are sent even after a refused enter, so the field also has to leave its
        // text alone when a drop without formats reaches it.
        QDragMoveEvent move(end, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(end), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }
    QCOMPARE(field->toPlainText(), after);
    QCOMPARE(sheet.counterText(), after);
}

// The X11 clipboard under a private Xvfb.
int main(int argc, char **argv)
{
    QString error;
    // Written out instead of QTEST_MAIN, because the display must be there before QApplication
    // connects to it.
    if (!atspi::startDisplay(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); // no reader here
    QApplication app(argc, argv);
    TestTextPaste tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_text_paste.moc"
