/*
 * Runs the API client's typed GET against a local HTTP backend and checks what goes over the wire
 * and what comes back to the caller. A test builds a fixture, stores a token, starts a read and
 * waits on its probe, then compares the result or exception with the requests the backend
 * recorded. Token state lives in two places, the secure store and the fake identity session, and
 * both have to be set before the read starts. The token tests follow the path from stored token
 * through refusal and refresh to the repeat, while the others cover status mapping, time limits,
 * converter failures and exception texts.
 */
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "roads_fixture.h"
#include "task_probe.h"
#include "test_backend.h"

#include "foundation/api_client.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "platform/secure_store.h"

#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::standin;
using namespace Qt::StringLiterals;

namespace {
// Hands the converter's input back unchanged, so a test sees exactly the object the client built
// from the body.
QJsonObject identity(const QJsonObject &object)
{
    return object;
}

// What was written under "user_token", without a session read rewriting it.
QString storedToken()
{
    // A missing entry and an empty one both come back as an empty string.
    TaskProbe<std::optional<QString>> probe(SecureStore::instance().read(u"user_token"_s));
    return probe.result().value_or(QString());
}

void storeToken(const QString &token)
{
    TaskProbe<void> probe(Preferences::instance().saveUserToken(token));
    probe.result();
}

// A backend with one authorised read, "/roads/me", and a signed-in identity
// session whose current token is `token`.
struct Fixture
{
    // The members are already built when this body runs, so the route is added to a live backend.
    // The handler captures `this`, so a fixture has to stay where it was made.
    Fixture()
    {
        ApiClient::resetForTesting();
        backend.http().route("GET", u"/roads/me"_s, [this](const Request &request) {
            // When the token is refused, authorize() returns nothing and the response it filled in
            // is sent. Otherwise the caller's id is echoed, which lets a test prove whose token
            // was accepted.
            Response rejection;
            const auto caller = backend->authorize(request, &rejection);
            if (!caller)
                return rejection;
            return Response::json(QJsonObject{{u"sub"_s, caller->userId}});
        });
    }
    // Puts the same token in the store and in the identity session. `refreshed` is what a forced
    // fetch should yield; tests that expect no refresh leave it empty.
    void signIn(const QString &token, const QString &refreshed = {})
    {
        storeToken(token);
        identity->signedIn = true;
        identity->idToken = token;
        identity->refreshedIdToken = refreshed;
    }
    [[nodiscard]] QList<Request> reads() { return backend.http().requestsTo(u"/roads/me"_s); }

