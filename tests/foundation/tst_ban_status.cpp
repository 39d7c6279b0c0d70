#include "account_fixture.h"

#include "foundation/ban_status_service.h"
#include "foundation/device_fingerprint_service.h"
#include "foundation/network_failure.h"
#include "routes_safety.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// Lets a Response travel as a column of the answers() table, since QFETCH needs a type known to
// QMetaType. The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(tovana::standin::Response)

namespace {

// A fixed instant in place of the current time: the expiries in remainingTime_data() are offsets
// from it, so the expected texts do not depend on when the test runs.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Waits for the task and hands back its result. A stuck check ends the whole run with qFatal,
// because QVERIFY returns without a value and cannot be used in a function that returns one.
BanStatus finish(QCoro::Task<BanStatus> task)
{
    TaskProbe<BanStatus> probe(std::move(task));
    if (!probe.wait())
        qFatal("ban check did not finish");
    return probe.result();
}

standin::Response banAnswer(int status, const QByteArray &body)
{
    return standin::Response::text(body, status, "application/json");
}

QJsonObject temporaryBan(const QString &expiresAt)
{
    return {{u"is_banned"_s, true}, {u"ban_type"_s, u"temporary_ban"_s}, {u"ban_expires_at"_s, expiresAt}};
}

} // namespace

