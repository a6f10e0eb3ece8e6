// A form reply with "CloseAfterEvent": the engine's own close query after the
// new form is laid out, whoever asked and whatever the layout freed.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QTest>

#include <QCoroTask>

#include "engine_fixture.h"

class TestCloseAfterEvent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void closeQueryAfterTheTappedWidgetWent_data();
    void closeQueryAfterTheTappedWidgetWent();
    void closeQueryAfterACloseQuery();
};

#ifndef Q_MOC_RUN
namespace {

QByteArray formReply(const QByteArray &entries, const QByteArray &closeAfter)
{
    return R"({"CloseAfterEvent":")" + closeAfter + R"(","Form":)" + formObject(entries) + '}';
}

// A modal form open in the engine, laid out from its description.
void openModal(FormModel &m)
{
    auto doc = decodeForm(R"({"Name":"M","Form":)" + formObject(labelEntry("ML")) + '}');
    QVERIFY(doc.ok());
    m.modals().path = QStringLiteral("m1");
    m.modals().requestID = QStringLiteral("R1");
    m.modals().modalParams.append(
        ModalDialogParams{QStringLiteral("m1"), QStringLiteral("Форма"), QStringLiteral("R1"), 600});
    QCoro::waitFor(m.modals().buildModalDialog(std::move(doc).value()));
    QCOMPARE(m.modals().modalStack.size(), 1);
}

} // namespace

void TestCloseAfterEvent::closeQueryAfterTheTappedWidgetWent_data()
{
    QTest::addColumn<bool>("modal");
    QTest::newRow("section form (branch D)") << false;
    QTest::newRow("modal form (branch C)") << true;
}

// The tapped label belongs to the list the new form replaces: it is deleted
// by the layout, and the close query that follows must not reach it.
void TestCloseAfterEvent::closeQueryAfterTheTappedWidgetWent()
{
    QFETCH(bool, modal);
    EngineFixture f;
    FormModel &m = f.model();
    m.sections().sectionID = QStringLiteral("S1");
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("Секция", labelEntry("L1")));
    QCoro::waitFor(m.sections().getSectionForm(QStringLiteral("S1"), false));
    QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1"}));
    if (modal)
        openModal(m);
    QPointer<QWidget> tapped = modal ? m.modals().modalWidgets->at(0) : m.sections().sectionWidgets->at(0);
    QVERIFY(tapped);

    QList<QWidget *> shownOn;
    m.screens().showMessage = [&](QWidget *context, const ButtonModel &) { shownOn << context; };
    // New widgets made while the reply is handled may take the freed one's memory.
    QList<QWidget *> madeMeanwhile;
    connect(&m.sections(), &FormSections::changed, this, [&madeMeanwhile] { madeMeanwhile << new QWidget; });
    connect(&m.modals(), &FormModals::changed, this, [&madeMeanwhile] { madeMeanwhile << new QWidget; });
    f.remote.queue("/mobile~forms/ElementEvent", formReply(labelEntry("L2"), "1"));
    f.remote.queue("/mobile~forms/CloseQuery", commandReply("MessageBox", {{"RequestID", "Q"}}));

    QCoro::waitFor(m.sections().elementEvent(QStringLiteral("L1"), QStringLiteral("S1"), QStringLiteral("0"), FLabel(),
                                             QStringLiteral("2"), std::nullopt, tapped));
    QVERIFY(tapped.isNull()); // the layout deleted it
    QCOMPARE(namesOf(modal ? m.modals().modalWidgets : m.sections().sectionWidgets), names({"label:L2"}));
    QVERIFY(f.remote.waitFor("/mobile~forms/CloseQuery"));
    QCOMPARE(f.remote.to("/mobile~forms/CloseQuery").at(0).header("Result"), QByteArray("2"));
    // The reply to the close query opens on the navigator's page.
    QTRY_COMPARE(shownOn.size(), 1);
    QCOMPARE(shownOn.at(0), static_cast<QWidget *>(f.navigator));
    QTRY_VERIFY(!f.busy());
    disconnect(&m.sections(), &FormSections::changed, this, nullptr);
    disconnect(&m.modals(), &FormModals::changed, this, nullptr);
    qDeleteAll(madeMeanwhile);
}

// A form that came in reply to the user's close query: the engine's own close
// query still goes out, while a second press of the user stays ignored.
void TestCloseAfterEvent::closeQueryAfterACloseQuery()
{
    EngineFixture f;
    FormModel &m = f.model();
    openModal(m);
    f.remote.queue("/mobile~forms/CloseQuery", formReply(labelEntry("L2"), "1"));
    FakeReply last = FakeReply::json("{}");
    last.delayMs = 200;
    f.remote.queue("/mobile~forms/CloseQuery", last);

    QCoro::waitFor(m.modals().closeQuery(QStringLiteral("1"), nullptr));
    QVERIFY(f.remote.waitFor("/mobile~forms/CloseQuery", 2));
    const auto sent = f.remote.to("/mobile~forms/CloseQuery");
    QCOMPARE(sent.at(0).header("Result"), QByteArray("1"));
    QCOMPARE(sent.at(1).header("Result"), QByteArray("2"));
    QCOMPARE(sent.at(1).header("Path"), QByteArray("m1"));

    // The engine's query is under way; it does not block the user's next press.
    QCoro::waitFor(m.modals().closeQuery(QStringLiteral("6"), nullptr));
    QVERIFY(f.remote.waitFor("/mobile~forms/CloseQuery", 3));
    QCOMPARE(f.remote.to("/mobile~forms/CloseQuery").at(2).header("Result"), QByteArray("6"));
    QTRY_VERIFY(!f.busy());
}
#endif

QTEST_MAIN(TestCloseAfterEvent)
#include "tst_close_after_event.moc"
