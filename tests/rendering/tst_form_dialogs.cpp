// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <QCoroTask>

#include "app/my_app.h"
#include "json_models/button_model.h"
#include "rendering_fixture.h"
#include "ui/alert_dialog.h"
#include "statement_widget/modal_progress.h"
#include "statement_widget/show_message.h"
#include "statement_widget/stop_message.h"
#include "support/test_env.h"

// Feeds decoded server replies to a form and checks the overlay dialogs that come up: message
// boxes, progress dialogs and the question asked before a process is stopped. A test builds a
// reply with reply(), hands it to the form through run(), then takes the dialog from the top of
// the navigator's overlays. Clicks go to the real widgets, and what they cause is read from the
// fixture's recording server or from the navigator's screen keys. The fixture is the one piece of
// shared state, set up and torn down around each test row, so request counts start from zero.
class TestFormDialogs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test and so before the first init().
    void initTestCase() { initTestEnvironment(); }
    // Runs before every data row as well as every plain test, so a row can't see the overlays or
    // requests of the one before it.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Qt Test pairs a slot with its table by name: the _data slot runs first, then the test runs
    // once for each row.
    void messageBoxAnswers_data();
    void messageBoxAnswers();
    void messageBoxKeepsButtonsOnResize();
    void messageBoxButtonsLook_data();
    void messageBoxButtonsLook();
    void progressDialogFollowsTheModel();
    void secondProgressDialogTakesSecondKey();
    void stopConfirmation_data();
    void stopConfirmation();

private:
    ButtonModel reply(const QJsonObject &params, const QString &token);
    // Blocks until the coroutine has finished, spinning an event loop meanwhile. The dialog is
    // already on top when this returns, but nobody has answered it: the form's handling doesn't
    // wait for the user.
    void run(const ButtonModel &r) { QCoro::waitFor(f.form().tokenEvent(r, f.page)); }

    RenderingFixture f;
};

// The parameters pass through JSON text and decodeReply(), so the tests depend on the decoder too
// and not on a ButtonModel filled in by hand.
ButtonModel TestFormDialogs::reply(const QJsonObject &params, const QString &token)
{
    auto decoded = decodeReply(json({{"Token", token}, {"Params", params}}));
    // QVERIFY can't be used here, as it returns without a value. qFatal ends the whole run, which
    // also keeps value() below from being reached without a result.
    if (!decoded)
        qFatal("reply not decoded");
    return decoded.value();
}

// Buttons is a bit mask sent as text, and a button's bit is its place in the list of labels: 3 is
// 1 + 2, "Ок" and "Отмена"; 12 is 4 + 8, "Да" and "Нет". The Result sent back is a separate code
// that doesn't follow from the bit: "Да" has bit 2 but answers 6.
void TestFormDialogs::messageBoxAnswers_data()
{
    QTest::addColumn<QString>("dlgType");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("press"); // a label, or "outside"
    QTest::addColumn<QByteArray>("body");
    // In bit order, from bit 0 to bit 9, which is also the order the box must show them in. 1023
    // has exactly these ten bits set.
    const QStringList all{"Ок",        "Отмена",     "Да",       "Нет",          "Прервать",
                          "Повторить", "Пропустить", "Для всех", "Нет для всех", "Да для всех"};
    QTest::newRow("ok, cancel: cancel") << "0"
                                        << "3"
                                        << "Предупреждение" << QStringList{"Ок", "Отмена"} << "Отмена"
                                        << QByteArray(R"({"Result":"2"})");
    QTest::newRow("ok, cancel: ok") << "1"
                                    << "3"
                                    << "Ошибка" << QStringList{"Ок", "Отмена"} << "Ок"
                                    << QByteArray(R"({"Result":"1"})");
    QTest::newRow("yes, no: yes") << "2"
                                  << "12"
                                  << "Информация" << QStringList{"Да", "Нет"} << "Да"
                                  << QByteArray(R"({"Result":"6"})");
    QTest::newRow("yes, no: no") << "3"
                                 << "12"
                                 << "Подтверждение" << QStringList{"Да", "Нет"} << "Нет"
                                 << QByteArray(R"({"Result":"7"})");
    // Type 4 and the empty type of the following rows both give an empty title.
    QTest::newRow("all ten: abort") << "4"
                                    << "1023"
                                    << "" << all << "Прервать" << QByteArray(R"({"Result":"3"})");
    QTest::newRow("all ten: retry") << ""
                                    << "1023"
                                    << "" << all << "Повторить" << QByteArray(R"({"Result":"4"})");
    QTest::newRow("all ten: skip") << ""
                                   << "1023"
                                   << "" << all << "Пропустить" << QByteArray(R"({"Result":"5"})");
    QTest::newRow("all ten: for all") << ""
                                      << "1023"
                                      << "" << all << "Для всех" << QByteArray(R"({"Result":"12"})");
    QTest::newRow("all ten: no for all") << ""
                                         << "1023"
                                         << "" << all << "Нет для всех" << QByteArray(R"({"Result":"13"})");
    QTest::newRow("all ten: yes for all") << ""
                                          << "1023"
                                          << "" << all << "Да для всех" << QByteArray(R"({"Result":"14"})");
    // 1025 is 1024 + 1: bit 10 is dropped and bit 0 still gives its button.
    QTest::newRow("bit 10 has no button")
        << "2"
        << "1025"
        << "Информация" << QStringList{"Ок"} << "Ок" << QByteArray(R"({"Result":"1"})");
    QTest::newRow("no buttons: closes beside and answers empty")
        << "2"
        << ""
        << "Информация" << QStringList{} << "outside" << QByteArray(R"({"Result":""})");
    // Text that isn't a number counts as an empty mask, so the box behaves as in the row above.
    QTest::newRow("no number: no buttons")
        << "2"
        << "abc"
        << "Информация" << QStringList{} << "outside" << QByteArray(R"({"Result":""})");
    // The mask isn't zero, yet no button comes of it. Whether the box can be closed from beside
    // must therefore depend on the buttons shown, not on the mask.
    QTest::newRow("only bit 10: no buttons")
        << "2"
        << "1024"
        << "Информация" << QStringList{} << "outside" << QByteArray(R"({"Result":""})");
}

