/*
 * Drives BiometricAuthService against a scripted platform authenticator and checks what it makes
 * of support answers, stored settings, prompts and failures. A test sets fields on the fake or
 * values in KeyValueStore, starts a service task inside a TaskProbe and reads the result, then
 * looks at the prompts the fake recorded and the events the analytics sink received. The service,
 * the authenticator and the key-value store are all reached through static accessors, so tests
 * share them. That is why the authenticator is put in place first and the service reset after it,
 * before a test asks for the service.
 */
#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "platform/analytics_sink.h"
#include "platform/biometric_authenticator.h"
#include "platform/key_value_store.h"
#include "signin/biometric_auth_service.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Fresh settings, recorded analytics and a scriptable authenticator for one test.
struct BiometricFixture
{
    BiometricFixture()
        : sink(services.analyticsSink())
        , platform(std::make_shared<FakeBiometricAuthenticator>())
    {
        // Started before any test body runs, so the events a test triggers can be read back from
        // the sink.
        services.startAnalytics();
        BiometricAuthenticator::setInstance(platform);
        BiometricAuthService::resetForTesting();
    }
    ~BiometricFixture()
    {
        // The destructor body runs before the members are destroyed, so the static accessor lets
        // go of the fake while this fixture still holds it, and the next test starts with none
        // installed.
        BiometricAuthenticator::setInstance(nullptr);
        BiometricAuthService::resetForTesting();
    }

    // Gives the property maps of the recorded events selected by key, one list entry per event, so
    // its size is the number of times the event was reported.
    [[nodiscard]] QList<QVariantMap> events(const QString &key) const { return sink->propertiesWithKey(key); }

    // Must stay declared before the sink: members are initialised in declaration order, and the
    // sink is obtained from the services.
    TestServices services;
    std::shared_ptr<RecordingAnalyticsSink> sink;
    // Shared with the static accessor, so a test can change the answers between two calls and read
    // the recorded reasons afterwards.
    std::shared_ptr<FakeBiometricAuthenticator> platform;
};

} // namespace

