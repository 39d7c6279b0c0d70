/*
 * Supplies the placeholder identity client and turns the service's error type names into codes and
 * C++ exceptions. Apart from signing out, the placeholder's operations fail with an AuthException
 * of code Other, which reaches the caller when it awaits the task. For a refusal, raise picks the
 * exception class by type name, and that exception's constructor calls back into
 * authErrorOfRefusal for its code, so the class and the code come from two separate lists.
 */
#include "identity_client.h"

#include "platform_services.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana {

IdentityClient &IdentityClient::instance()
{
    return PlatformServices::current().identityClient();
}

QCoro::Task<> UnconfiguredIdentityClient::configure(QString)
{
    throw AuthException(u"No identity client is available in this build"_s);
    // Never reached, but its presence makes this function a coroutine. Without it the exception
    // would leave the call itself instead of being kept in the task until awaited.
    co_return;
}

QCoro::Task<AuthSession> UnconfiguredIdentityClient::fetchAuthSession(bool)
{
    throw AuthException(u"Amplify has not been configured"_s);
    co_return AuthSession{};
}

QCoro::Task<> UnconfiguredIdentityClient::signOut()
{
    // Succeeds where the other operations throw, so sign-out code can run even with no client
    // configured.
    co_return;
}

namespace {
[[noreturn]] void notConfigured()
{
    throw AuthException(u"Amplify has not been configured"_s);
}
} // namespace

QCoro::Task<QList<AuthUserAttribute>> UnconfiguredIdentityClient::fetchUserAttributes()
{
    notConfigured();
    co_return {};
}

QCoro::Task<SignInResult> UnconfiguredIdentityClient::signInWithWebUI(QString, bool)
{
    notConfigured();
    co_return {};
}

QCoro::Task<SignUpResult> UnconfiguredIdentityClient::signUp(QString, QString, QList<AuthUserAttribute>)
{
    notConfigured();
    co_return {};
}

QCoro::Task<SignUpResult> UnconfiguredIdentityClient::confirmSignUp(QString, QString)
{
    notConfigured();
    co_return {};
}

QCoro::Task<> UnconfiguredIdentityClient::resendSignUpCode(QString)
{
    notConfigured();
    co_return;
}

QCoro::Task<SignInResult> UnconfiguredIdentityClient::signIn(QString, QString)
{
    notConfigured();
    co_return {};
}

QCoro::Task<ResetPasswordResult> UnconfiguredIdentityClient::resetPassword(QString)
{
    notConfigured();
    co_return {};
}

QCoro::Task<> UnconfiguredIdentityClient::confirmResetPassword(QString, QString, QString)
{
    notConfigured();
    co_return;
}

QCoro::Task<> UnconfiguredIdentityClient::deleteUser()
{
    notConfigured();
    co_return;
}

AuthError authErrorOfServiceType(const QString &type)
{
    // Built once, on the first call. Keys match exactly, including case.
    static const QHash<QString, AuthError> codes{
        {u"UsernameExistsException"_s, AuthError::UsernameExists},
        {u"UserNotFoundException"_s, AuthError::UserNotFound},
        {u"UserNotConfirmedException"_s, AuthError::UserNotConfirmed},
        {u"NotAuthorizedException"_s, AuthError::NotAuthorized},
        {u"LimitExceededException"_s, AuthError::LimitExceeded},
        {u"InvalidPasswordException"_s, AuthError::InvalidPassword},
        {u"CodeMismatchException"_s, AuthError::CodeMismatch},
        {u"ExpiredCodeException"_s, AuthError::ExpiredCode},
        {u"InvalidParameterException"_s, AuthError::InvalidParameter},
        {u"TooManyRequestsException"_s, AuthError::TooManyRequests},
        {u"PasswordResetRequiredException"_s, AuthError::PasswordResetRequired},
    };
    return codes.value(type, AuthError::ServiceOther);
}

AuthError authErrorOfRefusal(const QString &type, const QString &message)
{
    const auto code = authErrorOfServiceType(type);
    // Both the type and the wording must match: InvalidParameterException with "User is already
    // confirmed" gives AlreadyConfirmed, while the same words under NotAuthorizedException stay
    // NotAuthorized.
    if (code == AuthError::InvalidParameter && message.contains(u"already confirmed"_s))
        return AuthError::AlreadyConfirmed;
    return code;
}

void IdentityServiceException::raise(const QString &type, const QString &message)
{
// The class name doubles as the text compared with the type, so a subclass must be spelled exactly
// as the service spells its error.
#define TOVANA_RAISE(Name)                                                                                             \
    if (type == QLatin1String(#Name))                                                                                  \
        throw Name(message);
    // A type absent from this list falls through to the plain IdentityServiceException, which
    // still carries the type's name.
    TOVANA_RAISE(UsernameExistsException)
    TOVANA_RAISE(UserNotFoundException)
    TOVANA_RAISE(UserNotConfirmedException)
    TOVANA_RAISE(NotAuthorizedException)
    TOVANA_RAISE(LimitExceededException)
    TOVANA_RAISE(InvalidPasswordException)
    TOVANA_RAISE(CodeMismatchException)
    TOVANA_RAISE(ExpiredCodeException)
    TOVANA_RAISE(InvalidParameterException)
    TOVANA_RAISE(TooManyRequestsException)
    TOVANA_RAISE(PasswordResetRequiredException)
#undef TOVANA_RAISE
    throw IdentityServiceException(type, message);
}

} // namespace tovana
