/*
 * Drives the safety and matching clients against a local test backend and checks both directions:
 * the exact request that goes out and the result made from what comes back. Some tests let the
 * backend answer by its own rules, which covers duplicates, strikes and bans; others script an
 * answer for a path first and then make the call. The clients differ in how they treat failure:
 * reports and feedback give an error text, a frame check mostly succeeds with a verdict saying
 * that it didn't run, and the matching calls fall back to an empty or false result. Services and
 * backend are built anew around each test, so no test depends on another.
 */
#include "foundation/matching_api.h"
#include "foundation/safety_api.h"

#include "manual_clock.h"
#include "routes_matching.h"
#include "routes_safety.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The HTTP client sends a request again, once, when a kept-alive connection
// closes before any answer; a lost connection has to stay lost for both.
inline int kTimesFor(const tovana::standin::Response &response)
{
    // A dropped answer has to be scripted twice, or the client's second try would get past the
    // script and meet the backend's normal answer.
    return response.drop ? 2 : 1;
}

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Waits for the task and hands back its result. A request that never ends stops the whole run
// through qFatal, because QVERIFY returns without a value and can't be used in a function that has
// to return one.
template<typename T>
T finish(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    if (!probe.wait())
        qFatal("request did not finish");
    return probe.result();
}

// The content type says JSON whatever the body holds, so rows with broken bodies test the reading
// of the body and not a check of the header. With drop set, the connection closes without an
// answer.
standin::Response jsonAnswer(int status, const QByteArray &body, bool drop = false)
{
    auto response = standin::Response::text(body, status, "application/json");
    response.drop = drop;
    return response;
}

QString base64Frame(const QByteArray &content)
{
    return QString::fromLatin1(content.toBase64());
}

} // namespace

// QTest calls init() and cleanup() around each test function and each data row. Scripted answers,
// stored reports and strike counts therefore start from nothing every time.
class TestSafetyMatchingClients : public QObject
{
    Q_OBJECT

private:
    ManualClock &clock() { return _services->clock(); }
    // The first star opens the unique_ptr, the second is TestBackend's own operator that gives the
    // backend inside it.
    standin::StandinBackend &backend() { return **_backend; }
    QJsonObject lastBody(const QString &path)
    {
        // With no request on record the body is an empty object, so a comparison fails with a
        // readable message where last() on an empty list would break the run.
        const auto requests = _backend->http().requestsTo(path);
        return requests.isEmpty() ? QJsonObject() : requests.last().jsonBody();
    }
    // The backend is declared after the services, so it is also destroyed before them if cleanup()
    // doesn't get to run.
    std::unique_ptr<TestServices> _services;
    std::unique_ptr<TestBackend> _backend;
    QString _token;

private Q_SLOTS:
    // The token comes from the backend, so the backend has to exist first.
    void init()
    {
        _services = std::make_unique<TestServices>();
        _backend = std::make_unique<TestBackend>();
        _token = backend().demoToken();
    }
    // Taken down in the reverse order of init(), the backend while the services are still there.
    void cleanup()
    {
        _backend.reset();
        _services.reset();
    }

    void reportTypesSpeakTheWireTexts_data()
    {
        QTest::addColumn<ReportType>("type");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        // Each type has three texts that can't stand in for one another: the wire text for the
        // backend, the label for people, and the name with its type in front. For sexualContent
        // the label, "Nudity / Sexual Content", can't be derived from the name.
        QTest::newRow("explicitContent") << ReportType::explicitContent << u"explicit_content"_s
                                         << u"Explicit Content"_s << u"ReportType.explicitContent"_s;
        QTest::newRow("sexualContent") << ReportType::sexualContent << u"sexual_content"_s
                                       << u"Nudity / Sexual Content"_s << u"ReportType.sexualContent"_s;
        QTest::newRow("contactExchange") << ReportType::contactExchange << u"contact_exchange"_s
                                         << u"Tried to Exchange Contact Info"_s << u"ReportType.contactExchange"_s;
        QTest::newRow("other") << ReportType::other << u"other"_s << u"Other"_s << u"ReportType.other"_s;
    }
    void reportTypesSpeakTheWireTexts()
    {
        QFETCH(ReportType, type);
        QFETCH(QString, wire);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QCOMPARE(reportTypeWire(type), wire);
        QCOMPARE(reportTypeLabel(type), label);
        QCOMPARE(reportTypeText(type), text);
    }

