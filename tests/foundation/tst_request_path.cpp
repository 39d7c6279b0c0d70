/*
 * Checks the path of one HTTP request from raw answer or exception to the error a caller sees,
 * then its retries, its time limit and the renewal of its token. Pure mapping comes first, as data
 * tables: a reply or a thrown exception goes in, and a kind, a status, a message and a reason come
 * out. The later tests run coroutines through TaskProbe, with time moved by hand on a ManualClock,
 * so pauses and limits can be compared to the millisecond. Where a real socket is involved, a
 * request must have reached the test backend before the clock is moved.
 */
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "roads_fixture.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/api_config.h"
#include "foundation/api_error.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "foundation/token_provider.h"
#include "platform/secure_store.h"

#include <QTest>

#include <memory>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::standin;
using namespace Qt::StringLiterals;

using Kind = ApiError::Kind;
using Outcome = RetryObserver::Outcome;

// Data columns carry these types inside a QVariant, which needs each one known as a metatype. The
// macro has to stand outside every namespace, hence the full names.
Q_DECLARE_METATYPE(tovana::ApiError::Kind)
Q_DECLARE_METATYPE(tovana::ApiError::Reason)
Q_DECLARE_METATYPE(std::optional<tovana::ApiError::Kind>)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {
// Keeps the attempt number and the outcome of each failure in the order reported, and drops the
// rest. The pipeline gets a plain pointer to it, so it has to outlive the retry run.
struct Recorder : RetryObserver
{
    QList<QPair<int, Outcome>> failures;
    void attemptFailed(int attempt, const RetryPolicy &, std::exception_ptr, const ApiError &, Outcome outcome) override
    {
        failures.append({attempt, outcome});
    }
};

// An absent entry comes back as an empty string, so a test can compare the result directly but
// can't tell a missing token from an empty one.
QString storedToken()
{
    TaskProbe<std::optional<QString>> probe(SecureStore::instance().read(u"user_token"_s));
    return probe.result().value_or(QString());
}
} // namespace

