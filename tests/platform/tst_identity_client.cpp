/*
 * Drives UserPoolIdentityClient through sign-up, sign-in, refresh, reset, sign-out, deletion and
 * the hosted page, against a local test backend. Most tests build a Fixture, which starts the
 * backend and configures a client from its addresses; they then await client calls and check both
 * the result and the requests or accounts the backend holds. Hosted sign-in runs in a circle: the
 * client opens a URL, FollowingOpener fetches it, and the redirect returns through FakeLinkSource.
 * Tests that move time create the manual clock before the Fixture, so that the client works on
 * virtual time from the start.
 */
#include "foundation/env_config.h"
#include "platform/key_value_store.h"
#include "platform/link_source.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"
#include "platform/user_pool_identity_client.h"
#include "routes_identity.h"
#include "routes_users.h"
#include "shell/deep_link_service.h"

#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace tovana;
using tovana::test::TaskProbe;

namespace {

// A Qt message handler is a plain function without state of its own, so the messages go to a
// variable at file level.
QStringList capturedLog;
// Keeps messages of every type, debug output included, because the test that uses it searches for
// text that must not be logged at any level.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog << message;
}

// Builds the configuration text the client parses. Only the web domain varies, so that the hosted
// pages can be served by the test backend; the client id appears both in the pool's section and in
// the OAuth one.
QString configurationFor(const QString &webDomain)
{
    // The sign-in redirect is the address that the hosted sign-in tests expect to see sent as
    // redirect_uri, so the two must change together.
    const QJsonObject oauth{{u"WebDomain"_s, webDomain},
                            {u"AppClientId"_s, u"k2bq9rm5xw8ve3ct1hz6ds4pjn"_s},
                            {u"SignInRedirectURI"_s, u"tovana://oauth/"_s},
                            {u"SignOutRedirectURI"_s, u"tovana://logout/"_s},
                            {u"Scopes"_s, QJsonArray{u"email"_s, u"openid"_s, u"profile"_s}}};
    const QJsonObject plugin{
        {u"CognitoUserPool"_s,
         QJsonObject{{u"Default"_s, QJsonObject{{u"PoolId"_s, u"us-west-2_Tq8LmZ3pK"_s},
                                                {u"AppClientId"_s, u"k2bq9rm5xw8ve3ct1hz6ds4pjn"_s},
                                                {u"Region"_s, u"us-west-2"_s}}}}},
        {u"Auth"_s, QJsonObject{{u"Default"_s, QJsonObject{{u"OAuth"_s, oauth}}}}}};
    const QJsonObject document{
        {u"auth"_s, QJsonObject{{u"plugins"_s, QJsonObject{{u"awsCognitoAuthPlugin"_s, plugin}}}}}};
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

// Runs a client call to its end and returns its value. A failed call rethrows its exception from
// result(), and a call that does not finish in time throws too, so a test cannot go on with a
// missing value.
template<typename T>
T await(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    if (!probe.wait(10000))
        throw std::runtime_error("identity call did not finish");
    return probe.result();
}

inline void awaitVoid(QCoro::Task<> task)
{
    TaskProbe<void> probe(std::move(task));
    if (!probe.wait(10000))
        throw std::runtime_error("identity call did not finish");
    // There is no value to take; the call is here to rethrow a failure, which would otherwise pass
    // unnoticed.
    probe.result();
}

// Plays the system browser: asks the hosted page, does not follow its
// redirect, and hands the redirect address to the app's links.
class FollowingOpener final : public UrlOpener
{
public:
    explicit FollowingOpener(std::shared_ptr<FakeLinkSource> links)
        : _links(std::move(links))
    {
    }

    // Returns before the page has answered. The redirect is delivered later from the event loop,
    // so the client must already be waiting for a link by then.
    bool open(const QUrl &url) override
    {
        opened.append(url);
        // With follow off the page counts as opened but nothing ever comes back, as when a person
        // leaves the browser open.
        if (!follow)
            return true;
        QNetworkRequest request(url);
        // The redirect leads to the app's own scheme, which the network classes cannot load. Left
        // unfollowed, the reply ends normally and its Location header can be read.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        auto *reply = _network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            // The reply is still in use by this handler, so it is deleted only once control is
            // back in the event loop.
            reply->deleteLater();
            QString location = QString::fromUtf8(reply->rawHeader("Location"));
            // An unset function tests as false, and the address then goes on unchanged.
            if (rewrite)
                location = rewrite(location);
            // The client has to pass over this link and keep waiting, or the successful row of
            // hostedSignIn() would fail.
            _links->deliver(u"https://tovana.app/join/ABC123"_s); // an unrelated link on the way
            _links->deliver(location);
        });
        return true;
    }

    // Filled even when follow is off, so the tests can inspect the address in each case.
    QList<QUrl> opened;
    bool follow = true;
    std::function<QString(QString)> rewrite;

private:
    std::shared_ptr<FakeLinkSource> _links;
    // A member and not a local of open(): a manager deletes its replies when it is destroyed, and
    // the reply finishes after open() has returned.
    QNetworkAccessManager _network;
};

