#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <QCoroTask>

#include <qt6keychain/keychain.h>

#include "app/my_home_page.h"
#include "authorization/authorization.h"
#include "models/stored_records.h"
#include "platform/app_settings.h"
#include "platform/credential_store.h"
#include "signin/signin_fixture.h"
#include "quorvit/await_task.h"
#include "support/test_env.h"

// The keyring store against the real Secret Service of the test session, and
// against a session bus that has none, or only a locked keyring whose unlock
// prompt cannot open (this program again, as a child).

namespace {

// Set in the child that runs on a bus without the Secret Service.
constexpr const char *kBareBus = "LK_TEST_BARE_BUS";
// Set too when that bus has a keyring, locked.
constexpr const char *kLockedKeyring = "LK_TEST_LOCKED_KEYRING";

// What the child's store answers: a locked keyring, or no store at all.
StoreFailure::Kind expectedKind()
{
    return qEnvironmentVariableIsSet(kLockedKeyring) ? StoreFailure::Kind::Locked : StoreFailure::Kind::Unavailable;
}

// A read that the store answered (with a secret or with none).
std::optional<QString> readBack(CredentialStore &store, const QString &key)
{
    const StoreResult<std::optional<QString>> r = awaitTask(store.read(key));
    if (!r)
        return QStringLiteral("<refused: %1>").arg(r.error());
    return *r;
}

// A session bus of its own that activates nothing: no Secret Service, no
// KWallet. Its address is empty when it did not start.
struct BareBus {
    QTemporaryDir dir;
    QProcess daemon;
    QString address;

    BareBus()
    {
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("<busconfig><type>session</type><listen>unix:dir=" + dir.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~BareBus()
    {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

// A keyring of its own on the given bus, unlocked at start, with no way to
// show a prompt (the bus activates nothing).
struct BusKeyring {
    QTemporaryDir home;
    QProcess daemon;
    bool running = false;

    explicit BusKeyring(const QString &address)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        QDir(home.path()).mkpath(QStringLiteral("data/keyrings"));
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                      QStringLiteral("--components=secrets")});
        if (!daemon.waitForStarted())
            return;
        daemon.write("lk-test\n");
        daemon.closeWriteChannel();
        running = true;
    }
    ~BusKeyring()
    {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

// The region sign-in screen of the fixture, on its sign-in view with the
// region chosen; the password goes to the given store.
Authorization *regionScreen(SigninFixture &f, std::unique_ptr<CredentialStore> store)
{
    CredentialStore::setInstance(std::move(store));
    // No stored sign-in: the screen opens on the region list.
    AppSettings::remove(StoredRecords::kUserData);
    f.regions(R"([{"name":"Тест-регион","host":")" + f.server.baseUrl().toUtf8() + R"("}])");
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"Неверный логин или пароль"})"));
    auto *page = new MyHomePage(&f.context);
    f.nav->setRoot(page);
    if (!QTest::qWaitFor(
            [page] { return page->authorizationScreen() && page->authorizationScreen()->regionListLoaded(); }, 10000))
        return nullptr;
    Authorization *screen = page->authorizationScreen();
    QAbstractButton *region = findButton(screen, QStringLiteral("Тест-регион"));
    if (!region)
        return nullptr;
    region->click();
    if (!QTest::qWaitFor([screen] { return findField(screen, QStringLiteral("Пароль")) != nullptr; }, 5000))
        return nullptr;
    return screen;
}

void signIn(Authorization *screen, const QString &password)
{
    typeInto(findField(screen, QStringLiteral("Логин")), QStringLiteral("ivanov"));
    typeInto(findField(screen, QStringLiteral("Пароль")), password);
    tap(findButton(screen, QStringLiteral("Войти")));
}

} // namespace

class TestCredentialStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no D-Bus session bus");
    }
    void writeReadRemove();
    void signInKeepsThePasswordInTheKeyring();
    void withoutSecretService_data();
    void withoutSecretService();
    void keychainAnswersRead_data();
    void keychainAnswersRead();
};

// The cases run by withoutSecretService in a child on a bare bus.
class BareBusCases : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void storeRefuses();
    void signInSaysThePasswordWasNotSaved();
    void refusedReadAtStartSaysWhy();
    void signInWithoutPasswordSaysNothing();
};

