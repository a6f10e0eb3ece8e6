#include <QDBusConnection>
#include <QTest>
#include <QUuid>

#include <QCoroTask>

#include "platform/credential_store.h"
#include "support/test_env.h"

// The keyring store against the real Secret Service of the test session.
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
};

void TestCredentialStore::writeReadRemove()
{
    // A service of its own, so the test never meets the client's entries.
    KeychainCredentialStore store(QStringLiteral("lk-client-test-") +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString key = QStringLiteral("proxyData");
    QVERIFY(!QCoro::waitFor(store.read(key)));
    QVERIFY(QCoro::waitFor(store.write(key, QStringLiteral("пароль \"1\""))));
    QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>(QStringLiteral("пароль \"1\"")));
    QVERIFY(QCoro::waitFor(store.write(key, QString())));
    QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>(QString()));
    QVERIFY(QCoro::waitFor(store.remove(key)));
    QVERIFY(!QCoro::waitFor(store.read(key)));

    // Another store on the same service sees the same entry.
    KeychainCredentialStore other(QStringLiteral("lk-client-test-shared"));
    QVERIFY(QCoro::waitFor(other.write(QStringLiteral("userdata"), QStringLiteral("s"))));
    KeychainCredentialStore again(QStringLiteral("lk-client-test-shared"));
    QCOMPARE(QCoro::waitFor(again.read(QStringLiteral("userdata"))), std::optional<QString>(QStringLiteral("s")));
    QVERIFY(QCoro::waitFor(again.remove(QStringLiteral("userdata"))));
}

QTEST_MAIN(TestCredentialStore)
#include "tst_credential_store.moc"