// Reduces each request to its operation and joins them in order of arrival. The target
// "AWSCognitoIdentityProviderService.InitiateAuth" is cut at the dot to "InitiateAuth", so a
// sign-in reads "InitiateAuth,RespondToAuthChallenge".
QString identityTargets(const QList<standin::Request> &requests)
{
    QStringList targets;
    for (const auto &request : requests)
        targets << QString::fromLatin1(request.header("x-amz-target")).section(u'.', 1);
    return targets.join(u',');
}

} // namespace

class TestIdentityClient : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Members are built in this order and released in reverse, so the fixture lets go of the
        // client before the backend it calls, and of the backend before the stores.
        test::FreshStores stores;
        test::TestBackend backend;
        std::shared_ptr<UserPoolIdentityClient> client;
        // Borrowed from the backend, so it is valid only as long as the backend member is.
        standin::IdentityArea *pool = nullptr;

        Fixture()
        {
            // The endpoint is read here, in the body, because the backend member has by then
            // pointed the setting at itself; read earlier it would name the public service.
            client = std::make_shared<UserPoolIdentityClient>(QUrl(EnvConfig::identityEndpoint()));
            awaitVoid(client->configure(configurationFor(EnvConfig::identityWebDomain())));
            pool = backend->area<standin::IdentityArea>();
            pool->echoCodes = false;
        }
        QString demoEmail() { return backend->demo().email; }
        static QString demoPassword() { return QString::fromLatin1(standin::IdentityArea::kDemoPassword); }
        // Leaves out requests to the hosted pages and the token endpoint, which live under
        // /oauth2/.
        QList<standin::Request> identityRequests() { return backend.http().requestsTo(u"/identity/"_s); }
    };

