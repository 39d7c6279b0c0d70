/*
 * Tests the stored device identifier, UUID generation, text and time formatting and the platform
 * flags. The identifier tests construct TestServices first and then call deviceId(), which runs
 * the coroutine to its end, while the key-value store is read directly to see what was kept.
 * init() resets the fingerprint service before each test and each data row, so a row starts
 * without state from the one before. The other tests are plain static calls, two of them driven by
 * the rows of the matching _data slot.
 */
#include "foundation/common_function.h"
#include "foundation/device_fingerprint_service.h"
#include "foundation/platform_checker.h"
#include "foundation/preferences.h"
#include "foundation/uuid_generator.h"
#include "platform/key_value_store.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// The third group must start with the version digit 4 and the fourth with 8, 9, a or b, the
// variant bits. Uppercase digits or surrounding braces do not match.
const QRegularExpression kUuidV4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);

std::optional<QString> deviceId()
{
    TaskProbe<std::optional<QString>> probe(DeviceFingerprintService::instance().getDeviceId());
    // QVERIFY returns without a value, so it cannot be used in a function that returns one; a
    // timeout ends the whole test program instead.
    if (!probe.wait(2000))
        qFatal("getDeviceId did not finish");
    return probe.result();
}
} // namespace

class TestDeviceAndHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { DeviceFingerprintService::instance().resetForTesting(); }

    void identifierIsCreatedOnceAndKept()
    {
        TestServices services;
        const auto first = deviceId();
        QVERIFY(first);
        QVERIFY2(kUuidV4.match(*first).hasMatch(), qPrintable(*first));
        // Both sides are optionals, so a missing key fails here just as a different value does.
        QCOMPARE(KeyValueStore::instance().getString(u"tovana_device_fingerprint"_s), first);

        // A later start reads the same one.
        DeviceFingerprintService::instance().resetForTesting();
        QCOMPARE(deviceId(), first);

        // Sign-out leaves it.
        TaskProbe<void> clear(Preferences::instance().clearAll());
        QVERIFY(clear.wait());
        DeviceFingerprintService::instance().resetForTesting();
        QCOMPARE(deviceId(), first);
    }

    void emptyStoredIdentifierIsReplaced()
    {
        TestServices services;
        // The key exists but holds no text, which must count as having no identifier: a new one is
        // generated and written back under the same key.
        KeyValueStore::instance().setString(u"tovana_device_fingerprint"_s, QString());
        const auto id = deviceId();
        QVERIFY(id && kUuidV4.match(*id).hasMatch());
        QCOMPARE(KeyValueStore::instance().getString(u"tovana_device_fingerprint"_s), id);
    }

    void generatedUuidsAreDistinctV4()
    {
        const auto a = UuidGenerator::generateV4();
        const auto b = UuidGenerator::generateV4();
        QVERIFY(kUuidV4.match(a).hasMatch());
        QVERIFY(kUuidV4.match(b).hasMatch());
        QVERIFY(a != b);
    }

    void capitalizeFirstLetter_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("single letter") << u"a"_s << u"A"_s;
        // Raising the first letter is not enough, the rest must be lowered too.
        QTest::newRow("mixed case") << u"hELLO wORLD"_s << u"Hello world"_s;
        QTest::newRow("accented") << u"éCOLE"_s << u"École"_s;
    }
    void capitalizeFirstLetter()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(CommonFunction::capitalizeFirstLetter(input), expected);
    }

    void formatTimeFromMilliseconds_data()
    {
        QTest::addColumn<QTime>("localTime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("midnight") << QTime(0, 0) << u"12:00 am"_s;
        QTest::newRow("half past noon") << QTime(12, 30) << u"12:30 pm"_s;
        QTest::newRow("afternoon") << QTime(15, 7) << u"03:07 pm"_s;
        // 59.999 seconds past 09:05 still prints 09:05, since seconds are cut off and not rounded.
        QTest::newRow("morning") << QTime(9, 5, 59, 999) << u"09:05 am"_s;
        QTest::newRow("last minute") << QTime(23, 59) << u"11:59 pm"_s;
    }
    void formatTimeFromMilliseconds()
    {
        QFETCH(QTime, localTime);
        QFETCH(QString, expected);
        // Built from local wall-clock time, so the expected text holds in whatever time zone the
        // test runs.
        const auto ms = QDateTime(QDate(2026, 3, 14), localTime, Qt::LocalTime).toMSecsSinceEpoch();
        // A fraction of a millisecond is dropped, never rounded up into the next minute.
        QCOMPARE(CommonFunction::formatTimeFromMilliseconds(double(ms) + 0.9), expected);
    }

    void desktopTakesNoMobileBranch()
    {
        QVERIFY(!PlatformChecker::isMacOS());
        QVERIFY(!PlatformChecker::isIOS());
        QVERIFY(!PlatformChecker::isAndroid());
    }
};

QTEST_GUILESS_MAIN(TestDeviceAndHelpers)
#include "tst_device_and_helpers.moc"
