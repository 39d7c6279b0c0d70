/*
 * Checks the rules around the sign-in token: when it counts as expired, how a new one is fetched
 * and stored, and when a failure asks for sign-in. Most tests set up services and a fake identity
 * client, set the fake's fields, run a task through a probe, and then compare the result with side
 * effects such as the stored token, the number of forced fetches or the number of sign-in
 * requests. The flag that holds back repeated redirects is static, so it outlives the service
 * objects and is lowered before each test.
 */
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "roads_fixture.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/api_base_service.h"
#include "foundation/auth_api.h"
#include "foundation/auth_service.h"
#include "foundation/authentication_service.h"
#include "foundation/chat_service_result.h"
#include "foundation/env_config.h"
#include "foundation/navigation_requests.h"
#include "foundation/preferences.h"
#include "platform/secure_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// What was written under "user_token", without a session read rewriting it.
QString storedToken()
{
    TaskProbe<std::optional<QString>> probe(SecureStore::instance().read(u"user_token"_s));
    // A missing entry and an empty one both come out as an empty string, so callers cannot tell
    // them apart.
    return probe.result().value_or(QString());
}

// Writes through Preferences while storedToken reads the secure store directly, so the tests also
// depend on both using the same entry.
void storeToken(const QString &token)
{
    TaskProbe<void> probe(Preferences::instance().saveUserToken(token));
    probe.result();
}
} // namespace

