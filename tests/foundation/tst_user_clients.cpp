#include "account_fixture.h"

#include "routes_users.h"

#include "foundation/api_exception.h"
#include "foundation/navigation_requests.h"
#include "foundation/timezone_helper.h"
#include "foundation/user_api.h"
#include "foundation/user_api_service.h"
#include "foundation/user_service.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::standin;
using namespace Qt::StringLiterals;

namespace {

const QString kAdaId = u"2b1e4c55-7a0d-4f3e-8c61-1d2a3b4c5d6e"_s;
// UserService puts this in front of the message of most errors it raises. A wrong shape of the
// answer and a lost connection have wordings of their own and come without it.
const QString kUnexpected = u"An unexpected error occurred: Exception: "_s;

Response raw(int status, const QByteArray &body)
{
    // The content type says JSON even when a test passes an HTML page or broken text, so the
    // client has to recognise those from the body.
    return Response::text(body, status, "application/json");
}

// Waits for a call that is expected to succeed and returns its result. Tests that expect an
// exception call wait() themselves and then look at errorText() or failedWith().
template<typename T>
T finished(TaskProbe<T> &probe)
{
    // QVERIFY can't be used in a function that returns a value, so a request that never ends stops
    // the whole program.
    if (!probe.wait())
        qFatal("request did not finish");
    return probe.result();
}

} // namespace

