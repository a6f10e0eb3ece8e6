// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QJsonArray>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <QCoroTask>

#include "form_widgets/button_widget.h"
#include "form_widgets/element_popup_menu.h"
#include "form_widgets/form_field_widget/notification_dialog.h"
#include "json_models/button_model.h"
#include "json_models/form_elements/form_button.h"
#include "rendering_fixture.h"
#include "section/modal_dialog.h"
#include "ui/alert_dialog.h"
#include "statement_widget/modal_progress.h"
#include "support/test_env.h"

// Texts from the server are shown as they are: never read as markup, and an
// "&" in a caption is a character, not a keyboard shortcut.
class TestServerText : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first row of the first test.
    void initTestCase() { initTestEnvironment(); }
    // init() and cleanup() run around each data row, not around each test, so every row starts
    // from a fresh setup and nothing it opened reaches the next one.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs the test once
    // per row. The five tests share one table, so a text added there is tried in each place.
    void progressDialog_data() { texts(); }
    void progressDialog();
    void notificationLines_data() { texts(); }
    void notificationLines();
    void modalResultButtons_data() { texts(); }
    void modalResultButtons();
    void popupMenuEntries_data() { texts(); }
    void popupMenuEntries();
    void buttonCaption_data() { texts(); }
    void buttonCaption();

private:
    // Kept out of the slots: Qt Test would run a private slot without arguments as a test of its
    // own.
    static void texts()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << "<b>Итог</b> за <i>март</i>";
        // Read as markup this would show "A & B", a line break and "C"; shown as given, the entity
        // and the tag stay visible letter by letter.
        QTest::newRow("entity") << "A &amp; B <br> C";
        // Set on a button unescaped, this would lose its "&" and make the first letter a shortcut.
        QTest::newRow("ampersand before a letter") << "&Сохранить";
        QTest::newRow("ampersand between words") << "Да & нет";
        // Set on a button unescaped, this would show as "R&D". To show both characters the
        // button's text has to be "R&&&&D".
        QTest::newRow("two ampersands") << "R&&D";
    }

    RenderingFixture f;
};

