// A settings file that cannot be written, in the two ways a desktop gives
// one (a folder in its place, a read-only file) and from start or later: the
// user is told once that the choices will not be kept.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/main_window.h"
#include "app/my_app.h"
#include "models/app_context.h"
#include "models/http_factory/http_client_factory.h"
#include "models/theme_model.h"
#include "platform/app_settings.h"
#include "support/test_env.h"
#include "ui/alert_dialog.h"
#include "ui/navigator.h"

namespace {

const QString kNotKept = QStringLiteral("выбранные настройки не сохранятся после выхода из приложения");

// This thread without the capabilities that let root write a read-only file.
class WithoutOverride {
public:
    WithoutOverride()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutOverride()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

enum class Broken { No, Folder, ReadOnly };

// The settings file in a folder of its own, broken as asked.
struct SettingsPlace {
    QTemporaryDir dir;
    QString file;

    SettingsPlace()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        file = QSettings().fileName();
        QDir().mkpath(QFileInfo(file).absolutePath());
        AppSettings::setValue(QStringLiteral("vorna_theme"), QStringLiteral("1"));
    }
    void breakIt(Broken how)
    {
        if (how == Broken::Folder) {
            QFile::remove(file);
            QDir().mkpath(file);
        } else if (how == Broken::ReadOnly) {
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    ~SettingsPlace() { QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner); }
};

// The texts of the dialogs now open that say the settings are not kept.
int notices(Navigator *nav)
{
    int n = 0;
    for (Overlay *o : nav->overlays())
        if (auto *d = qobject_cast<AlertDialog *>(o))
            for (QLabel *l : d->findChildren<QLabel *>())
                n += l->text().contains(kNotKept) ? 1 : 0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(Broken)

class TestAppSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        // The start screen's region list: refused at once, no network.
        qputenv("LK_REGION_LIST_URL", "http://127.0.0.1:9/regions.json");
    }
    void refusedWritesAreToldOnce_data();
    void refusedWritesAreToldOnce();
    void themeChoiceWaitsForNoFile();
};

void TestAppSettings::refusedWritesAreToldOnce_data()
{
    QTest::addColumn<Broken>("how");
    QTest::addColumn<bool>("atStart"); // broken before the client starts
    QTest::newRow("writable") << Broken::No << true;
    QTest::newRow("folder in the file's place at start") << Broken::Folder << true;
    QTest::newRow("read-only file at start") << Broken::ReadOnly << true;
    QTest::newRow("folder in the file's place later") << Broken::Folder << false;
    QTest::newRow("read-only file later") << Broken::ReadOnly << false;
}

void TestAppSettings::refusedWritesAreToldOnce()
{
    QFETCH(Broken, how);
    QFETCH(bool, atStart);
    SettingsPlace place;
    WithoutOverride plainUser;
    if (atStart)
        place.breakIt(how);
    AppContext context;
    MainWindow window(&context);
    MyApp app(&context, &window);
    window.show();
    app.build();
    Navigator *nav = window.navigator();
    QCoreApplication::processEvents();
    QCOMPARE(notices(nav), how != Broken::No && atStart ? 1 : 0);
    if (!atStart) {
        place.breakIt(how);
        QCOMPARE(notices(nav), 0);
    }
    // Choices made from then on: each is refused, told only once.
    AppSettings::setValue(QStringLiteral("vorna_auth"), QStringLiteral("1"));
    context.theme().changeTheme(ThemeType::dark);
    AppSettings::remove(QStringLiteral("vorna_auth"));
    QTRY_COMPARE(notices(nav), how == Broken::No ? 0 : 1);
    QCoreApplication::processEvents();
    QCOMPARE(notices(nav), how == Broken::No ? 0 : 1);
    if (how == Broken::No) {
        QSettings check(place.file, QSettings::IniFormat);
        QCOMPARE(check.value(QStringLiteral("vorna_theme")).toString(), QString::number(int(ThemeType::dark)));
    }
    nav->closeAll();
    QVERIFY(QTest::qWaitFor([] { return httpRequestsUnderWay() == 0; }, 5000));
}

void TestAppSettings::themeChoiceWaitsForNoFile()
{
    SettingsPlace place;
    const QString dark = QString::number(int(ThemeType::dark));
    auto onDisk = [&place] {
        QFile file(place.file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // QSettings takes this lock to write the file: a write on this thread
    // would wait here (the disk's flush does the same on a busy machine).
    QLockFile lock(place.file + QStringLiteral(".lock"));
    QVERIFY(lock.lock());
    ThemeModel theme;
    theme.changeTheme(ThemeType::dark);
    QVERIFY(!onDisk().contains("vorna_theme=" + dark.toLatin1()));
    // Every reader in the process has the choice at once.
    QCOMPARE(AppSettings::value(QStringLiteral("vorna_theme")), dark);
    ThemeModel next;
    next.loadTheme();
    QCOMPARE(next.themeType(), ThemeType::dark);
    lock.unlock();
    QTRY_VERIFY(onDisk().contains("vorna_theme=" + dark.toLatin1()));
    // A write that waits for the disk comes after it.
    AppSettings::setValue(QStringLiteral("vorna_theme"), QStringLiteral("1"));
    QVERIFY(onDisk().contains("vorna_theme=1"));
    QCOMPARE(AppSettings::value(QStringLiteral("vorna_theme")), QStringLiteral("1"));
}

QTEST_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
