/*
 * Drives IntakeService and ChatApi against a test backend and checks what was sent, what came back
 * and what was stored. Each test builds its own AccountFixture, which supplies the user id, token,
 * screen and backend, then prepares backend data or scripts a reply before making the call. A
 * TaskProbe waits for the returned task, after which the test looks at the result or error, the
 * recorded requests and the preferences. Tests that expect success mostly go through finished(),
 * and those that expect an error query the probe itself.
 */
#include "account_fixture.h"

#include "routes_chat_account.h"
#include "routes_intake.h"
#include "routes_matching.h"

#include "foundation/api_exception.h"
#include "foundation/chat_api.h"
#include "foundation/intake_service.h"

#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::standin;
using namespace Qt::StringLiterals;

namespace {

// Passes the body through untouched but labels it application/json whatever it holds, so a client
// given HTML this way has to recognise it from the body and not from the content type.
Response raw(int status, const QByteArray &body)
{
    return Response::text(body, status, "application/json");
}

// Gives the task's result once it has ended and stops the program on a timeout, because a QVERIFY
// cannot leave a function that returns a value.
template<typename T>
T finished(TaskProbe<T> &probe)
{
    if (!probe.wait())
        qFatal("request did not finish");
    return probe.result();
}

// The full set of signals that phase 2 asks for. The tests insert it whole or with one key taken
// out, so a signal added to the requirement has to be added here as well.
const QJsonObject kAllSignals{{u"vibe_preference"_s, u"deep_talk"_s},
                              {u"life_stage"_s, u"young_professional"_s},
                              {u"faith_journey"_s, u"exploring"_s},
                              {u"denomination"_s, u"none"_s}};

} // namespace

