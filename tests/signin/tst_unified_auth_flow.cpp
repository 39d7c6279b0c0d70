// The e-mail flow's roads against the stand-in and a scripted identity
// client: sign-in, sign-up, the e-mail code confirmation with its referral
// steps, and the rule that a live session is adopted only for its own account.
#include "signin/biometric_auth_service.h"
#include "signin/unified_auth_flow_state.h"

#include "fake_identity_client.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/analytics_sink.h"
#include "platform/biometric_authenticator.h"
#include "platform/key_value_store.h"
#include "routes_signin_email.h"
#include "routes_users.h"
#include "shell/app_navigator.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using standin::Response;

// The macro specialises a Qt template in the global namespace, so it stands outside the anonymous
// namespace and names the enum in full. It lets a QVariant carry an AuthMode.
Q_DECLARE_METATYPE(tovana::AuthMode)

namespace {

const QString kNewId = u"0a1b2c3d-0000-4000-8000-00000000abcd"_s;
const QString kNewEmail = u"new.person@example.com"_s;

// Raises what a scripted identity operation fails with: the service's own
// refusal of `type`, a failure to reach or read the service ("unreachable",
// "transport"), or an error from outside the identity client (no type).
[[noreturn]] void raiseFailure(const QString &type, const QString &message)
{
    // The two marker words and the empty string are sorted out first, so whatever is left is taken
    // as an exception name of the identity service.
    if (type.isEmpty())
        throw std::runtime_error(message.toStdString());
    if (type == u"transport"_s)
        throw IdentityTransportException(IdentityTransportException::Kind::Unreadable, message);
    if (type == u"unreachable"_s)
        throw IdentityTransportException(IdentityTransportException::Kind::Unreachable, message);
    // Control must not come back from this call: the function is [[noreturn]], and running off its
    // end would be undefined behaviour.
    IdentityServiceException::raise(type, message);
}

// One toast as the hub announced it. The position is dropped, since the tests compare just the
// words and the type.
struct Toast
{
    QString message;
    ToastHub::Type type;
};

} // namespace

class TestUnifiedAuthFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServices> _services;
    std::unique_ptr<TestBackend> _server;
    std::unique_ptr<FakeIdentityGuard> _identity;
    // Shared with the services, so the recorded events stay readable through this pointer until
    // the next init() replaces it.
    std::shared_ptr<RecordingAnalyticsSink> _sink;
    QList<Toast> _toasts;
    // Kept so that cleanup() can cut the link. The hub is a singleton and this object lives
    // through all the tests, so without that each init() would add another listener and later
    // toasts would be recorded several times.
    QMetaObject::Connection _toastConnection;

    // The first star unwraps the unique_ptr, the second is the guard's own dereference to the
    // client it holds. Valid between init() and cleanup(), as is server() below.
    FakeIdentityClient &identity() { return **_identity; }
    standin::StandinBackend &server() { return **_server; }

    QList<QVariantMap> events(const QString &key) const { return _sink->propertiesWithKey(key); }

    // A flow hosted the way the sign-in screen hosts it.
    std::unique_ptr<UnifiedAuthFlowState> makeFlow(AuthMode mode, const QString &email)
    {
        // Mode and address go in before initialize(), so the flow starts up on the step under
        // test. The modeChange link is made afterwards, so it serves changes asked for by later
        // steps.
        auto flow = std::make_unique<UnifiedAuthFlowState>();
        flow->setMode(mode);
        flow->setEmail(email);
        flow->initialize();
        auto *raw = flow.get();
        // The flow asks for a mode and the host sets it, so without this link mode() would stay
        // where it was. The flow is also the connection's context, and the lambda holds a plain
        // pointer, so the link ends with the flow and does not keep it alive.
        connect(raw, &UnifiedAuthFlowState::modeChange, raw, [raw](AuthMode next, const QVariant &address) {
            raw->setMode(next);
            // An invalid QVariant means the request carries no address, and the current one stays.
            if (address.isValid())
                raw->setEmail(address.toString());
        });
        return flow;
    }

    // The identity service signs this account in when asked.
    void acceptSignIn(const QString &sub, const QString &email)
    {
        // The token is issued once, outside the handler, so every sign-in of this account hands
        // out the same one and the tests can compare the stored token with identity().idToken.
        const auto token = server().tokens().issue(sub, email);
        // Both arguments are ignored: any address and password are accepted, which is why tests
        // type passwords as short as "x". The session fields are set before the result is
        // returned, so the flow finds a live session as soon as its sign-in call answers.
        identity().onSignIn = [this, sub, email, token](const QString &, const QString &) {
            identity().signedIn = true;
            identity().idToken = token;
            identity().attributes = {{u"sub"_s, sub}, {u"email"_s, email}};
            return SignInResult{true, QString::fromLatin1(AuthNextStep::Done)};
        };
    }

    void liveSession(const QString &sub, const QString &email)
    {
        // Puts a session in place at once, without a signIn call in the log. acceptSignIn() by
        // contrast just prepares one for when the flow asks.
        identity().signedIn = true;
        identity().idToken = server().tokens().issue(sub, email);
        identity().attributes = {{u"sub"_s, sub}, {u"email"_s, email}};
    }

    // An absent key gives nullopt, which is what the `!stored(...)` checks rely on. It reads
    // strings; a flag written with setBool is checked through contains() instead.
    static std::optional<QString> stored(const QString &key) { return KeyValueStore::instance().getString(key); }

    static std::optional<QString> storedToken()
    {
        // Preferences hands the token out through a coroutine, so it has to be waited for. A null
        // result stands for no token as well as for a read that did not finish in the probe's
        // time.
        TaskProbe<std::optional<QString>> token(Preferences::instance().getToken());
        if (!token.wait())
            return std::nullopt;
        return token.result();
    }

    // Lets loopback traffic and virtual time run until the step ends.
    bool run(QCoro::Task<> task, int timeoutMs = 8000)
    {
        // The probe owns the task while the pump turns. A step that does not end within the limit
        // gives false, so callers wrap this in QVERIFY and a hang shows up as a failed check at
        // that line.
        TaskProbe<void> probe(std::move(task));
        return pumpUntil(
            _services->clock(), [&] { return probe.done(); }, timeoutMs);
    }

    bool hasToast(const QString &message, ToastHub::Type type) const
    {
        // Both text and type must match exactly. The list covers the whole test so far, so a hit
        // says that the toast was shown at some point, not when or how often.
        return std::any_of(_toasts.cbegin(), _toasts.cend(),
                           [&](const Toast &t) { return t.message == message && t.type == type; });
    }

    void scriptLookup(const QJsonObject &answer)
    {
        // Answers the flow's question whether an address has an account. It has to be scripted
        // before the submit that asks. The tests use two fields: `exists`, and `needsVerification`
        // for an account whose address is not confirmed yet.
        _server->http().script("POST", u"/checkUserExists"_s, Response::json(answer));
    }