namespace {

// The label draws its text as markup.
bool drawsRichText(const QLabel *label)
{
    // AutoText leaves the choice to the label, which asks mightBeRichText() about its text, so the
    // same question is asked here. A label set to PlainText passes whatever it holds.
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The null check comes first because the following lines use the pointer. QVERIFY and QCOMPARE
// return from the enclosing function on failure, so this works only directly in a void test
// function. The label expression is evaluated several times and must have no side effects.
#define QVERIFY_SHOWN_AS_GIVEN(label, given)                                                                           \
    do {                                                                                                               \
        QVERIFY(label);                                                                                                \
        QCOMPARE((label)->text(), given);                                                                              \
        QVERIFY2(!drawsRichText(label), qPrintable((label)->objectName()));                                            \
    } while (false)

// What a button or menu entry shows of its text: "&&" is one "&", a single
// "&" marks the shortcut letter and is not drawn.
QString shownCaption(const QString &text)
{
    // Traced: "R&&&&D" gives "R", then one "&" for each pair, then "D", so "R&&D". "Да & нет"
    // unescaped loses its "&" and gives two blanks in a row, which differs from the given text. A
    // lone "&" at the very end has nothing after it to mark and is kept.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// Two checks, as they catch different things: the first that no character is lost or added on
// screen, the second that Qt finds no shortcut letter in the text. The text expression is
// evaluated more than once.
#define QVERIFY_CAPTION_AS_GIVEN(text, given)                                                                          \
    do {                                                                                                               \
        QCOMPARE(shownCaption(text), given);                                                                           \
        QVERIFY2(QKeySequence::mnemonic(text).isEmpty(), qPrintable(text));                                            \
    } while (false)

// Returns a value, so QVERIFY, which expands to a plain return, cannot be used here. A reply that
// does not decode is a mistake in the test's own data, and qFatal() ends the whole run.
ButtonModel decoded(const QByteArray &reply)
{
    auto r = decodeReply(reply);
    if (!r)
        qFatal("reply not decoded");
    return r.value();
}

} // namespace

void TestServerText::progressDialog()
{
    QFETCH(QString, text);
    // waitFor() runs the event loop until the coroutine has finished, so the dialog can be looked
    // up right after it.
    QCoro::waitFor(f.form().tokenEvent(decoded(json({{"Token", "ShowProgressDialog"},
                                                     {"Params", QJsonObject{{"Title", text}, {"RequestID", "P1"}}}})),
                                       f.page));
    auto *d = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(d);
    QVERIFY_SHOWN_AS_GIVEN(d->titleLabel(), text);
    auto *c = d->findChild<ModalProgressContent *>();
    QVERIFY(c);
    // The state is written directly, so changed() is emitted by hand to make the content take it
    // over.
    f.form().progress().progressLabel = text;
    f.form().progress().showProgressBar = true;
    emit f.form().progress().changed();
    QVERIFY_SHOWN_AS_GIVEN(c->label(), text);
    // Without the bar the text is shown by another label, the one in the bar's place, so it is
    // checked separately.
    f.form().progress().showProgressBar = false;
    emit f.form().progress().changed();
    QVERIFY_SHOWN_AS_GIVEN(c->labelInBarPlace(), text);
    d->done({});
}

void TestServerText::notificationLines()
{
    QFETCH(QString, text);
    // "Time" is the date in ten characters, a blank, then the time of day.
    const QString date = text.leftJustified(10, u'.', true);
    // The time takes the whole text, blanks included. "Да & нет" makes "Time" read "Да & нет.. Да
    // & нет": splitting at the first blank would give the date "Да", so the two parts can only be
    // told apart by position.
    const QString time = text;
    const QJsonObject item{
        {"ID", "n1"}, {"Time", date + u' ' + time}, {"Title", "Заявка"}, {"Command", "x"}, {"content", "Текст"}};
    const QByteArray list = json({{"Items", QJsonObject{{"items", QJsonArray{item}}}}});
    // Set before the dialog opens, so that its request for the list finds this answer.
    f.server->on("GET", "/mobile~audit/HandleNotifications", FakeReply::json(list));
    auto *sheet = showNotificationDialog(f.nav.get(), f.context.get());
    QVERIFY(sheet);
    QTRY_COMPARE(f.form().notifications().notifications.size(), 1);
    QLabel *dateLine = nullptr;
    // The line may be built some time after the list has arrived, so the search is repeated until
    // it succeeds. The inner parentheses mark the assignment as meant.
    QTRY_VERIFY((dateLine = sheet->panel()->findChild<QLabel *>("notificationDate")));
    QVERIFY_SHOWN_AS_GIVEN(dateLine, date);
    QVERIFY_SHOWN_AS_GIVEN(sheet->panel()->findChild<QLabel *>("notificationTime"), time);
    sheet->done({});
}

void TestServerText::modalResultButtons()
{
    QFETCH(QString, text);
    const QJsonObject form{{"Font-name", "PTSans"}, {"Font-size", "12"}, {"Font-style", ""},
                           {"Font-color", ""},      {"Back-color", ""},  {"Anchors", "лево,верх"},
                           {"OnOpen", ""},          {"Left", "0"},       {"Top", "0"},
                           {"Width", "410"},        {"Height", "300"},   {"Path", "modal/1"}};
    // The text goes in twice: "Caption" becomes the page title, and "Кнопка$Да" in jsonData the
    // caption of the first result button. The "12" in "Buttons" yields two buttons.
    const QByteArray reply = json({{"Token", "ExecuteModalDialog"},
                                   {"Params", QJsonObject{{"Buttons", "12"}, {"RequestID", "M1"}, {"Caption", text}}},
                                   {"jsonData", QJsonObject{{"Form", form}, {"Кнопка$Да", text}}}});
    QCoro::waitFor(f.form().tokenEvent(decoded(reply), f.page));
    auto *page = qobject_cast<ModalDialog *>(f.nav->topPage());
    QVERIFY(page);
    QVERIFY_SHOWN_AS_GIVEN(page->titleLabel(), text);
    QCOMPARE(page->resultButtons().size(), 2);
    QPushButton *yes = page->resultButtons().first();
    QVERIFY_CAPTION_AS_GIVEN(yes->text(), text);
    // The accessible name is read out, not drawn, so it holds the text without doubled ampersands.
    QCOMPARE(yes->accessibleName(), text);
}

void TestServerText::popupMenuEntries()
{
    QFETCH(QString, text);
    MenuItem leaf;
    leaf.type = QStringLiteral("TMenuItem");
    leaf.caption = text;
    leaf.name = QStringLiteral("Leaf");
    // Copied before its own name is set, so the entry with a submenu and the plain one carry the
    // same caption. Both kinds have to show it as given.
    MenuItem branch = leaf;
    branch.name = QStringLiteral("Branch");
    branch.menuItems = {leaf};
    QMenu menu;
    element_popup_menu::loadPopupMenu(&menu, {branch, leaf}, f.theme(), {});
    QCOMPARE(menu.actions().size(), 2);
    for (QAction *a : menu.actions())
        QVERIFY_CAPTION_AS_GIVEN(a->text(), text);
    // The branch was passed first, so the first action is the one that must have a submenu.
    QVERIFY(menu.actions().first()->menu());
    QCOMPARE(menu.actions().first()->menu()->accessibleName(), text);
}

void TestServerText::buttonCaption()
{
    QFETCH(QString, text);
    const FButton record = recordFrom<FButton>(
        json({{"Type", "TButton"}, {"Left", "0"}, {"Top", "0"}, {"Width", "200"}, {"Height", "40"}, {"Text", text}}),
        "Button1");
    // Made without a parent, then handed to the page, which owns it from there on. setParent()
    // leaves a widget hidden, hence the show().
    auto *w = new ButtonWidget(f.context.get(), QString(), record, 410, noMenu());
    w->setParent(f.page);
    w->show();
    QVERIFY_CAPTION_AS_GIVEN(w->text(), text);
    QCOMPARE(w->accessibleName(), text);
}

QTEST_MAIN(TestServerText)
#include "tst_server_text.moc"