class TestIntakeClients : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readAndUpdateTheIntake()
    {
        AccountFixture f;
        IntakeService service;
        TaskProbe<IntakeResponseDataModel> before(service.getInTake(&f.screen, f.userId, f.token));
        const auto read = finished(before);
        QCOMPARE(read.intakeData()->gender().value_or(QString()), u"female"_s);
        // -1 cannot be a real count, so an absent field fails the comparison instead of passing as
        // zero.
        QCOMPARE(read.getInTakeResponseModel->progress->completed.value_or(-1), 2);
        QCOMPARE(f.onlyRequestTo(u"/getIntake"_s).query.queryItemValue(u"user_id"_s), f.userId);

        InTakeModelRequest request;
        request.setUserId(f.userId);
        request.setEthnicity(u"Mixed"_s);
        TaskProbe<InTakeResponseModel> update(service.updateIntakeAPI(&f.screen, request, f.token));
        const auto answer = finished(update);
        QCOMPARE(answer.userId, f.userId);
        const auto sent = f.onlyRequestTo(u"/updateIntake"_s);
        QCOMPARE(sent.method, QByteArray("PUT"));
        // Two fields were set on the request, yet the body carries 22 keys, so the update does not
        // send just what was set. Adding or removing a field in the request model changes this
        // number.
        QCOMPARE(sent.jsonBody().size(), 22);
        // Reads the backend's own record, which shows that the value was stored and not merely
        // acknowledged.
        QCOMPARE(f.backend->area<IntakeArea>()->answers.value(f.userId).value(u"ethnicity"_s).toString(), u"Mixed"_s);
    }

    void readFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("404 with error") << 404 << QByteArray(R"({"error":"Intake not found"})")
                                        << u"An unexpected error occurred: Exception: Intake not found"_s;
        // The message field is not used as a substitute for error; without error the text is built
        // from the status code, giving "Error 404".
        QTest::newRow("404 without error")
            << 404 << QByteArray(R"({"message":"x"})") << u"An unexpected error occurred: Exception: Error 404"_s;
        QTest::newRow("html page") << 500 << QByteArray("<html>oops</html>")
                                   << u"Response format error: Server returned HTML instead of JSON. This usually "
                                      "indicates a server error or wrong endpoint."_s;
    }

    void readFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        AccountFixture f;
        // The reply has to be scripted before the call, since the request may go out as soon as
        // the task is created.
        f.backend.http().script("GET", u"/getIntake"_s, raw(status, body));
        IntakeService service;
        TaskProbe<IntakeResponseDataModel> probe(service.getInTake(&f.screen, f.userId, f.token));
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<ApiServiceError>());
        QCOMPARE(probe.errorText(), message);
    }

    void anExpiredTokenIsRefreshedAndStored()
    {
        AccountFixture f;
        const auto expired = f.backend->tokens().issue(f.userId, u"x"_s, -1);
        // The lifetime of -1 makes the first token expired from the start, while this one is good
        // for an hour. The extra claim sets it apart from other tokens issued to the same user.
        const auto fresh = f.backend->tokens().issue(f.userId, u"x"_s, 3600, {{u"fresh"_s, true}});
        f.identity->refreshedIdToken = fresh;
        IntakeService service;
        TaskProbe<IntakeResponseDataModel> probe(service.getInTake(&f.screen, f.userId, expired));
        finished(probe);
        // The request that reached the backend already carries the new token, so the refresh came
        // before the read.
        QCOMPARE(f.onlyRequestTo(u"/getIntake"_s).header("authorization"), ("Bearer " + fresh).toLatin1());
        f.identity->signedIn = false; // read what is stored, not the session's token
        TaskProbe<std::optional<QString>> stored(Preferences::instance().getToken());
        QCOMPARE(finished(stored).value_or(QString()), fresh);
    }

    void phase1_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: the stand-in's own answer for the demo account
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("complete");
        QTest::newRow("dob and gender") << QByteArray() << 200 << true;
        // An empty gender counts the same as an absent one; a date of birth alone does not
        // complete phase 1.
        QTest::newRow("gender empty") << QByteArray(R"({"intake_data":{"dob":"1990-01-01","gender":""}})") << 200
                                      << false;
        QTest::newRow("gender absent") << QByteArray(R"({"intake_data":{"dob":"1990-01-01"}})") << 200 << false;
        QTest::newRow("only message and status") << QByteArray(R"({"message":"none","status":"ok"})") << 200 << false;
        // A failed read comes out as a plain false, not as an error the caller has to handle.
        QTest::newRow("error status") << QByteArray(R"({"error":"down"})") << 500 << false;
    }

    void phase1()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, complete);
        AccountFixture f;
        // With an empty body nothing is scripted and the status column has no effect on that row.
        if (!body.isEmpty())
            f.backend.http().script("GET", u"/getIntake"_s, raw(status, body));
        IntakeService service;
        TaskProbe<bool> probe(service.hasCompletedPhase1(&f.screen, f.token, f.userId));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result(), complete);
    }

    void phase2IsRememberedOnceComplete()
    {
        AccountFixture f;
        // Phase 2 draws on two sources, the onboarding signals and the ethnicity from the intake,
        // so both have to be filled in before the check can give true.
        f.backend->area<MatchingArea>()->signalsByUser.insert(f.userId, kAllSignals);
        f.backend->area<IntakeArea>()->answers[f.userId].insert(u"ethnicity"_s, u"Mixed"_s);
        IntakeService service;
        TaskProbe<bool> first(service.hasCompletedPhase2(&f.screen, f.token, f.userId));
        QVERIFY(first.wait());
        QCOMPARE(first.result(), true);
        // Comparing with an optional tells a stored true from a key that was never written.
        QCOMPARE(Preferences::instance().getBool(IntakeService::phase2Key(f.userId)), std::optional<bool>(true));

        // Later changes on the backend do not undo it on this device.
        f.backend->area<MatchingArea>()->signalsByUser.remove(f.userId);
        // Emptying the request record here lets the check below prove that the second answer came
        // without any network call.
        f.backend.http().clearRequests();
        TaskProbe<bool> again(service.hasCompletedPhase2(&f.screen, f.token, f.userId));
        QVERIFY(again.wait());
        QCOMPARE(again.result(), true);
        QVERIFY(f.backend.http().requests().isEmpty());
        // Another person on the same device is asked about separately.
        QVERIFY(!Preferences::instance().getBool(IntakeService::phase2Key(u"someone-else"_s)));
    }

    void phase2Incomplete_data()
    {
        QTest::addColumn<QString>("missing"); // the signal left out, "ethnicity", or "" for none
        QTest::addColumn<int>("signalsStatus");
        QTest::addColumn<int>("intakeStatus");
        QTest::newRow("no faith journey") << u"faith_journey"_s << 200 << 200;
        QTest::newRow("no denomination") << u"denomination"_s << 200 << 200;
        QTest::newRow("no ethnicity") << u"ethnicity"_s << 200 << 200;
        QTest::newRow("signals error") << QString() << 500 << 200;
        QTest::newRow("intake read fails") << QString() << 200 << 500;
    }

    void phase2Incomplete()
    {
        QFETCH(QString, missing);
        QFETCH(int, signalsStatus);
        QFETCH(int, intakeStatus);
        AccountFixture f;
        auto signalSet = kAllSignals;
        // For "ethnicity" and for the empty text this removes nothing, as neither is a key of the
        // set, so the signals stay complete in those rows.
        signalSet.remove(missing);
        f.backend->area<MatchingArea>()->signalsByUser.insert(f.userId, signalSet);
        // Also runs for the two error rows, where the data is then complete and the failed request
        // alone makes the answer false.
        if (missing != u"ethnicity"_s)
            f.backend->area<IntakeArea>()->answers[f.userId].insert(u"ethnicity"_s, u"Mixed"_s);
        if (signalsStatus != 200)
            f.backend.http().script("GET", u"/profile/onboarding-signals"_s, raw(signalsStatus, "{}"));
        if (intakeStatus != 200)
            f.backend.http().script("GET", u"/getIntake"_s, raw(intakeStatus, R"({"error":"down"})"));
        IntakeService service;
        TaskProbe<bool> probe(service.hasCompletedPhase2(&f.screen, f.token, f.userId));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result(), false);
        // An incomplete answer must not be remembered. Just the positive result is kept, so a user
        // who finishes later is still noticed.
        QVERIFY(!Preferences::instance().getBool(IntakeService::phase2Key(f.userId)));
    }

    // ---- ChatApi ----

    void chatAccountReads()
    {
        AccountFixture f;
        ChatApi api;
        TaskProbe<SessionsResponse> sessions(api.getSessionList(f.userId, f.token));
        const auto list = finished(sessions);
        QCOMPARE(list.sessions->size(), 5);
        // Newest first, as the history pages back in time.
        QCOMPARE(list.sessions->first().sessionId.value_or(QString()), u"demo-session-5"_s);

        TaskProbe<StreakResponse> streak(api.getStreak(f.userId, f.token));
        const auto s = finished(streak);
        QCOMPARE(s.currentStreak.value_or(-1), 3);
        QCOMPARE(s.allTimeHighStreak.value_or(-1), 7);

        TaskProbe<IntakeResponseDataModel> intake(api.getInTake(f.userId, f.token));
        QCOMPARE(finished(intake).intakeData()->dob().value_or(QString()), u"1994-05-17"_s);

        // The three reads must agree on the bearer token, the platform header and the user id in
        // the query.
        for (const auto &path : {u"/getPastSessions"_s, u"/getCurrentStreak"_s, u"/getIntake"_s}) {
            const auto request = f.onlyRequestTo(path);
            QCOMPARE(request.header("authorization"), ("Bearer " + f.token).toLatin1());
            QCOMPARE(request.header("x-platform"), QByteArray("mobile"));
            QCOMPARE(request.query.queryItemValue(u"user_id"_s), f.userId);
        }
    }

    void streakWithTheWrongShapeFails()
    {
        AccountFixture f;
        // Status 200 and valid JSON, but the count is the text "3" and not a number. The client
        // must reject it as a parse failure and not convert it quietly.
        f.backend.http().script("GET", u"/getCurrentStreak"_s, raw(200, R"({"message":"ok","current_streak":"3"})"));
        TaskProbe<StreakResponse> probe(ChatApi().getStreak(f.userId, f.token));
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<ApiException>());
        QVERIFY(probe.errorText().startsWith(u"ApiException: Failed to parse response: "_s));

        // A 404 gets its own exception type, so callers can tell a missing history from other
        // failures.
        f.backend.http().script("GET", u"/getPastSessions"_s, raw(404, R"({"message":"No sessions"})"));
        TaskProbe<SessionsResponse> missing(ChatApi().getSessionList(f.userId, f.token));
        QVERIFY(missing.wait());
        QVERIFY(missing.failedWith<NotFoundException>());
    }
};

QTEST_GUILESS_MAIN(TestIntakeClients)
#include "tst_intake_clients.moc"
