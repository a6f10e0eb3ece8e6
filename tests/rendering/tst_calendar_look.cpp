// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QTest>
#include <QToolButton>

#include "app/my_app.h"
#include "form_widgets/date_sheets.h"
#include "json_models/dialog_params_model.h"
#include "models/param_model.h"
#include "params_widget/calendar_field.h"
#include "rendering_fixture.h"
#include "support/bounded_wait.h"
#include "support/contrast.h"
#include "support/test_env.h"
#include "ui/themed_calendar.h"

// The calendars where a day is picked, as they are drawn: the form's date
// sheet and the parameter dialog's calendar, in each theme.
class TestCalendarLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void init();
    void cleanup();

    void themes_data();
    void monthButtonUnderPointer_data() { themes_data(); }
    void monthButtonUnderPointer();
    void bothCalendarsLookAlike_data() { themes_data(); }
    void bothCalendarsLookAlike();
    // Under the sanitizers: a calendar that goes while its typed-date box is
    // up leaves nothing behind.
    void typedDateBoxGoesWithTheCalendar();

private:
    FieldCalendar *openDateSheet();
    QCalendarWidget *openParamCalendar();

    RenderingFixture f;
    QPalette m_before;
    std::unique_ptr<CalendarField> m_field;
};

void TestCalendarLook::init()
{
    m_before = QApplication::palette();
    f.setUp();
}

void TestCalendarLook::cleanup()
{
    m_field.reset();
    f.tearDown();
    QApplication::setPalette(m_before);
}

void TestCalendarLook::themes_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("standart") << 0;
    QTest::newRow("light") << 1;
    QTest::newRow("dark") << 2;
}

static void applyTheme(RenderingFixture &f, int theme)
{
    f.theme().changeTheme(ThemeType(theme));
    QApplication::setPalette(MyApp::themePalette(f.theme(), QApplication::palette()));
}

FieldCalendar *TestCalendarLook::openDateSheet()
{
    FSectionEditor editor;
    editor.name = QStringLiteral("born");
    DateSheet *sheet = getDate(f.context.get(), editor, QDate(2024, 1, 10));
    if (!sheet || !QTest::qWaitForWindowExposed(f.nav.get()))
        return nullptr;
    return sheet->calendar();
}

QCalendarWidget *TestCalendarLook::openParamCalendar()
{
    DialogItems item;
    item.iD = "3";
    item.name = "Дата отчёта";
    item.editStyle = "2";
    f.context->param().setValue("3", "10.01.2024");
    m_field = std::make_unique<CalendarField>(f.context.get(), item);
    Overlay *sheet = m_field->openCalendar();
    return sheet ? sheet->findChild<QCalendarWidget *>() : nullptr;
}

// Pixels that differ from the fill by more than anti-aliasing's fringe.
static bool ink(const QColor &c, const QColor &fill)
{
    return std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 90;
}

// Under the pointer the month button keeps the theme's text colour on a fill
// it reads on, and the arrow of its menu stands level with the month's name,
// not on the text's baseline.
void TestCalendarLook::monthButtonUnderPointer()
{
    QFETCH(int, theme);
    applyTheme(f, theme);
    for (int which = 0; which < 2; ++which) {
        QCalendarWidget *calendar = which == 0 ? static_cast<QCalendarWidget *>(openDateSheet()) : openParamCalendar();
        QVERIFY(calendar);
        const QString where = which == 0 ? "date sheet" : "parameter calendar";
        calendar->setCurrentPage(2024, 1);
        auto *month = calendar->findChild<QToolButton *>("qt_calendar_monthbutton");
        QVERIFY(month);
        QTRY_VERIFY(month->isVisible() && month->width() > 0);
        QTest::mouseMove(month, month->rect().center());
        QTRY_VERIFY(month->underMouse());
        const QImage shot = month->grab().toImage();
        const QColor text = f.theme().textColor();
        const QColor fill = shot.pixelColor(2, shot.height() / 2);
        QVERIFY2(contrastRatio(text, fill) >= 4.5,
                 qPrintable(QStringLiteral("%1: fill %2 under the pointer").arg(where, fill.name())));
        // The month's name is drawn in the text colour (its stems' full-coverage pixels).
        int exact = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                exact += contrastRatio(shot.pixelColor(x, y), text) < 1.1;
        QVERIFY2(exact >= 10, qPrintable(QStringLiteral("%1: %2 pixels in the text colour").arg(where).arg(exact)));
        // The arrow: the ink in the right 18 columns; the name: the ink left of them.
        auto inkRows = [&](int from, int to) {
            int top = shot.height(), bottom = -1;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = from; x < to; ++x)
                    if (ink(shot.pixelColor(x, y), fill)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return std::pair{top, bottom};
        };
        const int split = shot.width() - 18;
        const auto [nameTop, nameBottom] = inkRows(0, split);
        const auto [arrowTop, arrowBottom] = inkRows(split, shot.width());
        QVERIFY2(nameBottom >= 0 && arrowBottom >= 0, qPrintable(QStringLiteral("%1: name rows %2-%3, arrow rows %4-%5")
                                                                     .arg(where)
                                                                     .arg(nameTop)
                                                                     .arg(nameBottom)
                                                                     .arg(arrowTop)
                                                                     .arg(arrowBottom)));
        const double off = (arrowTop + arrowBottom) / 2.0 - (nameTop + nameBottom) / 2.0;
        QVERIFY2(std::abs(off) <= 3,
                 qPrintable(QStringLiteral("%1: the arrow's middle is %2 px below the name's").arg(where).arg(off)));
        QTest::mouseMove(f.nav.get(), QPoint(1, 1));
        f.nav->topOverlay()->done();
        QTRY_VERIFY(f.nav->overlays().isEmpty());
    }
}

