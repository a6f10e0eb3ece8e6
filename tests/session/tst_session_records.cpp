/*
 * Checks how sign-in and section records are read from JSON and written back, how a user is saved
 * with the password apart from the settings, and how a time-based UUID is laid out. The user tests
 * share AppSettings and the CredentialStore instance, which outlive a single test, so each
 * installs a fresh MemoryCredentialStore. Qt runs the slots in declared order, and
 * userStoredWithoutPassword needs kUserDataMob still unset, so it must stay before
 * userWithPasswordInJsonMoves, which fills it.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <QCoroTask>

#include "platform/app_settings.h"
#include "json_models/autorization_entity/enter_info.h"
#include "json_models/autorization_entity/region.h"
#include "models/stored_records.h"
#include "json_models/autorization_entity/user.h"
#include "json_models/autorization_entity/vorna_region.h"
#include "json_models/image_list.h"
#include "json_models/json_reader.h"
#include "json_models/notification.h"
#include "json_models/structure_model.h"
#include "platform/credential_store.h"
#include "platform/uuid.h"
#include "support/test_env.h"

// Reading rules of the sign-in and section records, their storage, and the
// time-based session GUID.
class TestSessionRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void sectionDefaults();
    void sectionsWriteTheirKeysBack();
    void unreadableSectionLists_data();
    void unreadableSectionLists();
    void notificationItemDefaults();
    void enterInfo_data();
    void enterInfo();
    void userStoredWithoutPassword();
    void userWithPasswordInJsonMoves();
    void storedUserUnreadable();
    void vornaRegionList();
    void uuidFormat();
};

#ifndef Q_MOC_RUN
// ok() is asked after fromJson, since the conversion is what finds a wrong type or a missing
// field: {"Sections":[{"ID":1}]} is valid JSON, yet gives false. The record is returned either
// way, so the flag must be checked before relying on it.
template <typename T>
static std::pair<T, bool> read(const QByteArray &json)
{
    auto doc = JsonDocument::parse(json);
    T r = T::fromJson(doc->root());
    return {r, doc->ok()};
}

void TestSessionRecords::sectionDefaults()
{
    // The section leaves out Title, CLSID, Image and Sections, so the checks below show what the
    // reader puts in their place.
    auto [m, ok] =
        read<StructureModel>(R"({"Sections":[{"ID":"1","Name":"N","Pages":[{"Name":"p","CLSID":"c","Path":"x"}],
        "Reports":[{"Name":"r","ID":"2","items":[{"Name":"i","ID":"3"}]}],"Documents":[{"DocCfgID":"d","Name":"n"}]}]})");
    QVERIFY(ok);
    const Sections s = m.sections->at(0);
    // A missing title becomes the text "null", not an empty string; displayTitle() then falls back
    // to the name, here "N".
    QCOMPARE(s.title, QStringLiteral("null"));
    QCOMPARE(s.displayTitle(), QStringLiteral("N"));
    QCOMPARE(s.cLSID, QStringLiteral("qwerty"));
    QCOMPARE(s.image, QStringLiteral("qwerty"));
    // Sub-sections are a plain list, empty when absent, while pages, reports and documents are
    // optional and stay unset, as the bare section below shows.
    QVERIFY(s.subSections.isEmpty());
    QCOMPARE(s.pages->at(0).progID, QString());
    QCOMPARE(s.reports->at(0).items->at(0).iD, QStringLiteral("3"));
    QCOMPARE(s.documents->at(0).docCfgID, QStringLiteral("d"));
    auto [bare, ok2] = read<Sections>(R"({"ID":"1"})");
    QVERIFY(ok2);
    QVERIFY(!bare.pages && !bare.reports && !bare.documents);
    auto [none, ok3] = read<StructureModel>("{}");
    QVERIFY(ok3 && !none.sections);
    auto [images, ok4] = read<ImageList>("{}");
    QVERIFY(ok4 && !images.images);
}

void TestSessionRecords::sectionsWriteTheirKeysBack()
{
    const QByteArray json =
        R"({"Sections":[{"ID":"1","png":"p","Name":"N","Height":"5","Title":"T","CLSID":"c","Image":"i",)"
        R"("Sections":[{"ID":"2"}],"Pages":[{"Name":"p","CLSID":"pc","Path":"x","ProgID":"g"}],)"
        R"("Reports":[{"Name":"r","ID":"3","items":[{"Name":"it","ID":"4"}]},{"Name":"r2","ID":"5"}],)"
        R"("Documents":[{"DocCfgID":"d","Name":"dn"}]}]})";
    auto [m, ok] = read<StructureModel>(json);
    QVERIFY(ok);
    // QJsonObject keeps its keys sorted, so the expected text is alphabetical whatever the order
    // in the input.
    const QByteArray written = QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact);
    // The reply's keys, "png" dropped; absent lists as null, sub-sections always a list.
    QCOMPARE(
        written,
        QByteArray(
            R"({"Sections":[{"CLSID":"c","Documents":[{"DocCfgID":"d","Name":"dn"}],"Height":"5","ID":"1",)"
            R"("Image":"i","Name":"N","Pages":[{"CLSID":"pc","Name":"p","Path":"x","ProgID":"g"}],)"
            R"("Reports":[{"ID":"3","Name":"r","items":[{"ID":"4","Name":"it"}]},{"ID":"5","Name":"r2","items":null}],)"
            R"("Sections":[{"CLSID":"qwerty","Documents":null,"Height":"","ID":"2","Image":"qwerty","Name":"",)"
            R"("Pages":null,"Reports":null,"Sections":[],"Title":"null"}],"Title":"T"}]})"));
    // Reading the output back shows that the nulls written for absent lists are accepted as input
    // too, and that defaults such as "qwerty" survive a second pass unchanged.
    auto [again, ok2] = read<StructureModel>(written);
    QVERIFY(ok2);
    QCOMPARE(again.toJson(), m.toJson());
    // A default model has no list at all, which is written as null rather than as an empty array.
    QCOMPARE(StructureModel{}.toJson(), (QJsonObject{{QStringLiteral("Sections"), QJsonValue::Null}}));
}

// The rows are well-formed JSON, so a failure comes from the reader's rules on types and required
// fields. One bad value, even in a nested section, makes the whole document unreadable.
void TestSessionRecords::unreadableSectionLists_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("ID a number") << QByteArray(R"({"Sections":[{"ID":1}]})");
    // png is not written back, but its type is still checked.
    QTest::newRow("png a number") << QByteArray(R"({"Sections":[{"ID":"1","png":1}]})");
    QTest::newRow("Title a bool") << QByteArray(R"({"Sections":[{"Title":true}]})");
    // Path is required, unlike ProgID, which sectionDefaults leaves out without an error.
    QTest::newRow("page without Path") << QByteArray(R"({"Sections":[{"Pages":[{"Name":"a","CLSID":"b"}]}]})");
    // Null does not pass for an ID, although it does for a list such as Reports.
    QTest::newRow("report ID null") << QByteArray(R"({"Sections":[{"Reports":[{"Name":"a","ID":null}]}]})");
    QTest::newRow("nested bad section") << QByteArray(R"({"Sections":[{"Sections":[{"Name":2}]}]})");
    QTest::newRow("Sections an object") << QByteArray(R"({"Sections":{}})");
    QTest::newRow("document without Name") << QByteArray(R"({"Sections":[{"Documents":[{"DocCfgID":"a"}]}]})");
}

void TestSessionRecords::unreadableSectionLists()
{
    QFETCH(QByteArray, json);
    QVERIFY(!read<StructureModel>(json).second);
}

void TestSessionRecords::notificationItemDefaults()
{
    auto [n, ok] = read<NotificationItem>(R"({"ID":"1","Title":"t"})");
    QVERIFY(ok);
    QCOMPARE(n.content, QString());
    QCOMPARE(n.time, QString());
    QVERIFY(!n.isSameDay);
    // isSameDay belongs to the object in memory only and must not get into the JSON.
    QVERIFY(!n.toJson().contains(u"isSameDay"));
    QVERIFY(!read<NotificationPA>(R"({"Items":"x"})").second);
}

// All fields may be absent, but one that is present with the wrong type makes the record
// unreadable.
void TestSessionRecords::enterInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::newRow("full") << QByteArray(R"({"status":"ok","veskwebsrv":"v","licguid":"g","params":"p","alias":"a"})")
                          << true;
    QTest::newRow("empty") << QByteArray("{}") << true;
    QTest::newRow("params an object") << QByteArray(R"({"status":"ok","params":{}})") << false;
    QTest::newRow("browser a number") << QByteArray(R"({"browser":1})") << false;
    QTest::newRow("licguid a number") << QByteArray(R"({"licguid":1})") << false;
}

void TestSessionRecords::enterInfo()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QCOMPARE(read<EnterInfo>(json).second, ok);
}

void TestSessionRecords::userStoredWithoutPassword()
{
    // setInstance takes ownership. The raw pointer is kept only to look into the store and must
    // not be used once another instance is set.
    auto *store = new MemoryCredentialStore;
    CredentialStore::setInstance(std::unique_ptr<CredentialStore>(store));
    // The values are positional, in the order of the keys in the JSON expected below; a field
    // inserted in the middle of User would shift them.
    User u{QStringLiteral("l"), QStringLiteral("пароль"), QStringLiteral("https://a"),
           QStringLiteral("v"), QStringLiteral("Регион"), QStringLiteral("1"),
           QStringLiteral("2"), QStringLiteral("c"),      QStringLiteral("w")};
    QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserData, u)));
    // The password key stays in the settings with an empty value, and the keys are written in
    // field order, not sorted.
    QCOMPARE(
        AppSettings::value(StoredRecords::kUserData),
        QStringLiteral(
            R"({"login":"l","password":"","url":"https://a","veskWebSrv":"v","serverName":"Регион","gosuslugi":"1","version":"2","configName":"c","workplace":"w"})"));
    // The password is filed under the same key as the settings record, so one key leads to both
    // halves of a user.
    QCOMPARE(store->entries().value(StoredRecords::kUserData), QStringLiteral("пароль"));
    const auto back = QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserData));
    QVERIFY(back);
    QCOMPARE(back->toJson(), u.toJson());
    // A record stored earlier with its keys sorted reads the same.
    AppSettings::setValue(
        StoredRecords::kUserData,
        QStringLiteral(
            R"({"configName":"c","gosuslugi":"1","login":"l","password":"","serverName":"Регион","url":"https://a","version":"2","veskWebSrv":"v","workplace":"w"})"));
    // Only the settings text was replaced; the password is still in the store from the save above.
    const auto sorted = QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserData));
    QVERIFY(sorted);
    QCOMPARE(sorted->toJson(), u.toJson());
    // Nothing stored, or "{}": nothing read.
    QVERIFY(!QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserDataMob)));
    // An empty object does parse as a User, as the blank read below shows, but loadUser still
    // reports no user.
    AppSettings::setValue(StoredRecords::kUserDataMob, QStringLiteral("{}"));
    QVERIFY(!QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserDataMob)));
    auto [blank, ok] = read<User>("{}");
    QVERIFY(ok);
    QCOMPARE(blank.gosuslugi, QStringLiteral("0"));
}

// Starts from a record with the password in its JSON and nothing in the store. Loading takes the
// password from the JSON; the next save removes it there and puts it in the store.
void TestSessionRecords::userWithPasswordInJsonMoves()
{
    auto *store = new MemoryCredentialStore;
    CredentialStore::setInstance(std::unique_ptr<CredentialStore>(store));
    AppSettings::setValue(StoredRecords::kUserDataMob, QStringLiteral(R"({"login":"a","password":"clear"})"));
    auto u = QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserDataMob));
    QVERIFY(u);
    QCOMPARE(u->password, QStringLiteral("clear"));
    QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserDataMob, *u)));
    QVERIFY(!AppSettings::value(StoredRecords::kUserDataMob).contains(u"clear"));
    QCOMPARE(store->entries().value(StoredRecords::kUserDataMob), QStringLiteral("clear"));
}

void TestSessionRecords::storedUserUnreadable()
{
    CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
    // Both kinds of damage, a wrong type here and text that is not JSON below, give no user at all
    // rather than a half-filled one.
    AppSettings::setValue(StoredRecords::kUserData, QStringLiteral(R"({"login":5})"));
    QVERIFY(!QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserData)));
    AppSettings::setValue(StoredRecords::kUserData, QStringLiteral("not json"));
    QVERIFY(!QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserData)));
}

void TestSessionRecords::vornaRegionList()
{
    const QList<VornaRegion> list{{QStringLiteral("Мой"), QStringLiteral("10.0.0.1:8080")},
                                  {QStringLiteral("B"), QStringLiteral("b")}};
    const QString text = VornaRegion::encode(list);
    QCOMPARE(text, QStringLiteral(R"([{"name":"Мой","host":"10.0.0.1:8080"},{"name":"B","host":"b"}])"));
    const auto back = VornaRegion::decode(text);
    QVERIFY(back);
    QCOMPARE(back->size(), 2);
    QCOMPARE(back->at(0).name, QStringLiteral("Мой"));
    // A list stored earlier with its keys sorted reads the same.
    const auto sorted =
        VornaRegion::decode(QStringLiteral(R"([{"host":"10.0.0.1:8080","name":"Мой"},{"host":"b","name":"B"}])"));
    QVERIFY(sorted);
    // Encoding again gives the text with name before host, so one comparison checks the values and
    // that the input's key order does not carry over.
    QCOMPARE(VornaRegion::encode(*sorted), text);
    QCOMPARE(VornaRegion::encode({}), QStringLiteral("[]"));
    // An entry without a host rejects the whole list instead of being dropped from it.
    QVERIFY(!VornaRegion::decode(QStringLiteral(R"([{"name":"x"}])")));
}

void TestSessionRecords::uuidFormat()
{
    // The fixed 1 is the version digit, and [89ab] is the digit that carries the variant bits.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    QSet<QString> nodes;
    // The same time goes into all 200 calls, so distinct results cannot come from differing input.
    const QDateTime t = QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00Z"), Qt::ISODate);
    for (int i = 0; i < 200; ++i) {
        const QString u = uuidV1(t);
        QVERIFY2(shape.match(u).hasMatch(), qPrintable(u));
        QCOMPARE(u.size(), 36);
        // The node's first octet has the multicast bit set.
        const int firstOctet = u.mid(24, 2).toInt(nullptr, 16);
        QVERIFY(firstOctet & 1);
        seen.insert(u);
        // Position 19 begins the clock sequence, so the time fields are left out of this set.
        nodes.insert(u.mid(19));
    }
    QCOMPARE(seen.size(), 200);
    // Up to nine repeats among the 200 are tolerated here, while the full UUIDs above must all
    // differ.
    QVERIFY(nodes.size() > 190); // clock sequence and node are random, not fixed
    // The time fields carry the given time: 100-ns ticks since 1582-10-15.
    const QString u = uuidV1(QDateTime::fromString(QStringLiteral("2030-01-01T00:00:00Z"), Qt::ISODate));
    // The 60-bit time is stored low part first: the first group holds the low 32 bits, the second
    // the middle 16, and the third the high 12 after its version digit, hence 15 rather than 14.
    const quint64 ticks = (quint64(u.mid(15, 3).toUInt(nullptr, 16)) << 48) |
                          (quint64(u.mid(9, 4).toUInt(nullptr, 16)) << 32) | quint64(u.mid(0, 8).toUInt(nullptr, 16));
    // 10000 ticks make a millisecond, and the constant is the milliseconds from 1582-10-15 to
    // 1970-01-01. For 2030-01-01 that is 14112748800000 - 12219292800000 = 1893456000000.
    const qint64 ms = qint64(ticks / 10000) - 12219292800000LL;
    // A difference below 5 ms either way is accepted, so the time need not match to the tick.
    QVERIFY(qAbs(ms - QDateTime::fromString(QStringLiteral("2030-01-01T00:00:00Z"), Qt::ISODate).toMSecsSinceEpoch()) <
            5);
    QVERIFY(shape.match(uuidV1()).hasMatch());
}
#endif

QTEST_MAIN(TestSessionRecords)
#include "tst_session_records.moc"