class TestBanStatus : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccountFixture> _f;
    std::unique_ptr<BanStatusService> _service;

    standin::SafetyArea &safety() { return *_f->backend->area<standin::SafetyArea>(); }
    qsizetype checks() { return _f->backend.http().requestsTo(u"/safety/ban-status"_s).size(); }
    BanStatus check(bool force = false) { return finish(_service->checkBanStatus(force)); }
    void suspendDemo()
    {
        // Stored under the user id, so the ban touches this account alone. The expiry counts from
        // the system clock, so advancing the fixture's clock does not move it.
        _f->backend->suspensions.insert(_f->userId,
                                        temporaryBan(QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate)));
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<AccountFixture>();
        // The daily window is walked in virtual time: the token outlives it.
        _f->identity->idToken = _f->backend->demoToken(7 * 24 * 3600);
        // answers() compares the authorization header with _f->token, so it has to follow the
        // replaced token.
        _f->token = _f->identity->idToken;
        DeviceFingerprintService::instance().resetForTesting();
        _service = std::make_unique<BanStatusService>(_f->services.root());
    }
    void cleanup()
    {
        // The service goes first because it was built on the fixture's services.
        _service.reset();
        _f.reset();
    }

    // The record: defaults, the kinds it insists on, and what it writes back.
    void recordReads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("isBanned");
        QTest::addColumn<bool>("canAppeal");
        QTest::addColumn<QString>("banType");
        QTest::newRow("only is_banned") << R"({"is_banned": false})"_ba << true << false << true << QString();
        QTest::newRow("nulls take defaults")
            << R"({"is_banned": null, "can_appeal": null, "ban_type": null})"_ba << true << false << true << QString();
        QTest::newRow("permanent, no appeal")
            << R"({"is_banned": true, "ban_type": "permanent_ban", "can_appeal": false})"_ba << true << true << false
            << u"permanent_ban"_s;
        // A wrong type is refused, not converted: the text "true" does not count as a boolean.
        // recordReads() returns at the exception, so the last three columns of such rows are not
        // read.
        QTest::newRow("is_banned as text") << R"({"is_banned": "true"})"_ba << false << false << true << QString();
        QTest::newRow("ban_type as number")
            << R"({"is_banned": true, "ban_type": 3})"_ba << false << false << true << QString();
        QTest::newRow("can_appeal as number") << R"({"can_appeal": 1})"_ba << false << false << true << QString();
    }
    void recordReads()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        BanStatus status;
        try {
            status = BanStatus::fromJson(QJsonDocument::fromJson(json).object());
        } catch (const FormatException &) {
            QVERIFY(!readable);
            return;
        }
        QVERIFY(readable);
        QTEST(status.isBanned, "isBanned");
        QTEST(status.canAppeal, "canAppeal");
        QTEST(status.banType.value_or(QString()), "banType");
        QCOMPARE(BanStatus::fromJson(status.toJson()), status);
        // QJsonObject::value() gives Undefined for a missing key, and isNull() is false for that.
        // The line therefore proves that an unset message is written as an explicit null, not left
        // out.
        QVERIFY(status.toJson().value(u"ban_message"_s).isNull());
        QCOMPARE(status.toJson().size(), 7);
    }

    void remainingTime_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("text");
        const auto at = [](qint64 seconds) { return kNow.addSecs(seconds).toString(Qt::ISODate); };
        QTest::newRow("2 days 3 hours") << temporaryBan(at((2 * 24 + 3) * 3600)) << u"2 days"_s;
        // Only the largest whole unit is shown and the rest is cut, not rounded: 47 hours are 1
        // day and 23 hours, which gives "1 day", in the singular.
        QTest::newRow("47 hours cut to a day") << temporaryBan(at(47 * 3600)) << u"1 day"_s;
        QTest::newRow("119 minutes cut to an hour") << temporaryBan(at(119 * 60)) << u"1 hour"_s;
        QTest::newRow("5 hours") << temporaryBan(at(5 * 3600 + 30)) << u"5 hours"_s;
        QTest::newRow("1 minute") << temporaryBan(at(61)) << u"1 minute"_s;
        QTest::newRow("30 seconds") << temporaryBan(at(30)) << u"Less than a minute"_s;
        QTest::newRow("in the past") << temporaryBan(at(-3600)) << u"Less than a minute"_s;
        QTest::newRow("unreadable expiry") << temporaryBan(u"next tuesday"_s) << QString();
        QTest::newRow("no expiry") << QJsonObject{{u"is_banned"_s, true}, {u"ban_type"_s, u"temporary_ban"_s}}
                                   << QString();
        // The expiry is readable and an hour ahead, so the empty text can come only from the ban
        // type; the lifted row does the same for is_banned.
        auto permanent = temporaryBan(at(3600));
        permanent.insert(u"ban_type"_s, u"permanent_ban"_s);
        QTest::newRow("permanent") << permanent << QString();
        auto lifted = temporaryBan(at(3600));
        lifted.insert(u"is_banned"_s, false);
        QTest::newRow("not banned") << lifted << QString();
    }
    void remainingTime()
    {
        QFETCH(QJsonObject, json);
        const auto status = BanStatus::fromJson(json);
        QTEST(status.remainingTimeFormatted(kNow), "text");
        // Both methods must agree on whether there is a time to show: an expiry an hour in the
        // past still gives a value, an unreadable one gives none.
        QCOMPARE(status.remainingMs(kNow).has_value(), !status.remainingTimeFormatted(kNow).isEmpty());
    }

    void deviceBannedRecord()
    {
        const auto status = BanStatus::deviceBanned();
        QVERIFY(status.isBanned && status.isDeviceBanned && status.canAppeal);
        QCOMPARE(status.banType, u"device_ban"_s);
        QCOMPARE(status.banMessage,
                 u"This device has been suspended due to a violation of our community guidelines."_s);
        QVERIFY(!status.banReason && !status.banExpiresAt);
    }

    // Each answer: what the check gives, and whether it is kept (a second
    // check inside the day then asks nothing).
    void answers_data()
    {
        QTest::addColumn<standin::Response>("answer");
        QTest::addColumn<bool>("banned");
        QTest::addColumn<QString>("banType");
        QTest::addColumn<bool>("kept");
        QTest::newRow("200 banned") << banAnswer(200, R"({"is_banned": true, "ban_type": "permanent_ban"})") << true
                                    << u"permanent_ban"_s << true;
        QTest::newRow("200 not banned") << banAnswer(200, R"({"is_banned": false})") << false << QString() << true;
        // The error code alone makes this a ban: the body has no is_banned, and the kind is the
        // one deviceBanned() sets. The other 403 bodies count as a failed check.
        QTest::newRow("403 device_banned")
            << banAnswer(403, R"({"error": "device_banned"})") << true << u"device_ban"_s << true;
        QTest::newRow("403 other") << banAnswer(403, R"({"error": "forbidden"})") << false << QString() << false;
        QTest::newRow("403 empty") << banAnswer(403, "") << false << QString() << false;
        QTest::newRow("401") << banAnswer(401, R"({"message": "Invalid token"})") << false << QString() << false;
        // The body claims a ban, but with status 500 it is not believed.
        QTest::newRow("500") << banAnswer(500, R"({"is_banned": true})") << false << QString() << false;
        QTest::newRow("200 wrong types") << banAnswer(200, R"({"is_banned": "yes"})") << false << QString() << false;
        QTest::newRow("200 not an object") << banAnswer(200, "[]") << false << QString() << false;
    }
    void answers()
    {
        QFETCH(standin::Response, answer);
        QFETCH(bool, kept);
        safety().nextBanStatusAnswers.append(answer);
        const auto status = check();
        QTEST(status.isBanned, "banned");
        QTEST(status.banType.value_or(QString()), "banType");
        QCOMPARE(checks(), 1);
        const auto request = _f->onlyRequestTo(u"/safety/ban-status"_s);
        QCOMPARE(request.header("authorization"), ("Bearer " + _f->token).toUtf8());
        QVERIFY(!request.header("x-device-id").isEmpty());

        // Unkept answers leave nothing to serve: the next check asks again.
        const auto again = check();
        QCOMPARE(checks(), kept ? 1 : 2);
        if (kept)
            QCOMPARE(again, status);
    }

    // A kept ban holds when the backend fails later; the time-out is 10 s.
    void cachedBanSurvivesFailures()
    {
        suspendDemo();
        QVERIFY(check().isBanned);
        auto hang = standin::Response();
        hang.hang = true;
        safety().nextBanStatusAnswers.append(hang);
        // finish() would block until the end, so the probe is held here and the clock is moved
        // while the request hangs. Force is needed because the kept ban would otherwise be served
        // without a request.
        TaskProbe<BanStatus> forced(_service->checkBanStatus(true));
        // The time-out only counts once the request is out.
        QTRY_COMPARE(checks(), 2);
        QVERIFY(!forced.done());
        _f->clock->advance(BanStatusService::kTimeoutMs);
        QVERIFY(forced.wait());
        QVERIFY(forced.result().isBanned);
        safety().nextBanStatusAnswers.append(banAnswer(500, "{}"));
        QVERIFY(check(true).isBanned);
        // The first check, the hung request and the 500 make three: neither failure is tried
        // again.
        QCOMPARE(checks(), 3);
    }

    void dailyWindowAndForce()
    {
        QVERIFY(!check().isBanned);
        _f->clock->advance(BanStatusService::kCheckIntervalMs - 1000);
        // The ban begins after the first answer was kept, so a result of not banned, one second
        // before the day is up, can only be the kept one.
        suspendDemo();
        QVERIFY(!check().isBanned); // within the day: the kept answer
        QCOMPARE(checks(), 1);
        QVERIFY(check(true).isBanned); // forced: asked again
        QCOMPARE(checks(), 2);
        _f->backend->suspensions.clear();
        _f->clock->advance(BanStatusService::kCheckIntervalMs);
        QVERIFY(!check().isBanned); // a day on: asked again
        QCOMPARE(checks(), 3);
    }

    void noTokenSendsNothing()
    {
        _f->identity->signedIn = false;
        AccountFixture::settle(_f->services.root().preferences().clearAll());
        // Forced, so that no kept answer can explain the missing request. Without a token the
        // result falls back to not banned.
        QVERIFY(!check(true).isBanned);
        QCOMPARE(checks(), 0);
    }

    // Another account's answer is not served, and sign-out forgets it.
    void cacheBelongsToItsAccount()
    {
        suspendDemo();
        QVERIFY(check().isBanned);
        QVERIFY(_f->services.root().preferences().getString(u"ban_status_cached"_s));

        const auto jamie = _f->backend->second();
        _f->identity->idToken = _f->backend->secondToken(7 * 24 * 3600);
        AccountFixture::settle(_f->services.root().preferences().saveUserId(jamie.userId));
        // The clock has not moved and the check is not forced, so the new request is due to the
        // change of account alone. The suspension is stored under the first user id, hence not
        // banned.
        QVERIFY(!check().isBanned);
        QCOMPARE(checks(), 2);

        _f->identity->signedIn = false;
        AccountFixture::settle(_f->services.root().preferences().clearAll());
        for (const auto &key : {u"ban_status_cached"_s, u"ban_status_last_check"_s, u"ban_status_user_id"_s})
            QVERIFY2(!_f->services.root().preferences().getString(key), qPrintable(key));
    }

    void clearCacheAsksAgain()
    {
        QVERIFY(!check().isBanned);
        _service->clearCache();
        QVERIFY(!_f->services.root().preferences().getString(u"ban_status_cached"_s));
        // Not forced and with no time passed, so the second request shows that clearCache()
        // dropped the kept answer.
        check();
        QCOMPARE(checks(), 2);
    }
};

QTEST_GUILESS_MAIN(TestBanStatus)
#include "tst_ban_status.moc"