// The parameter dialog's calendar is drawn as the form's date sheet is: the
// same month with the same day picked gives the same picture, its month
// arrows are the home arrow in the text colour (not the toolkit's green
// pictures) and its digits are as large.
void TestCalendarLook::bothCalendarsLookAlike()
{
    QFETCH(int, theme);
    applyTheme(f, theme);
    QImage pictures[2];
    for (int which = 0; which < 2; ++which) {
        QCalendarWidget *calendar = which == 0 ? static_cast<QCalendarWidget *>(openDateSheet()) : openParamCalendar();
        QVERIFY(calendar);
        calendar->setCurrentPage(2024, 1);
        QTRY_VERIFY(calendar->isVisible());
        calendar->setMinimumSize(380, 360);
        calendar->setMaximumSize(380, 360);
        QTRY_COMPARE(calendar->size(), QSize(380, 360));
        auto *prev = calendar->findChild<QToolButton *>("qt_calendar_prevmonth");
        QVERIFY(prev);
        const QImage arrow = prev->grab().toImage();
        const QColor fill = arrow.pixelColor(0, 0);
        int drawn = 0;
        for (int y = 0; y < arrow.height(); ++y)
            for (int x = 0; x < arrow.width(); ++x) {
                const QColor c = arrow.pixelColor(x, y);
                if (!ink(c, fill))
                    continue;
                ++drawn;
                // Anti-aliased edges lie between the fill and the text colour.
                QVERIFY2(contrastRatio(c, f.theme().textColor()) < contrastRatio(c, fill) ||
                             contrastRatio(c, f.theme().textColor()) < 1.5,
                         qPrintable(QStringLiteral("%1 in the month arrow").arg(c.name())));
            }
        QVERIFY(drawn > 20);
        pictures[which] = calendar->grab().toImage();
        f.nav->topOverlay()->done();
        QTRY_VERIFY(f.nav->overlays().isEmpty());
    }
    if (pictures[0] != pictures[1]) {
        const QString dir = QStringLiteral(LK_TEST_ARTIFACTS_DIR);
        QDir().mkpath(dir);
        pictures[0].save(dir + "/calendar-date-sheet.png");
        pictures[1].save(dir + "/calendar-param.png");
        QFAIL(qPrintable("the calendars differ; pictures in " + dir));
    }
}

void TestCalendarLook::typedDateBoxGoesWithTheCalendar()
{
    auto *calendar = new ThemedCalendar;
    calendar->show();
    auto *days = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    days->setFocus();
    QTest::keyClick(days, Qt::Key_1);
    const auto boxUp = [calendar] {
        for (const QFrame *box : calendar->findChildren<QFrame *>(Qt::FindDirectChildrenOnly))
            if (box->metaObject() == &QFrame::staticMetaObject && !box->isHidden())
                return true;
        return false;
    };
    QVERIFY2(boxUp(), "a digit on the grid opens the typed-date box");
    delete calendar;
}

QTEST_MAIN(TestCalendarLook)
#include "tst_calendar_look.moc"