class TestUserClients : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- UserService ----
    void getUserDataReadsTheRecord()
    {
        // Declared before the service and the probe, so that it is destroyed after them and the
        // backend outlives whatever still uses it.
        AccountFixture f;
        UserService service;
        TaskProbe<UserModel> probe(service.getUserData(&f.screen, f.userId, f.token));
        const auto user = finished(probe);
        QCOMPARE(user.firstName.value_or(QString()), u"Demo"_s);
        QCOMPARE(user.handle.value_or(QString()), u"demo"_s);
        const auto request = f.onlyRequestTo(u"/getUserInfo"_s);
        QCOMPARE(request.query.queryItemValue(u"user_id"_s), f.userId);
        // The token is still valid, so it goes out exactly as it was passed in, without a refresh.
        QCOMPARE(request.header("authorization"), ("Bearer " + f.token).toLatin1());
        QVERIFY(!request.header("x-timezone-offset-formatted").isEmpty());
    }

    // Shows which source wins for the message. 404 and 504 have fixed texts that hide the body's
    // error; other statuses use the "error" member if the body has one, and otherwise the bare
    // status number. A 502 whose body isn't JSON gets one of two fixed texts.
    void getUserDataFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        QTest::newRow("404 new user") << 404 << QByteArray(R"({"error":"no such user"})")
                                      << kUnexpected + u"User not found - new user registration may be required"_s;
        QTest::newRow("504 gateway")
            << 504 << QByteArray(R"({"error":"gateway"})")
            << kUnexpected + u"Backend services temporarily unavailable. Please try again in a moment."_s;
        QTest::newRow("502 json error") << 502 << QByteArray(R"({"error":"upstream down"})")
                                        << kUnexpected + u"upstream down"_s;
        QTest::newRow("500 no error member") << 500 << QByteArray(R"({"detail":"x"})") << kUnexpected + u"Error 500"_s;
        // The spaces in front show that leading blanks are skipped before the body is tested for a
        // page.
        QTest::newRow("502 html page") << 502 << QByteArray("  <html><body>Bad gateway</body></html>")
                                       << kUnexpected
                                              + u"Backend infrastructure error (502). Please try again later."_s;
        // This body contains "<html>" but doesn't start with it, so it gets the same text as
        // unreadable JSON and not the infrastructure one.
        QTest::newRow("502 doctype page") << 502 << QByteArray("<!DOCTYPE html><html></html>")
                                          << kUnexpected + u"Backend error (502). Please try again later."_s;
        QTest::newRow("502 invalid json")
            << 502 << QByteArray("{oops") << kUnexpected + u"Backend error (502). Please try again later."_s;
    }

    void getUserDataFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        AccountFixture f;
        f.backend.http().script("GET", u"/getUserInfo"_s, raw(status, body));
        UserService service;
        TaskProbe<UserModel> probe(service.getUserData(&f.screen, f.userId, f.token));
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<ApiServiceError>());
        QCOMPARE(probe.errorText(), message);
        // An error status is an answer, never repeated.
        QCOMPARE(f.backend.http().requestsTo(u"/getUserInfo"_s).size(), 1);
    }

    void getUserDataWithTheWrongShapeIsAFormatError()
    {
        AccountFixture f;
        // The status is 200 and the JSON is readable, but user_id is a number where text is
        // expected. That has to end in an error and not in a half-filled user.
        f.backend.http().script("GET", u"/getUserInfo"_s, raw(200, R"({"user_id": 7})"));
        UserService service;
        TaskProbe<UserModel> probe(service.getUserData(&f.screen, f.userId, f.token));
        QVERIFY(probe.wait());
        // Only the start is compared, because the rest describes the parsing problem in detail.
        QVERIFY(probe.errorText().startsWith(u"Response format error: "_s));
    }

    void lostConnectionIsRetriedThenReported()
    {
        AccountFixture f;
        Response dropped;
        dropped.drop = true;
        // 1000 is far more than can be used up, so neither a retry nor a resend by the network
        // stack ever reaches the route's ordinary answer.
        f.backend.http().script("POST", u"/user/generateBio"_s, dropped, 1000);
        UserService service;
        TaskProbe<BioGenerationResult> probe(service.generateBio(&f.screen, f.token));
        // The pauses grow by a second each: attempt 1, 1000 ms, attempt 2, 2000 ms, attempt 3,
        // 3000 ms, attempt 4. Each round waits until the retry timer exists, since advancing the
        // clock before that would wake nothing.
        for (int wait : {1000, 2000, 3000}) {
            // The dropped answer is in and the retry asleep on the clock.
            QTRY_VERIFY(answersLanded() && (f.clock->activeTimerCount() > 0 || probe.done()));
            // The error may not be reported before the fourth attempt has failed as well.
            QVERIFY(!probe.done());
            f.clock->advance(wait);
        }
        QVERIFY(probe.wait());
        QCOMPARE(probe.errorText(), u"Network connection issue. Please check your internet."_s);
        // The network stack may resend a request once on a dropped connection
        // by itself; the loop's own four attempts are what the waits show.
        QVERIFY(f.backend.http().requestsTo(u"/user/generateBio"_s).size() >= 4);
    }

    void tokenThatCannotBeRefreshedFailsWithoutTraffic()
    {
        AccountFixture f;
        // Without a signed-in identity no new token can be had, and the one issued below ran out
        // 60 seconds ago, so no call has a usable token.
        f.identity->signedIn = false;
        const auto expired = f.backend->tokens().issue(f.userId, u"x"_s, -60);
        // The spy has to exist before the first call, or it would miss a signal sent during that
        // call.
        QSignalSpy signIn(&NavigationRequests::instance(), &NavigationRequests::signInRequested);
        UserService service;

        TaskProbe<UserModel> read(service.getUserData(&f.screen, f.userId, expired));
        QVERIFY(read.wait());
        // The same cause shows in three ways, depending on the method: an exception here, false
        // from the time zone update and an empty string from getUserId().
        QCOMPARE(read.errorText(), kUnexpected + u"Authentication failed"_s);

        TaskProbe<bool> update(service.updateUserTimezone(&f.screen, u"Europe/Paris"_s, expired, f.userId));
        QVERIFY(update.wait());
        QCOMPARE(update.result(), false);
        TaskProbe<QString> id(service.getUserId(&f.screen, expired));
        QVERIFY(id.wait());
        QCOMPARE(id.result(), QString());

        // The token is judged before anything is sent, so the backend sees no request from any of
        // the three calls.
        QVERIFY(f.backend.http().requests().isEmpty());
        QTRY_COMPARE(signIn.size(), 1); // sent to sign-in once, however many calls fail
    }

    void createUserSendsTheSignUpRecord()
    {
        AccountFixture f;
        UserService service;
        TaskProbe<CreateUserModal> probe(service.createUser(&f.screen, u"Ann"_s, u"Lee"_s, f.token, f.userId));
        const auto modal = finished(probe);
        QCOMPARE(modal.firstName.value_or(QString()), u"Ann"_s);
        QCOMPARE(modal.joinCode.value_or(QString()), u"DEMO42"_s);
        const auto request = f.onlyRequestTo(u"/createUser"_s);
        QCOMPARE(request.method, QByteArray("PATCH"));
        // Both sides are parsed objects, so the order of members doesn't matter, but an extra or
        // missing one fails the comparison.
        QCOMPARE(request.jsonBody(),
                 (QJsonObject{{u"user_id"_s, f.userId}, {u"first_name"_s, u"Ann"_s}, {u"last_name"_s, u"Lee"_s}}));
    }

    void createUserWithTimezoneSendsTheDeviceZone()
    {
        AccountFixture f;
        // A zone remembered from an earlier call would be used in place of the one set on the next
        // line.
        TimezoneHelper::resetCacheForTesting();
        TimezoneHelper::setZoneNameSourceForTesting([] { return u"Asia/Kolkata"_s; });
        UserService service;
        TaskProbe<CreateUserModal> probe(
            service.createUserWithTimezone(&f.screen, u"Ann"_s, u"Lee"_s, f.token, f.userId));
        finished(probe);
        // The zone source is static and would stay set for later tests. It is put back before the
        // comparisons because a failing QCOMPARE leaves the function at once.
        TimezoneHelper::setZoneNameSourceForTesting(nullptr);
        TimezoneHelper::resetCacheForTesting();
        const auto body = f.onlyRequestTo(u"/createUserWithTimezone"_s).jsonBody();
        QCOMPARE(body.value(u"timezone"_s).toString(), u"Asia/Kolkata"_s);
        // One member more than the plain createUser() body has: the time zone.
        QCOMPARE(body.size(), 4);
    }

    void createUserErrorStatusCarriesTheBodysError()
    {
        AccountFixture f;
        // createUser() has no special meaning for 409 and passes the body's error on, unlike
        // setHandle(), which has a fixed text for that status.
        f.backend.http().script("PATCH", u"/createUser"_s, raw(409, R"({"error":"User already exists"})"));
        UserService service;
        TaskProbe<CreateUserModal> probe(service.createUser(&f.screen, u"A"_s, u"B"_s, f.token, f.userId));
        QVERIFY(probe.wait());
        QCOMPARE(probe.errorText(), kUnexpected + u"User already exists"_s);
    }

    void updateUserSummary_data()
    {
        QTest::addColumn<QStringList>("values");    // ethnicity, gender, therapy, spiritual; "~" = absent
        QTest::addColumn<QJsonObject>("sentExtra"); // besides "user_id"; empty = no request at all

        // Absent, only spaces and empty all count as nothing to change. The call then succeeds
        // without sending a request.
        QTest::newRow("all blank") << QStringList{u"~"_s, u"  "_s, u""_s, u"~"_s} << QJsonObject{};
        QTest::newRow("gender trimmed") << QStringList{u"~"_s, u" female "_s, u"~"_s, u""_s}
                                        << QJsonObject{{u"gender"_s, u"female"_s}};
        // Four different letters, so that two swapped arguments would show up under the wrong
        // member names.
        QTest::newRow("all four") << QStringList{u"e"_s, u"g"_s, u"t"_s, u"s"_s}
                                  << QJsonObject{{u"gender"_s, u"g"_s},
                                                 {u"ethnicity"_s, u"e"_s},
                                                 {u"spiritual_affiliation"_s, u"s"_s},
                                                 {u"past_therapy_experience"_s, u"t"_s}};
    }

    void updateUserSummary()
    {
        QFETCH(QStringList, values);
        QFETCH(QJsonObject, sentExtra);
        AccountFixture f;
        // Turns "~" into an absent value, because a QStringList can hold an empty string but not a
        // missing one, and the two are separate cases here.
        const auto arg = [&](int i) { return values[i] == u"~"_s ? std::nullopt : std::optional<QString>(values[i]); };
        UserService service;
        TaskProbe<bool> probe(service.updateUserSummary(&f.screen, arg(0), arg(1), arg(2), arg(3), f.token, f.userId));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result(), true);
        const auto requests = f.backend.http().requestsTo(u"/updateUserInfo"_s);
        if (sentExtra.isEmpty()) {
            // Returns early because there is no recorded request to look at, and first() must not
            // be called on an empty list.
            QVERIFY(requests.isEmpty());
            return;
        }
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("PUT"));
        // The user id comes from the fixture, which doesn't exist yet when the data rows are
        // built, so it is added here.
        auto expected = sentExtra;
        expected.insert(u"user_id"_s, f.userId);
        QCOMPARE(requests.first().jsonBody(), expected);
    }

    void boolUpdatesAnswerFalseOnAnErrorStatus()
    {
        AccountFixture f;
        // All three updates go to this route, so the error is scripted three times. With fewer,
        // the last request would get the ordinary answer and come back true.
        f.backend.http().script("PUT", u"/updateUserInfo"_s, raw(500, R"({"error":"db"})"), 3);
        UserService service;
        // One value has to be given: with all four absent the call would send nothing and answer
        // true.
        TaskProbe<bool> summary(
            service.updateUserSummary(&f.screen, std::nullopt, u"f"_s, std::nullopt, std::nullopt, f.token, f.userId));
        TaskProbe<bool> zone(service.updateUserTimezone(&f.screen, u"Europe/Paris"_s, f.token, f.userId));
        TaskProbe<bool> onboarding(service.setOnboardingCompleted(&f.screen, f.token, f.userId));
        QVERIFY(summary.wait() && zone.wait() && onboarding.wait());
        QCOMPARE(summary.result(), false);
        QCOMPARE(zone.result(), false);
        QCOMPARE(onboarding.result(), false);
    }

    void timezoneAndOnboardingUpdates()
    {
        AccountFixture f;
        UserService service;
        TaskProbe<bool> zone(service.updateUserTimezone(&f.screen, u"Europe/Paris"_s, f.token, f.userId));
        QVERIFY(zone.wait());
        QCOMPARE(zone.result(), true);
        QCOMPARE(f.backend->area<UsersArea>()->find(f.userId)->timezone, u"Europe/Paris"_s);

        TaskProbe<bool> onboarding(service.setOnboardingCompleted(&f.screen, f.token, f.userId));
        QVERIFY(onboarding.wait());
        QCOMPARE(onboarding.result(), true);
        // The time zone update went to the same route before, so the onboarding request is the
        // last one.
        const auto body = f.backend.http().requestsTo(u"/updateUserInfo"_s).last().jsonBody();
        QCOMPARE(body.value(u"onboarding_completed"_s), QJsonValue(true));
        // The time stamp is taken from the manual clock, which this test never advances, so the
        // exact text is known. It is in UTC with milliseconds.
        QCOMPARE(body.value(u"onboarding_completed_at"_s).toString(), u"2026-01-01T00:00:00.000Z"_s);
    }

    void checkHandleAvailability()
    {
        AccountFixture f;
        UserService service;
        TaskProbe<HandleAvailabilityResult> taken(service.checkHandleAvailability(&f.screen, u"ada_l"_s, f.token));
        const auto takenResult = finished(taken);
        QVERIFY(!takenResult.available);
        QCOMPARE(takenResult.reason.value_or(QString()), u"This username is already taken"_s);

        // Characters that mean something in a query arrive as they were typed.
        TaskProbe<HandleAvailabilityResult> odd(service.checkHandleAvailability(&f.screen, u"a&b=c d"_s, f.token));
        QVERIFY(!finished(odd).available);
        // FullyDecoded resolves every percent code, so the value can be compared with the text as
        // typed. Had "&" or "=" been sent unescaped, the handle would have been cut off at "a".
        QCOMPARE(f.backend.http()
                     .requestsTo(u"/handle/check"_s)
                     .last()
                     .query.queryItemValue(u"handle"_s, QUrl::FullyDecoded),
                 u"a&b=c d"_s);

        // An answer that says nothing about availability counts as not available, with no reason
        // given, so an unclear answer never offers a name.
        f.backend.http().script("GET", u"/handle/check"_s, raw(200, "{}"));
        TaskProbe<HandleAvailabilityResult> silent(service.checkHandleAvailability(&f.screen, u"free"_s, f.token));
        const auto silentResult = finished(silent);
        QVERIFY(!silentResult.available);
        QVERIFY(!silentResult.reason);

        TaskProbe<HandleAvailabilityResult> free(service.checkHandleAvailability(&f.screen, u"brand_new"_s, f.token));
        QVERIFY(finished(free).available);
    }

    // 200, 400, 409 and 429 are normal outcomes and come back as a result to be read. Each failing
    // status has a default text for a body without an error; for 409 that text is used whatever
    // the body says.
    void setHandleByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("handle");      // "~" = absent
        QTest::addColumn<QString>("error");       // "~" = absent
        QTest::addColumn<QString>("cooldownEnd"); // ISO, "~" = absent
        QTest::addColumn<bool>("isTaken");

        QTest::newRow("200 with handle") << 200 << QByteArray(R"({"handle":"new_one"})") << true << u"new_one"_s
                                         << u"~"_s << u"~"_s << false;
        // The answer doesn't repeat the handle, so the result falls back to "wanted", the name
        // that was asked for.
        QTest::newRow("200 without handle")
            << 200 << QByteArray("{}") << true << u"wanted"_s << u"~"_s << u"~"_s << false;
        QTest::newRow("429 with end") << 429
                                      << QByteArray(R"({"error":"Wait a while","cooldown_end":"2026-02-01T10:00:00Z"})")
                                      << false << u"~"_s << u"Wait a while"_s << u"2026-02-01T10:00:00Z"_s << false;
        QTest::newRow("429 bare") << 429 << QByteArray("{}") << false << u"~"_s << u"Handle change cooldown active"_s
                                  << u"~"_s << false;
        // An end time that can't be read is dropped, and the result is still a cooldown refusal,
        // just without a date.
        QTest::newRow("429 unreadable end") << 429 << QByteArray(R"({"cooldown_end":"soon"})") << false << u"~"_s
                                            << u"Handle change cooldown active"_s << u"~"_s << false;
        // The only row with isTaken set; it depends on the status, not on a text in the body.
        QTest::newRow("409 ignores body") << 409 << QByteArray(R"({"error":"Something else"})") << false << u"~"_s
                                          << u"This username is already taken"_s << u"~"_s << true;
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"Too short"})") << false << u"~"_s
                                        << u"Too short"_s << u"~"_s << false;
        QTest::newRow("400 bare") << 400 << QByteArray("{}") << false << u"~"_s << u"Invalid username format"_s
                                  << u"~"_s << false;
    }

    void setHandleByStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, handle);
        QFETCH(QString, error);
        QFETCH(QString, cooldownEnd);
        QFETCH(bool, isTaken);
        AccountFixture f;
        f.backend.http().script("PATCH", u"/handle/set"_s, raw(status, body));
        UserService service;
        TaskProbe<SetHandleResult> probe(service.setHandle(&f.screen, u"wanted"_s, f.token));
        const auto result = finished(probe);
        // Maps an absent value back to the "~" of the data rows, so that absent and empty can be
        // told apart in a comparison.
        const auto orTilde = [](const std::optional<QString> &v) { return v.value_or(u"~"_s); };
        QCOMPARE(result.success, success);
        QCOMPARE(orTilde(result.handle), handle);
        QCOMPARE(orTilde(result.error), error);
        // Converted to UTC first, so that the text doesn't depend on the time zone of the machine
        // running the test.
        QCOMPARE(result.cooldownEnd ? result.cooldownEnd->toUTC().toString(Qt::ISODate) : u"~"_s, cooldownEnd);
        QCOMPARE(result.isTaken, isTaken);
        // The body names no user; the request carries just the new handle and is made for the
        // owner of the token.
        QCOMPARE(f.onlyRequestTo(u"/handle/set"_s).jsonBody(), (QJsonObject{{u"handle"_s, u"wanted"_s}}));
    }

    void setHandleOtherStatusRaises()
    {
        AccountFixture f;
        // 500 is not one of the statuses turned into a result, so it ends in an exception with the
        // body's error as its message.
        f.backend.http().script("PATCH", u"/handle/set"_s, raw(500, R"({"error":"boom"})"));
        UserService service;
        TaskProbe<SetHandleResult> probe(service.setHandle(&f.screen, u"wanted"_s, f.token));
        QVERIFY(probe.wait());
        QCOMPARE(probe.errorText(), kUnexpected + u"boom"_s);
    }

    void setHandleAgainHitsTheStandinCooldown()
    {
        AccountFixture f;
        UserService service;
        TaskProbe<SetHandleResult> first(service.setHandle(&f.screen, u"fresh_name"_s, f.token));
        QVERIFY(finished(first).success);
        TaskProbe<SetHandleResult> second(service.setHandle(&f.screen, u"other_name"_s, f.token));
        const auto refused = finished(second);
        QVERIFY(!refused.success);
        // The clock stands still between the two calls, so the end can be compared to the
        // millisecond: 14 days are 1,209,600,000 ms after the current time.
        QVERIFY(refused.cooldownEnd);
        // The editor's 14 days.
        QCOMPARE(refused.cooldownEnd->toMSecsSinceEpoch(), f.clock->nowMs() + 14LL * 24 * 3600 * 1000);
    }

    void generateBio()
    {
        AccountFixture f;
        UserService service;
        TaskProbe<BioGenerationResult> ready(service.generateBio(&f.screen, f.token));
        const auto options = finished(ready);
        QVERIFY(options.success);
        QCOMPARE(options.options.size(), 3);
        // The request has no body at all, so the token alone tells the backend whose bio is
        // wanted.
        QVERIFY(f.onlyRequestTo(u"/user/generateBio"_s).body.isEmpty());

        f.backend->area<UsersArea>()->find(f.userId)->sessionsCompleted = 1;
        TaskProbe<BioGenerationResult> early(service.generateBio(&f.screen, f.token));
        const auto notYet = finished(early);
        QVERIFY(!notYet.success);
        // The fallback of -1 can't be mistaken for a real count, so an absent value fails the
        // comparison.
        QCOMPARE(notYet.sessionsCompleted.value_or(-1), 1);
    }

    // Whatever goes wrong, the answer is an empty string and never an exception, so a caller has
    // to test for empty.
    void getUserId_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty body") << 200 << QByteArray() << QString();
        QTest::newRow("no member") << 200 << QByteArray("{}") << QString();
        // The body does hold an id, but it came with an error status and must not be used.
        QTest::newRow("error status") << 500 << QByteArray(R"({"user_id":"x"})") << QString();
        QTest::newRow("html") << 200 << QByteArray("<html></html>") << QString();
        QTest::newRow("id") << 200 << QByteArray(R"({"user_id":"abc"})") << u"abc"_s;
    }

    void getUserId()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        AccountFixture f;
        f.backend.http().script("GET", u"/getUserId"_s, raw(status, body));
        UserService service;
        TaskProbe<QString> probe(service.getUserId(&f.screen, f.token));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result(), expected);
    }

    // ---- UserApiService ----

    void blockThenListBlocked()
    {
        AccountFixture f;
        UserApiService api;
        // The fixture's user does the blocking and the second account is the target. The body
        // below has to keep the two ids apart, as swapping them would block the wrong person.
        TaskProbe<ApiResponse<QJsonObject>> block(api.blockUser(kAdaId, f.token, f.userId));
        QVERIFY(finished(block).isSuccess());
        QCOMPARE(f.onlyRequestTo(u"/blockUser"_s).jsonBody(),
                 (QJsonObject{{u"user_id"_s, f.userId}, {u"target_user_id"_s, kAdaId}, {u"block"_s, true}}));

        TaskProbe<ApiResponse<QSet<QString>>> list(api.getBlockedUserIDs(f.token));
        const auto blocked = finished(list);
        QVERIFY(blocked.isSuccess());
        QCOMPARE(*blocked.data(), QSet<QString>{kAdaId});
    }

    void blockedIds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids"); // sorted; empty with failure text = failure
        QTest::addColumn<QString>("failure");
        // A missing list means that nobody is blocked: a success with an empty set, not a failure.
        QTest::newRow("no member") << QByteArray("{}") << QStringList{} << QString();
        // Numbers are turned into text and repeats are merged, so the five entries come down to
        // three ids: "12", "3.5" and "a".
        QTest::newRow("numbers and duplicates") << QByteArray(R"({"blocked_user_ids":[12, "a", 12, "a", 3.5]})")
                                                << QStringList{u"12"_s, u"3.5"_s, u"a"_s} << QString();
        // A text with commas is not split into ids; the whole answer counts as unreadable.
        QTest::newRow("not a list") << QByteArray(R"({"blocked_user_ids":"a,b"})") << QStringList{}
                                    << u"Failed to parse response"_s;
    }

    void blockedIds()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        QFETCH(QString, failure);
        AccountFixture f;
        f.backend.http().script("GET", u"/getBlockedUserIDs"_s, raw(200, body));
        UserApiService api;
        TaskProbe<ApiResponse<QSet<QString>>> probe(api.getBlockedUserIDs(f.token));
        const auto response = finished(probe);
        // A failed response has no data, so the test ends here before data() is read further down.
        if (!failure.isEmpty()) {
            QVERIFY(!response.isSuccess());
            QCOMPARE(response.errorMessage().value_or(QString()), failure);
            return;
        }
        // A QSet has no fixed order, so the ids are sorted to match the sorted lists in the rows.
        auto got = response.data()->values();
        got.sort();
        QCOMPARE(got, ids);
    }

    void lookupContacts()
    {
        AccountFixture f;
        UserApiService api;
        // An empty list is sent all the same, as an empty array, and the call succeeds with no
        // matches.
        TaskProbe<ApiResponse<QList<QJsonObject>>> none(api.lookupContactsByPhone({}, f.token));
        QVERIFY(finished(none).data()->isEmpty());
        QCOMPARE(f.onlyRequestTo(u"/contacts/lookup"_s).jsonBody(), (QJsonObject{{u"phone_numbers"_s, QJsonArray{}}}));

        TaskProbe<ApiResponse<QList<QJsonObject>>> ada(
            api.lookupContactsByPhone({u"+1 (555) 555-0101"_s, u"+19999999999"_s}, f.token));
        // Copies the list out of the response, which is a temporary and gone after this statement.
        const auto matches = *finished(ada).data();
        // Two numbers were sent and one is known. The unknown number is simply left out and gives
        // no empty entry.
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.first().value(u"user_id"_s).toString(), kAdaId);

        // "matches" is an object here where a list is expected. That fails the whole call, so it
        // can't be taken for a lookup without matches.
        f.backend.http().script("POST", u"/contacts/lookup"_s, raw(200, R"({"matches":{"a":1}})"));
        TaskProbe<ApiResponse<QList<QJsonObject>>> broken(api.lookupContactsByPhone({u"1"_s}, f.token));
        QCOMPARE(finished(broken).errorMessage().value_or(QString()), u"Failed to parse response"_s);
    }

    void searchAndProfileReads()
    {
        AccountFixture f;
        UserApiService api;
        TaskProbe<ApiResponse<QJsonObject>> search(api.searchByHandle(u"gra"_s, f.token));
        const auto found = *finished(search).data();
        QCOMPARE(found.value(u"results"_s).toArray().first().toObject().value(u"handle"_s).toString(), u"grace"_s);
        QCOMPARE(f.onlyRequestTo(u"/handle/search"_s).query.queryItemValue(u"q"_s), u"gra"_s);

        TaskProbe<ApiResponse<QJsonObject>> profile(api.getUserProfile(f.token, f.userId));
        QCOMPARE(finished(profile).data()->value(u"email"_s).toString(), f.backend->demo().email);

        // Here the error text is taken from the "message" member, and it comes back inside the
        // response without the prefix that UserService adds.
        f.backend.http().script("GET", u"/getUserInfo"_s, raw(404, R"({"message":"Gone"})"));
        TaskProbe<ApiResponse<QJsonObject>> missing(api.getUserProfile(f.token, f.userId));
        QCOMPARE(finished(missing).errorMessage().value_or(QString()), u"Gone"_s);
    }

    void updateProfileAlwaysNamesTheCaller()
    {
        AccountFixture f;
        UserApiService api;
        // Even with no changes a request goes out, holding just the caller's id. UserService's
        // updateUserSummary() sends nothing in the same case.
        TaskProbe<ApiResponse<QJsonObject>> empty(api.updateUserProfile(f.token, {}, f.userId));
        QVERIFY(finished(empty).isSuccess());
        // Several updates go to this route in this test, so the newest request is the one to look
        // at.
        QCOMPARE(f.backend.http().requestsTo(u"/updateUserInfo"_s).last().jsonBody(),
                 (QJsonObject{{u"user_id"_s, f.userId}}));

        // A change map cannot redirect the update to another account.
        TaskProbe<ApiResponse<QJsonObject>> sneaky(
            api.updateUserProfile(f.token, QJsonObject{{u"user_id"_s, kAdaId}, {u"first_name"_s, u"Eve"_s}}, f.userId));
        QVERIFY(finished(sneaky).isSuccess());
        const auto request = f.backend.http().requestsTo(u"/updateUserInfo"_s).last();
        // The route is the one UserService uses with PUT; this client uses PATCH.
        QCOMPARE(request.method, QByteArray("PATCH"));
        QCOMPARE(request.jsonBody().value(u"user_id"_s).toString(), f.userId);
        // Both records are looked at: the name has to arrive in the caller's account, and the
        // account named in the change map has to stay as it was.
        QCOMPARE(f.backend->area<UsersArea>()->find(f.userId)->firstName, u"Eve"_s);
        QCOMPARE(f.backend->area<UsersArea>()->find(kAdaId)->firstName, u"Ada"_s);
    }

    // ---- UserApi ----

    void userApiSendsTheGivenToken()
    {
        AccountFixture f;
        // A second valid token, issued apart from the fixture's own, so the header check shows
        // that the argument is sent and not a token found elsewhere.
        const auto given = f.backend->tokens().issue(f.userId, u"x"_s, 600);
        // The UserApi is a temporary and gone at the end of this statement, while the request is
        // still running. getUserData() therefore must not use its own object after it first
        // suspends.
        TaskProbe<UserModel> probe(UserApi().getUserData(f.userId, given));
        QCOMPARE(finished(probe).lastName.value_or(QString()), u"User"_s);
        QCOMPARE(f.onlyRequestTo(u"/getUserInfo"_s).header("authorization"), ("Bearer " + given).toLatin1());
    }

    void userApiFailures()
    {
        AccountFixture f;
        // first_name is a list where text is expected, so a 200 answer with readable JSON still
        // ends in an exception.
        f.backend.http().script("GET", u"/getUserInfo"_s, raw(200, R"({"first_name":["A"]})"));
        TaskProbe<UserModel> shape(UserApi().getUserData(f.userId, f.token));
        QVERIFY(shape.wait());
        QVERIFY(shape.failedWith<ApiException>());
        // Only the prefix is fixed; what follows describes the parsing problem.
        QVERIFY(shape.errorText().startsWith(u"ApiException: Failed to parse response: "_s));

        TaskProbe<UserModel> unknown(UserApi().getUserData(u"nobody"_s, f.token));
        QVERIFY(unknown.wait());
        QVERIFY(unknown.failedWith<ForbiddenException>()); // the stand-in refuses another person's id
    }
};

// The clients need an event loop but no windows, so a main with a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestUserClients)
#include "tst_user_clients.moc"
