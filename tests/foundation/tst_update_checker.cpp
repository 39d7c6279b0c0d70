/*
 * Runs the update checker service against a test backend and a clock moved by hand, and watches
 * both the result of a check and the requests that arrive. Package details come from a reader
 * function put in before initialize(), the answer comes from the backend's own route or a scripted
 * response, and the time of the last check lives in Preferences. That stored time decides whether
 * initialize() sends a check of its own, so tests that count or script requests save the current
 * time first. The service is a singleton and is reset after every test.
 */
#include "foundation/preferences.h"
#include "foundation/update_checker_service.h"
#include "platform/key_value_store.h"

#include "fake_identity_client.h"
#include "manual_clock.h"
#include "routes_update_check.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The HTTP client sends a request again, once, when a kept-alive connection
// closes before any answer; a lost connection has to stay lost for both.
inline int kTimesFor(const tovana::standin::Response &response)
{
    // One scripted drop would be used up by the first send, and the resend would then get the
    // route's ordinary answer.
    return response.drop ? 2 : 1;
}

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// Typed qint64 because a value streamed into a test row has to have exactly the type of its
// column, and agoMs is a qint64.
constexpr qint64 kHourMs = 3'600'000;
}

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private:
    // Each test gets a checker reporting this package.
    UpdateCheckerService &checker(const QString &version = u"1.2.3"_s)
    {
        // The singleton survives this call, so tests can fetch the same object again through
        // instance() after a check has run.
        auto &service = UpdateCheckerService::instance();
        // The lambda keeps its own copy of the version, since the service calls it after this
        // function has returned. It has to be in place before initialize() reads the package.
        service.setPackageInfoReader([version] { return PackageInfo{version, u"45"_s, u"com.tovana.test"_s}; });
        return service;
    }
    QCoro::Task<UpdateCheckResult> initializedCheck(UpdateCheckerService &service, bool silent)
    {
        // Reads the package without starting the start-up check, whose request would overlap.
        Preferences::instance().saveLastUpdateCheckTime(Clock::instance().nowMs());
        co_await service.initialize();
        co_return co_await service.checkForUpdates(silent);
    }
    // Waits with qFatal() because QVERIFY leaves the function with a plain return, which a
    // function returning a value can't do.
    UpdateCheckResult runCheck(bool silent)
    {
        TaskProbe<UpdateCheckResult> probe(initializedCheck(checker(_version), silent));
        if (!probe.wait())
            qFatal("update check did not finish");
        return probe.result();
    }
    // The same time that Clock::instance() reports, so advancing it moves the checker's time
    // limit, its daily timer and the times it records.
    ManualClock &clock() { return _services->clock(); }
    int checkRequests() { return int(_backend->http().requestsTo(u"/checkAppVersion"_s).size()); }

    std::unique_ptr<TestServices> _services;
    std::unique_ptr<TestBackend> _backend;
    std::unique_ptr<FakeIdentityGuard> _identity;
    QString _version = u"1.2.3"_s;

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so no row sees the
    // stored times, dismissals or requests of the one before.
    void init()
    {
        _services = std::make_unique<TestServices>();
        _identity = std::make_unique<FakeIdentityGuard>();
        _backend = std::make_unique<TestBackend>();
        _version = u"1.2.3"_s;
    }
    void cleanup()
    {
        // The checker goes first, while the clock, the stores and the backend it uses are still
        // there; the rest is then taken down in the reverse of the order in init().
        UpdateCheckerService::resetInstance();
        _backend.reset();
        _identity.reset();
        _services.reset();
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<int>("expected");
        // As text "10" sorts before "3"; as numbers 3 is below 10, so 1.2.3 is the older one and
        // the result is -1.
        QTest::newRow("numeric, not textual") << u"1.2.3"_s << u"1.2.10"_s << -1;
        QTest::newRow("missing part counts as 0") << u"1.2"_s << u"1.2.0"_s << 0;
        QTest::newRow("v and pre-release suffix dropped") << u"v1.3.0-beta"_s << u"1.3.0"_s << 0;
        QTest::newRow("every v removed, any case") << u"V1.v4"_s << u"1.4"_s << 0;
        // "3+45" is no number, so the left side becomes 1, 2, 0 and loses to 1, 2, 1. Only a "-"
        // starts a suffix that is cut off.
        QTest::newRow("build suffix part counts as 0") << u"1.2.3+45"_s << u"1.2.1"_s << -1;
        QTest::newRow("newer current") << u"2.0.0"_s << u"1.9.9"_s << 1;
        QTest::newRow("garbage parts are 0") << u"abc"_s << u"0.0.0"_s << 0;
    }
    void comparesVersions()
    {
        QFETCH(QString, current);
        QFETCH(QString, latest);
        QFETCH(int, expected);
        QCOMPARE(UpdateCheckerService::compareVersions(UpdateCheckerService::parseVersion(current),
                                                       UpdateCheckerService::parseVersion(latest)),
                 expected);
    }

    void parsesVersionParts()
    {
        // The empty part between the two dots becomes 0 and keeps its place, so the 2 stays the
        // third part.
        QCOMPARE(UpdateCheckerService::parseVersion(u"1..2-rc1"_s), (QList<qint64>{1, 0, 2}));
        // The suffix is cut from each part by itself: "3-x" gives 3, and "-1" is left empty and
        // gives 0. Cutting the whole text at the first "-" would give just 3.
        QCOMPARE(UpdateCheckerService::parseVersion(u"3-x.-1"_s), (QList<qint64>{3, 0}));
    }

    void sendsPackageInformation()
    {
        const auto before = Clock::instance().nowMs();
        clock().advance(5 * kHourMs);
        runCheck(false);
        const auto requests = _backend->http().requestsTo(u"/checkAppVersion"_s);
        QCOMPARE(requests.size(), 1);
        const auto &request = requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(request.header("authorization").isEmpty());
        // Compares bytes, not parsed JSON, so the order of the members counts too. A QJsonObject
        // would write them sorted by key.
        QCOMPARE(
            request.body,
            QByteArray(
                R"({"platform":"android","current_version":"1.2.3","build_number":"45","package_name":"com.tovana.test"})"));
        // A good answer records when it came.
        QCOMPARE(Preferences::instance().getLastUpdateCheckTime(), std::optional<qint64>(before + 5 * kHourMs));
    }

    // Each row is judged against 1.2.3, the version init() sets. An update is reported when the
    // latest version is newer and is not the dismissed one; a silent check or a forced update
    // passes over the dismissal.
    void judgesTheAnswer_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("dismissed");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("hasUpdate");
        QTest::newRow("newer") << u"1.2.10"_s << false << QString() << false << true;
        QTest::newRow("same") << u"1.2.3"_s << false << QString() << false << false;
        QTest::newRow("older") << u"1.1.0"_s << false << QString() << false << false;
        QTest::newRow("dismissed hides a shown check") << u"1.3.0"_s << false << u"1.3.0"_s << false << false;
        QTest::newRow("dismissed other version") << u"1.3.0"_s << false << u"1.2.9"_s << false << true;
        QTest::newRow("silent ignores dismissal") << u"1.3.0"_s << false << u"1.3.0"_s << true << true;
        QTest::newRow("forced ignores dismissal") << u"1.3.0"_s << true << u"1.3.0"_s << false << true;
    }
    void judgesTheAnswer()
    {
        QFETCH(QString, latest);
        QFETCH(bool, forced);
        QFETCH(QString, dismissed);
        QFETCH(bool, silent);
        QFETCH(bool, hasUpdate);
        auto *area = (*_backend)->area<standin::UpdateCheckArea>();
        area->latestVersion = latest;
        area->forceUpdate = forced;
        // The row's empty text means that nothing was dismissed, so the key is left out of the
        // store.
        if (!dismissed.isEmpty())
            KeyValueStore::instance().setString(u"dismissed_update_version"_s, dismissed);
        QCOMPARE(runCheck(silent).hasUpdate, hasUpdate);
        auto &service = UpdateCheckerService::instance();
        // The details of the answer are kept even in the rows that report no update, such as an
        // older or a dismissed version.
        QCOMPARE(service.latestVersion(), std::optional<QString>(latest));
        QCOMPARE(service.isForceUpdate(), forced);
        QVERIFY(service.updateMessage().has_value());
    }

    // No row may report an update. They differ in whether the time is recorded: a JSON object
    // without a version still counts as an answer, while an error status, an unreadable body or a
    // lost connection doesn't.
    void answersWithoutUpdateOnFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("recordsTime");
        QTest::newRow("no latest version") << 200 << QByteArray(R"({"force_update":true})") << false << true;
        // 9.0.0 is newer than 1.2.3, so reading the body in spite of the status would show up as
        // an update.
        QTest::newRow("error status") << 500 << QByteArray(R"({"latest_version":"9.0.0"})") << false << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << false << false;
        QTest::newRow("JSON array") << 200 << QByteArray(R"(["9.0.0"])") << false << false;
        QTest::newRow("version of the wrong kind") << 200 << QByteArray(R"({"latest_version":9})") << false << false;
        QTest::newRow("connection dropped") << 200 << QByteArray() << true << false;
    }
    void answersWithoutUpdateOnFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(bool, recordsTime);
        standin::Response response = standin::Response::text(body, status, "application/json");
        response.drop = drop;
        _backend->http().script("POST", u"/checkAppVersion"_s, response, kTimesFor(response));
        auto &service = checker();
        // Makes the start-up check not due; otherwise it would take the scripted response meant
        // for the check below.
        Preferences::instance().saveLastUpdateCheckTime(Clock::instance().nowMs());
        TaskProbe<void> init(service.initialize());
        QVERIFY(init.wait());
        // Takes away the time saved above, so that a time found at the end can only come from the
        // check itself.
        KeyValueStore::instance().remove(u"last_update_check_time"_s);
        TaskProbe<UpdateCheckResult> probe(service.checkForUpdates(false));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result().hasUpdate, false);
        QVERIFY(!service.isChecking());
        QCOMPARE(Preferences::instance().getLastUpdateCheckTime().has_value(), recordsTime);
    }

    void givesUpAfterThreeSeconds()
    {
        auto &service = checker();
        Preferences::instance().saveLastUpdateCheckTime(Clock::instance().nowMs());
        TaskProbe<void> init(service.initialize());
        QVERIFY(init.wait());
        standin::Response silent;
        silent.hang = true;
        _backend->http().script("POST", u"/checkAppVersion"_s, silent);

        TaskProbe<UpdateCheckResult> first(service.checkForUpdates(false));
        // The clock may move only once the request is out, so that the time limit is measured on a
        // check that is under way.
        QVERIFY(QTest::qWaitFor([&] { return checkRequests() == 1; }, TOVANA_TEST_WAIT_MS));
        // A second check while one runs answers at once, without a request.
        TaskProbe<UpdateCheckResult> second(service.checkForUpdates(false));
        QVERIFY(second.done());
        QCOMPARE(second.result().hasUpdate, false);

        // One millisecond short of the limit the check must still be waiting; the next millisecond
        // ends it.
        clock().advance(UpdateCheckerService::kResponseLimitMs - 1);
        QVERIFY(!first.done());
        clock().advance(1);
        QVERIFY(first.wait());
        QCOMPARE(first.result().hasUpdate, false);
        QVERIFY(!service.isChecking());
        QCOMPARE(checkRequests(), 1);
    }

    // The limit is inclusive: 86,340,000 ms ago is too recent, 86,400,000 ms ago is due.
    void startCheckFollowsTheDayRule_data()
    {
        QTest::addColumn<qint64>("agoMs"); // -1: never checked
        QTest::addColumn<bool>("checks");
        QTest::newRow("never checked") << qint64(-1) << true;
        QTest::newRow("23 h 59 min ago") << 24 * kHourMs - 60'000 << false;
        QTest::newRow("24 h ago") << 24 * kHourMs << true;
    }
    void startCheckFollowsTheDayRule()
    {
        QFETCH(qint64, agoMs);
        QFETCH(bool, checks);
        if (agoMs >= 0)
            Preferences::instance().saveLastUpdateCheckTime(Clock::instance().nowMs() - agoMs);
        TaskProbe<void> init(checker().initialize());
        QVERIFY(init.wait());
        // The start-up check can still be on its way when initialize() is done, so its request is
        // waited for. That no request comes can only be seen by letting the event loop run for a
        // while.
        if (checks)
            QVERIFY(QTest::qWaitFor([&] { return checkRequests() == 1; }, TOVANA_TEST_WAIT_MS));
        else
            QTest::qWait(100);
        QCOMPARE(checkRequests(), checks ? 1 : 0);
    }

    void checksEveryDayWhileRunning()
    {
        Preferences::instance().saveLastUpdateCheckTime(Clock::instance().nowMs());
        (*_backend)->area<standin::UpdateCheckArea>()->latestVersion = u"2.0.0"_s;
        TaskProbe<void> init(checker().initialize());
        QVERIFY(init.wait());
        QCOMPARE(checkRequests(), 0);
        clock().advance(UpdateCheckerService::kCheckIntervalMs - 1);
        QCOMPARE(checkRequests(), 0);
        clock().advance(1);
        QVERIFY(QTest::qWaitFor([&] { return checkRequests() == 1; }, TOVANA_TEST_WAIT_MS));
        // A check asked for while another runs sends nothing, so the next day's request would be
        // lost if the clock moved on before this one ended.
        QVERIFY(QTest::qWaitFor([&] { return !UpdateCheckerService::instance().isChecking(); }, TOVANA_TEST_WAIT_MS));
        clock().advance(UpdateCheckerService::kCheckIntervalMs);
        QVERIFY(QTest::qWaitFor([&] { return checkRequests() == 2; }, TOVANA_TEST_WAIT_MS));
    }

    void unreadablePackageFailsEveryCheck()
    {
        auto &service = UpdateCheckerService::instance();
        // The return type is spelled out because a lambda that only throws would be deduced to
        // return void.
        service.setPackageInfoReader([]() -> PackageInfo { throw std::runtime_error("no package"); });
        TaskProbe<void> init(service.initialize());
        QVERIFY(init.wait());
        // The reader's exception stays inside the service: initialize() ends normally, and later
        // checks answer without an update and without a request.
        QVERIFY(!init.failed());
        TaskProbe<UpdateCheckResult> check(service.forceCheckForUpdates());
        QVERIFY(check.wait());
        QCOMPARE(check.result().hasUpdate, false);
        QVERIFY(!service.isChecking());
        QCOMPARE(checkRequests(), 0);
    }
};

// Provides a main with a QCoreApplication, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_update_checker.moc"
