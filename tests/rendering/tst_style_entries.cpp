// Pickers and sheets with a list leave nothing behind in Qt's style sheet
// style once they close. The style keeps what it drew each widget with until
// the widget goes, but only for widgets it registered as ones it styles (it
// marks them with WA_StyleSheet); a list's viewport drawn with the area's
// styled background and never registered left its entry for good, a few
// hundred bytes for every list that ever showed.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAbstractScrollArea>
#include <QJsonArray>
#include <QTest>

#include <functional>

#include "form_widgets/form_field_widget/notification_dialog.h"
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "form_widgets/overlay_scroll_bar.h"
#include "rendering_fixture.h"
#include "support/test_env.h"

using Opening = std::function<Overlay *(RenderingFixture &)>;
Q_DECLARE_METATYPE(Opening)

namespace {

Overlay *treePicker(RenderingFixture &f)
{
    return treeDialog(f.context.get(), f.page, "Справочник", "R1", "Выбор услуги");
}

Overlay *certificateSheet(RenderingFixture &f) { return showSignBottomSheet(f.context.get(), f.page, "R1"); }

Overlay *notifications(RenderingFixture &f) { return showNotificationDialog(f.nav.get(), f.context.get()); }

} // namespace

class TestStyleEntries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        // As the application runs: every list wired when it shows.
        OverlayScrollBar::useEverywhere();
    }

    void drawnListsAreRegistered_data()
    {
        QTest::addColumn<Opening>("open");
        QTest::newRow("data set tree") << Opening(treePicker);
        QTest::newRow("certificate sheet") << Opening(certificateSheet);
        QTest::newRow("notifications") << Opening(notifications);
    }

    void drawnListsAreRegistered()
    {
        QFETCH(Opening, open);
        RenderingFixture f;
        f.setUp();
        const QJsonObject item{{"ID", "n1"},
                               {"Time", "14.12.2026 09:15"},
                               {"Title", "Заявка"},
                               {"Command", "info"},
                               {"content", "Ваша заявка принята"}};
        f.server->on("GET", "/mobile~audit/HandleNotifications",
                     FakeReply::json(QJsonDocument(QJsonObject{{"Items", QJsonObject{{"items", QJsonArray{item}}}}})
                                         .toJson(QJsonDocument::Compact)));
        Overlay *shown = open(f);
        QVERIFY(shown);
        // Drawn as the window draws it, lists and all.
        f.nav->grab();
        int styled = 0;
        for (const QAbstractScrollArea *area : shown->findChildren<QAbstractScrollArea *>()) {
            const QWidget *viewport = area->viewport();
            if (!area->isVisible() || !viewport->testAttribute(Qt::WA_StyledBackground))
                continue;
            ++styled;
            QVERIFY2(viewport->testAttribute(Qt::WA_StyleSheet),
                     qPrintable(QString("the viewport of %1 \"%2\" is drawn by the style sheet style unregistered")
                                    .arg(area->metaObject()->className(), area->objectName())));
        }
        QVERIFY2(styled > 0, "no list with a styled background");
        shown->escape();
        QTRY_VERIFY(f.nav->overlays().isEmpty());
        // A picker closed without a choice tells the server so: its answer
        // comes before the window goes.
        QTRY_VERIFY(!f.context->load().isBlocked());
        f.settle();
    }
};

QTEST_MAIN(TestStyleEntries)
#include "tst_style_entries.moc"
