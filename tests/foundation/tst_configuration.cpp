/*
 * Checks settings that live in the key-value store: feature flag overrides, the API endpoint
 * version, and the values shared by Preferences and StorageService. The tests write raw keys or go
 * through a setter, then look at what takes effect and what was stored. The objects under test are
 * process-wide, so the class resets flags, endpoint manager and storage service before each test.
 * For flags and endpoint version, a setter called before their own init() changes memory only;
 * after it, the store as well.
 */
#include "foundation/api_endpoint_manager.h"
#include "foundation/env_config.h"
#include "foundation/feature_flags.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "log_capture.h"
#include "platform/key_value_store.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
void runVoid(QCoro::Task<> task)
{
    // qFatal ends the run, because a QVERIFY here would return only from this helper and let the
    // calling test go on.
    TaskProbe<void> probe(std::move(task));
    if (!probe.wait(2000))
        qFatal("coroutine did not finish");
    probe.result();
}
} // namespace

class TestConfiguration : public QObject
{
    Q_OBJECT

    KeyValueStore &kv() { return KeyValueStore::instance(); }

private Q_SLOTS:
    void init()
    {
        FeatureFlags::resetForTesting();
        ApiEndpointManager::instance().resetForTesting();
        StorageService::instance().resetForTesting();
    }