    // Members go in reverse order, so the stores outlast the identity fake and the backend.
    FreshStores stores;
    FakeIdentityGuard identity;
    TestBackend backend;
    TokenIssuer otherIssuer; // its tokens look fine locally but the backend refuses them
};

TaskProbe<QJsonObject> read(const ApiClient::Headers &headers = {})
{
    // The path has no leading slash here but has one in converterFailureAndQuery; both forms must
    // reach the "/roads/me" route.
    return TaskProbe<QJsonObject>(ApiClient::instance().get<QJsonObject>(u"roads/me"_s, headers, identity));
}
} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsItsHeadersAndTheStoredToken()
    {
        Fixture f;
        const auto token = f.backend->demoToken();
        f.signIn(token);
        auto probe = read({{u"X-Extra"_s, u"1"_s}, {u"accept"_s, u"text/plain"_s}});
        QVERIFY(probe.wait());
        QCOMPARE(probe.result().value(u"sub"_s).toString(), f.backend->demo().userId);
        const auto request = f.reads().first();
        QCOMPARE(request.header("authorization"), ("Bearer " + token).toLatin1());
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QCOMPARE(request.header("x-platform"), QByteArray("mobile"));
        QCOMPARE(request.header("x-extra"), QByteArray("1"));
        QCOMPARE(request.header("accept"), QByteArray("text/plain")); // the caller's header wins
    }

    void noStoredTokenSendsNothing()
    {
        Fixture f;
        auto probe = read();
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<UnauthorizedException>());
        QCOMPARE(probe.errorText(), u"ApiException: No authentication token found"_s);
        // Looks at requests to every path, not just the read, so the failure must come before
        // anything is sent.
        QVERIFY(f.backend.http().requests().isEmpty());
    }

    void invalidTokenIsRefreshedAndTheRepeatCarriesTheNewOne()
    {
        Fixture f;
        // Carries the demo user's real id and email, so the issuer is what sets it apart from a
        // token the backend accepts.
        const auto rejected = f.otherIssuer.issue(f.backend->demo().userId, f.backend->demo().email);
        const auto fresh = f.backend->demoToken();
        f.signIn(rejected, fresh);

        // The caller passes its own copy of the rejected token.
        auto probe = read({{u"Authorization"_s, u"Bearer "_s + rejected}});
        QVERIFY(probe.wait());
        QCOMPARE(probe.result().value(u"sub"_s).toString(), f.backend->demo().userId);
        const auto reads = f.reads();
        QCOMPARE(reads.size(), 2);
        QCOMPARE(reads.at(0).header("authorization"), ("Bearer " + rejected).toLatin1());
        // A caller's header normally wins, as "accept" does above. Authorization must not win on
        // the repeat, or the rejected token would go out a second time.
        QCOMPARE(reads.at(1).header("authorization"), ("Bearer " + fresh).toLatin1());
        QCOMPARE(f.identity->forcedFetchCount, 1);
    }

    void secondRefusalReachesTheCaller()
    {
        Fixture f;
        const auto rejected = f.otherIssuer.issue(u"u1"_s, u"a@b.c"_s);
        // The refreshed token comes from the refused issuer too, so the repeat also fails. The
        // client must then stop, with two reads and one forced fetch, rather than loop.
        f.signIn(rejected, f.otherIssuer.issue(u"u1"_s, u"a@b.c"_s, 7200));
        auto probe = read();
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<UnauthorizedException>());
        QCOMPARE(probe.errorText(), u"ApiException: Invalid token"_s);
        QCOMPARE(f.reads().size(), 2);
        QCOMPARE(f.identity->forcedFetchCount, 1);
    }

    void otherRefusalIsRaisedWithoutRefresh()
    {
        Fixture f;
        f.signIn(f.backend->demoToken());
        // The scripted answer replaces the route's, so even a valid token gets a 401. Its text
        // differs from "Invalid token", which shows that the status alone does not start a
        // refresh.
        f.backend.http().script("GET", u"/roads/me"_s,
                                Response::json(QJsonObject{{u"message"_s, u"Token revoked"_s}}, 401));
        auto probe = read();
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<UnauthorizedException>());
        QCOMPARE(probe.errorText(), u"ApiException: Token revoked"_s);
        QCOMPARE(f.reads().size(), 1);
        QCOMPARE(f.identity->forcedFetchCount, 0);
    }

    void unrefreshableTokens_data()
    {
        QTest::addColumn<bool>("expiredLocally");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused by backend") << false << u"ApiException: Session expired. Please login again."_s;
        QTest::newRow("expired before sending") << true << u"ApiException: Failed to refresh expired token"_s;
    }
    void unrefreshableTokens()
    {
        QFETCH(bool, expiredLocally);
        Fixture f;
        // demoToken(-5) has already expired, so the client can tell without asking. The other
        // token looks valid locally and only the backend can refuse it.
        const auto token = expiredLocally ? f.backend->demoToken(-5) : f.otherIssuer.issue(u"u1"_s, u"a@b.c"_s);
        storeToken(token); // identity session signed out: no refresh possible
        auto probe = read();
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<UnauthorizedException>());
        QTEST(probe.errorText(), "message");
        // An expired token fails before sending, giving 0 reads. A refused one costs 1 read and is
        // not repeated, as there is no new token to send.
        QCOMPARE(f.reads().size(), expiredLocally ? 0 : 1);
        QCOMPARE(storedToken(), token); // left as it was
    }

    void expiredTokenIsRefreshedBeforeSending()
    {
        Fixture f;
        const auto fresh = f.backend->demoToken();
        f.signIn(f.backend->demoToken(-5), fresh);
        auto probe = read();
        QVERIFY(probe.wait());
        QVERIFY(!probe.failed());
        // A single read shows that the expired token never went out, unlike the refused one above,
        // which takes two.
        QCOMPARE(f.reads().size(), 1);
        QCOMPARE(f.reads().first().header("authorization"), ("Bearer " + fresh).toLatin1());
        QCOMPARE(f.identity->forcedFetchCount, 1);
    }

    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("type");     // empty: success
        QTest::addColumn<QString>("expected"); // the message, or the converter's input as JSON
        QTest::newRow("201 empty") << 201 << QByteArray() << QString() << u"{}"_s;
        // JSON that is not an object is wrapped under "data", so a converter always receives an
        // object.
        QTest::newRow("200 array") << 200 << QByteArray("[1,2]") << QString() << u"{\"data\":[1,2]}"_s;
        QTest::newRow("200 number") << 200 << QByteArray("7") << QString() << u"{\"data\":7}"_s;
        // Only the start of the message is given; the parser's own detail follows it, and the
        // check below compares prefixes.
        QTest::newRow("200 broken") << 200 << QByteArray("{\"a\"") << u"ApiException"_s
                                    << u"Failed to parse response: "_s;
        QTest::newRow("400") << 400 << QByteArray(R"({"error":"bad input"})") << u"BadRequest"_s << u"bad input"_s;
        QTest::newRow("403 message first")
            << 403 << QByteArray(R"({"message":"m","error":"e"})") << u"Forbidden"_s << u"m"_s;
        QTest::newRow("404 not json") << 404 << QByteArray("no such user") << u"NotFound"_s << u"no such user"_s;
        QTest::newRow("404 empty") << 404 << QByteArray() << u"NotFound"_s << u"Unknown error"_s;
        QTest::newRow("404 neither key") << 404 << QByteArray(R"({"x":1})") << u"NotFound"_s << u"Unknown error"_s;
        // A "message" that is not a string is not converted; the whole body becomes the text
        // instead.
        QTest::newRow("404 message not text")
            << 404 << QByteArray(R"({"message":5})") << u"NotFound"_s << u"{\"message\":5}"_s;
        QTest::newRow("500") << 500 << QByteArray(R"({"message":"db"})") << u"Server"_s << u"db"_s;
        QTest::newRow("502") << 502 << QByteArray("gateway") << u"Server"_s << u"gateway"_s;
        QTest::newRow("503") << 503 << QByteArray() << u"Server"_s << u"Unknown error"_s;
        // 504 is not grouped with 500, 502 and 503. It falls to the plain exception, which names
        // the code and puts the body on the next line.
        QTest::newRow("504") << 504 << QByteArray("upstream slow") << u"ApiException"_s
                             << u"Unexpected status code: 504\nupstream slow"_s;
        QTest::newRow("202") << 202 << QByteArray("{}") << u"ApiException"_s << u"Unexpected status code: 202\n{}"_s;
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        Fixture f;
        f.signIn(f.backend->demoToken());
        // Every body is labelled as JSON, even plain text, so the fallback to raw text must come
        // from the failed parse and not from the content type.
        f.backend.http().script("GET", u"/roads/me"_s, Response::text(body, status, "application/json"));
        auto probe = read();
        QVERIFY(probe.wait());
        if (type.isEmpty()) {
            QCOMPARE(QString::fromUtf8(QJsonDocument(probe.result()).toJson(QJsonDocument::Compact)), expected);
            return;
        }
        const QHash<QString, bool> matches{{u"BadRequest"_s, probe.failedWith<BadRequestException>()},
                                           {u"Forbidden"_s, probe.failedWith<ForbiddenException>()},
                                           {u"NotFound"_s, probe.failedWith<NotFoundException>()},
                                           {u"Server"_s, probe.failedWith<ServerException>()},
                                           {u"ApiException"_s, probe.failedWith<ApiException>()}};
        // value() yields false for a name not in the table, so a misspelt type in a row fails
        // instead of passing.
        QVERIFY2(matches.value(type), qPrintable(probe.errorText()));
        if (type == u"ApiException"_s) {
            // A plain member, none of the subclasses.
            QVERIFY(!probe.failedWith<ServerException>() && !probe.failedWith<NetworkException>());
        }
        QVERIFY(probe.errorText().startsWith(u"ApiException: "_s + expected));
        QCOMPARE(f.reads().size(), 1);
    }

    void timeLimitAndLostConnection()
    {
        // Declared before the fixture, so manual time is in force while the fixture is built and
        // until it is gone.
        ManualClockGuard clock;
        Fixture f;
        f.signIn(f.backend->demoToken());
        Response hang;
        hang.hang = true;
        f.backend.http().script("GET", u"/roads/me"_s, hang);
        auto slow = read();
        // The timer must be running before time moves, or the advance would not count towards the
        // limit.
        QTRY_VERIFY(clock->activeTimerCount() > 0);
        // 29,999 ms leaves the request pending and 1 ms more ends it, which pins the limit at
        // exactly 30,000 ms.
        clock->advance(29'999);
        QVERIFY(!slow.done());
        clock->advance(1);
        QVERIFY(slow.done());
        QVERIFY(slow.failedWith<NetworkException>());
        QCOMPARE(slow.errorText(), u"ApiException: Request timed out"_s);

        EnvConfig::setBackendOriginForTesting(u"http://127.0.0.1:1"_s);
        auto refused = read();
        QVERIFY(refused.wait());
        // Restored ahead of the two checks below, because a failing check returns from the
        // function at once and would skip it.
        EnvConfig::setBackendOriginForTesting(f.backend->origin());
        QVERIFY(refused.failedWith<NetworkException>());
        QCOMPARE(refused.errorText(), u"ApiException: No internet connection"_s);
    }

    void converterFailureAndQuery()
    {
        Fixture f;
        f.signIn(f.backend->demoToken());
        // An exception thrown by the converter is reported with the same prefix as a body that
        // cannot be parsed.
        TaskProbe<int> probe(ApiClient::instance().get<int>(
            u"/roads/me"_s, {}, [](const QJsonObject &) -> int { throw std::runtime_error("no field"); },
            {{u"user_id"_s, u"a b&c"_s}}));
        QVERIFY(probe.wait());
        QCOMPARE(probe.errorText(), u"ApiException: Failed to parse response: no field"_s);
        // The value holds a space and an ampersand. Sent unescaped, the "&" would end the
        // parameter and leave "a b".
        QCOMPARE(f.reads().first().query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded), u"a b&c"_s);
    }

    void textFormOfEveryMember()
    {
        // Held through base pointers, so what() is reached by virtual dispatch and no subclass is
        // sliced.
        const std::vector<std::shared_ptr<ApiException>> all{
            std::make_shared<ApiException>(u"m"_s),          std::make_shared<BadRequestException>(u"m"_s),
            std::make_shared<UnauthorizedException>(u"m"_s), std::make_shared<ForbiddenException>(u"m"_s),
            std::make_shared<NotFoundException>(u"m"_s),     std::make_shared<ServerException>(u"m"_s),
            std::make_shared<NetworkException>(u"m"_s)};
        for (const auto &e : all) {
            QCOMPARE(QString::fromUtf8(e->what()), u"ApiException: m"_s);
            QCOMPARE(e->message(), u"m"_s);
        }
        // This one shows its message without the "ApiException: " prefix.
        const AuthenticationRequiredException required(u"Please log in to upload a profile photo"_s);
        QCOMPARE(QString::fromUtf8(required.what()), u"Please log in to upload a profile photo"_s);
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