void TestFormDialogs::messageBoxAnswers()
{
    QFETCH(QString, dlgType);
    QFETCH(QString, buttons);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);
    QFETCH(QString, press);
    QFETCH(QByteArray, body);
    run(reply({{"DlgType", dlgType}, {"Message", "Сохранить документ?"}, {"Buttons", buttons}, {"RequestID", "R7"}},
              "MessageBox"));
    auto *box = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(box);
    QCOMPARE(box->titleLabel()->text(), title);
    QCOMPARE(box->panel()->findChild<QLabel *>("dialogText")->text(), QStringLiteral("Сохранить документ?"));
    QStringList shown;
    // Gathers the labels in display order, so the comparison below checks order as well as
    // presence.
    for (QPushButton *b : box->buttons()) {
        shown << b->text();
        QCOMPARE(b->accessibleName(), b->text());
    }
    QCOMPARE(shown, labels);
    // Showing the box sends nothing; the first request must come from the press.
    QVERIFY(f.server->requests().isEmpty());
    if (!labels.isEmpty()) {
        // Beside the box and Escape do nothing while it has buttons.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!box->isFinished());
        QTest::mouseClick(box->button(press), Qt::LeftButton);
    } else {
        // With no buttons this click is the only way the test closes the box, and it must still
        // send a request, with an empty Result.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
    }
    QVERIFY(f.server->waitForRequests(1));
    const RecordedRequest r = f.server->requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/mobile~project/ResumeRequest"));
    // The answer carries the RequestID of the reply that opened the box.
    QCOMPARE(r.header("RequestID"), QByteArray("R7"));
    QCOMPARE(r.header("ZHT"), QByteArray("1"));
    QCOMPARE(r.body, body);
    QTRY_VERIFY(f.nav->overlays().isEmpty());
    // Gives a late second request time to arrive, so the count below proves that one press sends
    // one answer.
    f.settle();
    QCOMPARE(f.server->requests().size(), 1);
}

// The same box is used before and after a new window size and a theme change: its buttons must
// keep their number, order and answers.
void TestFormDialogs::messageBoxKeepsButtonsOnResize()
{
    run(reply({{"DlgType", "3"}, {"Message", "?"}, {"Buttons", "12"}, {"RequestID", "R1"}}, "MessageBox"));
    auto *box = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(box);
    f.nav->resize(600, 500);
    f.theme().changeTheme(ThemeType::dark);
    QCOMPARE(box->buttons().size(), 2);
    QCOMPARE(box->buttons().at(0)->text(), QStringLiteral("Да"));
    QTest::mouseClick(box->button("Нет"), Qt::LeftButton);
    QVERIFY(f.server->waitForRequests(1));
    QCOMPARE(f.server->requests().first().body, QByteArray(R"({"Result":"7"})"));
}

void TestFormDialogs::messageBoxButtonsLook_data()
{
    // The number is cast to ThemeType in the test.
    QTest::addColumn<int>("theme");
    QTest::newRow("standart") << 0;
    QTest::newRow("light") << 1;
    QTest::newRow("dark") << 2;
}