    void storedOverridesApplyAtInit_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<bool>("storedValue");
        QTest::addColumn<QString>("overrideName");
        QTest::addColumn<bool>("hearts");
        QTest::addColumn<bool>("dmMockData");
        QTest::newRow("hearts on") << u"ff_hearts"_s << true << u"hearts"_s << true << false;
        QTest::newRow("dm mock data on") << u"ff_dm_mock_data"_s << true << u"dm_mock_data"_s << false << true;
        // One leading "ff_" is taken off, which leaves "ff_hearts". That is not the name hearts is
        // read under, so the flag stays off.
        QTest::newRow("only first prefix removed") << u"ff_ff_hearts"_s << true << u"ff_hearts"_s << false << false;
        QTest::newRow("name nothing reads") << u"ff_unknown"_s << true << u"unknown"_s << false << false;
    }
    void storedOverridesApplyAtInit()
    {
        QFETCH(QString, storedKey);
        QFETCH(bool, storedValue);
        QFETCH(QString, overrideName);
        QFETCH(bool, hearts);
        QFETCH(bool, dmMockData);
        TestServices services;
        kv().setBool(storedKey, storedValue);
        // Starts with "fff", not "ff_", so init() has to leave it out; the comparison of the whole
        // overrides table below would show it.
        kv().setString(u"fff_text"_s, u"not a switch"_s);

        QVERIFY(!FeatureFlags::isHeartsEnabled()); // before init: defaults
        runVoid(FeatureFlags::init());
        QCOMPARE(FeatureFlags::overrides(), (QHash<QString, bool>{{overrideName, storedValue}}));
        QCOMPARE(FeatureFlags::isHeartsEnabled(), hearts);
        QCOMPARE(FeatureFlags::isDmMockDataEnabled(), dmMockData);
        QVERIFY(!FeatureFlags::isVerificationEnabled());
    }

    void overridesPersistAndCanBeRemoved()
    {
        TestServices services;
        runVoid(FeatureFlags::init());
        runVoid(FeatureFlags::setOverride(u"dm_mock_data"_s, true));
        QVERIFY(FeatureFlags::isDmMockDataEnabled());
        QCOMPARE(kv().getBool(u"ff_dm_mock_data"_s), std::optional<bool>(true));

        // The next start sees it.
        FeatureFlags::resetForTesting();
        // The reset has dropped the overrides in memory, so a true flag can come only from the
        // store.
        runVoid(FeatureFlags::init());
        QVERIFY(FeatureFlags::isDmMockDataEnabled());

        runVoid(FeatureFlags::removeOverride(u"dm_mock_data"_s));
        QVERIFY(!FeatureFlags::isDmMockDataEnabled());
        // Both copies must go: a key left in the store would bring the override back at the next
        // init().
        QVERIFY(!kv().contains(u"ff_dm_mock_data"_s));
    }

    void overridesBeforeInitStayInMemory()
    {
        TestServices services;
        runVoid(FeatureFlags::setOverride(u"hearts"_s, true));
        QVERIFY(FeatureFlags::isHeartsEnabled());
        QVERIFY(!kv().contains(u"ff_hearts"_s));
    }

    void endpointVersion()
    {
        TestServices services;
        auto &manager = ApiEndpointManager::instance();
        runVoid(manager.setVersion(u"v2"_s)); // before init: memory only
        QCOMPARE(manager.currentVersion(), u"v2"_s);
        QVERIFY(!kv().contains(u"api_endpoint_version"_s));

        // Nothing is stored, so init() goes back to v3 and the v2 set earlier is lost.
        runVoid(manager.init());
        QCOMPARE(manager.currentVersion(), u"v3"_s);

        kv().setString(u"api_endpoint_version"_s, u"v2"_s);
        // A second init() reads the store again and takes the version written there.
        runVoid(manager.init());
        QCOMPARE(manager.currentVersion(), u"v2"_s);
        runVoid(manager.setVersion(u"v3"_s));
        QCOMPARE(kv().getString(u"api_endpoint_version"_s), std::optional<QString>(u"v3"_s));
    }

    void clearAllKeepsConfiguration()
    {
        TestServices services;
        runVoid(FeatureFlags::init());
        runVoid(FeatureFlags::setOverride(u"hearts"_s, true));
        runVoid(ApiEndpointManager::instance().init());
        runVoid(ApiEndpointManager::instance().setVersion(u"v2"_s));
        // Flags and endpoint version must outlive clearAll(), which does remove the kept ban
        // status, as cacheBelongsToItsAccount() shows.
        runVoid(Preferences::instance().clearAll());
        QVERIFY(kv().contains(u"ff_hearts"_s));
        QCOMPARE(kv().getString(u"api_endpoint_version"_s), std::optional<QString>(u"v2"_s));
    }

    void configPrintOut()
    {
        LogCapture log;
        EnvConfig::debugPrintConfig();
        const QStringList expected{
            u"=== EnvConfig ==="_s,
            u"Environment: alpha"_s,
            u"API Base URL: "_s + EnvConfig::backendOrigin(),
            u"Cognito Region: us-west-2"_s,
            u"ElevenLabs Key: NOT SET"_s,
            u"Mixpanel Token: NOT SET"_s,
            u"Feature Flags:"_s,
            u"  - Hearts: false"_s,
            u"  - DM: false"_s,
            u"  - Voice Mode: true"_s,
            u"  - Mood Check-in: true"_s,
            u"  - Verification: false"_s,
            u"================="_s,
        };
        // The whole list is compared, so a line added, dropped or moved fails too. The Hearts and
        // Verification lines show defaults, which holds because init() has reset the flags.
        QCOMPARE(log.lines(), expected);
    }

    void storageServiceSharesTheStore()
    {
        TestServices services;
        // Values are written through one class and read through the other, in both directions, so
        // both must use the same keys without a prefix of their own.
        Preferences::instance().setString(u"cached_streaks"_s, u"[3]"_s);
        runVoid(StorageService::instance().init());
        QCOMPARE(StorageService::instance().getString(u"cached_streaks"_s), std::optional<QString>(u"[3]"_s));
        StorageService::instance().setString(u"userName"_s, u"Ada"_s);
        QCOMPARE(Preferences::instance().getString(u"userName"_s), std::optional<QString>(u"Ada"_s));
        StorageService::instance().remove(u"userName"_s);
        QVERIFY(!StorageService::instance().getString(u"userName"_s));
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
