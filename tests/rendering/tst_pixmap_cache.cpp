// Dialogs opened and drawn again and again keep nothing of their own in Qt's
// pixmap cache: a picture cached per dialog (the style's button bevel keyed by
// each new button's palette) is never drawn again and only pushes out what is.
// A sentinel picture, the oldest in a cache capped just above it, stays there
// only while the openings add less than the cap's slack.

#include <QApplication>
#include <QPixmapCache>
#include <QTest>

#include <functional>

#include "app/my_app.h"
#include "form_widgets/text_dialog.h"
#include "json_models/form_elements/form_memo.h"
#include "rendering_fixture.h"
#include "json_models/button_model.h"
#include "models/app_context.h"
#include "models/form_model.h"
#include "models/form_progress.h"
#include "models/theme_model.h"
#include "statement_widget/modal_progress.h"
#include "statement_widget/show_message.h"
#include "support/test_env.h"
#include "ui/alert_dialog.h"
#include "ui/navigator.h"

using Opening = std::function<Overlay *(AppContext &, Navigator &, QWidget *, int)>;
Q_DECLARE_METATYPE(Opening)

namespace {

constexpr int kSentinelKiB = 1024;
constexpr int kSlackKiB = 512;
constexpr int kOpenings = 100;

Overlay *messageBox(AppContext &app, Navigator &nav, QWidget *root, int n)
{
    ButtonModel box;
    box.params.message = QStringLiteral("Удалить заявление %1?").arg(n);
    box.params.buttons = QStringLiteral("12");
    box.params.dlgType = QStringLiteral("3");
    show_message::showMessage(&app, root, box);
    return nav.topOverlay();
}

Overlay *progressDialog(AppContext &app, Navigator &, QWidget *, int n)
{
    ButtonModel progress;
    progress.params.title = QStringLiteral("Выгрузка %1").arg(n);
    app.form().progress().sectionParse(QStringLiteral("Подготовка,Передача,Проверка"));
    return modalProgress(&app, progress);
}

Overlay *memoDialog(AppContext &app, Navigator &, QWidget *root, int n)
{
    const QJsonObject memo{{QStringLiteral("Type"), QStringLiteral("TMemo")},
                           {QStringLiteral("Name"), QStringLiteral("Memo1")},
                           {QStringLiteral("Hint"), QStringLiteral("Примечание")}};
    return textDialog(&app, root, recordFrom<FMemo>(json(memo)), QStringLiteral("Текст %1").arg(n));
}

} // namespace

class TestPixmapCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void openingsKeepNothingInTheCache_data()
    {
        QTest::addColumn<Opening>("open");
        QTest::newRow("message box") << Opening(messageBox);
        QTest::newRow("progress dialog") << Opening(progressDialog);
        QTest::newRow("memo's text dialog") << Opening(memoDialog);
    }

    void openingsKeepNothingInTheCache()
    {
        QFETCH(Opening, open);
        AppContext app;
        Navigator nav;
        auto *root = new QWidget;
        nav.resize(410, 720);
        nav.setRoot(root);
        app.setPageHost(&nav);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));

        // The client's colours over the toolkit's, a palette for push buttons
        // as a desktop's platform theme gives (offscreen gives none) and a
        // window with a palette of its own: each new button then resolves a
        // palette, and so a cache key, of its own.
        const QPalette toolkit = QApplication::palette();
        QApplication::setPalette(toolkit, "QPushButton");
        QApplication::setPalette(MyApp::themePalette(app.theme(), toolkit));
        QPalette window = nav.palette();
        window.setColor(QPalette::Window, app.theme().backgroundColor());
        nav.setPalette(window);
        const int limit = QPixmapCache::cacheLimit();
        auto restore = qScopeGuard([limit, toolkit] {
            QPixmapCache::clear();
            QPixmapCache::setCacheLimit(limit);
            QApplication::setPalette(toolkit);
        });
        const auto openAndClose = [&](int n) {
            Overlay *shown = open(app, nav, root, n);
            QVERIFY(shown);
            // Drawn as the window draws it.
            nav.grab();
            shown->done(QStringLiteral("6"));
            QTRY_VERIFY(nav.overlays().isEmpty());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // What every opening draws again comes in on the first ones.
        for (int n = 0; n < 3; ++n)
            openAndClose(n);
        if (QTest::currentTestFailed())
            return;

        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(kSentinelKiB + kSlackKiB);
        QPixmap sentinel(512, 512); // 1 MiB at 32 bits a pixel
        sentinel.fill(Qt::red);
        const QPixmapCache::Key key = QPixmapCache::insert(sentinel);
        QVERIFY(key.isValid());
        for (int n = 3; n < 3 + kOpenings; ++n) {
            openAndClose(n);
            if (QTest::currentTestFailed())
                return;
        }
        QPixmap found;
        QVERIFY2(QPixmapCache::find(key, &found), "the openings filled the pixmap cache with pictures of their own");
    }
};

QTEST_MAIN(TestPixmapCache)
#include "tst_pixmap_cache.moc"