    void everyReportTypeIsAccepted()
    {
        const auto types = allReportTypes();
        // A new report type has to be added to this count, and the backend must accept its wire
        // text too.
        QCOMPARE(types.size(), 12);
        SafetyApi api;
        int n = 0;
        // All reports name the same person, and the backend refuses repeats, so each gets a room
        // number of its own, from "1" to "12". On failure the message shows the wire text of the
        // type that was refused.
        for (const auto type : types) {
            const auto response = finish(api.reportUser(
                {.reportedUserId = u"someone"_s, .reportType = type, .token = _token, .roomId = QString::number(++n)}));
            QVERIFY2(response.isSuccess(), qPrintable(reportTypeWire(type)));
        }
    }

    void reportBodyFillsDefaults_data()
    {
        QTest::addColumn<std::optional<QString>>("roomId");
        QTest::addColumn<std::optional<QString>>("context");
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<std::optional<QString>>("sessionId");
        QTest::addColumn<QString>("expectedRoom");
        QTest::addColumn<QString>("expectedDescription");
        const std::optional<QString> none;
        // With nothing given, the room becomes a fixed text and the description is built from the
        // label of the report type, not from its wire text.
        QTest::newRow("nothing given") << none << none << none << none << u"general_report"_s
                                       << u"User reported for Nudity / Sexual Content"_s;
        // The context is used as room_id only when no room is given; the next row gives both, and
        // the room is sent.
        QTest::newRow("context stands in for the room")
            << none << std::optional(u"video_room"_s) << std::optional(u"Nudity / Sexual Content"_s) << none
            << u"video_room"_s << u"Nudity / Sexual Content"_s;
        QTest::newRow("room wins, session sent")
            << std::optional(u"room-7"_s) << std::optional(u"video_room"_s) << std::optional(u"rude"_s)
            << std::optional(u"sess-1"_s) << u"room-7"_s << u"rude"_s;
    }
    void reportBodyFillsDefaults()
    {
        QFETCH(std::optional<QString>, roomId);
        QFETCH(std::optional<QString>, context);
        QFETCH(std::optional<QString>, description);
        QFETCH(std::optional<QString>, sessionId);
        QFETCH(QString, expectedRoom);
        QFETCH(QString, expectedDescription);
        const auto response = finish(SafetyApi().reportUser({.reportedUserId = u"user-b"_s,
                                                             .reportType = ReportType::sexualContent,
                                                             .description = description,
                                                             .token = _token,
                                                             .roomId = roomId,
                                                             .context = context,
                                                             .sessionId = sessionId}));
        QVERIFY(response.isSuccess());
        QCOMPARE(response.data()->value(u"status"_s).toString(), u"received"_s);
        // Taken as a copy from the end of the log, after the call has finished, so the checks
        // below look at the request as it arrived.
        const auto request = _backend->http().requestsTo(u"/safety/report"_s).constLast();
        QCOMPARE(request.header("authorization"), "Bearer " + _token.toLatin1());
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const auto body = request.jsonBody();
        QCOMPARE(body.value(u"reported_user_id"_s).toString(), u"user-b"_s);
        QCOMPARE(body.value(u"report_type"_s).toString(), u"sexual_content"_s);
        QCOMPARE(body.value(u"room_id"_s).toString(), expectedRoom);
        QCOMPARE(body.value(u"description"_s).toString(), expectedDescription);
        // Without a session the key is missing from the body altogether; it isn't sent as null or
        // as an empty text.
        QCOMPARE(body.contains(u"session_id"_s), sessionId.has_value());
        if (sessionId)
            QCOMPARE(body.value(u"session_id"_s).toString(), *sessionId);
        // Asks the backend's own record: one call leaves one report.
        QCOMPARE(backend().area<standin::SafetyArea>()->reports.size(), 1);
    }

