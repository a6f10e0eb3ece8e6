/*
 * Opens the application's ready-made message and question dialogs on a Navigator and checks their
 * texts, answers, shared style and button contrast. Qt Test runs init() and cleanup() around each
 * data row, so a row starts on a new navigator with one empty page. A dialog opened through a
 * helper is found again as the navigator's top overlay, then driven with simulated clicks and
 * keys.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QCoroTask>

#include "app/my_app.h"
#include "models/theme_model.h"
#include "ui/navigator.h"
#include "ui/alert_dialog.h"
#include "statement_widget/mobile_not_edit.h"
#include "statement_widget/show_error.h"
#include "support/contrast.h"
#include "support/test_env.h"

class TestStockDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void init();
    void cleanup();
    void texts_data();
    void texts();
    void linkMessageAnswers_data();
    void linkMessageAnswers();
    void dialogsShareOneStyle();
    void buttonTextReadable_data();
    void buttonTextReadable();

private:
    Navigator *m_nav = nullptr;
};

void TestStockDialogs::init()
{
    m_nav = new Navigator;
    m_nav->resize(410, 720);
    m_nav->push(new QWidget);
    m_nav->show();
}

void TestStockDialogs::cleanup()
{
    delete m_nav;
    m_nav = nullptr;
}

// The point is in the overlay's own coordinates, 2 pixels from its top left corner, so it counts
// as outside as long as the panel does not reach that corner.
static void tapOutside(Overlay *o) { QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(2, 2)); }

void TestStockDialogs::texts_data()
{
    // Picks the call texts() makes: 0 is showError() with the row's text, 1 showError() with an
    // empty string, 2 showMessage(), 3 mobileNotEdit(). For 1 to 3 the text column is only what
    // the label must show.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("closesOutside");
    QTest::newRow("error") << 0 << QStringLiteral("Ошибка") << QStringLiteral("Сервер не отвечает!")
                           << QStringLiteral("Ок") << false;
    QTest::newRow("error with empty text")
        << 1 << QStringLiteral("Ошибка") << QString() << QStringLiteral("Ок") << false;
    QTest::newRow("document not found") << 2 << QStringLiteral("Сообщение") << QStringLiteral("Документ не найден.")
                                        << QStringLiteral("Ок") << false;
    // Captions are compared exactly: this row expects a capital second letter where the others
    // have a small one. It is also the one row whose dialog a tap outside closes.
    QTest::newRow("editing forbidden") << 3 << QStringLiteral("Внимание")
                                       << QStringLiteral("Редактирование в мобильной версии запрещено!")
                                       << QStringLiteral("ОК") << true;
    QTest::newRow("server text that looks like markup")
        << 0 << QStringLiteral("Ошибка") << QStringLiteral("Поле <ИНН> пусто, <b>1 < 2</b>") << QStringLiteral("Ок")
        << false;
}

void TestStockDialogs::texts()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(bool, closesOutside);
    switch (kind) {
    case 0:
        show_error::showError(m_nav, text);
        break;
    case 1:
        show_error::showError(m_nav, QString());
        break;
    case 2:
        show_error::showMessage(m_nav);
        break;
    case 3:
        mobileNotEdit(m_nav);
        break;
    }
    auto *d = qobject_cast<AlertDialog *>(m_nav->topOverlay());
    QVERIFY(d);
    QCOMPARE(d->titleLabel()->text(), title);
    QLabel *shown = d->panel()->findChild<QLabel *>(QStringLiteral("dialogText"));
    QCOMPARE(shown->text(), text);
    // QLabel::text() returns the source string even when it is drawn as rich text, so the
    // comparison above would pass for a label that interprets tags. The format check proves that
    // they are shown as typed.
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    QCOMPARE(d->buttons().size(), 1);
    QCOMPARE(d->buttons().first()->text(), button);
    QCOMPARE(d->buttons().first()->accessibleName(), button);

    // The tap comes first: a dialog that must stay open has to survive it and still answer its
    // button. Where the tap closes the dialog, no button is clicked.
    tapOutside(d);
    QCOMPARE(d->isFinished(), closesOutside);
    if (!closesOutside) {
        QTest::mouseClick(d->button(button), Qt::LeftButton);
        QVERIFY(d->isFinished());
    }
    QTRY_VERIFY(m_nav->overlays().isEmpty());
}

void TestStockDialogs::linkMessageAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << QStringLiteral("Да") << true;
    QTest::newRow("no") << QStringLiteral("Нет") << false;
    QTest::newRow("tap outside") << QStringLiteral("outside") << false;
    QTest::newRow("escape") << QStringLiteral("escape") << false;
}

void TestStockDialogs::linkMessageAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);
    // The task is kept while the dialog is answered. The dialog must be on top as soon as the call
    // returns, as no events are processed before it is looked up.
    auto task = showLinkMessage(m_nav);
    auto *d = qobject_cast<AlertDialog *>(m_nav->topOverlay());
    QVERIFY(d);
    QCOMPARE(d->titleLabel()->text(), QStringLiteral("Сообщение"));
    QCOMPARE(d->buttons().size(), 2);
    QCOMPARE(d->buttons().at(0)->text(), QStringLiteral("Нет"));
    if (how == QStringLiteral("outside"))
        tapOutside(d);
    else if (how == QStringLiteral("escape"))
        QTest::keyClick(d, Qt::Key_Escape);
    else
        QTest::mouseClick(d->button(how), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(std::move(task)), answer);
}

// Dialogs that look alike share the application's style and palette: no
// style sheet of their own, so the images the style caches of their
// buttons are the same for every dialog, not new ones for each.
void TestStockDialogs::dialogsShareOneStyle()
{
    const QColor background(0xFF, 0xF0, 0xD0), title(0x80, 0x10, 0x10), text(0x10, 0x40, 0x10);
    QList<AlertDialog *> dialogs;
    for (int i = 0; i < 2; ++i) {
        auto *d = new AlertDialog(QStringLiteral("Вопрос"));
        d->setColors(background, title, text);
        d->setText(QStringLiteral("Удалить?"));
        d->addButton(QStringLiteral("Да"), 1);
        d->addButton(QStringLiteral("Нет"), 2);
        m_nav->open(d);
        dialogs << d;
    }
    QVERIFY(QTest::qWaitForWindowExposed(m_nav));
    for (AlertDialog *d : dialogs) {
        // Goes from the button up to the window, because a style sheet on a parent widget applies
        // to its children too.
        for (QWidget *w = d->buttons().first(); w; w = w->parentWidget())
            QVERIFY2(w->styleSheet().isEmpty(), w->metaObject()->className());
        // Compares cache keys, not colours: a palette built anew with equal colours has a key of
        // its own.
        for (QPushButton *b : d->buttons())
            QCOMPARE(b->palette().cacheKey(), QApplication::palette().cacheKey());
        QCOMPARE(d->titleLabel()->palette().color(QPalette::WindowText), title);
        QCOMPARE(d->panel()->findChild<QLabel *>(QStringLiteral("dialogText"))->palette().color(QPalette::WindowText),
                 text);
    }
    // The panel is filled with its colour, its corners rounded.
    AlertDialog *top = dialogs.last();
    const QImage shot = m_nav->grab().toImage();
    const QRect panel(top->panel()->mapTo(m_nav, QPoint(0, 0)), top->panel()->size());
    // QRect::bottom() is y + height - 1: for a panel at y 100 with height 200 it is 299, and the
    // sampled row is 297, just inside the lower edge.
    QCOMPARE(QColor(shot.pixel(panel.center().x(), panel.bottom() - 2)), background);
    QVERIFY(QColor(shot.pixel(panel.topLeft())) != background);
}

// The text of a dialog's buttons on the fill the style draws them with,
// row by row: 4.5 : 1 in every theme.
void TestStockDialogs::buttonTextReadable_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("standart") << 0;
    QTest::newRow("light") << 1;
    QTest::newRow("dark") << 2;
}

void TestStockDialogs::buttonTextReadable()
{
    QFETCH(int, theme);
    const QPalette before = QApplication::palette();
    ThemeModel t;
    t.setChange(ThemeType(theme));
    QApplication::setPalette(MyApp::themePalette(t, before));
    auto *d = new AlertDialog(QStringLiteral("Подтверждение"));
    d->setColors(t.backgroundColor(), t.textColor(), t.textColor());
    d->setText(QStringLiteral("Удалить заявление?"));
    QPushButton *yes = d->addButton(QStringLiteral("Да"), 1);
    m_nav->open(d);
    QVERIFY(QTest::qWaitForWindowExposed(m_nav));
    const QColor ink = yes->palette().color(QPalette::ButtonText);
    const QImage shot = yes->grab().toImage();
    // Starts above 21, the highest contrast ratio there is, so the first row sampled replaces it.
    double least = 100;
    QColor worst;
    // The fill beside the text, inside the frame, on every row the text spans.
    for (int y = 4; y < shot.height() - 4; ++y) {
        const QColor fill = shot.pixelColor(4, y);
        // Keeps the lowest ratio, not an average: the fill may change from row to row, and one row
        // under 4.5 is enough to fail.
        if (const double r = contrastRatio(ink, fill); r < least) {
            least = r;
            worst = fill;
        }
    }
    // The palette belongs to the whole application and would carry over to the next row. It is put
    // back before the check because a failing QVERIFY2 returns at once.
    QApplication::setPalette(before);
    QVERIFY2(least >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3 : 1").arg(ink.name(), worst.name()).arg(least, 0, 'f', 2)));
}

QTEST_MAIN(TestStockDialogs)
#include "tst_stock_dialogs.moc"