class TestTokenChecks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and data row. A flag left up by one test would
    // swallow the redirect the next one counts.
    void init() { ApiBaseService::clearAuthRedirectInProgress(); }

    void expiryIsExactToTheMillisecond()
    {
        ManualClockGuard clock;
        AuthenticationService auth;
        // The expiry is in whole seconds and the division drops the rest, so the clock must start
        // on a full second. Starting at 500 ms past one, the token would already be 500 ms over
        // and the first check would fail.
        const auto token = jwtExpiringAt(clock->nowMs() / 1000);
        QVERIFY(!auth.isTokenExpired(token)); // the expiry instant itself still counts
        clock->advance(1);
        QVERIFY(auth.isTokenExpired(token));
    }

    void unreadableTokensCountAsExpired_data()
    {
        // The rows break the token at successively later points: the number of parts, the
        // payload's encoding, its JSON, and last the exp claim.
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << QString();
        QTest::newRow("not a jwt") << u"abc"_s;
        QTest::newRow("two parts") << u"a.b"_s;
        QTest::newRow("payload not base64") << u"a.!!!.c"_s;
        // The payload is valid base64 here, so only the JSON inside it is at fault.
        QTest::newRow("payload not json") << u"a.%1.c"_s.arg(QString::fromLatin1(QByteArray("nope").toBase64()));
        QTest::newRow("no exp") << unsignedJwt({{u"sub"_s, u"u1"_s}});
        // The number lies far in the future, so accepting it as text would make the token valid
        // and fail this row; the same holds for the fractional one below.
        QTest::newRow("exp as text") << unsignedJwt({{u"exp"_s, u"9999999999"_s}});
        QTest::newRow("exp fractional") << unsignedJwt({{u"exp"_s, 9999999999.5}});
    }
    void unreadableTokensCountAsExpired()
    {
        QFETCH(QString, token);
        QVERIFY(AuthenticationService().isTokenExpired(token));
    }

    void mockTokenNeverExpiresAndIsNeverRefreshed()
    {
        TestServices services;
        FakeIdentityGuard identity;
        const auto mock = EnvConfig::mockLoginToken();
        if (mock.isEmpty())
            QSKIP("release build: there is no mock token");
        QCOMPARE(mock, u"demo_auth_stub_value_localrun1"_s);
        storeToken(mock);

        AuthenticationService auth;
        // The mock token has no dots and so no payload to read an expiry from. By the rule for
        // unreadable tokens it would count as expired, so it has to be recognised before any
        // parsing.
        QVERIFY(!auth.isTokenExpired(mock));
        TaskProbe<QString> created(auth.createNewToken());
        QCOMPARE(created.result(), mock);
        QSignalSpy redirects(&NavigationRequests::instance(), &NavigationRequests::signInRequested);
        QObject screen;
        TaskProbe<QString> validated(auth.validateAndRefreshToken(&screen, mock));
        QCOMPARE(validated.result(), mock);
        // Neither call above may turn to the identity service for a forced fetch, even though both
        // hand back a token.
        QCOMPARE(identity->forcedFetchCount, 0);
        QCOMPARE(redirects.count(), 0);
    }

    void expiredTokenIsRefreshedAndStored()
    {
        TestServices services;
        ManualClock *clock = &services.clock();
        FakeIdentityGuard identity;
        const auto expired = jwtExpiringAt(clock->nowMs() / 1000 - 60);
        const auto fresh = jwtExpiringAt(clock->nowMs() / 1000 + 3600);
        // The stored token has expired; a forced refresh of the session gives a new one.
        storeToken(expired);
        identity->signedIn = true;
        // Both the plain and the forced fetch would give the same token, so the value alone does
        // not show which was used; the forced fetch count does.
        identity->idToken = fresh;
        identity->refreshedIdToken = fresh;

        QObject screen;
        AuthenticationService auth;
        TaskProbe<QString> probe(auth.validateAndRefreshToken(&screen, expired));
        QCOMPARE(probe.result(), fresh);
        QCOMPARE(identity->forcedFetchCount, 1);
        QCOMPARE(storedToken(), fresh);

        // A valid token goes out untouched, without asking the identity service.
        TaskProbe<QString> again(auth.validateAndRefreshToken(&screen, fresh));
        QCOMPARE(again.result(), fresh);
        // Still 1 from the first call: a token with an hour left must not cause another fetch.
        QCOMPARE(identity->forcedFetchCount, 1);
    }

    void signedOutSessionGivesNoTokenAndOneRedirect()
    {
        TestServices services;
        ManualClock *clock = &services.clock();
        FakeIdentityGuard identity;
        const auto expired = jwtExpiringAt(clock->nowMs() / 1000 - 1);
        storeToken(expired);
        QSignalSpy redirects(&NavigationRequests::instance(), &NavigationRequests::signInRequested);

        QObject screen;
        AuthenticationService auth;
        // With no session the result is an empty string and not an exception, so callers have to
        // test for empty.
        TaskProbe<QString> created(auth.createNewToken());
        QCOMPARE(created.result(), QString());

        // One token is expired and the other unreadable, and both end in a redirect. The first
        // raises the flag and the second finds it raised, which leaves one request for two
        // failures.
        TaskProbe<QString> first(auth.validateAndRefreshToken(&screen, expired));
        TaskProbe<QString> second(auth.validateAndRefreshToken(&screen, u"garbage"_s));
        QCOMPARE(first.result(), QString());
        QCOMPARE(second.result(), QString());
        ManualClock::settle();
        QCOMPARE(redirects.count(), 1);
        // The flag stays up after the request has gone out; it is lowered separately, once sign-in
        // opens.
        QVERIFY(ApiBaseService::isAuthRedirectInProgress());
        // The stored token is left as it was.
        QCOMPARE(storedToken(), expired);
    }

    void tokensErrorGivesNoToken()
    {
        TestServices services;
        FakeIdentityGuard identity;
        // The session itself is there and only its tokens report an error, which must give the
        // same empty result as being signed out.
        identity->signedIn = true;
        identity->tokensError = u"NotAuthorizedException"_s;
        TaskProbe<QString> probe(AuthenticationService().createNewToken());
        QCOMPARE(probe.result(), QString());
    }

    void redirectHappensOnceUntilSignInOpens()
    {
        TestServices services;
        FakeIdentityGuard identity;
        QSignalSpy redirects(&NavigationRequests::instance(), &NavigationRequests::signInRequested);
        QObject screen;
        ApiBaseService base;

        TaskProbe<void> a(base.handleAuthError(&screen));
        TaskProbe<void> b(base.handleAuthError(&screen));
        ManualClock::settle();
        // The call that is held back must finish as well, or whoever awaits it would hang.
        QVERIFY(a.done() && b.done());
        QCOMPARE(redirects.count(), 1);

        ApiBaseService::clearAuthRedirectInProgress(); // the sign-in screen opened
        // With the flag lowered a new failure may ask again, so the total goes from 1 to 2.
        TaskProbe<void> c(base.handleAuthError(&screen));
        ManualClock::settle();
        QCOMPARE(redirects.count(), 2);
    }

    void noRedirectForClosedScreenOrMockToken()
    {
        TestServices services;
        FakeIdentityGuard identity;
        QSignalSpy redirects(&NavigationRequests::instance(), &NavigationRequests::signInRequested);
        ApiBaseService base;

        // A QPointer turns null when its object is destroyed, so after the inner block the service
        // is handed a null screen.
        QPointer<QObject> closed;
        {
            QObject screen;
            closed = &screen;
        }
        TaskProbe<void> gone(base.handleAuthError(closed));
        ManualClock::settle();
        QCOMPARE(redirects.count(), 0);
        // A flag raised without any request would hold back later redirects, with no sign-in
        // screen opening to lower it.
        QVERIFY(!ApiBaseService::isAuthRedirectInProgress());

        // Returns instead of skipping, because the closed-screen half has already been checked.
        if (EnvConfig::mockLoginToken().isEmpty())
            return;
        // handleAuthError is given no token, so the stored one is what tells it that this is a
        // mock session.
        storeToken(EnvConfig::mockLoginToken());
        QObject screen;
        TaskProbe<void> mock(base.handleAuthError(&screen));
        ManualClock::settle();
        QCOMPARE(redirects.count(), 0);
    }

    // AuthApi reports a missing session by throwing, where AuthenticationService gives an empty
    // string. The exception keeps its type for callers that catch it, and its text gains a prefix.
    void refreshOfSignedOutSessionFails()
    {
        TestServices services;
        FakeIdentityGuard identity;
        TaskProbe<QString> probe(AuthApi().refreshToken());
        QVERIFY(probe.failedWith<IdentityUnauthorizedException>());
        QCOMPARE(probe.errorText(), u"Failed to refresh token: Session expired"_s);
    }

    void refreshStoresTheSessionToken()
    {
        TestServices services;
        FakeIdentityGuard identity;
        identity->signedIn = true;
        identity->idToken = jwtExpiringAt(4'000'000'000);
        TaskProbe<QString> probe(AuthApi().refreshToken());
        QCOMPARE(probe.result(), identity->idToken);
        // refreshToken takes the session's current token by an ordinary fetch; unlike
        // validateAndRefreshToken with an expired token, it does not force a new one.
        QCOMPARE(identity->forcedFetchCount, 0);
        QCOMPARE(storedToken(), identity->idToken);
    }

    void logoutClearsEvenWhenSignOutFails()
    {
        TestServices services;
        FakeIdentityGuard identity;
        identity->signOutFails = true;
        storeToken(u"some-token"_s);
        TaskProbe<void> probe(AuthApi().logout());
        // The failed sign-out must not reach the caller, and the local token has to go all the
        // same; otherwise the user would stay signed in on this device.
        QVERIFY(probe.done() && !probe.failed());
        QCOMPARE(identity->signOutCount, 1);
        QCOMPARE(storedToken(), QString());
    }

    void isLoggedInIsFalseOnFailure()
    {
        FakeIdentityGuard identity;
        identity->fetchError = u"unreachable"_s;
        TaskProbe<bool> failing(AuthApi().isLoggedIn());
        // The fetch error becomes a plain false, so callers need no error handling of their own.
        QCOMPARE(failing.result(), false);
        identity->fetchError.clear();
        identity->signedIn = true;
        TaskProbe<bool> signedIn(AuthApi().isLoggedIn());
        QCOMPARE(signedIn.result(), true);
    }

    void authServiceResultTexts_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("fetchError");
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("signed in") << true << QString() << false << true << QString();
        QTest::newRow("signed out") << false << QString() << false << false
                                    << u"Session expired. Please login again."_s;
        // The session is signed in here, so the failure comes from the fetch error alone. Its own
        // text must not show in the message, which is the same as for a signed-out session.
        QTest::newRow("identity failure")
            << true << u"network down"_s << false << false << u"Session expired. Please login again."_s;
        QTest::newRow("identity unauthorized")
            << true << u"revoked"_s << true << false << u"Session expired. Please login again."_s;
    }
    void authServiceResultTexts()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, fetchError);
        QFETCH(bool, unauthorized);
        QFETCH(bool, success);
        QFETCH(QString, message);
        TestServices services;
        FakeIdentityGuard identity;
        // The service is a shared instance, so it is reset for each row to keep state from the row
        // before out of this one.
        AuthService::resetForTesting();
        identity->signedIn = signedIn;
        // This is not a JWT, yet the success row expects it back unchanged, so the service must
        // pass the session's token on without reading its expiry.
        identity->idToken = u"id-token"_s;
        identity->fetchError = fetchError;
        identity->fetchErrorIsUnauthorized = unauthorized;

        TaskProbe<ChatServiceResult<QString>> probe(AuthService::instance().refreshToken());
        const auto result = probe.result();
        QCOMPARE(result.isSuccess(), success);
        if (success) {
            // Exactly one of data and error message is filled: success has no message, and failure
            // has no data.
            QCOMPARE(result.data(), std::optional<QString>(u"id-token"_s));
            QVERIFY(!result.errorMessage());
        } else {
            QCOMPARE(result.errorMessage(), std::optional<QString>(message));
            QVERIFY(!result.data());
        }
    }

    void authServiceOtherFailureText()
    {
        // A failure outside the identity layer: the secure store refuses the write.
        class FailingStore final : public SecureStore
        {
        public:
            QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
            QCoro::Task<> write(QString, QString) override
            {
                // The co_return below is never reached, but it makes this function a coroutine.
                // The exception therefore surfaces when the task is awaited and not at the call.
                throw std::runtime_error("keyring locked");
                co_return;
            }
            QCoro::Task<> remove(QString) override { co_return; }
        };
        TestServices services;
        services.root().setSecureStore(std::make_shared<FailingStore>());
        FakeIdentityGuard identity;
        AuthService::resetForTesting();
        // Signed in and with a token at hand, the fetch succeeds, which leaves the write to the
        // store as the step that fails.
        identity->signedIn = true;
        identity->idToken = u"id-token"_s;
        TaskProbe<ChatServiceResult<QString>> probe(AuthService::instance().refreshToken());
        // The text differs from the session-expired one because the session is still good, and the
        // store's own error text is kept out of it.
        QCOMPARE(probe.result().errorMessage(), std::optional<QString>(u"Failed to refresh session"_s));
    }
};

QTEST_GUILESS_MAIN(TestTokenChecks)
#include "tst_token_checks.moc"