    void reportAndFeedbackFailures_data()
    {
        QTest::addColumn<bool>("feedback");
        QTest::addColumn<standin::Response>("answer");
        QTest::addColumn<QString>("error");
        // The same four answers are tried on both calls, which makes eight rows. The tag puts the
        // call's name in front so that row names stay unique.
        for (const bool feedback : {false, true}) {
            const auto tag = [feedback](const char *name) {
                return QByteArray(feedback ? "feedback: " : "report: ") + name;
            };
            QTest::newRow(tag("400 with error"))
                << feedback << jsonAnswer(400, R"({"error":"room_id is bad"})") << u"room_id is bad"_s;
            // Only the "error" key is read for the text. A "message" key doesn't count, and the
            // general wording for a 400 is used.
            QTest::newRow(tag("400 without error"))
                << feedback << jsonAnswer(400, R"({"message":"x"})") << u"Invalid request"_s;
            // The bodies of 409 and 500 are empty objects, so these texts come from the client and
            // differ between the two calls.
            QTest::newRow(tag("409")) << feedback << jsonAnswer(409, "{}")
                                      << (feedback ? u"Feedback already submitted for this session"_s
                                                   : u"You have already reported this user"_s);
            QTest::newRow(tag("500")) << feedback << jsonAnswer(500, "{}")
                                      << (feedback ? u"Failed to submit feedback"_s : u"Failed to submit report"_s);
        }
    }
    void reportAndFeedbackFailures()
    {
        QFETCH(bool, feedback);
        QFETCH(standin::Response, answer);
        QFETCH(QString, error);
        SafetyApi api;
        ApiResponse<QJsonObject> response;
        if (feedback) {
            // The script must be in place before the call, since the backend picks its answer when
            // the request arrives.
            _backend->http().script("POST", u"/video/session/feedback-v2"_s, answer, kTimesFor(answer));
            response = finish(api.submitFeedbackV2({.roomId = u"r"_s,
                                                    .partnerUserId = u"p"_s,
                                                    .response = u"good"_s,
                                                    .submissionStage = u"initial"_s,
                                                    .token = _token}));
        } else {
            _backend->http().script("POST", u"/safety/report"_s, answer, kTimesFor(answer));
            // The report type isn't given, so the default of the struct is sent; for a scripted
            // answer it makes no difference.
            response = finish(api.reportUser({.reportedUserId = u"u"_s, .token = _token}));
        }
        QVERIFY(!response.isSuccess());
        QCOMPARE(response.errorMessage(), std::optional(error));
    }

    void unreadableOrLostAnswersAreNetworkErrors_data()
    {
        QTest::addColumn<standin::Response>("answer");
        QTest::newRow("dropped") << jsonAnswer(200, {}, true);
        // The expected text is a network error and not the "Failed to submit" of a 500: an answer
        // that can't be read is treated like one that never came.
        QTest::newRow("not JSON") << jsonAnswer(201, "<html></html>");
    }
    void unreadableOrLostAnswersAreNetworkErrors()
    {
        QFETCH(standin::Response, answer);
        _backend->http().script("POST", u"/safety/report"_s, answer, kTimesFor(answer));
        _backend->http().script("POST", u"/video/session/feedback-v2"_s, answer, kTimesFor(answer));
        SafetyApi api;
        const auto report = finish(api.reportUser({.reportedUserId = u"u"_s, .token = _token}));
        const auto feedback = finish(api.submitFeedbackV2({.roomId = u"r"_s, .token = _token}));
        for (const auto &response : {report, feedback}) {
            QVERIFY(!response.isSuccess());
            // Only the beginning is fixed. What follows describes the particular failure and
            // differs between a lost connection and bad JSON.
            QVERIFY2(response.errorMessage()->startsWith(u"Network error: "_s), qPrintable(*response.errorMessage()));
        }
    }