// The box's buttons are the client's raised buttons: flat, filled with the
// theme's primary colour edge to edge, rounded, 40 to 50 high, like the
// parameter dialog's and the sign-in's; not the style's grey bevels.
void TestFormDialogs::messageBoxButtonsLook()
{
    QFETCH(int, theme);
    // The palette belongs to the whole application, not to the fixture, so tearDown() can't be
    // relied on for it and it is kept here.
    const QPalette before = QApplication::palette();
    f.theme().setChange(ThemeType(theme));
    QApplication::setPalette(MyApp::themePalette(f.theme(), before));
    run(reply({{"DlgType", "3"}, {"Message", "Удалить заявление?"}, {"Buttons", "12"}, {"RequestID", "R1"}},
              "MessageBox"));
    auto *box = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(box);
    QCOMPARE(box->buttons().size(), 2);
    // The grab below needs the buttons on screen, so wait for them first.
    QTRY_VERIFY(box->buttons().first()->isVisible());
    const QColor primary = f.theme().primarySwatch().base;
    const QImage shot = f.nav->grab().toImage();
    // Faults are collected rather than checked on the spot, so one run reports both buttons and
    // the palette can be put back before the verdict.
    QString faults;
    // The picture's own pixels: twice as many as the widgets' at scale 2.
    const qreal d = shot.devicePixelRatio();
    for (QPushButton *b : box->buttons()) {
        if (b->height() < 40 || b->height() > 50)
            faults += QStringLiteral("%1: %2 high; ").arg(b->text()).arg(b->height());
        // From the button's own coordinates to the navigator's, which is what was grabbed, then to
        // the picture's pixels.
        const QRect r =
            QTransform::fromScale(d, d).mapRect(QRectF(b->mapTo(f.nav.get(), QPoint(0, 0)), b->size())).toAlignedRect();
        // Insets grow with the scale: the columns tested lie 5 and 8 pixels in at scale 1, 10 and
        // 16 at scale 2.
        const int in = qRound(5 * d);
        // Left of the label, inside the keyboard's ring, from near the top edge to near the bottom one.
        for (int y = r.top() + in; y <= r.bottom() - in; ++y)
            for (int x : {r.left() + in, r.left() + qRound(8 * d)}) {
                const QColor got = shot.pixelColor(x, y);
                if (got != primary) {
                    faults += QStringLiteral("%1: %2 at (%3, %4); ")
                                  .arg(b->text(), got.name())
                                  .arg(x - r.left())
                                  .arg(y - r.top());
                    // Ends the outer loop too, so a button reports its first wrong pixel and not
                    // hundreds.
                    y = r.bottom();
                    break;
                }
            }
        // The corner is rounded: the dialog's fill shows there.
        if (shot.pixelColor(r.topLeft()) == primary)
            faults += QStringLiteral("%1: square corner; ").arg(b->text());
    }
    QTest::mouseClick(box->button("Нет"), Qt::LeftButton);
    QVERIFY(f.server->waitForRequests(1));
    f.settle();
    // Must come before QVERIFY2, which returns at once on failure and would leave the theme's
    // palette to later tests.
    QApplication::setPalette(before);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

// Null when there is no overlay, or when the top one holds no progress content.
static ModalProgressContent *progressContent(Navigator *nav)
{
    Overlay *o = nav->topOverlay();
    return o ? o->findChild<ModalProgressContent *>() : nullptr;
}

void TestFormDialogs::progressDialogFollowsTheModel()
{
    run(reply({{"Title", "Выгрузка"}, {"Sections", "Подготовка,Передача,Проверка"}, {"RequestID", "P1"}},
              "ShowProgressDialog"));
    auto *d = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(d);
    // The screen key points at the open dialog; the cast gives both sides of the comparison the
    // same type.
    QCOMPARE(f.nav->screenKeys().modalProgressKey.data(), static_cast<Overlay *>(d));
    QCOMPARE(d->titleLabel()->text(), QStringLiteral("Выгрузка"));
    ModalProgressContent *c = progressContent(f.nav.get());
    QVERIFY(c);
    QCOMPARE(c->sectionRowCount(), 3);
    QCOMPARE(c->currentRow(), 0);
    QVERIFY(c->barShown());
    QCOMPARE(c->bar()->value(), 0);

    // Every change of the model redraws the dialog.
    f.form().progress().progressSectionIndex = 2;
    // Setting the fields alone announces nothing, so changed() is emitted by hand after them. The
    // bar counts in thousandths: 0.5 shows as 500.
    f.form().progress().progressValue = 0.5;
    emit f.form().progress().changed();
    QCOMPARE(c->currentRow(), 2);
    QCOMPARE(c->bar()->value(), 500);
    f.form().progress().progressLabel = QStringLiteral("Передано 5 из 10");
    emit f.form().progress().changed();
    // isHidden() reads the widget's own flag, so the result doesn't depend on whether its parents
    // are on screen yet.
    QVERIFY(!c->label()->isHidden());
    QCOMPARE(c->label()->text(), QStringLiteral("Передано 5 из 10"));
    // Without the bar the text moves to the label standing in the bar's place, and the usual label
    // hides.
    f.form().progress().showProgressBar = false;
    emit f.form().progress().changed();
    QVERIFY(!c->barShown());
    QVERIFY(c->label()->isHidden());
    QVERIFY(!c->labelInBarPlace()->isHidden());
    QCOMPARE(c->labelInBarPlace()->text(), QStringLiteral("Передано 5 из 10"));
    // An index beyond the rows marks none; no sections, no rows.
    f.form().progress().progressSectionIndex = 7;
    emit f.form().progress().changed();
    QCOMPARE(c->currentRow(), -1);
    // No changed() is emitted here: sectionParse() has to reach the dialog by itself.
    f.form().progress().sectionParse(QString());
    QCOMPARE(c->sectionRowCount(), 0);
    QCOMPARE(d->button("Отмена")->accessibleName(), QStringLiteral("Отмена"));

    // A tap beside it closes it; the process goes on.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(2, 2));
    QTRY_VERIFY(f.nav->overlays().isEmpty());
    // The key must empty itself once the dialog is gone.
    QTRY_VERIFY(!f.nav->screenKeys().modalProgressKey);
}

// Two progress dialogs can be open at once. The second takes its own key and leaves the first
// dialog and its key as they were.
void TestFormDialogs::secondProgressDialogTakesSecondKey()
{
    run(reply({{"Title", "Первый"}, {"RequestID", "P1"}}, "ShowProgressDialog"));
    Overlay *first = f.nav->topOverlay();
    run(reply({{"Title", "Второй"}, {"RequestID", "P2"}}, "ShowProgressDialog"));
    Overlay *second = f.nav->topOverlay();
    QVERIFY(first && second && first != second);
    QCOMPARE(f.nav->screenKeys().modalProgressKey.data(), first);
    QCOMPARE(f.nav->screenKeys().modalProgressKey1.data(), second);
    QCOMPARE(f.nav->overlays().size(), 2);
}

void TestFormDialogs::stopConfirmation_data()
{
    QTest::addColumn<QString>("press");
    QTest::newRow("yes") << "Да";
    QTest::newRow("no") << "Нет";
}

void TestFormDialogs::stopConfirmation()
{
    QFETCH(QString, press);
    run(reply({{"Title", "Выгрузка"}, {"RequestID", "P1"}}, "ShowProgressDialog"));
    auto *progress = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(progress);
    // Cancel doesn't close the progress dialog or stop anything yet; it puts the question on top.
    QTest::mouseClick(progress->button("Отмена"), Qt::LeftButton);
    auto *stop = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(stop && stop != progress);
    QCOMPARE(f.nav->screenKeys().stopMessageKey.data(), static_cast<Overlay *>(stop));
    QCOMPARE(stop->titleLabel()->text(), QStringLiteral("Подтверждение"));
    QCOMPARE(stop->panel()->findChild<QLabel *>("dialogText")->text(), QStringLiteral("Остановить процесс?"));
    QCOMPARE(stop->buttons().size(), 2);
    QCOMPARE(stop->buttons().at(0)->text(), QStringLiteral("Да"));
    QCOMPARE(stop->buttons().at(1)->text(), QStringLiteral("Нет"));
    // Not closed beside it.
    QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!stop->isFinished());
    QTest::mouseClick(stop->button(press), Qt::LeftButton);
    // One overlay is left, and the check below makes sure it is the progress dialog.
    QTRY_COMPARE(f.nav->overlays().size(), 1);
    // Only the stop dialog closed; the progress dialog waits for the server.
    QCOMPARE(f.nav->topOverlay(), static_cast<Overlay *>(progress));
    QTRY_VERIFY(!f.nav->screenKeys().stopMessageKey);
    if (press == u"Да") {
        QTRY_COMPARE(f.server->requestsTo("/mobile~programs/StopProcess").size(), 1);
        QCOMPARE(f.server->requestsTo("/mobile~programs/StopProcess").first().header("smart"), QByteArray("1"));
    }
    // Matters most for "Нет": without the pause, a count of zero could just mean that a request
    // hadn't arrived yet.
    f.settle();
    QCOMPARE(f.server->requestsTo("/mobile~programs/StopProcess").size(), press == u"Да" ? 1 : 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFormDialogs)
#include "tst_form_dialogs.moc"