private Q_SLOTS:
    void configureRejectsAnUnusableDocument()
    {
        UserPoolIdentityClient client(QUrl(u"http://127.0.0.1:1/"_s));
        // Valid JSON with an auth section but no plugin settings in it, so it is the content that
        // is refused and not the syntax.
        TaskProbe<void> probe(client.configure(u"{\"auth\":{}}"_s));
        QVERIFY(probe.failedWith<AuthException>());
        QVERIFY(!client.isConfigured());
        // An unconfigured client fails this call. An answer of "not signed in" would hide the
        // broken configuration from the caller.
        TaskProbe<AuthSession> session(client.fetchAuthSession(false));
        QVERIFY(session.failedWith<AuthException>());
    }

    void endpointComesFromTheSetting()
    {
        // Must come before the backend is created: this is the built-in default, and the
        // constructor below replaces it for as long as the backend lives.
        QCOMPARE(EnvConfig::identityEndpoint(), u"https://cognito-idp.us-west-2.amazonaws.com/"_s);
        test::TestBackend backend;
        QCOMPARE(EnvConfig::identityEndpoint(), backend->origin() + u"/identity/"_s);
        QCOMPARE(EnvConfig::identityWebDomain(), backend->origin());
    }

    void endpointAndDomainFromTheEnvironment()
    {
        qputenv("TOVANA_IDENTITY_ENDPOINT", "http://127.0.0.1:8765/identity/");
        qputenv("TOVANA_IDENTITY_WEB_DOMAIN", "http://127.0.0.1:8765");
        // Runs even when a comparison below returns early, since variables left set would change
        // the addresses that later tests in this process read.
        const auto restore = qScopeGuard([] {
            qunsetenv("TOVANA_IDENTITY_ENDPOINT");
            qunsetenv("TOVANA_IDENTITY_WEB_DOMAIN");
        });
        QCOMPARE(EnvConfig::identityEndpoint(), u"http://127.0.0.1:8765/identity/"_s);
        QCOMPARE(EnvConfig::identityWebDomain(), u"http://127.0.0.1:8765"_s);
    }

    void silentServiceTimesOut()
    {
        test::ManualClockGuard clock;
        Fixture f;
        standin::Response silence;
        // The request is accepted but gets no answer, so only the client's own time limit can end
        // the call.
        silence.hang = true;
        f.backend.http().script("POST", u"/identity/"_s, silence, 2);
        TaskProbe<ResetPasswordResult> probe(f.client->resetPassword(f.demoEmail()));
        // Lets the call get as far as it can while virtual time stands still; it must then still
        // be waiting.
        test::pumpIdle();
        QVERIFY(!probe.done());
        // Moves virtual time by the whole limit at once, so the test does not sit through the real
        // timeout.
        clock->advance(UserPoolIdentityClient::kRequestTimeoutMs);
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<IdentityTransportException>());
        // Callers tell the two apart: here nothing was heard from the service, whereas a service
        // exception carries an answer it gave.
        QVERIFY(!probe.failedWith<IdentityServiceException>());
        // The kind can be read only from the exception itself. The check above has already
        // established that result() throws, so the comparison cannot be skipped in silence.
        try {
            probe.result();
        } catch (const IdentityTransportException &error) {
            QCOMPARE(error.kind(), IdentityTransportException::Kind::Unreachable);
        }
    }

    // Whatever comes back that is not the service's JSON is an error of its
    // own kind, never an empty answer that reads as "a further step".
    void unusableAnswersAreErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("an HTML page") << 200 << QByteArray("<html><body>Sign in</body></html>");
        QTest::newRow("cut-off JSON") << 200 << QByteArray("{\"ChallengeName\":\"PASSWORD_VER");
        QTest::newRow("not an object") << 200 << QByteArray("[]");
        // This one parses well and is an object, but it gives the client nothing to continue with.
        QTest::newRow("neither tokens nor a step") << 200 << QByteArray("{}");
        // The padding alone is one byte over the limit and the text around it is valid JSON, so
        // the size is the one reason left to refuse it.
        const QByteArray huge = "{\"pad\":\"" + QByteArray(UserPoolIdentityClient::kMaxAnswerBytes + 1, 'x') + "\"}";
        QTest::newRow("valid JSON, too large") << 200 << huge;
        QTest::newRow("a failure status with an HTML page") << 502 << QByteArray("<html>Bad gateway</html>");
        QTest::newRow("a failure status without the service's type") << 500 << QByteArray("{\"message\":\"Internal\"}");
    }

    void unusableAnswersAreErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Fixture f;
        // Takes the place of the answer to the first request of the sign-in. It is used up by that
        // request, which is why the last sign-in below succeeds.
        f.backend.http().script("POST", u"/identity/"_s,
                                standin::Response::text(body, status, "application/x-amz-json-1.1"));

        TaskProbe<SignInResult> probe(f.client->signIn(f.demoEmail(), Fixture::demoPassword()));
        QVERIFY(probe.wait());
        QVERIFY2(probe.failedWith<IdentityTransportException>(), qPrintable(probe.errorText()));
        QVERIFY(!probe.failedWith<IdentityServiceException>());
        try {
            probe.result();
        } catch (const IdentityTransportException &error) {
            QCOMPARE(error.kind(), IdentityTransportException::Kind::Unreadable);
        }
        // The failed attempt must not leave half a session behind.
        QVERIFY(!await(f.client->fetchAuthSession(false)).isSignedIn);
        // The answer that follows is read normally again.
        QVERIFY(await(f.client->signIn(f.demoEmail(), Fixture::demoPassword())).isSignedIn);
    }

    // The password is proven by the SRP exchange in two calls: the first opens it, the second
    // answers the service's challenge. Neither body may contain the password itself.
    void demoAccountSignsInWithoutSendingItsPassword()
    {
        Fixture f;
        const auto result = await(f.client->signIn(f.demoEmail(), Fixture::demoPassword()));
        QVERIFY(result.isSignedIn);
        QCOMPARE(result.nextStep, QString::fromLatin1(AuthNextStep::Done));

        // Taken before the session and the attributes are fetched, so the list holds the sign-in's
        // own calls and nothing else.
        const auto requests = f.identityRequests();
        QCOMPARE(identityTargets(requests), u"InitiateAuth,RespondToAuthChallenge"_s);
        for (const auto &request : requests) {
            QCOMPARE(request.header("content-type"), QByteArray("application/x-amz-json-1.1"));
            QVERIFY(!request.body.contains(Fixture::demoPassword().toUtf8()));
        }
        QCOMPARE(requests.first().jsonBody().value(u"AuthFlow"_s).toString(), u"USER_SRP_AUTH"_s);

        const auto session = await(f.client->fetchAuthSession(false));
        QVERIFY(session.isSignedIn);
        QVERIFY(!session.hasTokenError());
        // The backend accepts the ID token as the demo user's.
        const auto claims = f.backend->tokens().verify(session.tokens->idToken);
        QVERIFY(claims);
        QCOMPARE(claims->value(u"sub"_s).toString(), f.backend->demo().userId);
        QCOMPARE(claims->value(u"email"_s).toString(), f.demoEmail());

        const auto attributes = await(f.client->fetchUserAttributes());
        // Keyed by name because the order of the attributes is not part of what is checked.
        QHash<QString, QString> byKey;
        for (const auto &a : attributes)
            byKey.insert(a.key, a.value);
        QCOMPARE(byKey.value(u"sub"_s), f.backend->demo().userId);
        QCOMPARE(byKey.value(u"email"_s), f.demoEmail());
        QCOMPARE(byKey.value(u"given_name"_s), f.backend->demo().firstName);
    }

    void signInWhileSignedInIsRefused()
    {
        Fixture f;
        QVERIFY(await(f.client->signIn(f.demoEmail(), Fixture::demoPassword())).isSignedIn);
        // Same account and correct password, so what stands in the way is the live session and not
        // the credentials.
        TaskProbe<SignInResult> again(f.client->signIn(f.demoEmail(), Fixture::demoPassword()));
        QVERIFY(again.wait());
        QVERIFY(again.failedWith<AuthException>());
        QVERIFY(again.errorText().contains(u"already signed in"_s));
        try {
            again.result();
        } catch (const AuthException &error) {
            // Callers take over the live session by this code, not by the words.
            QCOMPARE(error.code(), AuthError::AlreadySignedIn);
        }
    }

    // Follows one address from sign-up through an early sign-in, a resent code and the
    // confirmation to a full sign-in. The account stays unconfirmed until the newest code is
    // given.
    void signUpConfirmAndSignIn()
    {
        Fixture f;
        const auto email = u"new.person@example.com"_s;
        const QList<AuthUserAttribute> attributes{{u"email"_s, email}, {u"name"_s, u"New Person"_s}};
        const auto signUp = await(f.client->signUp(email, u"Secret#2024"_s, attributes));
        QVERIFY(!signUp.isSignUpComplete);
        QCOMPARE(signUp.nextStep, QString::fromLatin1(AuthNextStep::ConfirmSignUp));
        // This id is the account's subject, and the same value comes back as the "sub" attribute
        // at the end.
        QCOMPARE(signUp.userId, f.pool->subjectOf(email));

        // Not confirmed yet: the sign-in names the step instead of failing.
        const auto early = await(f.client->signIn(email, u"Secret#2024"_s));
        QVERIFY(!early.isSignedIn);
        QCOMPARE(early.nextStep, QString::fromLatin1(AuthNextStep::ConfirmSignUp));

        const auto firstCode = f.pool->confirmationCode(email);
        awaitVoid(f.client->resendSignUpCode(email));
        const auto code = f.pool->confirmationCode(email);
        QVERIFY(!code.isEmpty());
        // The new code may by chance equal the first one. The first would then still be right, so
        // the check that it is stale is made only when they differ.
        if (code != firstCode) {
            TaskProbe<SignUpResult> stale(f.client->confirmSignUp(email, firstCode));
            QVERIFY(stale.wait());
            QVERIFY(stale.failedWith<CodeMismatchException>());
        }
        const auto confirmed = await(f.client->confirmSignUp(email, code));
        QVERIFY(confirmed.isSignUpComplete);
        QVERIFY(f.pool->isConfirmed(email));

        QVERIFY(await(f.client->signIn(email, u"Secret#2024"_s)).isSignedIn);
        const auto attributesBack = await(f.client->fetchUserAttributes());
        // Written as "key=value", so that one lookup checks an attribute's name and its value
        // together.
        QStringList names;
        for (const auto &a : attributesBack)
            names << a.key + u'=' + a.value;
        QVERIFY(names.contains(u"name=New Person"_s));
        QVERIFY(names.contains(u"sub="_s + signUp.userId));
    }

    void serviceErrorsMapToTheirKinds_data()
    {
        // The road names the branch that the test takes, and the type is the service's error name
        // that the exception must report.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("type");
        QTest::newRow("sign-up of a taken address") << u"signUpTaken"_s << u"UsernameExistsException"_s;
        QTest::newRow("sign-up without an e-mail") << u"signUpBadEmail"_s << u"InvalidParameterException"_s;
        QTest::newRow("sign-up with a short password") << u"signUpShort"_s << u"InvalidPasswordException"_s;
        QTest::newRow("confirmation with a wrong code") << u"confirmWrong"_s << u"CodeMismatchException"_s;
        QTest::newRow("confirmation with an old code") << u"confirmExpired"_s << u"ExpiredCodeException"_s;
        QTest::newRow("confirmation of nobody") << u"confirmNobody"_s << u"UserNotFoundException"_s;
        QTest::newRow("code resent to a confirmed account") << u"resendConfirmed"_s << u"InvalidParameterException"_s;
        QTest::newRow("sign-in with a wrong password") << u"signInWrong"_s << u"NotAuthorizedException"_s;
        QTest::newRow("sign-in of nobody") << u"signInNobody"_s << u"UserNotFoundException"_s;
        QTest::newRow("reset of nobody") << u"resetNobody"_s << u"UserNotFoundException"_s;
        QTest::newRow("reset confirmed with a wrong code") << u"resetWrong"_s << u"CodeMismatchException"_s;
        QTest::newRow("too many attempts") << u"limit"_s << u"LimitExceededException"_s;
        QTest::newRow("a kind without its own class") << u"other"_s << u"InternalErrorException"_s;
    }

    void serviceErrorsMapToTheirKinds()
    {
        QFETCH(QString, road);
        QFETCH(QString, type);
        Fixture f;
        auto &client = *f.client;
        const auto someone = u"someone@example.com"_s;
        const auto password = u"Secret#2024"_s;
        // Holds just the call that is expected to fail; preparing calls run at once in their
        // branches. The captures live in this object and not in the coroutine, so it has to
        // outlive the probe that runs it, as it does by being declared first.
        std::function<QCoro::Task<>()> run;
        if (road == u"signUpTaken"_s) {
            run = [&]() -> QCoro::Task<> { co_await client.signUp(f.demoEmail(), password, {}); };
        } else if (road == u"signUpBadEmail"_s) {
            run = [&]() -> QCoro::Task<> { co_await client.signUp(u"not-an-address"_s, password, {}); };
        } else if (road == u"signUpShort"_s) {
            run = [&]() -> QCoro::Task<> { co_await client.signUp(someone, u"short"_s, {}); };
        } else if (road == u"confirmWrong"_s) {
            await(client.signUp(someone, password, {}));
            // A guess that is certain to be wrong: 000000, unless that happens to be the real
            // code, and then 111111.
            const auto wrong = f.pool->confirmationCode(someone) == u"000000"_s ? u"111111"_s : u"000000"_s;
            // The code is captured by value because it is local to this branch and gone by the
            // time run() is called.
            run = [&, wrong]() -> QCoro::Task<> { co_await client.confirmSignUp(someone, wrong); };
        } else if (road == u"confirmExpired"_s) {
            await(client.signUp(someone, password, {}));
            // The code read next is the right one for this account, so age is the only thing wrong
            // with it.
            f.pool->expireCodes(someone);
            const auto code = f.pool->confirmationCode(someone);
            run = [&, code]() -> QCoro::Task<> { co_await client.confirmSignUp(someone, code); };
        } else if (road == u"confirmNobody"_s) {
            run = [&]() -> QCoro::Task<> { co_await client.confirmSignUp(someone, u"123456"_s); };
        } else if (road == u"resendConfirmed"_s) {
            // The demo account is already confirmed, so there is nothing left to send a code for.
            run = [&]() -> QCoro::Task<> { co_await client.resendSignUpCode(f.demoEmail()); };
        } else if (road == u"signInWrong"_s) {
            run = [&]() -> QCoro::Task<> { co_await client.signIn(f.demoEmail(), u"WrongPassword1"_s); };
        } else if (road == u"signInNobody"_s) {
            run = [&]() -> QCoro::Task<> { co_await client.signIn(someone, password); };
        } else if (road == u"resetNobody"_s) {
            run = [&]() -> QCoro::Task<> { co_await client.resetPassword(someone); };
        } else if (road == u"resetWrong"_s) {
            // Starts a reset so that a real code exists; without it the refusal below would not be
            // about a mismatch.
            await(client.resetPassword(f.demoEmail()));
            const auto wrong = f.pool->resetCode(f.demoEmail()) == u"000000"_s ? u"111111"_s : u"000000"_s;
            run = [&, wrong]() -> QCoro::Task<> {
                co_await client.confirmResetPassword(f.demoEmail(), password, wrong);
            };
        } else {
            // Kinds the stand-in only gives when told to, the way the
            // service names them (with its namespace before "#").
            const QJsonObject body{{u"__type"_s, u"com.amazonaws.cognito#"_s + type},
                                   {u"message"_s, u"Attempt limit exceeded, please try after some time."_s}};
            // Status 400 with a type makes this a service error. A failure status without a type
            // counts as an unreadable answer, as unusableAnswersAreErrors() shows.
            f.backend.http().script("POST", u"/identity/"_s, standin::Response::json(body, 400));
            run = [&]() -> QCoro::Task<> { co_await client.resetPassword(f.demoEmail()); };
        }

        TaskProbe<void> probe(run());
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<IdentityServiceException>());
        QVERIFY(!probe.errorText().isEmpty());
        try {
            probe.result();
        } catch (const IdentityServiceException &error) {
            // The type is compared without its namespace:
            // "com.amazonaws.cognito#LimitExceededException" must arrive as
            // "LimitExceededException".
            QCOMPARE(error.type(), type);
        }
        // These two kinds have classes of their own that callers can catch. They must still be
        // service exceptions, which was checked above for each row.
        if (type == u"LimitExceededException"_s)
            QVERIFY(probe.failedWith<LimitExceededException>());
        if (type == u"CodeMismatchException"_s)
            QVERIFY(probe.failedWith<CodeMismatchException>());
        // Nobody was signed in by a refused call.
        QVERIFY(!await(client.fetchAuthSession(false)).isSignedIn);
    }

    void passwordResetRoad()
    {
        Fixture f;
        const auto reset = await(f.client->resetPassword(f.demoEmail()));
        // Asking for a reset changes nothing yet; the password is replaced when the code comes
        // back with the new one.
        QVERIFY(!reset.isPasswordReset);
        QCOMPARE(reset.nextStep, QString::fromLatin1(AuthNextStep::ConfirmResetPasswordWithCode));
        const auto code = f.pool->resetCode(f.demoEmail());
        QCOMPARE(code.size(), 6);
        awaitVoid(f.client->confirmResetPassword(f.demoEmail(), u"Another#Pass1"_s, code));

        // The old password is tried first, because once the new one has signed in, a further
        // sign-in would be refused for being signed in already.
        TaskProbe<SignInResult> old(f.client->signIn(f.demoEmail(), Fixture::demoPassword()));
        QVERIFY(old.wait());
        QVERIFY(old.failedWith<NotAuthorizedException>());
        QVERIFY(await(f.client->signIn(f.demoEmail(), u"Another#Pass1"_s)).isSignedIn);
    }

    void expiredTokensAreRefreshed()
    {
        test::ManualClockGuard clock;
        Fixture f;
        // Set before signing in, as the tokens get their lifetime when they are issued. The steps
        // below reach 599 s, still inside the 600, and then 601 s, just past it.
        f.pool->tokenLifetimeSeconds = 600;
        QVERIFY(await(f.client->signIn(f.demoEmail(), Fixture::demoPassword())).isSignedIn);
        const auto first = await(f.client->fetchAuthSession(false));
        // Drops the sign-in's own calls, so the counts below are refreshes alone.
        f.backend.http().clearRequests();

        // Still valid: no call to the service.
        clock->advance(599 * 1000);
        QCOMPARE(await(f.client->fetchAuthSession(false)).tokens->idToken, first.tokens->idToken);
        QVERIFY(f.identityRequests().isEmpty());

        // Expired: refreshed with the refresh token; the refresh token stays.
        clock->advance(2 * 1000);
        const auto refreshed = await(f.client->fetchAuthSession(false));
        QVERIFY(!refreshed.hasTokenError());
        QVERIFY(refreshed.tokens->idToken != first.tokens->idToken);
        // A refresh brings a new ID token but keeps the refresh token, so the client must hold on
        // to the one it has.
        QCOMPARE(refreshed.tokens->refreshToken, first.tokens->refreshToken);
        QVERIFY(f.backend->tokens().verify(refreshed.tokens->idToken));
        QCOMPARE(identityTargets(f.identityRequests()), u"InitiateAuth"_s);
        QCOMPARE(f.identityRequests().first().jsonBody().value(u"AuthFlow"_s).toString(), u"REFRESH_TOKEN_AUTH"_s);

        // Forced: refreshed even though valid.
        clock->advance(1000);
        const auto forced = await(f.client->fetchAuthSession(true));
        QVERIFY(forced.tokens->idToken != refreshed.tokens->idToken);
        // Two in all since the list was cleared: one for the expired token and one for the forced
        // refresh.
        QCOMPARE(f.identityRequests().size(), 2);
    }

    // A session whose refresh is refused still counts as signed in, but it has an error text in
    // place of tokens. Callers must therefore look at hasTokenError() before they use the tokens.
    void refusedRefreshGivesATokenError()
    {
        Fixture f;
        QVERIFY(await(f.client->signIn(f.demoEmail(), Fixture::demoPassword())).isSignedIn);
        f.pool->revokeSessions();
        // Forced, because the tokens are still fresh and an ordinary fetch would not ask the
        // service.
        const auto session = await(f.client->fetchAuthSession(true));
        QVERIFY(session.isSignedIn);
        QVERIFY(session.hasTokenError());
        QVERIFY(!session.tokens);
        QVERIFY(!session.tokensError.isEmpty());
        // Without usable tokens the attributes cannot be asked for, and the caller gets an
        // exception instead of an empty list.
        TaskProbe<QList<AuthUserAttribute>> attributes(f.client->fetchUserAttributes());
        QVERIFY(attributes.wait());
        QVERIFY(attributes.failedWith<NotAuthorizedException>());
    }

    void tokensLiveInTheSecureStoreOnly()
    {
        Fixture f;
        QVERIFY(await(f.client->signIn(f.demoEmail(), Fixture::demoPassword())).isSignedIn);
        // Copied out of the temporary session, so the values stay at hand for the comparisons
        // below.
        const auto tokens = *await(f.client->fetchAuthSession(false)).tokens;
        const auto stored = await(
            SecureStore::instance().read(QString::fromLatin1(UserPoolIdentityClient::kSessionKey)));
        QVERIFY(stored);
        QVERIFY(stored->contains(tokens.idToken));
        QVERIFY(stored->contains(tokens.refreshToken));
        auto &settings = KeyValueStore::instance();
        // Goes through all the plain settings and not one known key, so a token written under any
        // name is found; the failure message gives the key.
        for (const auto &key : settings.keys()) {
            // A key without a text value reads as an empty string, which contains no token.
            const auto text = settings.getString(key).value_or(QString());
            QVERIFY2(!text.contains(tokens.refreshToken) && !text.contains(tokens.accessToken), qPrintable(key));
        }

        // A later start of the app finds the session again.
        UserPoolIdentityClient restarted{QUrl(EnvConfig::identityEndpoint())};
        awaitVoid(restarted.configure(configurationFor(EnvConfig::identityWebDomain())));
        const auto again = await(restarted.fetchAuthSession(false));
        QVERIFY(again.isSignedIn);
        // The very same ID token, so the session was restored from the store and not signed in or
        // refreshed anew.
        QCOMPARE(again.tokens->idToken, tokens.idToken);
    }

    void signOutClearsAndRevokes()
    {
        Fixture f;
        QVERIFY(await(f.client->signIn(f.demoEmail(), Fixture::demoPassword())).isSignedIn);
        // Kept from before the sign-out, since afterwards the client no longer hands out tokens.
        const auto refreshToken = await(f.client->fetchAuthSession(false)).tokens->refreshToken;
        awaitVoid(f.client->signOut());
        QVERIFY(!await(SecureStore::instance().read(QString::fromLatin1(UserPoolIdentityClient::kSessionKey))));
        const auto session = await(f.client->fetchAuthSession(false));
        QVERIFY(!session.isSignedIn);
        // A signed-out session has a token error as well, so this flag alone does not tell it from
        // a refused refresh; isSignedIn does.
        QVERIFY(session.hasTokenError());
        QVERIFY(identityTargets(f.identityRequests()).endsWith(u"RevokeToken"_s));

        // The old refresh token no longer works at the service.
        const QJsonObject body{{u"AuthFlow"_s, u"REFRESH_TOKEN_AUTH"_s},
                               {u"ClientId"_s, f.pool->clientId},
                               {u"AuthParameters"_s, QJsonObject{{u"REFRESH_TOKEN"_s, refreshToken}}}};
        // The request is built by hand because the client has forgotten the token. It has the form
        // of the client's own refresh, so the refusal concerns the token.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(EnvConfig::identityEndpoint()));
        request.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-amz-json-1.1");
        auto *reply = network.post(request, QJsonDocument(body).toJson());
        // Keeps the event loop running while it waits; the backend and the reply both need it to
        // make progress.
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        reply->deleteLater();

        // Signing out again, signed out, is harmless.
        awaitVoid(f.client->signOut());
    }

    // Deleting has three effects: the account leaves the pool, the client's session ends, and the
    // backend's record of the person goes too.
    void deleteUserRemovesTheAccount()
    {
        Fixture f;
        const auto email = u"leaving@example.com"_s;
        // Puts the account straight into the pool, ready to sign in without a confirmation code,
        // and returns its subject.
        const auto sub = f.pool->addAccount(email, u"Secret#2024"_s);
        // The backend's record of the person, as the sign-up made it.
        auto &people = f.backend->area<standin::UsersArea>()->people;
        standin::UsersArea::Person person;
        person.userId = sub;
        person.email = email;
        // Keyed by the same subject as the account, which is what links the two records when the
        // user is deleted.
        people.insert(sub, person);
        QVERIFY(await(f.client->signIn(email, u"Secret#2024"_s)).isSignedIn);
        awaitVoid(f.client->deleteUser());
        QVERIFY(!f.pool->hasAccount(email));
        QVERIFY(!await(f.client->fetchAuthSession(false)).isSignedIn);
        // The address is free again: it no longer names an account, so it
        // leads to a new sign-up rather than to a sign-in that cannot work.
        QVERIFY(!people.contains(sub));
    }

    void hostedSignIn_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("completes through the redirect") << u"ok"_s;
        QTest::newRow("another attempt's state") << u"wrongState"_s;
        QTest::newRow("the page answers with an error") << u"error"_s;
        QTest::newRow("the page never comes back") << u"silent"_s;
    }

    // One attempt per row, differing only in what comes back from the page. The request sent out
    // is checked the same way for all rows; after that the successful row returns early and the
    // others share the checks for a failed attempt.
    void hostedSignIn()
    {
        QFETCH(QString, answer);
        test::ManualClockGuard clock;
        Fixture f;
        auto links = std::make_shared<FakeLinkSource>();
        // Both replacements are in place before the sign-in starts, so the client opens its page
        // and awaits its link through them.
        LinkSource::setInstance(links);
        auto opener = std::make_shared<FollowingOpener>(links);
        UrlOpener::setInstance(opener);
        // The two instances are shared by the whole process, so they are reset even when a check
        // returns early; the next row installs its own.
        const auto restore = qScopeGuard([] {
            LinkSource::setInstance(nullptr);
            UrlOpener::setInstance(nullptr);
        });
        if (answer == u"wrongState"_s) {
            opener->rewrite = [](QString location) {
                QUrl url(location);
                QUrlQuery query(url);
                // Removed first, because adding alone would leave two state values in the address.
                // The code stays as it was, so the state is all that is wrong.
                query.removeAllQueryItems(u"state"_s);
                query.addQueryItem(u"state"_s, u"forged"_s);
                url.setQuery(query);
                return url.toString();
            };
        } else if (answer == u"error"_s) {
            f.pool->hostedPageError = u"access_denied"_s;
        } else if (answer == u"silent"_s) {
            opener->follow = false;
        }

        TaskProbe<SignInResult> probe(f.client->signInWithWebUI(u"Google"_s, true));
        if (answer == u"silent"_s) {
            // Brings the client to the point where it waits for a link; time is moved only after
            // that, so that it is this wait that runs out.
            test::pumpIdle();
            QVERIFY(!probe.done());
            clock->advance(UserPoolIdentityClient::kHostedSignInTimeoutMs);
        }
        QVERIFY(probe.wait());

        // The browser is opened once per attempt, whatever the outcome.
        QCOMPARE(opener->opened.size(), 1);
        const QUrlQuery sent(opener->opened.first());
        QCOMPARE(opener->opened.first().path(), u"/oauth2/authorize"_s);
        QCOMPARE(sent.queryItemValue(u"identity_provider"_s), u"Google"_s);
        // Decoded in full, because the address travels percent-encoded inside the query.
        QCOMPARE(sent.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded), u"tovana://oauth/"_s);
        QCOMPARE(sent.queryItemValue(u"code_challenge_method"_s), u"S256"_s);
        // The state ties the redirect to this attempt, so it has to be long enough not to be
        // guessed.
        QVERIFY(sent.queryItemValue(u"state"_s).size() >= 32);

        // Read before the rows part: a session must be stored after success, and nothing may be
        // stored otherwise.
        const auto stored = await(
            SecureStore::instance().read(QString::fromLatin1(UserPoolIdentityClient::kSessionKey)));
        if (answer == u"ok"_s) {
            QVERIFY2(!probe.failed(), qPrintable(probe.errorText()));
            QVERIFY(probe.result().isSignedIn);
            const auto session = await(f.client->fetchAuthSession(false));
            QVERIFY(session.isSignedIn);
            const auto claims = f.backend->tokens().verify(session.tokens->idToken);
            QVERIFY(claims);
            QCOMPARE(claims->value(u"sub"_s).toString(), f.backend->demo().userId);
            QVERIFY(stored);
            // The code travelled once and cannot be used again.
            QCOMPARE(f.backend.http().requestsTo(u"/oauth2/token"_s).size(), 1);
            return;
        }
        // A foreign state is an error and not a cancellation, and the client stops before it
        // exchanges the code, so the token endpoint sees no request.
        if (answer == u"wrongState"_s) {
            QVERIFY(probe.failedWith<AuthException>());
            QVERIFY(!probe.failedWith<UserCancelledException>());
            QVERIFY(f.backend.http().requestsTo(u"/oauth2/token"_s).isEmpty());
        } else {
            // An error from the page and a page that never returns both reach the caller as a
            // cancellation by the user.
            QVERIFY2(probe.failedWith<UserCancelledException>(), qPrintable(probe.errorText()));
        }
        QVERIFY(!stored);
        QVERIFY(!await(f.client->fetchAuthSession(false)).isSignedIn);
    }

    // Talks to the backend directly, without the client, to show that a code is bound to the
    // verifier whose hash was sent with it. The hosted sign-in tests rely on the backend checking
    // this.
    void tokenEndpointChecksTheVerifier()
    {
        Fixture f;
        // A code obtained for one challenge is refused with another verifier.
        const auto challenge = QString::fromLatin1(
            QCryptographicHash::hash("the-real-verifier-the-real-verifier-0123456", QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        QUrl authorize(f.backend->origin() + u"/oauth2/authorize"_s);
        QUrlQuery query;
        query.addQueryItem(u"response_type"_s, u"code"_s);
        query.addQueryItem(u"client_id"_s, f.pool->clientId);
        query.addQueryItem(u"redirect_uri"_s, u"tovana://oauth/"_s);
        query.addQueryItem(u"state"_s, u"s"_s);
        // The challenge is the SHA-256 of the verifier in URL-safe base64 without padding, the
        // form that S256 stands for.
        query.addQueryItem(u"code_challenge"_s, challenge);
        query.addQueryItem(u"code_challenge_method"_s, u"S256"_s);
        authorize.setQuery(query);
        QNetworkAccessManager network;
        QNetworkRequest request(authorize);
        // The code is in the Location header, so the redirect must be kept and not followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        auto *page = network.get(request);
        QVERIFY(QTest::qWaitFor([page] { return page->isFinished(); }, TOVANA_TEST_WAIT_MS));
        const QUrl back(QString::fromUtf8(page->rawHeader("Location")));
        const auto code = QUrlQuery(back).queryItemValue(u"code"_s);
        QVERIFY(!code.isEmpty());

        // Posts the code with the given verifier and returns the HTTP status. A request that does
        // not finish gives 0, which fails the comparisons with 400.
        const auto exchange = [&](const QByteArray &verifier) {
            QNetworkRequest tokenRequest(QUrl(f.backend->origin() + u"/oauth2/token"_s));
            tokenRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            // The verifier goes in unescaped, which works for the letters, digits and hyphens used
            // here; other characters would need encoding like the code.
            auto *reply = network.post(tokenRequest,
                                       "grant_type=authorization_code&client_id=" + f.pool->clientId.toLatin1()
                                           + "&code=" + QUrl::toPercentEncoding(code)
                                           + "&redirect_uri=tovana%3A%2F%2Foauth%2F&code_verifier=" + verifier);
            if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, TOVANA_TEST_WAIT_MS))
                return 0;
            reply->deleteLater();
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        QCOMPARE(exchange("another-verifier-another-verifier-012345678"), 400);
        // The refused attempt used the code up.
        QCOMPARE(exchange("the-real-verifier-the-real-verifier-0123456"), 400);
    }

    // Sends the sign-in redirect both ways a link can come in, as the launch link and while the
    // app runs. Neither may be treated as a deep link, and the codes in them must not reach the
    // log.
    void hostedPageRedirectIsNotADeepLink()
    {
        test::FreshStores stores;
        auto links = std::make_shared<FakeLinkSource>();
        // Set before init(), so that it is already there when the service starts up.
        links->launchLink = u"tovana://oauth/?code=launch-secret&state=s"_s;
        LinkSource::setInstance(links);
        DeepLinkService::resetForTesting();
        // Switches on the debug output too, since a code logged at a level that is normally off
        // would otherwise go unseen.
        QLoggingCategory::setFilterRules(u"tovana.*=true"_s);
        capturedLog.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        // The earlier handler is captured by value, as this runs on leaving the test, whether at
        // its end or at a failed check.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules({});
            DeepLinkService::resetForTesting();
            LinkSource::setInstance(nullptr);
        });

        DeepLinkService::instance().init();
        // Delivered after init(), so it takes the path of a link that arrives while the app is
        // running.
        links->deliver(u"tovana://oauth/?code=warm-secret&state=s"_s);
        TaskProbe<bool> pending(DeepLinkService::instance().processPendingInitialLink());
        QVERIFY(pending.wait());
        QVERIFY(!pending.result());                              // the launch redirect is no pending link
        QVERIFY(!capturedLog.filter(u"[DeepLink]"_s).isEmpty()); // the log was listened to
        // Both codes contain this word, launch-secret and warm-secret, so one search covers the
        // two ways in.
        QVERIFY(capturedLog.filter(u"secret"_s).isEmpty());
        // Scheme and host do not depend on case, so the upper-case form must be recognised as
        // well.
        QVERIFY(UserPoolIdentityClient::isHostedPageRedirect(QUrl(u"TOVANA://OAUTH/?code=x"_s)));
        // The scheme alone is not enough: an invitation link shares it and has to stay a deep
        // link.
        QVERIFY(!UserPoolIdentityClient::isHostedPageRedirect(QUrl(u"tovana://join/ABC"_s)));
    }
};

QTEST_GUILESS_MAIN(TestIdentityClient)
#include "tst_identity_client.moc"