    void duplicateReportIsRefusedByTheBackend()
    {
        SafetyApi api;
        // No answer is scripted here: the refusal comes from the backend remembering the first
        // report, so both calls must go to the same backend.
        const UserReport report{.reportedUserId = u"user-b"_s, .reportType = ReportType::spam, .token = _token};
        QVERIFY(finish(api.reportUser(report)).isSuccess());
        QCOMPARE(finish(api.reportUser(report)).errorMessage(),
                 std::optional(u"You have already reported this user"_s));
    }

    void feedbackSendsOnlyWhatItHas()
    {
        SafetyApi api;
        auto response = finish(api.submitFeedbackV2({.roomId = u"room-1"_s,
                                                     .partnerUserId = u"partner"_s,
                                                     .response = u"great"_s,
                                                     .submissionStage = u"initial"_s,
                                                     .isFinal = false,
                                                     .token = _token}));
        QVERIFY(response.isSuccess());
        auto body = lastBody(u"/video/session/feedback-v2"_s);
        // An empty list of attributions is still sent, as [], while empty concerns and details
        // leave their keys out.
        QCOMPARE(body.value(u"attributions"_s).toArray(), QJsonArray());
        QVERIFY(!body.contains(u"concerns"_s));
        QVERIFY(!body.contains(u"details"_s));
        QCOMPARE(body.value(u"feedback_schema_version"_s).toInt(), 2);
        // Compared as a JSON value on purpose: a missing key would be undefined and fail here,
        // whereas toBool() would turn it into false and hide the gap.
        QCOMPARE(body.value(u"is_final"_s), QJsonValue(false));

        // Same room and partner as before. It is accepted because the first submission wasn't
        // final.
        response = finish(api.submitFeedbackV2({.roomId = u"room-1"_s,
                                                .partnerUserId = u"partner"_s,
                                                .response = u"uneasy"_s,
                                                .attributions = {u"kind"_s},
                                                .concerns = {u"pushy"_s},
                                                .details = u"asked for my number"_s,
                                                .submissionStage = u"final"_s,
                                                .isFinal = true,
                                                .token = _token}));
        QVERIFY(response.isSuccess());
        body = lastBody(u"/video/session/feedback-v2"_s);
        QCOMPARE(body.value(u"concerns"_s).toArray(), QJsonArray{u"pushy"_s});
        QCOMPARE(body.value(u"details"_s).toString(), u"asked for my number"_s);
        QCOMPARE(body.value(u"submission_stage"_s).toString(), u"final"_s);
        // The keys go out in the backend's order, not sorted.
        QCOMPARE(_backend->http().requestsTo(u"/video/session/feedback-v2"_s).last().body,
                 QByteArray(R"({"room_id":"room-1","partner_user_id":"partner","response":"uneasy",)"
                            R"("attributions":["kind"],"concerns":["pushy"],"details":"asked for my number",)"
                            R"("submission_stage":"final","is_final":true,"feedback_schema_version":2})"));
        // A second final submission is refused.
        response = finish(api.submitFeedbackV2({.roomId = u"room-1"_s,
                                                .partnerUserId = u"partner"_s,
                                                .response = u"x"_s,
                                                .submissionStage = u"final"_s,
                                                .isFinal = true,
                                                .token = _token}));
        // The backend's refusal reaches the caller in the same words as the scripted 409 above.
        QCOMPARE(response.errorMessage(), std::optional(u"Feedback already submitted for this session"_s));
    }

