// Signing out ends the form engine's session: the pages and pickers that go
// with it answer nothing, and what the old session's server sends afterwards
// is not shown.

#undef QT_NO_CAST_FROM_ASCII

#include <QPushButton>

#include "form_widgets/form_field_widget/tree_dialog.h"
#include "params_fixture.h"
#include "models/authorization_model.h"
#include "section/form_drawer.h"
#include "section/param_dialog.h"

class TestSignOut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void closedBySignOutAnswersNothing_data();
    void closedBySignOutAnswersNothing();
    void lateReplyIsNotShown_data();
    void lateReplyIsNotShown();
};

void TestSignOut::closedBySignOutAnswersNothing_data()
{
    QTest::addColumn<QString>("open");
    QTest::newRow("parameter page, Выйти in its drawer") << "param";
    QTest::newRow("tree picker over a section page") << "tree";
}

void TestSignOut::closedBySignOutAnswersNothing()
{
    QFETCH(QString, open);
    ParamsFixture f;
    if (open == "param") {
        f.remote.queue("/mobile~programs/GetParamDialog",
                       dialogReply({QJsonObject{{"ID", "1"}, {"Name", "П"}, {"EditStyle", "0"}, {"Value", ""}}}));
        f.run(commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}}));
        auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
        QVERIFY(page);
        QTRY_VERIFY(page->drawerButton()->isVisible());
        QTest::mouseClick(page->drawerButton(), Qt::LeftButton);
        Overlay *drawer = page->drawer()->overlay();
        QVERIFY(drawer);
        auto *exit = drawer->findChild<QPushButton *>("drawerExit");
        QVERIFY(exit);
        exit->click();
    } else {
        f.nav.push(new QWidget);
        f.remote.queue("/mobile~programs/GetGroupTree",
                       R"({"Tree":{"items":[{"ID":"7","Text":"Отделы","leaf":"0"}]}})");
        f.run(commandReply(
            "ShowDataSet",
            {{"DlgType", "2"}, {"Path", "tree/1"}, {"RequestID", "T1"}, {"Title", "Выберите подразделение"}}));
        QVERIFY(qobject_cast<TreeDialog *>(f.nav.topOverlay()));
        // The sign-out warning's end, as the automatic sign-out reaches it.
        f.app.authorization().logout();
    }
    QTRY_COMPARE(f.nav.pageCount(), 1);
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    f.settle();
    QVERIFY(f.remote.to("/mobile~project/ResumeRequest").isEmpty());
    QVERIFY(!f.busy());
}

void TestSignOut::lateReplyIsNotShown_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("message box") << commandReply("MessageBox", {{"Text", "Готово"}, {"RequestID", "Q1"}});
    QTest::newRow("parameter page") << commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}});
    QTest::newRow("section form") << QByteArray(R"({"Name":"N","Form":)" + formObject(labelEntry("L")) + '}');
}

// An event under way when the user signs out: its reply comes afterwards.
void TestSignOut::lateReplyIsNotShown()
{
    QFETCH(QByteArray, reply);
    ParamsFixture f;
    f.nav.push(new QWidget);
    FakeReply late = FakeReply::json(reply);
    late.delayMs = 300;
    f.remote.queue("/mobile~forms/ElementEvent", late);
    QCoro::Task<> event = f.form().elementEvent("B", "S1", "0", FLabel(), "2", std::nullopt, f.nav.topPage());
    QVERIFY(f.remote.waitFor("/mobile~forms/ElementEvent"));
    f.app.authorization().logout();
    QCoro::waitFor(std::move(event));
    f.settle();
    QCOMPARE(f.nav.pageCount(), 1);
    QVERIFY(f.nav.overlays().isEmpty());
    QVERIFY(!f.busy());
    QVERIFY(f.form().sectionWidgets->isEmpty());
    // Only the event went out.
    QCOMPARE(f.remote.server.requests().size(), 1);
}

QTEST_MAIN(TestSignOut)
#include "tst_sign_out.moc"