class TestBiometric : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs without the fixture because no authenticator may be installed here: a null instance has
    // to give "not supported" and no login.
    void desktopAnswersNotSupported()
    {
        BiometricAuthenticator::setInstance(nullptr);
        BiometricAuthService::resetForTesting();
        TestServices services;
        // Both settings are stored so that the empty login result cannot come from a missing
        // switch or a missing address.
        KeyValueStore::instance().setBool(u"biometric_auth_enabled"_s, true);
        KeyValueStore::instance().setString(u"biometric_user_email"_s, u"ana@example.com"_s);

        TaskProbe<bool> supported(BiometricAuthService::instance().isDeviceSupported());
        // Checked without waiting first: the answer has to be there as soon as the probe has been
        // built.
        QVERIFY(supported.done());
        QCOMPARE(supported.result(), false);
        TaskProbe<std::optional<QString>> login(BiometricAuthService::instance().tryBiometricLogin());
        QVERIFY(login.done());
        QVERIFY(!login.result().has_value());
    }

    // Support needs both platform flags and no error. A null error text means the fake reports
    // none, as the first row shows.
    void deviceSupport_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("canCheck");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("expected");
        QTest::newRow("both") << true << true << QString() << true;
        QTest::newRow("no local authentication") << false << true << QString() << false;
        QTest::newRow("biometrics cannot be checked") << true << false << QString() << false;
        // Both flags are true here, so only the error can turn the answer to false; it must not
        // escape as a failed task.
        QTest::newRow("platform error") << true << true << u"no hardware"_s << false;
    }
    void deviceSupport()
    {
        QFETCH(bool, supported);
        QFETCH(bool, canCheck);
        QFETCH(QString, error);
        QFETCH(bool, expected);
        BiometricFixture f;
        f.platform->supported = supported;
        f.platform->canCheck = canCheck;
        f.platform->supportedError = error;
        TaskProbe<bool> probe(BiometricAuthService::instance().isDeviceSupported());
        QVERIFY(probe.done());
        QCOMPARE(probe.result(), expected);
    }

    void settings()
    {
        BiometricFixture f;
        auto &service = BiometricAuthService::instance();
        QCOMPARE(service.isBiometricEnabled(), false);
        QVERIFY(!service.getSavedUserEmail().has_value());
        // Written after the service was obtained and read as unset: the same object must see the
        // new values, so it may not keep the earlier ones.
        KeyValueStore::instance().setBool(u"biometric_auth_enabled"_s, true);
        KeyValueStore::instance().setString(u"biometric_user_email"_s, u"ana@example.com"_s);
        QCOMPARE(service.isBiometricEnabled(), true);
        QCOMPARE(service.getSavedUserEmail().value_or(QString()), u"ana@example.com"_s);
    }

    void availableBiometrics()
    {
        BiometricFixture f;
        f.platform->kinds = {BiometricAuthenticator::Kind::Face, BiometricAuthenticator::Kind::Fingerprint};
        TaskProbe<QList<BiometricAuthenticator::Kind>> listed(
            BiometricAuthService::instance().getAvailableBiometrics());
        QCOMPARE(listed.result().size(), 2);
        // Two kinds together and an empty list both get the general name.
        QCOMPARE(BiometricAuthService::getBiometricTypeName(listed.result()), u"Biometric"_s);
        QCOMPARE(BiometricAuthService::getBiometricTypeName({}), u"Biometric"_s);

        f.platform->kindsError = u"locked out"_s;
        TaskProbe<QList<BiometricAuthenticator::Kind>> failed(
            BiometricAuthService::instance().getAvailableBiometrics());
        // An error while listing ends as an empty list, not as a failed task.
        QVERIFY(failed.done());
        QVERIFY(failed.result().isEmpty());
    }

    // The four outcomes run on one fixture, so recorded events add up from step to step and each
    // expected size counts everything up to that point.
    void authenticateReportsEachOutcome()
    {
        BiometricFixture f;
        const auto reason = u"Authenticate with Biometric to sign in"_s;

        f.platform->supported = false;
        TaskProbe<bool> unsupported(BiometricAuthService::instance().authenticate(reason));
        QCOMPARE(unsupported.result(), false);
        // On an unsupported device the call stops before the prompt, and no attempt is reported
        // either.
        QVERIFY(f.platform->reasons.isEmpty());
        QVERIFY(f.events(u"biometric_auth_attempt"_s).isEmpty());

        f.platform->supported = true;
        f.platform->answer = false;
        TaskProbe<bool> refused(BiometricAuthService::instance().authenticate(reason));
        QCOMPARE(refused.result(), false);
        QCOMPARE(f.events(u"biometric_auth_attempt"_s).size(), 1);
        QCOMPARE(f.events(u"biometric_auth_attempt"_s).first().value(u"reason"_s).toString(), reason);
        // A refusal is a regular outcome: it yields a result event with success false, carrying
        // the same reason as the attempt.
        const auto result = f.events(u"biometric_auth_result"_s);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().value(u"success"_s).toBool(), false);
        QCOMPARE(result.first().value(u"reason"_s).toString(), reason);

        f.platform->authenticateError = u"Too many attempts"_s;
        f.platform->errorCode = u"LockedOut"_s;
        TaskProbe<bool> platformError(BiometricAuthService::instance().authenticate(reason));
        QCOMPARE(platformError.result(), false);
        // A platform error is reported separately, with both its message and its code.
        const auto errors = f.events(u"biometric_auth_error"_s);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().value(u"error"_s).toString(), u"Too many attempts"_s);
        QCOMPARE(errors.first().value(u"code"_s).toString(), u"LockedOut"_s);

        f.platform->authenticateError.clear();
        f.platform->authenticateThrowsOther = true;
        TaskProbe<bool> broken(BiometricAuthService::instance().authenticate(reason));
        QVERIFY(broken.done());
        QCOMPARE(broken.result(), false);
        // Still 1, from the step before: an exception of another kind also answers false but adds
        // no error event.
        QCOMPARE(f.events(u"biometric_auth_error"_s).size(), 1);
    }

    void tryBiometricLogin_data()
    {
        QTest::addColumn<QVariant>("enabled"); // invalid: key absent
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QVariant>("savedEmail");
        // The number of prompts the fake must have recorded; 0 proves that the login stopped
        // before asking the user.
        QTest::addColumn<int>("checks");
        QTest::addColumn<QString>("expected"); // empty: no address

        const QVariant absent;
        QTest::newRow("setting absent: platform not asked")
            << absent << true << true << QVariant(u"a@b.co"_s) << 0 << QString();
        QTest::newRow("switched off") << QVariant(false) << true << true << QVariant(u"a@b.co"_s) << 0 << QString();
        QTest::newRow("success with saved address")
            << QVariant(true) << true << true << QVariant(u"a@b.co"_s) << 1 << u"a@b.co"_s;
        QTest::newRow("success without saved address") << QVariant(true) << true << true << absent << 1 << QString();
        // The check succeeds, yet an empty stored address counts as no address, so the result
        // holds no value at all.
        QTest::newRow("success with empty saved address")
            << QVariant(true) << true << true << QVariant(QString()) << 1 << QString();
        QTest::newRow("check failed") << QVariant(true) << true << false << QVariant(u"a@b.co"_s) << 1 << QString();
        QTest::newRow("device unsupported")
            << QVariant(true) << false << true << QVariant(u"a@b.co"_s) << 0 << QString();
    }
    void tryBiometricLogin()
    {
        QFETCH(QVariant, enabled);
        QFETCH(bool, supported);
        QFETCH(bool, answer);
        QFETCH(QVariant, savedEmail);
        QFETCH(int, checks);
        QFETCH(QString, expected);
        BiometricFixture f;
        // An invalid variant leaves the key unwritten, which keeps "never set" apart from a stored
        // false.
        if (enabled.isValid())
            KeyValueStore::instance().setBool(u"biometric_auth_enabled"_s, enabled.toBool());
        if (savedEmail.isValid())
            KeyValueStore::instance().setString(u"biometric_user_email"_s, savedEmail.toString());
        f.platform->supported = supported;
        f.platform->answer = answer;

        TaskProbe<std::optional<QString>> probe(BiometricAuthService::instance().tryBiometricLogin());
        QVERIFY(probe.done());
        QCOMPARE(probe.result().value_or(QString()), expected);
        // Needed besides the comparison above, which cannot tell a missing value from an empty
        // string.
        QCOMPARE(probe.result().has_value(), !expected.isEmpty());
        QCOMPARE(f.platform->reasons.size(), checks);
        // The guard keeps first() from being called on an empty list.
        if (checks > 0)
            QCOMPARE(f.platform->reasons.first(), u"Authenticate with Biometric to sign in"_s);
    }
};

QTEST_GUILESS_MAIN(TestBiometric)
#include "tst_biometric.moc"