    void frameChecksStrikeAndBan()
    {
        SafetyApi api;
        // The backend judges a frame by its text: the contents starting with VIOLATION earn
        // strikes, the clean one doesn't. All checks use the demo user, so the strikes add up
        // across calls.
        const auto check = [&](const QByteArray &content) {
            return finish(api.analyzeFrame({.frame = base64Frame(content),
                                            .roomId = u"room-1"_s,
                                            .token = _token,
                                            .userId = backend().demo().userId,
                                            .timestamp = 12.5}));
        };
        auto verdict = check("clean frame");
        QVERIFY(verdict.isSuccess());
        QVERIFY(verdict.data()->checkRan);
        QVERIFY(!verdict.data()->violationDetected);
        QCOMPARE(verdict.data()->recommendedCadence, u"normal"_s);
        // The fraction has to survive; a timestamp cut to whole seconds would arrive as 12.
        QCOMPARE(lastBody(u"/safety/analyze-frame"_s).value(u"timestamp"_s).toDouble(), 12.5);

        verdict = check("VIOLATION 1");
        QVERIFY(verdict.data()->violationDetected);
        QVERIFY(verdict.data()->isEscalated());
        QCOMPARE(verdict.data()->strikeCount, 1);
        QVERIFY(verdict.data()->message.has_value());

        // Its verdict isn't looked at, but the call is needed to bring the count to 2 before the
        // third strike.
        check("VIOLATION 2");
        // The third strike bans: the backend answers 403 with the verdict.
        verdict = check("VIOLATION 3");
        // A 403 with a verdict is a successful check, not a failed request; otherwise the caller
        // would get an error text instead of the ban.
        QVERIFY(verdict.isSuccess());
        QVERIFY(verdict.data()->banApplied);
        QVERIFY(verdict.data()->shouldStop());
        QCOMPARE(verdict.data()->strikeCount, 3);
    }

    void frameVerdictReading_data()
    {
        QTest::addColumn<standin::Response>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("checkRan");
        QTest::addColumn<QString>("cadence");
        QTest::addColumn<int>("maxStrikes");
        QTest::addColumn<int>("cadenceSeconds");
        QTest::addColumn<bool>("ban");
        // Only the cadence is given, so the rest shows the defaults: at most 3 strikes, 15 seconds
        // between checks, no ban.
        QTest::newRow("stop, rest defaulted")
            << jsonAnswer(200, R"({"recommended_cadence":"stop"})") << true << true << u"stop"_s << 3 << 15 << false;
        // The given limit of 5 replaces the default of 3, and the missing cadence falls back to
        // "normal".
        QTest::newRow("403 ban") << jsonAnswer(403, R"({"ban_applied":true,"max_strikes":5})") << true << true
                                 << u"normal"_s << 5 << 15 << true;
        // One field of the wrong type spoils the whole verdict: "2" isn't converted to 2, and the
        // result says that the check didn't run, with defaults in the other fields.
        QTest::newRow("strike count not an integer")
            << jsonAnswer(200, R"({"strike_count":"2"})") << true << false << u"normal"_s << 3 << 15 << false;
        QTest::newRow("safe of the wrong kind")
            << jsonAnswer(200, R"({"safe":"yes"})") << true << false << u"normal"_s << 3 << 15 << false;
        QTest::newRow("not JSON") << jsonAnswer(200, "ok") << true << false << u"normal"_s << 3 << 15 << false;
        // Losing the connection still gives a success with checkRan false, unlike a report, where
        // it is an error.
        QTest::newRow("dropped") << jsonAnswer(200, {}, true) << true << false << u"normal"_s << 3 << 15 << false;
        // The only row without success. The columns after it are fillers, as the test returns once
        // it has compared the error text.
        QTest::newRow("unexpected status") << jsonAnswer(500, "{}") << false << false << QString() << 0 << 0 << false;
    }
    void frameVerdictReading()
    {
        QFETCH(standin::Response, answer);
        QFETCH(bool, success);
        QFETCH(bool, checkRan);
        QFETCH(QString, cadence);
        QFETCH(int, maxStrikes);
        QFETCH(int, cadenceSeconds);
        QFETCH(bool, ban);
        _backend->http().script("POST", u"/safety/analyze-frame"_s, answer, kTimesFor(answer));
        const auto verdict = finish(SafetyApi().analyzeFrame(
            {.frame = base64Frame("f"), .roomId = u"r"_s, .token = _token, .userId = u"u"_s, .timestamp = 1}));
        QCOMPARE(verdict.isSuccess(), success);
        if (!success) {
            QCOMPARE(verdict.errorMessage(), std::optional(u"Frame analysis failed"_s));
            return;
        }
        QCOMPARE(verdict.data()->checkRan, checkRan);
        QCOMPARE(verdict.data()->recommendedCadence, cadence);
        QCOMPARE(verdict.data()->maxStrikes, maxStrikes);
        QCOMPARE(verdict.data()->cadenceSeconds, cadenceSeconds);
        QCOMPARE(verdict.data()->banApplied, ban);
        // Holds for the ban row as well: a ban in the answer doesn't by itself mark this frame as
        // a violation.
        QVERIFY(!verdict.data()->violationDetected);
    }

