#include "log_capture.h"
#include "manual_clock.h"
#include "roads_fixture.h"
#include "task_probe.h"
#include "test_backend.h"

#include "foundation/base_api_service.h"
#include "foundation/env_config.h"

#include <QTest>
#include <QThread>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::standin;
using namespace Qt::StringLiterals;

namespace {
QJsonObject identity(const QJsonObject &object)
{
    return object;
}

// Empty on success. A failure without a message gets a placeholder text, so it cannot be taken for
// a success.
QString failureOf(const ApiResponse<QJsonObject> &response)
{
    return response.isSuccess() ? QString() : response.errorMessage().value_or(u"<none>"_s);
}
} // namespace

class TestBaseApiService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void expiredTokenAndOfflineSendNothing_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("tokenKind"); // 0 valid, 1 expired, 2 mock, 3 garbage
        QTest::addColumn<QString>("failure");
        QTest::newRow("expired") << true << 1 << u"Token expired"_s;
        QTest::newRow("mock token counts as expired here") << true << 2 << u"Token expired"_s;
        QTest::newRow("garbage") << true << 3 << u"Token expired"_s;
        QTest::newRow("offline, valid token") << false << 0 << u"No Internet Connection"_s;
        // With an expired token the offline text still wins, so connectivity is checked before the
        // token.
        QTest::newRow("offline, expired token") << false << 1 << u"No Internet Connection"_s;
    }
    void expiredTokenAndOfflineSendNothing()
    {
        QFETCH(bool, online);
        QFETCH(int, tokenKind);
        ConnectivityGuard connectivity;
        connectivity->setOnline(online);
        TestBackend backend;
        // The order must match tokenKind, which is used as the index: 1 picks demoToken(-10),
        // which has already expired.
        const QString tokens[] = {backend->demoToken(), backend->demoToken(-10), u"demo_auth_stub_value_localrun1"_s,
                                  u"x.y.z"_s};
        BaseApiService base;
        TaskProbe<ApiResponse<QJsonObject>> probe(base.get<QJsonObject>(u"health"_s, identity, tokens[tokenKind]));
        QVERIFY(probe.wait());
        QTEST(failureOf(probe.result()), "failure");
        // The failure text alone would not show that the request was held back; the empty list
        // does.
        QVERIFY(backend.http().requests().isEmpty());
    }

    void sendsExactlyThreeHeaders()
    {
        ConnectivityGuard connectivity;
        TestBackend backend;
        const auto token = backend->demoToken();
        BaseApiService base;
        // The leading slash is optional: queryParamsAreEncoded() asks for "health" and also
        // arrives at /health.
        TaskProbe<ApiResponse<QJsonObject>> probe(base.get<QJsonObject>(u"/health"_s, identity, token));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result().data(), std::optional<QJsonObject>(QJsonObject{{u"status"_s, u"ok"_s}}));
        const auto request = backend.http().requestsTo(u"/health"_s).first();
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        QCOMPARE(request.header("authorization"), ("Bearer " + token).toLatin1());
        QCOMPARE(request.header("accept-language"), QByteArray("*"));
        for (const QByteArray absent : {"x-user-timezone", "x-timezone-offset", "x-device-id", "x-platform"})
            QVERIFY2(!request.headers.contains(absent), absent.constData());
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("expected"); // failure text, or the data as compact JSON
        QTest::newRow("200 object") << 200 << QByteArray(R"({"a":1})") << true << u"{\"a\":1}"_s;
        // Valid JSON with status 200 still fails when the top level is an array, because
        // converters take a QJsonObject.
        QTest::newRow("200 array") << 200 << QByteArray("[1]") << false << u"Failed to parse response"_s;
        QTest::newRow("200 not json") << 200 << QByteArray("ok") << false << u"Failed to parse response"_s;
        // An empty body counts as an empty object for these success codes, while text that is not
        // JSON, as in the row above, fails.
        QTest::newRow("204 empty") << 204 << QByteArray() << true << u"{}"_s;
        QTest::newRow("201 empty") << 201 << QByteArray() << true << u"{}"_s;
        QTest::newRow("404 error") << 404 << QByteArray(R"({"error":"Not found"})") << false << u"Not found"_s;
        // The order of the keys in the body does not matter: error is preferred although message
        // stands first.
        QTest::newRow("400 error beats message")
            << 400 << QByteArray(R"({"message":"m","error":"e"})") << false << u"e"_s;
        QTest::newRow("409 message") << 409 << QByteArray(R"({"message":"Handle taken"})") << false
                                     << u"Handle taken"_s;
        QTest::newRow("422 numeric error") << 422 << QByteArray(R"({"error":42})") << false << u"42"_s;
        // A JSON object with neither key gives just the number; a body that is empty or not JSON,
        // as in the 500 and 503 rows, gets the reason phrase added.
        QTest::newRow("403 neither") << 403 << QByteArray(R"({"detail":"x"})") << false << u"Error 403"_s;
        QTest::newRow("500 html") << 500 << QByteArray("<html><body>oops</body></html>") << false
                                  << u"Error 500: Internal Server Error"_s;
        QTest::newRow("503 empty") << 503 << QByteArray() << false << u"Error 503: Service Unavailable"_s;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, expected);
        ConnectivityGuard connectivity;
        TestBackend backend;
        backend.http().route("GET", u"/roads/thing"_s,
                             [=](const Request &) { return Response::text(body, status, "application/json"); });
        BaseApiService base;
        TaskProbe<ApiResponse<QJsonObject>> probe(
            base.get<QJsonObject>(u"roads/thing"_s, identity, backend->demoToken()));
        QVERIFY(probe.wait());
        const auto result = probe.result();
        QCOMPARE(result.isSuccess(), success);
        if (success)
            QCOMPARE(QString::fromUtf8(QJsonDocument(*result.data()).toJson(QJsonDocument::Compact)), expected);
        else
            QCOMPARE(failureOf(result), expected);
        // An answer, whatever its status, is never repeated.
        QCOMPARE(backend.http().requestsTo(u"/roads/thing"_s).size(), 1);
    }

    // A large answer is decoded on the pool: the caller's thread is free
    // meanwhile and gets the same answer, failures included, as get() gives.
    void largeAnswersAreDecodedOffTheCallersThread()
    {
        ConnectivityGuard connectivity;
        TestBackend backend;
        backend.http().route("GET", u"/roads/thing"_s,
                             [](const Request &) { return Response::text(R"({"a":1})", 200, "application/json"); });
        backend.http().route("GET", u"/roads/missing"_s, [](const Request &) {
            return Response::text(R"({"error":"Not found"})", 404, "application/json");
        });
        BaseApiService base;
        QThread *decodedOn = nullptr;
        // Writes to decodedOn from the pool thread; the test reads it only after wait() has
        // returned.
        const BaseApiService::Converter<int> readA = [&](const QJsonObject &json) {
            decodedOn = QThread::currentThread();
            return json.value(u"a"_s).toInt();
        };
        TaskProbe<ApiResponse<int>> probe(base.getDecodedOffThread<int>(u"roads/thing"_s, readA, backend->demoToken()));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result().data(), std::optional(1));
        // Checked first, because a null pointer would also differ from the current thread and let
        // the next line pass without the converter having run.
        QVERIFY(decodedOn);
        QVERIFY(decodedOn != QThread::currentThread());

        // The server's text has to come through. Had the converter's result been used for this
        // body, it would have been 0, since there is no "a" in it.
        TaskProbe<ApiResponse<int>> missing(
            base.getDecodedOffThread<int>(u"roads/missing"_s, readA, backend->demoToken()));
        QVERIFY(missing.wait());
        QCOMPARE(missing.result().errorMessage(), std::optional<QString>(u"Not found"_s));
        // The exception is thrown on a pool thread and must still reach the caller as an ordinary
        // failure.
        TaskProbe<ApiResponse<int>> broken(base.getDecodedOffThread<int>(
            u"roads/thing"_s, [](const QJsonObject &) -> int { throw std::runtime_error("missing field"); },
            backend->demoToken()));
        QVERIFY(broken.wait());
        QCOMPARE(broken.result().errorMessage(), std::optional<QString>(u"Failed to parse response"_s));
    }

    void converterFailureIsAParseFailure()
    {
        ConnectivityGuard connectivity;
        TestBackend backend;
        BaseApiService base;
        // The return type is spelled out because a body that only throws would be deduced as void.
        // The answer itself is good, so the failure comes from the converter alone.
        TaskProbe<ApiResponse<int>> probe(base.get<int>(
            u"health"_s, [](const QJsonObject &) -> int { throw std::runtime_error("missing field"); },
            backend->demoToken()));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result().errorMessage(), std::optional<QString>(u"Failed to parse response"_s));
    }

    void deleteCarriesNoBodyAndOthersDo()
    {
        ConnectivityGuard connectivity;
        TestBackend backend;
        for (const QByteArray method : {"POST", "PUT", "PATCH", "DELETE"})
            backend.http().route(method, u"/roads/thing"_s,
                                 [](const Request &) { return Response::json(QJsonObject{}); });
        const auto token = backend->demoToken();
        BaseApiService base;
        const QJsonObject body{{u"user_id"_s, u"u1"_s}};
        TaskProbe<ApiResponse<QJsonObject>> post(base.post<QJsonObject>(u"roads/thing"_s, body, identity, token));
        QVERIFY(post.wait());
        TaskProbe<ApiResponse<QJsonObject>> put(base.put<QJsonObject>(u"roads/thing"_s, body, identity, token));
        QVERIFY(put.wait());
        TaskProbe<ApiResponse<QJsonObject>> patch(base.patch<QJsonObject>(u"roads/thing"_s, body, identity, token));
        QVERIFY(patch.wait());
        TaskProbe<ApiResponse<QJsonObject>> del(base.deleteRequest<QJsonObject>(u"roads/thing"_s, identity, token));
        QVERIFY(del.wait());
        QVERIFY(del.result().isSuccess());
        const auto requests = backend.http().requestsTo(u"/roads/thing"_s);
        // Without this count the loop below would also pass on an empty list.
        QCOMPARE(requests.size(), 4);
        for (const auto &request : requests) {
            if (request.method == "DELETE")
                QVERIFY(request.body.isEmpty());
            else
                QCOMPARE(request.jsonBody(), body);
        }
    }

    void queryParamsAreEncoded()
    {
        ConnectivityGuard connectivity;
        TestBackend backend;
        BaseApiService base;
        // Characters that break an unescaped query: a bare & would end the value at "a b" and
        // start a new item c. The ä covers text outside ASCII.
        const BaseApiService::QueryParams query{{u"q"_s, u"a b&c=d+e"_s}, {u"n"_s, u"ä"_s}};
        TaskProbe<ApiResponse<QJsonObject>> probe(
            base.get<QJsonObject>(u"health"_s, identity, backend->demoToken(), query));
        QVERIFY(probe.wait());
        const auto request = backend.http().requestsTo(u"/health"_s).first();
        QCOMPARE(request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"a b&c=d+e"_s);
        QCOMPARE(request.query.queryItemValue(u"n"_s, QUrl::FullyDecoded), u"ä"_s);
    }

    void silentServerTimesOutAfterFourAttempts()
    {
        ManualClockGuard clock;
        ConnectivityGuard connectivity;
        TestBackend backend;
        Response hang;
        hang.hang = true;
        // Ten hanging answers outlast the four attempts, so none of them gets a real one.
        backend.http().script("GET", u"/health"_s, hang, 10);
        BaseApiService base;
        TaskProbe<ApiResponse<QJsonObject>> probe(base.get<QJsonObject>(u"health"_s, identity, backend->demoToken()));
        // 4 x 15 s of waiting for an answer, 2 + 4 + 6 s between attempts.
        const auto start = clock->nowMs();
        for (int attempt = 1; attempt <= 4; ++attempt) {
            // Waits in real time until the server has the request; moving the clock earlier would
            // count against a time-out that has not begun.
            QTRY_COMPARE(backend.http().requestsTo(u"/health"_s).size(), attempt);
            // Stops 1 ms short of 15 s and then adds it, to pin the limit from both sides. The
            // pause below works the same way: after attempt 3 it is 2000 * 3 - 1 = 5999 ms, then 1
            // ms.
            clock->advance(14'999);
            QVERIFY(!probe.done());
            clock->advance(1);
            if (attempt == 4)
                break;
            QVERIFY(!probe.done());
            clock->advance(2'000 * attempt - 1);
            QVERIFY(!probe.done());
            clock->advance(1);
        }
        // 4 * 15000 = 60000 ms for the answers plus 2000 + 4000 + 6000 = 12000 ms for the pauses;
        // no pause follows the last attempt.
        QCOMPARE(clock->nowMs() - start, 72'000);
        // Asks done() without a wait(): the task ends within the last advance of the clock.
        QVERIFY(probe.done());
        QCOMPARE(failureOf(probe.result()), u"Request timed out. Please try again."_s);
    }

    void connectionFailureTextAfterFourAttempts()
    {
        ManualClockGuard clock;
        ConnectivityGuard connectivity;
        EnvConfig::setBackendOriginForTesting(u"http://127.0.0.1:1"_s); // nothing listens there
        LogCapture logs;
        BaseApiService base;
        // There is no TestBackend here to issue a token, so one is made with an expiry far ahead
        // to get past the token check.
        TaskProbe<ApiResponse<QJsonObject>> probe(
            base.get<QJsonObject>(u"health"_s, identity, jwtExpiringAt(4'000'000'000)));
        // No server counts the attempts, so the service's own log lines do; changing their wording
        // breaks this test.
        const auto failedAttempts = [&] { return logs.lines().filter(u"🌐 API Error: "_s).size(); };
        int attempt = 0;
        // Covers the three pauses. Once failure n is logged, the clock goes to 1 ms before the
        // pause ends and there must still be n request lines; the last millisecond lets the next
        // attempt start. The fourth failure is not followed by a pause, so the wait() after the
        // loop needs no more clock.
        for (qint64 wait : {2'000, 4'000, 6'000}) {
            ++attempt;
            QTRY_COMPARE(failedAttempts(), attempt);
            clock->advance(wait - 1);
            QCOMPARE(logs.lines().filter(u"🌐 API Request: "_s).size(), attempt);
            clock->advance(1);
        }
        QVERIFY(probe.wait());
        EnvConfig::setBackendOriginForTesting({});
        QCOMPARE(failureOf(probe.result()), u"Network connection issue. Please check your internet."_s);
    }

    void whenCallsExactlyOneHandler()
    {
        int successes = 0;
        QStringList errors;
        const auto onError = [&](const QString &message) { errors << message; };
        // Doubling shows that when() returns what the success handler gives: 21 becomes 42. After
        // a failure it returns nullopt.
        const auto onSuccess = [&](const int &value) {
            ++successes;
            return value * 2;
        };

        QCOMPARE(ApiResponse<int>::success(21).when(onError, onSuccess), std::optional<int>(42));
        QCOMPARE(ApiResponse<int>::error(u"nope"_s).when(onError, onSuccess), std::nullopt);
        // A failure without a message reaches the handler as "Unknown error".
        QCOMPARE(ApiResponse<int>(std::nullopt, false).when(onError, onSuccess), std::nullopt);
        // A success without data reaches the failure handler.
        QCOMPARE(ApiResponse<int>(std::nullopt, true).when(onError, onSuccess), std::nullopt);
        QCOMPARE(successes, 1);
        QCOMPARE(errors, (QStringList{u"nope"_s, u"Unknown error"_s, u"Unknown error"_s}));
    }
};

QTEST_GUILESS_MAIN(TestBaseApiService)
#include "tst_base_api_service.moc"