private Q_SLOTS:
    void init()
    {
        _services = std::make_unique<TestServices>();
        _server = std::make_unique<TestBackend>();
        _identity = std::make_unique<FakeIdentityGuard>();
        _sink = _services->analyticsSink();
        // Analytics has to be started before a flow runs, because most tests count the events that
        // reach the sink.
        TaskProbe<void> start(MixpanelAnalyticsService::instance().initialize());
        QVERIFY(start.wait());
        // Two routes, the splash below and the sign-in screen on top. Later checks count from
        // here: replacing the top screen leaves two routes, clearing the stack for a new screen
        // leaves one.
        AppNavigator::instance().attach(u"EnhancedSplashScreen"_s);
        AppNavigator::instance().push(u"UnifiedAuthScreen"_s);
        // The list is a member of an object shared by all tests, so toasts of the previous test
        // are dropped before listening starts again.
        _toasts.clear();
        _toastConnection = connect(&ToastHub::instance(), &ToastHub::toastRequested, this,
                                   [this](const QString &message, ToastHub::Type type, ToastHub::Position) {
                                       _toasts.append({message, type});
                                   });
    }

    void cleanup()
    {
        // Taken down in the reverse order of init(): the listener first, so that nothing is
        // recorded during the teardown, then the identity client, the backend, and last the
        // services the others were built on.
        disconnect(_toastConnection);
        _identity.reset();
        _server.reset();
        _services.reset();
    }

    // ---- sign-in ----------------------------------------------------------

    void signInStoresTheSession()
    {
        const auto demo = server().demo();
        // The session is issued for the demo person's own id, so the id the backend gives for that
        // token is the one expected in the store below.
        acceptSignIn(demo.userId, demo.email);
        auto flow = makeFlow(AuthMode::password, demo.email);
        flow->setPasswordText(u"Secret123!"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);

        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(success.size(), 1);
        QVERIFY(!flow->isLoading());
        // The fake client logs its calls as text, the operation's name, a colon and the address,
        // so a plain string search proves both that the call was made and for whom.
        QVERIFY(identity().calls.contains((u"signIn:"_s + demo.email)));
        QCOMPARE(storedToken(), std::optional(identity().idToken));
        QCOMPARE(stored(u"user_email"_s), std::optional(demo.email));
        QCOMPARE(stored(u"user_id"_s), std::optional(demo.userId));
        QVERIFY(stored(u"userData"_s).value_or(QString()).contains(demo.email));
        QCOMPARE(events(u"auth_login_attempted"_s).size(), 1);
        QCOMPARE(events(u"auth_login_succeeded"_s).first().value(u"method"_s).toString(), u"email"_s);
        // The last identify call counts, since analytics may have been told of another identity
        // earlier in the run.
        QCOMPARE(_sink->callsOf(u"identify"_s).last().name, demo.userId);
    }

    // The demo person used the app before; someone else signs in on the same
    // device: nothing of the demo person stays to be shown or sent.
    void anotherAccountStartsClean()
    {
        const auto demo = server().demo();
        // Fills the store as an earlier session would have left it: token, id, address, name,
        // cached record and phone state. The new sign-in has to replace some of these and remove
        // the others.
        TaskProbe<void> earlier(Preferences::instance().saveUserToken(server().demoToken()));
        QVERIFY(earlier.wait());
        auto &prefs = Preferences::instance();
        prefs.setString(u"user_id"_s, demo.userId);
        prefs.saveEmail(demo.email);
        prefs.setString(u"first_name"_s, demo.firstName);
        prefs.setString(u"userData"_s, u"{\"email\":\""_s + demo.email + u"\"}"_s);
        prefs.setBool(u"phone_verified"_s, true);
        prefs.setString(u"verified_phone_number"_s, u"+15550100"_s);
        // The splash found no session, so the sign-out wipe never ran.

        acceptSignIn(kNewId, kNewEmail);
        auto flow = makeFlow(AuthMode::password, kNewEmail);
        flow->setPasswordText(u"Secret123!"_s);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(stored(u"user_email"_s), std::optional(kNewEmail));
        QCOMPARE(stored(u"user_id"_s), std::optional(kNewId));
        QCOMPARE(storedToken(), std::optional(identity().idToken));
        // The sign-in has no new value for these two, so a leftover would still be the demo
        // person's. They must be gone, not merely overwritten.
        for (const auto &key : {u"first_name"_s, u"verified_phone_number"_s})
            QVERIFY2(!stored(key), qPrintable(key));
        QVERIFY(!KeyValueStore::instance().contains(u"phone_verified"_s));
        // A cached record may exist for the new account or be absent; value_or turns the absent
        // case into an empty text. What matters is that the old address is not in it.
        QVERIFY(!stored(u"userData"_s).value_or(QString()).contains(demo.email));
    }

    void liveSessionOfTheTypedAccountIsAdopted()
    {
        liveSession(u"sub-ada"_s, u"Ada@Example.com"_s);
        auto flow = makeFlow(AuthMode::password, u"ada@example.com"_s);
        flow->setPasswordText(u"x"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(success.size(), 1);
        QCOMPARE(identity().signOutCount, 0);
        // Joining the log into one text lets a single search rule out a signIn call for whatever
        // address. Since no sign-in was tried, no attempt is reported either.
        QVERIFY(!identity().calls.join(u',').contains(u"signIn:"_s));
        QVERIFY(events(u"auth_login_attempted"_s).isEmpty());
        QCOMPARE(storedToken(), std::optional(identity().idToken));
        // The address is stored in the typed lower-case spelling, not in the session's.
        QCOMPARE(stored(u"user_email"_s), std::optional(u"ada@example.com"_s));
    }

    void liveSessionOfAnotherAccountIsSignedOut()
    {
        const auto demo = server().demo();
        // A session is live, but for an address that does not match the typed one. It has to be
        // signed out once, and then the typed account signs in as usual and its id is the one
        // stored.
        liveSession(u"sub-someone"_s, u"someone@example.com"_s);
        acceptSignIn(demo.userId, demo.email);
        auto flow = makeFlow(AuthMode::password, demo.email);
        flow->setPasswordText(u"Secret123!"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(identity().signOutCount, 1);
        QVERIFY(identity().calls.contains((u"signIn:"_s + demo.email)));
        QCOMPARE(success.size(), 1);
        QCOMPARE(stored(u"user_id"_s), std::optional(demo.userId));
    }

    void alreadySignedInRefusalAdoptsTheSession()
    {
        auto flow = makeFlow(AuthMode::password, u"ada@example.com"_s);
        flow->setPasswordText(u"x"_s);
        // The session appears inside the handler, just before the refusal. The flow thus finds
        // none at the start, tries to sign in, and learns from the refusal that one exists. As its
        // address is the typed one, the flow adopts it and shows no error.
        identity().onSignIn = [this](const QString &, const QString &) -> SignInResult {
            liveSession(u"sub-ada"_s, u"ada@example.com"_s);
            throw AuthException(u"A user is already signed in."_s, AuthError::AlreadySignedIn);
        };
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(success.size(), 1);
        QVERIFY(!flow->hasError());
        QCOMPARE(storedToken(), std::optional(identity().idToken));
    }

    void signInErrors_data()
    {
        // `type` selects what raiseFailure() throws, `message` is the text it carries, and `shown`
        // is what the error card must read. Rows with the message "x" prove that the card's words
        // come from the type, since "x" must not appear.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("exists") << u"UsernameExistsException"_s << u"x"_s
                                << u"An account with this email already exists"_s;
        QTest::newRow("not found") << u"UserNotFoundException"_s << u"x"_s << u"No account found with this email"_s;
        QTest::newRow("not confirmed") << u"UserNotConfirmedException"_s << u"x"_s
                                       << u"Please verify your email first"_s;
        QTest::newRow("limit") << u"LimitExceededException"_s << u"x"_s
                               << u"Too many attempts. Please try again later"_s;
        QTest::newRow("password policy") << u"InvalidPasswordException"_s << u"x"_s
                                         << u"Password does not meet requirements"_s;
        QTest::newRow("wrong password") << u"NotAuthorizedException"_s << u"Incorrect username or password."_s
                                        << u"Incorrect password"_s;
        // The same refusal in the service's other wording is known by its kind.
        QTest::newRow("refusal worded otherwise")
            << u"NotAuthorizedException"_s << u"User not authorized"_s << u"Incorrect password"_s;
        QTest::newRow("too many requests")
            << u"TooManyRequestsException"_s << u"Rate exceeded"_s << u"Too many attempts. Please try again later"_s;
        // A service error with no wording of its own in the flow shows the service's message
        // unchanged, unlike the rows above.
        QTest::newRow("other identity error")
            << u"InternalErrorException"_s << u"Something went wrong."_s << u"Something went wrong."_s;
        // The empty type makes raiseFailure() throw a std::runtime_error. Its text stays out of
        // the card, which shows the general sentence.
        QTest::newRow("not an identity error")
            << QString() << u"socket closed"_s << u"Sign in failed. Please try again."_s;
        // No verdict of the service at all: its wording never reaches the card.
        QTest::newRow("unreadable answer") << u"transport"_s << u"The identity service's answer could not be read"_s
                                           << u"Sign in failed. Please try again."_s;
        QTest::newRow("service not reached")
            << u"unreachable"_s << u"Network error: Connection refused"_s << u"Sign in failed. Please try again."_s;
    }
    void signInErrors()
    {
        QFETCH(QString, type);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The return type is spelled out because the body has no return statement; it would
        // otherwise be deduced as void and not fit the handler.
        identity().onSignIn = [type, message](const QString &, const QString &) -> SignInResult {
            raiseFailure(type, message);
        };
        auto flow = makeFlow(AuthMode::password, u"ada@example.com"_s);
        flow->setPasswordText(u"x"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(flow->errorMessage(), shown);
        QVERIFY(!flow->isLoading());
        QCOMPARE(success.size(), 0);
        const auto reported = events(u"auth_login_error"_s);
        QCOMPARE(reported.size(), 1);
        // Service errors are the types ending in "Exception"; "transport", "unreachable" and the
        // empty type are not. The first kind is reported with type and message in separate fields,
        // the second as one `error` text. That text holds the original message even where the card
        // hides it, so the detail is still there for analytics.
        if (!type.isEmpty() && type.endsWith(u"Exception"_s)) {
            QCOMPARE(reported.first().value(u"error_type"_s).toString(), type);
            QCOMPARE(reported.first().value(u"error_message"_s).toString(), message);
        } else {
            QVERIFY(reported.first().value(u"error"_s).toString().contains(message));
        }
        QVERIFY(!storedToken());

        // The card stays until the next action starts.
        identity().onSignIn = [](const QString &, const QString &) { return SignInResult{false, u"RESET_PASSWORD"_s}; };
        // The probe holds the second submit without waiting for it, so the check below sees the
        // flow while that submit is under way. It proves that the old error is cleared at the
        // start of an action and not at its end. The wait then lets the step finish before the
        // flow goes away.
        TaskProbe<void> next(flow->_handleSubmit());
        QVERIFY(!flow->hasError());
        QVERIFY(next.wait());
    }

    void furtherStepsWarn_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("warning");
        QTest::newRow("confirm") << u"CONFIRM_SIGN_UP"_s << u"Please verify your email before signing in"_s;
        QTest::newRow("reset") << u"RESET_PASSWORD"_s << u"Password reset required"_s;
        // A step without a sentence of its own is named in the toast as the service gave it.
        QTest::newRow("other") << u"CONFIRM_SIGN_IN_WITH_TOTP_CODE"_s
                               << u"Additional steps required: CONFIRM_SIGN_IN_WITH_TOTP_CODE"_s;
    }
    void furtherStepsWarn()
    {
        QFETCH(QString, step);
        QFETCH(QString, warning);
        // The service accepts the password but reports the sign-in as incomplete, with the next
        // step's name. That is a result and not an exception, so the flow warns by toast instead
        // of raising the error card.
        identity().onSignIn = [step](const QString &, const QString &) { return SignInResult{false, step}; };
        auto flow = makeFlow(AuthMode::password, u"ada@example.com"_s);
        flow->setPasswordText(u"x"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QSignalSpy dialogs(flow.get(), &UnifiedAuthFlowState::verificationDialogRequested);
        QVERIFY(run(flow->_handleSubmit()));
        QVERIFY(hasToast(warning, ToastHub::Type::Warning));
        QCOMPARE(success.size(), 0);
        // Even CONFIRM_SIGN_UP does not open the code dialog from the password step. The person
        // gets the warning and stays where they are.
        QCOMPARE(dialogs.size(), 0);
        QCOMPARE(flow->mode(), AuthMode::password);
        QVERIFY(!flow->isLoading());
    }

    void missingUserIdDoesNotStopTheSignIn()
    {
        const auto demo = server().demo();
        acceptSignIn(demo.userId, demo.email);
        // The backend answers, but without an id. The sign-in still has to succeed, because the
        // identity service has already accepted the person.
        _server->http().script("GET", u"/getUserId"_s, Response::json(QJsonObject{}));
        auto flow = makeFlow(AuthMode::password, demo.email);
        flow->setPasswordText(u"x"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(success.size(), 1);
        // Nobody is identified with an id the backend did not give.
        for (const auto &call : _sink->callsOf(u"identify"_s))
            QVERIFY(call.name != demo.userId);
    }

    void missingUserRecordDoesNotStopTheSignIn()
    {
        const auto demo = server().demo();
        acceptSignIn(demo.userId, demo.email);
        _server->http().script("GET", u"/getUserInfo"_s, Response::error(404, u"User not found"_s));
        auto flow = makeFlow(AuthMode::password, demo.email);
        flow->setPasswordText(u"x"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(success.size(), 1);
        QCOMPARE(stored(u"user_id"_s), std::optional(demo.userId));
        QCOMPARE(_sink->callsOf(u"identify"_s).last().name, demo.userId);
        QVERIFY(!stored(u"userData"_s));
    }

    void forgotPasswordNeedsAnAddress()
    {
        // Runs the same call twice, first without an address and then with one. The first gives a
        // warning and no dialog; the second passes the address on as the signal's first argument.
        auto flow = makeFlow(AuthMode::password, QString());
        QSignalSpy dialogs(flow.get(), &UnifiedAuthFlowState::forgotPasswordDialogRequested);
        flow->showForgotPasswordDialog();
        QVERIFY(hasToast(u"Email is required"_s, ToastHub::Type::Warning));
        QCOMPARE(dialogs.size(), 0);
        flow->setEmail(u"ada@example.com"_s);
        flow->showForgotPasswordDialog();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first().first().toString(), u"ada@example.com"_s);
    }

    // ---- sign-up ----------------------------------------------------------

    void signUpAsksForTheCode()
    {
        scriptLookup({{u"exists"_s, false}});
        // Agrees with the lookup's `exists: false`: should the flow ask for a new code for this
        // address, the identity service does not know the user either.
        identity().onResendSignUpCode = [](const QString &) {
            IdentityServiceException::raise(u"UserNotFoundException"_s, u"not found"_s);
        };
        QList<AuthUserAttribute> sentAttributes;
        // The attributes are copied out so that they can be checked after the step; the local list
        // outlives the run that writes to it.
        identity().onSignUp = [&sentAttributes](const QString &, const QString &, const QList<AuthUserAttribute> &a) {
            sentAttributes = a;
            return SignUpResult{false, u"CONFIRM_SIGN_UP"_s, {}};
        };
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        flow->setFirstNameText(u" Ada "_s);
        flow->setLastNameText(u"Lovelace"_s);
        QSignalSpy dialogs(flow.get(), &UnifiedAuthFlowState::verificationDialogRequested);
        // Starts as true, so the check below fails as well if the signal does not arrive. The
        // value is taken inside the slot because after the run it could no longer show whether
        // loading had ended before the dialog opened.
        bool loadingWhenOpened = true;
        connect(flow.get(), &UnifiedAuthFlowState::verificationDialogRequested, this,
                [&] { loadingWhenOpened = flow->isLoading(); });

        QVERIFY(run(flow->_handleSubmit()));
        QVERIFY(identity().calls.contains((u"signUp:"_s + kNewEmail)));
        QCOMPARE(sentAttributes.size(), 2);
        QCOMPARE(sentAttributes[0].key, u"email"_s);
        QCOMPARE(sentAttributes[0].value, kNewEmail);
        QCOMPARE(sentAttributes[1].key, u"name"_s);
        // The identity service gets the names as typed, joined by one space: " Ada " + " " +
        // "Lovelace" gives " Ada  Lovelace", with two spaces in the middle. The backend's record,
        // checked in later tests, holds trimmed names.
        QCOMPARE(sentAttributes[1].value, u" Ada  Lovelace"_s);
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(!loadingWhenOpened);
        QCOMPARE(flow->verificationEmail(), kNewEmail);
        QCOMPARE(events(u"auth_signup_attempted"_s).size(), 1);
        QCOMPARE(events(u"auth_signup_requires_verification"_s).first().value(u"next_step"_s).toString(),
                 u"CONFIRM_SIGN_UP"_s);
    }

    void signUpFindsAnExistingAccount_data()
    {
        QTest::addColumn<bool>("unconfirmed");
        QTest::newRow("unconfirmed: a new code and the dialog") << true;
        QTest::newRow("confirmed: sign in instead") << false;
    }
    void signUpFindsAnExistingAccount()
    {
        QFETCH(bool, unconfirmed);
        // The account exists in both rows, so no signUp call may follow. `needsVerification` picks
        // the road: true sends a new code and opens the dialog, false ends with the advice to sign
        // in.
        scriptLookup({{u"exists"_s, true}, {u"needsVerification"_s, unconfirmed}});
        identity().onResendSignUpCode = [](const QString &) {};
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        flow->setFirstNameText(u"Ada"_s);
        flow->setLastNameText(u"Lovelace"_s);
        QSignalSpy dialogs(flow.get(), &UnifiedAuthFlowState::verificationDialogRequested);
        QVERIFY(run(flow->_handleSubmit()));
        QVERIFY(!identity().calls.join(u',').contains(u"signUp:"_s));
        QVERIFY(!flow->isLoading());
        if (unconfirmed) {
            QVERIFY(identity().calls.contains(u"resendSignUpCode:"_s + kNewEmail));
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(events(u"auth_signup_reverification_needed"_s).first().value(u"email"_s).toString(), kNewEmail);
            QVERIFY(!flow->hasError());
        } else {
            QCOMPARE(dialogs.size(), 0);
            QCOMPARE(flow->errorMessage(), u"Account already exists. Please sign in instead."_s);
            QCOMPARE(events(u"auth_signup_user_exists"_s).size(), 1);
        }
    }

    void signUpRefusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shown");
        QTest::newRow("exists") << u"UsernameExistsException"_s << u"An account with this email already exists"_s;
        QTest::newRow("policy") << u"InvalidPasswordException"_s << u"Password does not meet requirements"_s;
        QTest::newRow("not identity") << QString() << u"Sign up failed. Please try again."_s;
    }
    void signUpRefusals()
    {
        QFETCH(QString, type);
        QFETCH(QString, shown);
        scriptLookup({{u"exists"_s, false}});
        identity().onResendSignUpCode = [](const QString &) {
            IdentityServiceException::raise(u"UserNotFoundException"_s, u"not found"_s);
        };
        identity().onSignUp = [type](const QString &, const QString &,
                                     const QList<AuthUserAttribute> &) -> SignUpResult {
            // An empty type stands for an error from outside the identity client. Its text "boom"
            // must not show; the card has the general sentence.
            if (type.isEmpty())
                throw std::runtime_error("boom");
            IdentityServiceException::raise(type, u"refused"_s);
        };
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        flow->setFirstNameText(u"Ada"_s);
        flow->setLastNameText(u"Lovelace"_s);
        QVERIFY(run(flow->_handleSubmit()));
        QCOMPARE(flow->errorMessage(), shown);
        QVERIFY(!flow->isLoading());
        QCOMPARE(events(u"auth_signup_error"_s).size(), 1);
    }

    void immediateSignUpOpensPhoneVerification()
    {
        scriptLookup({{u"exists"_s, false}});
        identity().onResendSignUpCode = [](const QString &) {
            IdentityServiceException::raise(u"UserNotFoundException"_s, u"not found"_s);
        };
        // The service reports the sign-up as complete, so no code is asked for. The flow then
        // signs in with the typed password by itself, which is why a sign-in is scripted too.
        identity().onSignUp = [](const QString &, const QString &, const QList<AuthUserAttribute> &) {
            return SignUpResult{true, u"DONE"_s, {}};
        };
        acceptSignIn(kNewId, kNewEmail);
        KeyValueStore::instance().setString(u"user_phone"_s, u"+15550000000"_s); // wiped at the start
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        flow->setFirstNameText(u" Ada "_s);
        flow->setLastNameText(u" Lovelace "_s);
        QVERIFY(run(flow->_handleSubmit()));

        QVERIFY(!stored(u"user_phone"_s));
        QCOMPARE(storedToken(), std::optional(identity().idToken));
        QCOMPARE(stored(u"user_email"_s), std::optional(kNewEmail));
        QCOMPARE(stored(u"user_id"_s), std::optional(kNewId));
        const auto people = server().area<standin::UsersArea>()->people;
        QVERIFY(people.contains(kNewId));
        // Both names were typed with blanks around them, " Ada " and " Lovelace ", and reach the
        // backend trimmed.
        QCOMPARE(people.value(kNewId).firstName, u"Ada"_s);
        QCOMPARE(people.value(kNewId).lastName, u"Lovelace"_s);
        // The phone screen takes the sign-in screen's place.
        const auto &routes = AppNavigator::instance().routes();
        // Still two routes, as after init(): the phone screen replaced the top one and the splash
        // stays below it.
        QCOMPARE(routes.size(), 2);
        QCOMPARE(routes.last().page, u"PhoneVerificationScreen"_s);
        QVERIFY(!flow->isLoading());
    }

    void failedSignUpSignInFallsBackToTheSignIn()
    {
        scriptLookup({{u"exists"_s, false}});
        identity().onResendSignUpCode = [](const QString &) {
            IdentityServiceException::raise(u"UserNotFoundException"_s, u"not found"_s);
        };
        identity().onSignUp = [](const QString &, const QString &, const QList<AuthUserAttribute> &) {
            return SignUpResult{true, u"DONE"_s, {}};
        };
        acceptSignIn(kNewId, kNewEmail);
        // The init-capture copies the handler set by acceptSignIn() before the assignment replaces
        // it. The wrapper lets that sign-in succeed and then makes later reads of the attributes
        // fail, so the trouble strikes after the person is signed in.
        identity().onSignIn = [this, inner = identity().onSignIn](const QString &u, const QString &p) {
            const auto result = inner(u, p);
            identity().attributesError = u"attributes unavailable"_s;
            return result;
        };
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        flow->setFirstNameText(u"Ada"_s);
        flow->setLastNameText(u"Lovelace"_s);
        QSignalSpy success(flow.get(), &UnifiedAuthFlowState::success);
        QVERIFY(run(flow->_handleSubmit()));
        // The person does have a session, so the flow reports an ordinary successful sign-in
        // instead of an error. It leaves the sign-in screen on top and does not open the phone
        // screen.
        QCOMPARE(success.size(), 1);
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
        QVERIFY(!flow->isLoading());
    }

    // ---- the e-mail code --------------------------------------------------

    void confirmationOutsideSignUpLeadsToThePassword()
    {
        identity().onConfirmSignUp = [](const QString &, const QString &) { return SignUpResult{true, u"DONE"_s, {}}; };
        scriptLookup({{u"exists"_s, true}, {u"needsVerification"_s, true}});
        // Starts on the e-mail step with no address from the host. The submit supplies it: the
        // lookup finds an unconfirmed account, and the code entered later is checked against that
        // typed address.
        auto flow = makeFlow(AuthMode::email, QString());
        flow->setEmailText(u"ada@example.com"_s);
        QVERIFY(run(flow->_handleSubmit()));
        // The spy is attached after the submit, so the single close request it counts belongs to
        // the verification.
        QSignalSpy close(flow.get(), &UnifiedAuthFlowState::verificationDialogCloseRequested);
        QVERIFY(run(flow->_verifyCode(u"123456"_s)));
        QVERIFY(identity().calls.contains(u"confirmSignUp:ada@example.com:123456"_s));
        QCOMPARE(close.size(), 1);
        QVERIFY(hasToast(u"Email verified! Please enter your password to continue."_s, ToastHub::Type::Success));
        QCOMPARE(flow->mode(), AuthMode::password);
        QCOMPARE(flow->email(), u"ada@example.com"_s);
        // No password has been typed on this road, so the flow cannot sign in by itself. It moves
        // to the password step with the address kept, and no token is stored yet.
        QVERIFY(!storedToken());
        QCOMPARE(events(u"auth_success"_s).first().value(u"auth_step"_s).toString(), u"verification_complete"_s);
    }

    void confirmationOfANewSignUp_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("backendFirstName");
        QTest::addColumn<bool>("foreignSession");
        QTest::newRow("trimmed name") << u" Ada "_s << u"Ada"_s << false;
        // A name of blanks is empty once trimmed, and the backend gets "User" in its place.
        QTest::newRow("blank name") << u"  "_s << u"User"_s << false;
        QTest::newRow("another account's session is signed out") << u"Ada"_s << u"Ada"_s << true;
    }
    void confirmationOfANewSignUp()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, backendFirstName);
        QFETCH(bool, foreignSession);
        if (foreignSession)
            liveSession(u"sub-someone"_s, u"someone@example.com"_s);
        identity().onConfirmSignUp = [](const QString &, const QString &) { return SignUpResult{true, u"DONE"_s, {}}; };
        acceptSignIn(kNewId, kNewEmail);
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        // The sign-up itself goes through with a plain name. The row's name is typed afterwards,
        // so the backend record shows what the flow held when the code was confirmed, not when the
        // form was sent.
        flow->setFirstNameText(u"Ada"_s);
        flow->setLastNameText(u"Lovelace "_s);
        identity().onSignUp = [](const QString &, const QString &, const QList<AuthUserAttribute> &) {
            return SignUpResult{false, u"CONFIRM_SIGN_UP"_s, {}};
        };
        scriptLookup({{u"exists"_s, false}});
        identity().onResendSignUpCode = [](const QString &) {
            IdentityServiceException::raise(u"UserNotFoundException"_s, u"not found"_s);
        };
        QVERIFY(run(flow->_handleSubmit())); // the lookup and the sign-up leave a live session alone
        flow->setFirstNameText(firstName);
        QVERIFY(run(flow->_verifyCode(u"654321"_s)));
        // The foreign session survives the submit and is ended during the confirmation, just
        // before the new account signs in. Without one there is nothing to sign out, and the count
        // stays 0.
        QCOMPARE(identity().signOutCount, foreignSession ? 1 : 0);
        QVERIFY(identity().calls.contains((u"signIn:"_s + kNewEmail)));
        QCOMPARE(storedToken(), std::optional(identity().idToken));
        QCOMPARE(stored(u"user_id"_s), std::optional(kNewId));
        QCOMPARE(stored(u"user_email"_s), std::optional(kNewEmail));
        const auto people = server().area<standin::UsersArea>()->people;
        QVERIFY(people.contains(kNewId));
        QCOMPARE(people.value(kNewId).firstName, backendFirstName);
        QCOMPARE(people.value(kNewId).lastName, u"Lovelace"_s);
        const auto &routes = AppNavigator::instance().routes();
        // One route is left, so the phone screen replaced the whole stack. A sign-up that needs no
        // code keeps the splash underneath and ends with two.
        QCOMPARE(routes.size(), 1);
        QCOMPARE(routes.first().page, u"PhoneVerificationScreen"_s);
        // No referral code, no referral calls.
        QVERIFY(_server->http().requestsTo(u"/referral/validate"_s).isEmpty());
        QVERIFY(!stored(u"referral_code"_s));
    }

    void referralSteps_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("valid code") << 0 << QString() << u"valid"_s;
        QTest::newRow("answer without valid") << 200 << u"{}"_s << u"invalid"_s;
        QTest::newRow("refused") << 400 << u"{\"error\":\"bad\"}"_s << u"failed"_s;
    }
    void referralSteps()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        if (status)
            _server->http().script("POST", u"/referral/validate"_s,
                                   Response::text(answer.toUtf8(), status, "application/json"));
        identity().onConfirmSignUp = [](const QString &, const QString &) { return SignUpResult{true, u"DONE"_s, {}}; };
        acceptSignIn(kNewId, kNewEmail);
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        flow->setFirstNameText(u"Ada"_s);
        flow->setLastNameText(u"Lovelace"_s);
        // Typed with blanks around it. The stored code and the one in the request body must both
        // be the trimmed DEMO42.
        flow->setReferralCode(u" DEMO42 "_s);
        // The dialog serves the host's address.
        scriptLookup({{u"exists"_s, true}, {u"needsVerification"_s, true}});
        identity().onResendSignUpCode = [](const QString &) {};
        // The account exists but is unconfirmed, so this submit sends a new code instead of
        // signing up. The flow is still in sign-up mode with a password typed, so confirming the
        // code goes on to the sign-in and the referral steps.
        QVERIFY(run(flow->_handleSubmit()));

        QVERIFY(run(flow->_verifyCode(u"111111"_s)));
        QCOMPARE(stored(u"referral_code"_s), std::optional(u"DEMO42"_s));
        const auto intent = events(u"referral_signup_intent"_s);
        QCOMPARE(intent.size(), 1);
        QCOMPARE(intent.first().value(u"new_user_id"_s).toString(), kNewId);

        const auto sent = _server->http().requestsTo(u"/referral/validate"_s);
        // The code is validated once, for the id of the account that has just signed in, and with
        // its bearer token. That is why this step has to come after the sign-in.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonBody().value(u"referral_code"_s).toString(), u"DEMO42"_s);
        QCOMPARE(sent.first().jsonBody().value(u"new_user_id"_s).toString(), kNewId);
        QVERIFY(sent.first().header("authorization").startsWith("Bearer "));

        const auto *area = server().area<standin::SigninEmailArea>();
        // A refused request is reported with its status and ends the referral steps, so no
        // download is tracked.
        if (outcome == u"failed") {
            QCOMPARE(events(u"referral_validation_failed"_s).size(), 1);
            QVERIFY(events(u"referral_validation_failed"_s)
                        .first()
                        .value(u"error"_s)
                        .toString()
                        .contains(u"Referral validation failed: 400"_s));
            QVERIFY(events(u"referral_validated"_s).isEmpty());
            QVERIFY(area->trackedDownloads.isEmpty());
        } else {
            const auto validated = events(u"referral_validated"_s);
            QCOMPARE(validated.size(), 1);
            // An answer without `valid` counts as false, not as a failure. The download is tracked
            // all the same, so the "{}" row ends with valid = false and one tracked download.
            QCOMPARE(validated.first().value(u"valid"_s).toBool(), outcome == u"valid");
            QCOMPARE(area->trackedDownloads, QList<QString>{kNewId});
            QCOMPARE(events(u"referral_download_tracked"_s).size(), 1);
        }
        // All three outcomes end on the phone screen: a referral problem does not hold up the new
        // account.
        QCOMPARE(AppNavigator::instance().topPage(), u"PhoneVerificationScreen"_s);
    }

    void refusedCodes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong code") << u"CodeMismatchException"_s << u"Invalid verification code"_s
                                    << u"invalid_code"_s;
        QTest::newRow("expired code") << u"ExpiredCodeException"_s
                                      << u"Invalid code provided, please request a code again."_s
                                      << u"auth_exception"_s;
        QTest::newRow("other failure") << QString() << u"Verification failed. Please try again."_s
                                       << u"unknown_error"_s;
        QTest::newRow("unreadable answer")
            << u"transport"_s << u"Verification failed. Please try again."_s << u"unknown_error"_s;
    }
    void refusedCodes()
    {
        QFETCH(QString, type);
        QFETCH(QString, toast);
        QFETCH(QString, reason);
        identity().onConfirmSignUp = [type, toast](const QString &, const QString &) -> SignUpResult {
            // For service errors the thrown message is the very sentence the toast must show. The
            // other rows throw "boom", while their toast has to be the general sentence.
            raiseFailure(type, type.endsWith(u"Exception"_s) ? toast : u"boom"_s);
        };
        scriptLookup({{u"exists"_s, true}, {u"needsVerification"_s, true}});
        auto flow = makeFlow(AuthMode::email, QString());
        flow->setEmailText(u"ada@example.com"_s);
        QVERIFY(run(flow->_handleSubmit()));
        QSignalSpy close(flow.get(), &UnifiedAuthFlowState::verificationDialogCloseRequested);
        QSignalSpy rejected(flow.get(), &UnifiedAuthFlowState::verificationCodeRejected);
        // A refusal leaves the dialog open and the mode as it was, so another code can be tried.
        // The same words go to the toast and to the dialog's signal, and analytics gets a short
        // reason instead of the sentence.
        QVERIFY(run(flow->_verifyCode(u"000000"_s)));
        QVERIFY(hasToast(toast, ToastHub::Type::Error));
        QCOMPARE(close.size(), 0);
        // The open dialog is told, with the same words, so it can take another code.
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(rejected.first().first().toString(), toast);
        const auto failures = events(u"auth_failure"_s);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().value(u"failure_reason"_s).toString(), reason);
        QCOMPARE(flow->mode(), AuthMode::email);
    }

    void confirmedButSignInFails()
    {
        identity().onConfirmSignUp = [](const QString &, const QString &) { return SignUpResult{true, u"DONE"_s, {}}; };
        identity().onSignIn = [](const QString &, const QString &) -> SignInResult {
            IdentityServiceException::raise(u"NotAuthorizedException"_s, u"Incorrect username or password."_s);
        };
        scriptLookup({{u"exists"_s, true}, {u"needsVerification"_s, true}});
        identity().onResendSignUpCode = [](const QString &) {};
        auto flow = makeFlow(AuthMode::signup, kNewEmail);
        flow->setPasswordText(u"abcdefgh"_s);
        flow->setFirstNameText(u"Ada"_s);
        flow->setLastNameText(u"Lovelace"_s);
        QVERIFY(run(flow->_handleSubmit()));
        QVERIFY(run(flow->_verifyCode(u"123456"_s)));
        // The code was accepted, so the outcome is told as a success although the sign-in after it
        // was refused. The account now exists and is confirmed, and the person is led to the
        // password step to sign in by hand.
        QVERIFY(hasToast(u"Account verified! Please enter your password to continue."_s, ToastHub::Type::Success));
        QCOMPARE(flow->mode(), AuthMode::password);
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
    }

    void resend_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("sent") << false;
        QTest::newRow("failed") << true;
    }
    void resend()
    {
        QFETCH(bool, fails);
        auto flow = makeFlow(AuthMode::email, QString());
        // No address is known yet, so the request ends in a warning. The count further down is 1
        // in total, which shows that this attempt is not reported as a resend.
        flow->resendVerificationCode();
        QVERIFY(hasToast(u"Email is required for verification"_s, ToastHub::Type::Warning));

        scriptLookup({{u"exists"_s, true}, {u"needsVerification"_s, true}});
        flow->setEmailText(u"ada@example.com"_s);
        QVERIFY(run(flow->_handleSubmit()));
        // Set after the submit, so the scripted failure can strike just the resend asked for
        // below.
        identity().onResendSignUpCode = [fails](const QString &) {
            if (fails)
                IdentityServiceException::raise(u"LimitExceededException"_s, u"Attempt limit exceeded"_s);
        };
        QVERIFY(run(flow->_resendVerificationCode()));
        QVERIFY(identity().calls.contains(u"resendSignUpCode:ada@example.com"_s));
        // The event marks the request and not its success: it is there in both rows, and a failure
        // adds its own event.
        QCOMPARE(events(u"verification_resend"_s).size(), 1);
        if (fails) {
            QVERIFY(hasToast(u"Failed to resend code. Please try again."_s, ToastHub::Type::Error));
            QCOMPARE(events(u"verification_resend_error"_s).size(), 1);
        } else {
            QVERIFY(hasToast(u"Verification code sent! Check your email."_s, ToastHub::Type::Success));
        }
    }

    // ---- biometric unlock -------------------------------------------------

    void biometricUnlock_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("checkPasses");
        QTest::addColumn<int>("createdIn");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("outcome"); // "" or the error card's text
        // The column holds the mode as a plain int, and the test casts it back to AuthMode.
        const int email = int(AuthMode::email);
        const auto failed = u"Biometric authentication failed"_s;
        QTest::newRow("switched off") << false << true << u"ada@example.com"_s << true << email << false << failed;
        QTest::newRow("unsupported device")
            << true << false << u"ada@example.com"_s << true << email << false << failed;
        QTest::newRow("check passes") << true << true << u"ada@example.com"_s << true << email << true << QString();
        // Available, and yet the login fails: availability depends on the switch and the device,
        // while the saved address is missed only when the login is tried.
        QTest::newRow("no saved address") << true << true << QString() << true << email << true << failed;
        QTest::newRow("check refused") << true << true << u"ada@example.com"_s << false << email << true << failed;
        // Switch, device and address are all in order, but on the password step the unlock is not
        // offered. The login is not tried in this row, so its outcome text is not used.
        QTest::newRow("created on the password step")
            << true << true << u"ada@example.com"_s << true << int(AuthMode::password) << false << QString();
    }
    void biometricUnlock()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, supported);
        QFETCH(QString, saved);
        QFETCH(bool, checkPasses);
        QFETCH(int, createdIn);
        QFETCH(bool, available);
        QFETCH(QString, outcome);

        auto platform = std::make_shared<FakeBiometricAuthenticator>();
        platform->supported = supported;
        platform->answer = checkPasses;
        // The fake platform goes in before the service is reset, so the service starts again with
        // the fake in place and keeps nothing from an earlier row.
        BiometricAuthenticator::setInstance(platform);
        BiometricAuthService::resetForTesting();
        // The settings are written just when the row wants them. An absent key stands for
        // "switched off" or "no saved address", and both have to be in place before the flow is
        // made.
        if (enabled)
            KeyValueStore::instance().setBool(BiometricAuthService::kEnabledKey, true);
        if (!saved.isEmpty())
            KeyValueStore::instance().setString(BiometricAuthService::kUserEmailKey, saved);

        auto flow = makeFlow(AuthMode(createdIn), QString());
        QVERIFY(run(flow->_checkBiometricAvailability()));
        QCOMPARE(flow->biometricAvailable(), available);

        if (AuthMode(createdIn) == AuthMode::email) {
            QVERIFY(run(flow->_handleBiometricLogin()));
            QVERIFY(!flow->isLoading());
            if (outcome.isEmpty()) {
                QVERIFY(!flow->hasError());
                // A passed check does not sign the person in. It fills in the saved address and
                // moves to the password step, much as if the address had been typed.
                QCOMPARE(flow->emailText(), saved);
                QCOMPARE(flow->mode(), AuthMode::password);
                QCOMPARE(flow->email(), saved);
                QCOMPARE(events(u"auth_login_biometric_succeeded"_s).size(), 1);
            } else {
                QCOMPARE(flow->errorMessage(), outcome);
                QCOMPARE(flow->mode(), AuthMode::email);
                QCOMPARE(events(u"auth_login_biometric_failed"_s).size(), 1);
            }
        }
        // Both are process-wide and are not touched by cleanup(), so the fake is taken out here
        // and the service reset before other tests run.
        BiometricAuthenticator::setInstance(nullptr);
        BiometricAuthService::resetForTesting();
    }

    void closedFlowDoesNotReportSuccess()
    {
        const auto demo = server().demo();
        acceptSignIn(demo.userId, demo.email);
        auto flow = makeFlow(AuthMode::password, demo.email);
        flow->setPasswordText(u"x"_s);
        TaskProbe<void> task(flow->_handleSubmit());
        // The flow is destroyed while its submit is still under way, as when the screen is closed
        // during the sign-in. The probe owns the task, so the coroutine runs on and has to finish
        // without the flow it was started from.
        flow.reset();
        QVERIFY(task.wait());
        // The credentials are still stored for the next start.
        QCOMPARE(stored(u"user_email"_s), std::optional(demo.email));
    }
};

// Runs the tests with a QCoreApplication: the coroutines and the loopback traffic need an event
// loop, but no window is opened. The .moc include after it is needed because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUnifiedAuthFlow)
#include "tst_unified_auth_flow.moc"