    void frameCheckGivesUpAfterTenSeconds()
    {
        standin::Response silent;
        silent.hang = true;
        _backend->http().script("POST", u"/safety/analyze-frame"_s, silent);
        // finish() can't be used here: it would block until the answer comes, while the limit only
        // runs out when this test moves the clock.
        TaskProbe<ApiResponse<FrameAnalysisResult>> probe(SafetyApi().analyzeFrame(
            {.frame = base64Frame("f"), .roomId = u"r"_s, .token = _token, .userId = u"u"_s, .timestamp = 1}));
        // The request has to reach the backend first, so that the clock is moved while an answer
        // is being waited for and not before the call has got that far.
        QVERIFY(QTest::qWaitFor([&] { return !_backend->http().requestsTo(u"/safety/analyze-frame"_s).isEmpty(); },
                                TOVANA_TEST_WAIT_MS));
        // Stops one millisecond before the limit, where the check must still be waiting; the next
        // single step reaches it.
        clock().advance(SafetyApi::kFrameCheckLimitMs - 1);
        QVERIFY(!probe.done());
        clock().advance(1);
        QVERIFY(probe.wait());
        // Giving up is no error and no reason to stop: the caller gets a success whose verdict
        // says that nothing was checked.
        QVERIFY(probe.result().isSuccess());
        QVERIFY(!probe.result().data()->checkRan);
        QVERIFY(!probe.result().data()->shouldStop());
    }

    void readsOnboardingSignals()
    {
        auto signalMap = finish(MatchingApi::getOnboardingSignals(_token));
        QCOMPARE(signalMap.value(u"vibe_preference"_s), u"deep_talk"_s);
        // The key is looked up first because value() gives an empty string for a missing key too,
        // and the comparison below couldn't tell the two apart.
        QVERIFY(signalMap.contains(u"faith_journey"_s));
        QCOMPARE(signalMap.value(u"faith_journey"_s), QString(u""_s));
        QCOMPARE(_backend->http().requestsTo(u"/profile/onboarding-signals"_s).constLast().header("authorization"),
                 "Bearer " + _token.toLatin1());

        // Values that aren't texts are turned into texts: null becomes an empty string and the
        // number 3 becomes "3". The size of 3 shows that the null entry stays in the map.
        _backend->http().script("GET", u"/profile/onboarding-signals"_s,
                                jsonAnswer(200, R"({"life_stage":null,"denomination":3,"vibe_preference":"calm"})"));
        signalMap = finish(MatchingApi::getOnboardingSignals(_token));
        QCOMPARE(signalMap.size(), 3);
        QCOMPARE(signalMap.value(u"life_stage"_s), QString(u""_s));
        QCOMPARE(signalMap.value(u"denomination"_s), u"3"_s);
        QCOMPARE(signalMap.value(u"vibe_preference"_s), u"calm"_s);
    }

    void failedSignalReadsAreEmpty_data()
    {
        QTest::addColumn<standin::Response>("answer");
        // The body would be readable, but with a 500 it must not be used.
        QTest::newRow("500") << jsonAnswer(500, R"({"life_stage":"x"})");
        // Valid JSON under a good status, but signals are read from an object, so an array gives
        // nothing.
        QTest::newRow("array") << jsonAnswer(200, R"(["x"])");
        QTest::newRow("dropped") << jsonAnswer(200, {}, true);
    }
    void failedSignalReadsAreEmpty()
    {
        QFETCH(standin::Response, answer);
        _backend->http().script("GET", u"/profile/onboarding-signals"_s, answer, kTimesFor(answer));
        QVERIFY(finish(MatchingApi::getOnboardingSignals(_token)).isEmpty());
    }