void TestCredentialStore::writeReadRemove()
{
    // A service of its own, so the test never meets the client's entries.
    KeychainCredentialStore store(QStringLiteral("lk-client-test-") +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString key = QStringLiteral("proxyData");
    QCOMPARE(readBack(store, key), std::nullopt);
    QVERIFY(QCoro::waitFor(store.write(key, QStringLiteral("пароль \"1\""))));
    QCOMPARE(readBack(store, key), std::optional<QString>(QStringLiteral("пароль \"1\"")));
    QVERIFY(QCoro::waitFor(store.write(key, QString())));
    QCOMPARE(readBack(store, key), std::optional<QString>(QString()));
    QVERIFY(QCoro::waitFor(store.remove(key)));
    QCOMPARE(readBack(store, key), std::nullopt);

    // Another store on the same service sees the same entry.
    KeychainCredentialStore other(QStringLiteral("lk-client-test-shared"));
    QVERIFY(QCoro::waitFor(other.write(QStringLiteral("userdata"), QStringLiteral("s"))));
    KeychainCredentialStore again(QStringLiteral("lk-client-test-shared"));
    QCOMPARE(readBack(again, QStringLiteral("userdata")), std::optional<QString>(QStringLiteral("s")));
    QVERIFY(QCoro::waitFor(again.remove(QStringLiteral("userdata"))));
}

// "Войти" with a keyring at hand: the password lands there, nothing is said of it.
void TestCredentialStore::signInKeepsThePasswordInTheKeyring()
{
    const QString service = QStringLiteral("lk-client-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SigninFixture f;
    Authorization *screen = regionScreen(f, std::make_unique<KeychainCredentialStore>(service));
    QVERIFY(screen);
    signIn(screen, QStringLiteral("s3cret-pw"));
    KeychainCredentialStore keyring(service);
    QTRY_COMPARE_WITH_TIMEOUT(readBack(keyring, StoredRecords::kUserData),
                              std::optional<QString>(QStringLiteral("s3cret-pw")), 10000);
    QTRY_VERIFY(AppSettings::value(StoredRecords::kUserData).contains(QStringLiteral("ivanov")));
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Неверный логин или пароль")));
    QVERIFY(!f.dialogTexts().contains(StoredRecords::kPasswordNotStored));
    QVERIFY(!AppSettings::value(StoredRecords::kUserData).contains(QStringLiteral("s3cret-pw")));
    QVERIFY(QCoro::waitFor(keyring.remove(StoredRecords::kUserData)));
}

void TestCredentialStore::withoutSecretService_data()
{
    QTest::addColumn<bool>("lockedKeyring");
    QTest::newRow("no Secret Service") << false;
    QTest::newRow("locked keyring, no prompt can open") << true;
}

void TestCredentialStore::withoutSecretService()
{
    QFETCH(bool, lockedKeyring);
    BareBus bus;
    QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
    std::optional<BusKeyring> keyring;
    if (lockedKeyring) {
        keyring.emplace(bus.address);
        QVERIFY(keyring->running);
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address, QStringLiteral("bare"));
        const auto cleanup = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("bare")); });
        QVERIFY(connection.isConnected());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
            },
            10000));
        QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                           QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                                           QStringLiteral("Lock"));
        lock << QVariant::fromValue(
            QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        const QDBusMessage locked = connection.call(lock, QDBus::Block, 10000);
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kBareBus), QStringLiteral("1"));
    if (lockedKeyring)
        env.insert(QString::fromLatin1(kLockedKeyring), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(90000);
    if (!ended)
        child.kill();
    QVERIFY2(ended, "the cases on the bare bus did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

// The locked keyring (its unlock prompt cannot open, which gnome-keyring
// takes as dismissed) refuses as locked, the read too; no store as absent.
void BareBusCases::storeRefuses()
{
    KeychainCredentialStore store(QStringLiteral("lk-client-test-") +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    const StoreResult<> written = QCoro::waitFor(store.write(QStringLiteral("userdata"), QStringLiteral("s")));
    QVERIFY(!written);
    QCOMPARE(written.failureOf().kind, expectedKind());
    const StoreResult<std::optional<QString>> read = awaitTask(store.read(QStringLiteral("userdata")));
    QVERIFY(!read);
    QCOMPARE(read.failureOf().kind, expectedKind());
}

// The record is kept without its password, and the user is told so, and why.
void BareBusCases::signInSaysThePasswordWasNotSaved()
{
    const QString expected =
        qEnvironmentVariableIsSet(kLockedKeyring)
            ? QStringLiteral(
                  "Пароль не сохранён: хранилище паролей заблокировано. При следующем входе введите его снова.")
            : StoredRecords::kPasswordNotStored;
    SigninFixture f;
    Authorization *screen = regionScreen(f, std::make_unique<KeychainCredentialStore>());
    QVERIFY(screen);
    signIn(screen, QStringLiteral("s3cret-pw"));
    QTRY_VERIFY_WITH_TIMEOUT(f.dialogTexts().contains(expected), 10000);
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Неверный логин или пароль")));
    QCOMPARE(f.dialogTexts().count(expected), 1);
    const QString stored = AppSettings::value(StoredRecords::kUserData);
    QVERIFY(stored.contains(QStringLiteral("ivanov")));
    QVERIFY(!stored.contains(QStringLiteral("s3cret-pw")));
}

// A stored sign-in whose password the store will not read opens with the
// login filled in, and the empty password field is explained.
void BareBusCases::refusedReadAtStartSaysWhy()
{
    const QString expected =
        qEnvironmentVariableIsSet(kLockedKeyring)
            ? QStringLiteral("Пароль не прочитан: хранилище паролей заблокировано. Введите пароль.")
            : QStringLiteral("Пароль не прочитан: хранилище паролей системы недоступно. Введите пароль.");
    SigninFixture f;
    CredentialStore::setInstance(std::make_unique<KeychainCredentialStore>());
    User user;
    user.login = QStringLiteral("ivanov");
    user.url = f.server.baseUrl();
    user.serverName = QStringLiteral("Тест-регион");
    AppSettings::setValue(StoredRecords::kUserData, QString::fromUtf8(user.toJson().bytes()));
    f.regions(R"([{"name":"Тест-регион","host":")" + f.server.baseUrl().toUtf8() + R"("}])");
    auto *page = new MyHomePage(&f.context);
    f.nav->setRoot(page);
    QTRY_VERIFY_WITH_TIMEOUT(f.dialogTexts().contains(expected), 10000);
    QCOMPARE(f.dialogTexts().count(expected), 1);
    QVERIFY(!f.dialogTexts().contains(StoredRecords::kPasswordNotStored));
}

// No password typed: there is nothing to lose, and nothing is said.
void BareBusCases::signInWithoutPasswordSaysNothing()
{
    SigninFixture f;
    Authorization *screen = regionScreen(f, std::make_unique<KeychainCredentialStore>());
    QVERIFY(screen);
    signIn(screen, QString());
    QTRY_VERIFY_WITH_TIMEOUT(AppSettings::value(StoredRecords::kUserData).contains(QStringLiteral("ivanov")), 10000);
    // The record is written after the store's answer, and the screen's word right then.
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Неверный логин или пароль")));
    QVERIFY(!f.dialogTexts().contains(StoredRecords::kPasswordNotStored));
}

// The keychain library's answers as the store reads them; the texts are
// those QtKeychain 0.13 and libsecret give (the first rows met for real on
// gnome-keyring: a locked collection whose prompt could not open, a bus
// without the Secret Service).
void TestCredentialStore::keychainAnswersRead_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind"); // -1: no failure
    using K = StoreFailure::Kind;
    QTest::newRow("success") << int(QKeychain::NoError) << QString() << -1;
    QTest::newRow("no entry") << int(QKeychain::EntryNotFound) << QStringLiteral("Entry not found") << -1;
    QTest::newRow("libsecret: locked collection")
        << int(QKeychain::AccessDenied) << QStringLiteral("Cannot create an item in a locked collection")
        << int(K::Locked);
    QTest::newRow("Secret Service IsLocked error")
        << int(QKeychain::OtherError)
        << QStringLiteral("GDBus.Error:org.freedesktop.Secret.Error.IsLocked: Collection is locked") << int(K::Locked);
    QTest::newRow("no Secret Service on the bus")
        << int(QKeychain::OtherError)
        << QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files")
        << int(K::Unavailable);
    QTest::newRow("no back end") << int(QKeychain::NoBackendAvailable)
                                 << QStringLiteral("No keychain service available") << int(K::Unavailable);
    QTest::newRow("KWallet: open refused by the user")
        << int(QKeychain::AccessDenied) << QStringLiteral("Access to keychain denied") << int(K::Cancelled);
    QTest::newRow("KWallet: wallet does not open")
        << int(QKeychain::OtherError) << QStringLiteral("Could not open wallet: No such service; …")
        << int(K::Unavailable);
    QTest::newRow("prompt dismissed") << int(QKeychain::OtherError) << QStringLiteral("Prompt dismissed")
                                      << int(K::Cancelled);
    QTest::newRow("denied by the user") << int(QKeychain::AccessDeniedByUser) << QStringLiteral("denied")
                                        << int(K::Cancelled);
}

void TestCredentialStore::keychainAnswersRead()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(int, kind);
    const std::optional<StoreFailure> failure = StoreFailure::fromKeychain(error, text);
    QCOMPARE(failure.has_value(), kind >= 0);
    if (!failure)
        return;
    QCOMPARE(int(failure->kind), kind);
    QCOMPARE(failure->details, text);
    const QString said = StoredRecords::passwordNotStored(*failure);
    QVERIFY2(said.contains(kind == int(StoreFailure::Kind::Locked) ? QStringLiteral("хранилище паролей заблокировано")
                           : kind == int(StoreFailure::Kind::Cancelled) ? QStringLiteral("запрос отменён")
                                                                        : QStringLiteral("недоступно")),
             qPrintable(said));
    QVERIFY(said.endsWith(QStringLiteral("При следующем входе введите его снова.")));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kBareBus)) {
        BareBusCases cases;
        return QTest::qExec(&cases, argc, argv);
    }
    TestCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credential_store.moc"