class TestRequestPath : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersMapToKinds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stringsOnly");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        // Both keys are present with different texts, so a message of "e" proves that the first
        // key in the list was taken.
        const QByteArray both = R"({"error":"e","message":"m"})";
        // In the two rows that don't fail, kind and message only fill the columns; the test
        // returns before it reads them.
        QTest::newRow("200") << 200 << both << false << false << Kind::Status << QString();
        QTest::newRow("204") << 204 << QByteArray() << false << false << Kind::Status << QString();
        QTest::newRow("400 first key wins") << 400 << both << false << true << Kind::BadRequest << u"e"_s;
        QTest::newRow("401") << 401 << both << false << true << Kind::Unauthorized << u"e"_s;
        QTest::newRow("403") << 403 << both << false << true << Kind::Forbidden << u"e"_s;
        QTest::newRow("404") << 404 << both << false << true << Kind::NotFound << u"e"_s;
        QTest::newRow("502") << 502 << both << false << true << Kind::Server << u"e"_s;
        // 504 keeps the general Status kind although it is a 5xx, while 500 and 502 become Server.
        // Code that tests for Server won't see a gateway time-out.
        QTest::newRow("504 is no server kind") << 504 << both << false << true << Kind::Status << u"e"_s;
        QTest::newRow("numeric in text form")
            << 422 << QByteArray(R"({"error":42,"message":"m"})") << false << true << Kind::Status << u"42"_s;
        // Same body as the row above: with strings only, the number 42 doesn't count as a text, so
        // the search goes on to the second key and finds "m".
        QTest::newRow("strings only skips it")
            << 422 << QByteArray(R"({"error":42,"message":"m"})") << true << true << Kind::Status << u"m"_s;
        // A body that isn't JSON doesn't disturb the mapping: the kind still comes from the
        // status, and the message stays empty.
        QTest::newRow("html page") << 500 << QByteArray("<html>oops</html>") << false << true << Kind::Server
                                   << QString();
    }
    void answersMapToKinds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stringsOnly);
        QFETCH(bool, failed);
        HttpResponse response;
        response.statusCode = status;
        response.body = body;
        const auto error = ReplyMapper::fromResponse(response, {u"error"_s, u"message"_s}, stringsOnly);
        QCOMPARE(error.has_value(), failed);
        if (!error)
            return;
        // QTEST compares with the column of that name in the current row, so kind and message need
        // no QFETCH of their own.
        QTEST(error->kind, "kind");
        QCOMPARE(error->status, status);
        QTEST(error->message, "message");
    }

    void failuresMapToKinds_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("socket") << std::make_exception_ptr(SocketException(u"refused"_s)) << Kind::Connection << 0
                                << u"refused"_s;
        // The exception has no status field here; the 502 is picked out of its text, and the
        // message keeps the whole text. The "garbled" row below has no number to find and ends
        // with status 0.
        QTest::newRow("protocol naming a status")
            << std::make_exception_ptr(HttpException(u"proxy said 502 Bad Gateway"_s)) << Kind::Protocol << 502
            << u"proxy said 502 Bad Gateway"_s;
        QTest::newRow("protocol") << std::make_exception_ptr(HttpException(u"garbled"_s)) << Kind::Protocol << 0
                                  << u"garbled"_s;
        QTest::newRow("client") << std::make_exception_ptr(ClientException(u"TLS"_s)) << Kind::Client << 0 << u"TLS"_s;
        QTest::newRow("timeout") << std::make_exception_ptr(TimeoutException(u"late"_s)) << Kind::Timeout << 0
                                 << u"late"_s;
        QTest::newRow("format") << std::make_exception_ptr(FormatException(u"bad"_s)) << Kind::Format << 0 << u"bad"_s;
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("odd")) << Kind::Unexpected << 0
                               << u"odd"_s;
        // An int can be thrown too, but it has no what() to read, so a fixed message takes its
        // place.
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << Kind::Unexpected << 0 << u"unknown error"_s;
    }
    void failuresMapToKinds()
    {
        QFETCH(std::exception_ptr, failure);
        const auto error = ReplyMapper::fromException(failure);
        QTEST(error.kind, "kind");
        QTEST(error.status, "status");
        QTEST(error.message, "message");
    }

    // A client's table decides which answers count; the rest fail with the
    // mapper's kind, a 2xx outside the table as an unexpected status.
    void statusTablesDecideOnKinds_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<Kind>>("refusal");
        // An empty optional means that the table accepts the status, so there is no refusal to
        // name.
        const std::optional<Kind> taken;
        QTest::newRow("only 200: 200") << u"only200"_s << 200 << taken;
        QTest::newRow("only 200: 201") << u"only200"_s << 201 << std::optional(Kind::Status);
        QTest::newRow("only 200: 404") << u"only200"_s << 404 << std::optional(Kind::NotFound);
        QTest::newRow("only 200: 403") << u"only200"_s << 403 << std::optional(Kind::Forbidden);
        QTest::newRow("200 and 204: 204") << u"200and204"_s << 204 << taken;
        QTest::newRow("200 and 204: 201") << u"200and204"_s << 201 << std::optional(Kind::Status);
        // 299 and 300, and 199 below, are the edges of the success range: 200 to 299 is taken, and
        // its neighbours on both sides are refused with the general kind.
        QTest::newRow("any 2xx: 299") << u"any"_s << 299 << taken;
        QTest::newRow("any 2xx: 300") << u"any"_s << 300 << std::optional(Kind::Status);
        QTest::newRow("any 2xx: 199") << u"any"_s << 199 << std::optional(Kind::Status);
        QTest::newRow("any 2xx: 401") << u"any"_s << 401 << std::optional(Kind::Unauthorized);
    }
    void statusTablesDecideOnKinds()
    {
        QFETCH(QString, table);
        QFETCH(int, status);
        QFETCH(std::optional<Kind>, refusal);
        constexpr StatusTable both{200, 204};
        // The row names its table by text. Any name other than "only200" and "any" ends at the
        // table of 200 and 204, so a misspelt name would quietly test that one.
        const auto &chosen = table == u"only200"_s ? kOnlyOk : table == u"any"_s ? StatusTable::anySuccess() : both;
        QCOMPARE(chosen.refusal(status), refusal);
        // The two questions must agree: a status is accepted exactly when there is no refusal for
        // it.
        QCOMPARE(chosen.accepts(status), !refusal.has_value());

        // This local enum hides the file's Outcome alias inside the function. The cases are
        // checked while compiling: 200 and 504 find their entries, and 503, which has none, gets
        // the fallback.
        enum class Outcome { Found, Late, Other };
        constexpr StatusCases<Outcome, 2> cases{{{{200, Outcome::Found}, {504, Outcome::Late}}}, Outcome::Other};
        static_assert(cases.of(200) == Outcome::Found && cases.of(504) == Outcome::Late
                      && cases.of(503) == Outcome::Other);
    }

    // The few answers whose words alone say what happened get their reason
    // where they are mapped, and only for the kind they belong to.
    void wordsBecomeReasons_data()
    {
        QTest::addColumn<std::exception_ptr>("failure"); // null: an answer
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ApiError::Reason>("reason");
        using Reason = ApiError::Reason;
        // A null pointer marks the rows that test an answer; the test branches on it and then
        // builds a response from status and body.
        const std::exception_ptr answer;
        QTest::newRow("401 invalid token")
            << answer << 401 << QByteArray(R"({"message":"Invalid token"})") << Reason::InvalidToken;
        // The token text is matched with its exact case, whereas the conversation text below is
        // recognised in mixed case and with more words after it.
        QTest::newRow("401 in another case")
            << answer << 401 << QByteArray(R"({"message":"invalid token"})") << Reason::None;
        QTest::newRow("403 invalid token")
            << answer << 403 << QByteArray(R"({"message":"Invalid token"})") << Reason::None;
        QTest::newRow("thread not loaded, any case")
            << answer << 500 << QByteArray(R"({"error":"Failed to load Conversation: gone"})")
            << Reason::ConversationNotLoaded;
        QTest::newRow("other words") << answer << 500 << QByteArray(R"({"error":"boom"})") << Reason::None;
        QTest::newRow("client speaking of the connection")
            << std::make_exception_ptr(ClientException(u"Connection closed"_s)) << 0 << QByteArray()
            << Reason::ConnectionDescribed;
        QTest::newRow("protocol speaking of the socket") << std::make_exception_ptr(HttpException(u"socket hang up"_s))
                                                         << 0 << QByteArray() << Reason::ConnectionDescribed;
        QTest::newRow("client on its own")
            << std::make_exception_ptr(ClientException(u"TLS"_s)) << 0 << QByteArray() << Reason::None;
        // The text names the connection, yet the reason stays None: the words count for client and
        // protocol failures, not for a time-out.
        QTest::newRow("time-out naming the connection")
            << std::make_exception_ptr(TimeoutException(u"connection slow"_s)) << 0 << QByteArray() << Reason::None;
    }
    void wordsBecomeReasons()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        if (failure) {
            QTEST(ReplyMapper::fromException(failure).reason, "reason");
            return;
        }
        HttpResponse response;
        response.statusCode = status;
        response.body = body;
        const auto error = ReplyMapper::fromResponse(response, {u"error"_s, u"message"_s});
        QVERIFY(error);
        QTEST(error->reason, "reason");
    }

    // The schedule is the policy's: pauses on the Clock, the kinds it names,
    // and the last failure raised unchanged.
    void retryFollowsThePolicy_data()
    {
        QTest::addColumn<QString>("description"); // of the protocol failure every attempt raises
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QList<int>>("outcomes");
        QTest::addColumn<qint64>("elapsedMs");
        // Three attempts have two pauses between them: 100 ms, then 200 ms more, which is 300. The
        // clock therefore moves 400 ms, and no pause follows the last failure.
        QTest::newRow("named status retried until the last attempt")
            << u"gateway 503"_s << 3
            << QList<int>{int(Outcome::Retrying), int(Outcome::Retrying), int(Outcome::Exhausted)} << qint64(100 + 300);
        // The kind is one the policy names, but 501, read from the text, isn't among its statuses
        // 502 and 503, so the first failure is final.
        QTest::newRow("other status not retried")
            << u"gateway 501"_s << 1 << QList<int>{int(Outcome::NotRetryable)} << qint64(0);
        QTest::newRow("no status not retried")
            << u"garbled"_s << 1 << QList<int>{int(Outcome::NotRetryable)} << qint64(0);
    }
    void retryFollowsThePolicy()
    {
        QFETCH(QString, description);
        QFETCH(int, attempts);
        QFETCH(QList<int>, outcomes);
        QFETCH(qint64, elapsedMs);
        ManualClockGuard clock;
        const RetryPolicy policy{3, 100, 200, 0, {Kind::Protocol}, {502, 503}};
        auto made = std::make_shared<int>(0);
        // The co_return is never reached, but it makes the lambda a coroutine, so the exception is
        // stored in the task instead of leaving the call itself. The captures live in the lambda
        // object, which must therefore outlive the running attempt.
        const RequestPipeline::Attempt attempt = [made, description]() -> QCoro::Task<HttpResponse> {
            ++*made;
            throw HttpException(description);
            co_return HttpResponse{};
        };
        Recorder recorder;
        const auto start = clock->nowMs();
        TaskProbe<HttpResponse> probe(RequestPipeline::retry(attempt, policy, &recorder));
        QVERIFY(pumpUntil(*clock, [&] { return probe.done(); }));
        QVERIFY(probe.failedWith<HttpException>());
        QCOMPARE(probe.errorText(), u"HttpException: "_s + description);
        QCOMPARE(*made, attempts);
        QList<int> seen;
        for (const auto &[number, outcome] : std::as_const(recorder.failures))
            seen.append(int(outcome));
        QCOMPARE(seen, outcomes);
        // pumpUntil steps 10 ms at a time: the pauses are whole steps here.
        QCOMPARE(clock->nowMs() - start, elapsedMs);
    }

    // Over a real socket: an answer is a result whatever its status, and each
    // attempt's limit runs on the Clock.
    void pipelineSendsAndLimitsEachAttempt()
    {
        ManualClockGuard clock;
        TestBackend backend;
        backend.http().script("GET", u"/health"_s, Response::error(503, u"busy"_s));
        // Two attempts, a pause of 1000 ms, a limit of 5000 ms for each attempt, and only
        // time-outs retried.
        const RetryPolicy policy{2, 1000, 0, 5000, {Kind::Timeout}, {}};
        const ApiRequest request{"GET", ApiConfig::urlFor(u"health"_s), {}, std::nullopt};

        TaskProbe<HttpResponse> answered(RequestPipeline::send(request, policy));
        QVERIFY(answered.wait());
        QCOMPARE(answered.result().statusCode, 503);
        QCOMPARE(backend.http().requestsTo(u"/health"_s).size(), 1);

        // Scripted twice, once for each attempt the policy allows, so that the second attempt
        // hangs as well.
        Response hang;
        hang.hang = true;
        backend.http().script("GET", u"/health"_s, hang, 2);
        TaskProbe<HttpResponse> silent(RequestPipeline::send(request, policy));
        // The count includes the answered request from above: 2 means that the first silent
        // attempt has arrived, 3 that the retry has.
        const auto sent = [&] { return backend.http().requestsTo(u"/health"_s).size(); };
        QTRY_COMPARE(sent(), 2);
        // One millisecond short of the limit, nothing may happen yet. Pumping the event loop gives
        // a timer that fired too early the chance to show itself.
        clock->advance(4999);
        pumpIdle();
        QCOMPARE(sent(), 2);
        QVERIFY(pumpUntil(*clock, [&] { return sent() == 3; }));
        QVERIFY(!silent.done());
        // The second attempt has a full limit of its own; only when that has run out is the
        // time-out raised to the caller.
        QVERIFY(pumpUntil(*clock, [&] { return silent.done(); }));
        QVERIFY(silent.failedWith<TimeoutException>());
    }

    // One refresh per call; only refresh() keeps what it got, and a refresh
    // that gets nothing leaves the stored token alone.
    void refreshKeepsOnlyWhatItGot()
    {
        TestServices services;
        ManualClock *clock = &services.clock();
        FakeIdentityGuard identity;
        auto &tokens = TokenProvider::instance();
        // The clock counts milliseconds and a token's expiry counts seconds, hence the division.
        // One token ran out a second ago, the other has an hour left.
        const auto expired = jwtExpiringAt(clock->nowMs() / 1000 - 1);
        const auto fresh = jwtExpiringAt(clock->nowMs() / 1000 + 3600);
        TaskProbe<void>(tokens.store(expired)).result();
        identity->signedIn = true;
        identity->idToken = expired;
        identity->refreshedIdToken = fresh;

        // The caller gets the fresh token, but the store still holds the expired one: this call
        // fetches without saving.
        QCOMPARE(TaskProbe<QString>(tokens.fetchRefreshed()).result(), fresh);
        QCOMPARE(storedToken(), expired);
        // A token that is still valid comes back as it is, so the count of forced fetches stays at
        // 1. The expired one below raises it to 2 and replaces the stored token.
        QCOMPARE(TaskProbe<QString>(tokens.validToken(fresh)).result(), fresh);
        QCOMPARE(identity->forcedFetchCount, 1);
        QCOMPARE(TaskProbe<QString>(tokens.validToken(expired)).result(), fresh);
        QCOMPARE(storedToken(), fresh);
        QCOMPARE(identity->forcedFetchCount, 2);

        // Signed out, the refresh yields an empty string, and that must not overwrite the good
        // token in the store.
        identity->signedIn = false;
        QCOMPARE(TaskProbe<QString>(tokens.refresh()).result(), QString());
        QCOMPARE(storedToken(), fresh);
    }
};

// Runs the tests under a QCoreApplication, which gives sockets and timers an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestRequestPath)
#include "tst_request_path.moc"