    void updatesOnlyTheGivenSignals()
    {
        // An empty text counts as not given. That leaves nothing to send, and the call reports
        // success without making a request.
        QVERIFY(finish(MatchingApi::updateOnboardingSignals({.denomination = u""_s}, _token)));
        QVERIFY(_backend->http().requestsTo(u"/profile/onboarding-signals"_s).isEmpty());

        QVERIFY(finish(MatchingApi::updateOnboardingSignals(
            {.denomination = u"baptist"_s, .lifeStage = u"student"_s, .vibePreference = u""_s}, _token)));
        const auto request = _backend->http().requestsTo(u"/profile/onboarding-signals"_s).constLast();
        // life_stage goes out before denomination although the struct names them the other way
        // round, and the empty vibe preference is left out.
        QCOMPARE(request.body, QByteArray(R"({"life_stage":"student","denomination":"baptist"})"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));

        // What was not sent keeps what the backend held.
        const auto signalMap = finish(MatchingApi::getOnboardingSignals(_token));
        QCOMPARE(signalMap.value(u"vibe_preference"_s), u"deep_talk"_s);
        QCOMPARE(signalMap.value(u"life_stage"_s), u"student"_s);
        QCOMPARE(signalMap.value(u"denomination"_s), u"baptist"_s);

        // Only the status differs from a good answer: this call doesn't take a 201 as success, so
        // a backend that starts to send one would make updates look failed.
        _backend->http().script("POST", u"/profile/onboarding-signals"_s, jsonAnswer(201, "{}"));
        QVERIFY(!finish(MatchingApi::updateOnboardingSignals({.lifeStage = u"parent"_s}, _token)));
        _backend->http().script("POST", u"/profile/onboarding-signals"_s, jsonAnswer(200, {}, true), 3);
        QVERIFY(!finish(MatchingApi::updateOnboardingSignals({.lifeStage = u"parent"_s}, _token)));
        QVERIFY(!finish(MatchingApi::updateOnboardingSignals({.lifeStage = u"parent"_s}, u"not-a-token"_s)));
    }

    void readsTheHeartText_data()
    {
        QTest::addColumn<std::optional<standin::Response>>("answer");
        QTest::addColumn<std::optional<QString>>("expected");
        // No answer in this row means that nothing is scripted, and the text is the one the
        // backend holds itself.
        QTest::newRow("stand-in") << std::optional<standin::Response>()
                                  << std::optional(u"Every conversation is a chance to be known a little better."_s);
        // An empty text counts as no text, so the caller has a single case to handle; the same
        // goes for null and for the 404 below.
        QTest::newRow("empty") << std::optional(jsonAnswer(200, R"({"text":""})")) << std::optional<QString>();
        QTest::newRow("null") << std::optional(jsonAnswer(200, R"({"text":null})")) << std::optional<QString>();
        // Unlike the onboarding signals, a number isn't converted here but treated as no text.
        QTest::newRow("number") << std::optional(jsonAnswer(200, R"({"text":4})")) << std::optional<QString>();
        QTest::newRow("404") << std::optional(jsonAnswer(404, R"({"text":"x"})")) << std::optional<QString>();
        // The text isn't trimmed before the check for emptiness, so two spaces are a text and come
        // back unchanged.
        QTest::newRow("white space kept")
            << std::optional(jsonAnswer(200, R"({"text":"  "})")) << std::optional(u"  "_s);
    }
    void readsTheHeartText()
    {
        QFETCH(std::optional<standin::Response>, answer);
        QFETCH(std::optional<QString>, expected);
        if (answer)
            _backend->http().script("GET", u"/heart"_s, *answer);
        QCOMPARE(finish(MatchingApi::getHeartText(_token)), expected);
    }
};

QTEST_GUILESS_MAIN(TestSafetyMatchingClients)
#include "tst_safety_matching_clients.moc"
