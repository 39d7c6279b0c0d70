/*
 * Answers the app's identity calls from values and hooks a test sets. An account operation first
 * adds its line to calls, then throws if it has no hook, and otherwise gives what the hook gives;
 * session fetches and sign-outs are counted instead. The signedIn flag ties them together:
 * sign-ins raise it, sign-out and deletion clear it, and the session fetch reports it. The guard
 * places one such client in AppServices and takes it out again.
 */
#include "fake_identity_client.h"

#include "foundation/app_services.h"

using namespace Qt::StringLiterals;

namespace tovana::test {

QCoro::Task<> FakeIdentityClient::configure(QString configurationJson)
{
    // Kept before the failure check, so a test can also read a configuration that was refused.
    lastConfiguration = configurationJson;
    if (configureFails)
        throw AuthException(u"Invalid configuration"_s);
    configured = true;
    co_return;
}

QCoro::Task<AuthSession> FakeIdentityClient::fetchAuthSession(bool forceRefresh)
{
    // Counts attempts, failed ones included. One plain and one forced fetch give fetchCount 2 and
    // forcedFetchCount 1.
    ++fetchCount;
    if (forceRefresh)
        ++forcedFetchCount;
    // Checked before tokensError and before any token changes, so a failed forced refresh leaves
    // idToken as it was.
    if (!fetchError.isEmpty()) {
        if (fetchErrorIsUnauthorized)
            throw IdentityUnauthorizedException(fetchError);
        throw AuthException(fetchError);
    }
    AuthSession session;
    session.isSignedIn = signedIn;
    // The session can say it is signed in and still carry an error in place of tokens; a forced
    // refresh then replaces nothing.
    if (!tokensError.isEmpty()) {
        session.tokensError = tokensError;
    } else if (signedIn) {
        // Like the real client, a forced refresh replaces the session's tokens.
        if (forceRefresh && !refreshedIdToken.isEmpty())
            idToken = refreshedIdToken;
        session.tokens = UserPoolTokens{idToken, {}, {}};
    }
    co_return session;
}

QCoro::Task<> FakeIdentityClient::signOut()
{
    ++signOutCount;
    // A failed sign-out is counted but leaves the user signed in.
    if (signOutFails)
        throw AuthException(u"Network error while signing out"_s);
    signedIn = false;
    co_return;
}

namespace {
[[noreturn]] void notScripted(const QString &operation)
{
    throw AuthException(u"not scripted: "_s + operation);
}
} // namespace

QCoro::Task<QList<AuthUserAttribute>> FakeIdentityClient::fetchUserAttributes()
{
    calls << u"fetchUserAttributes"_s;
    if (!attributesError.isEmpty())
        throw AuthException(attributesError);
    auto copy = attributes;
    co_return copy;
}

QCoro::Task<SignInResult> FakeIdentityClient::signInWithWebUI(QString provider, bool preferPrivateSession)
{
    // The hook is given only the provider, so a test sees the private or shared choice here alone,
    // as in "signInWithWebUI:X:private".
    calls << u"signInWithWebUI:%1:%2"_s.arg(provider, preferPrivateSession ? u"private"_s : u"shared"_s);
    if (!onSignInWithWebUI)
        notScripted(u"signInWithWebUI"_s);
    const auto result = onSignInWithWebUI(provider);
    if (result.isSignedIn)
        signedIn = true;
    co_return result;
}

QCoro::Task<SignUpResult> FakeIdentityClient::signUp(QString username, QString password,
                                                     QList<AuthUserAttribute> attributes)
{
    calls << u"signUp:"_s + username;
    if (!onSignUp)
        notScripted(u"signUp"_s);
    co_return onSignUp(username, password, attributes);
}

QCoro::Task<SignUpResult> FakeIdentityClient::confirmSignUp(QString username, QString code)
{
    calls << u"confirmSignUp:%1:%2"_s.arg(username, code);
    if (!onConfirmSignUp)
        notScripted(u"confirmSignUp"_s);
    co_return onConfirmSignUp(username, code);
}

QCoro::Task<> FakeIdentityClient::resendSignUpCode(QString username)
{
    calls << u"resendSignUpCode:"_s + username;
    if (!onResendSignUpCode)
        notScripted(u"resendSignUpCode"_s);
    onResendSignUpCode(username);
    co_return;
}

QCoro::Task<SignInResult> FakeIdentityClient::signIn(QString username, QString password)
{
    calls << u"signIn:"_s + username;
    if (!onSignIn)
        notScripted(u"signIn"_s);
    const auto result = onSignIn(username, password);
    // A result that is not signed in, such as one asking for a further step, leaves the flag alone
    // rather than clearing it.
    if (result.isSignedIn)
        signedIn = true;
    co_return result;
}

QCoro::Task<ResetPasswordResult> FakeIdentityClient::resetPassword(QString username)
{
    calls << u"resetPassword:"_s + username;
    if (!onResetPassword)
        notScripted(u"resetPassword"_s);
    co_return onResetPassword(username);
}

QCoro::Task<> FakeIdentityClient::confirmResetPassword(QString username, QString newPassword, QString code)
{
    calls << u"confirmResetPassword:%1:%2"_s.arg(username, code);
    if (!onConfirmResetPassword)
        notScripted(u"confirmResetPassword"_s);
    onConfirmResetPassword(username, newPassword, code);
    co_return;
}

QCoro::Task<> FakeIdentityClient::deleteUser()
{
    calls << u"deleteUser"_s;
    if (!onDeleteUser)
        notScripted(u"deleteUser"_s);
    // Runs before the flag is cleared, so a hook that throws leaves the user signed in.
    onDeleteUser();
    signedIn = false;
    co_return;
}

FakeIdentityGuard::FakeIdentityGuard()
    : _client(std::make_shared<FakeIdentityClient>())
{
    AppServices::current().setIdentityClient(_client);
}

FakeIdentityGuard::~FakeIdentityGuard()
{
    // Leaves no client set, rather than the one that was there before the guard.
    AppServices::current().setIdentityClient(nullptr);
}

} // namespace tovana::test
