#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tovana {

// What kind of failure an AuthException is. Callers decide by this code,
// never by the wording: the service words one refusal several ways depending
// on its settings, and the client's own texts are diagnostics.
enum class AuthError {
    Other,           // an identity-layer failure without a kind of its own
    AlreadySignedIn, // a sign-in was asked for while a session is signed in
    Unauthorized,    // the session cannot be used (IdentityUnauthorizedException)
    Cancelled,       // the person closed the hosted sign-in page
    Unreachable,     // the service could not be reached
    Unreadable,      // the service's answer could not be read
    // The service's own refusals, one per error type it names.
    UsernameExists,
    UserNotFound,
    UserNotConfirmed,
    NotAuthorized,
    LimitExceeded,
    InvalidPassword,
    CodeMismatch,
    ExpiredCode,
    InvalidParameter,
    AlreadyConfirmed, // an InvalidParameter refusal of a new code for a confirmed account
    TooManyRequests,
    PasswordResetRequired,
    ServiceOther, // a refusal of a type without a code of its own
};

// The code of the service's error type ("UsernameExistsException", ...);
// ServiceOther for a type without one.
[[nodiscard]] AuthError authErrorOfServiceType(const QString &type);
// The code of one refusal: its type's, or a finer one where the service marks
// the case by its words alone (a confirmed account's InvalidParameter).
[[nodiscard]] AuthError authErrorOfRefusal(const QString &type, const QString &message);

// Errors raised by the identity service's client. AuthException is the
// identity layer's authentication-error family; IdentityUnauthorizedException
// its "unauthorized" member (not the backend's 401).
class AuthException : public std::runtime_error
{
public:
    explicit AuthException(const QString &message, AuthError code = AuthError::Other)
        : std::runtime_error(message.toStdString())
        , _message(message)
        , _code(code)
    {
    }
    [[nodiscard]] QString message() const { return _message; }
    [[nodiscard]] AuthError code() const { return _code; }
    // The error type the service named; empty when the service gave no verdict.
    [[nodiscard]] QString serviceType() const { return _serviceType; }

protected:
    AuthException(const QString &message, AuthError code, const QString &serviceType)
        : AuthException(message, code)
    {
        _serviceType = serviceType;
    }

private:
    QString _message;
    AuthError _code;
    QString _serviceType;
};

class IdentityUnauthorizedException : public AuthException
{
public:
    explicit IdentityUnauthorizedException(const QString &message)
        : AuthException(message, AuthError::Unauthorized)
    {
    }
};

// No usable answer from the identity service: it could not be reached (no
// connection, a time-out) or what came back is not its JSON (an HTML page, a
// cut-off or oversized body, a failure status without the service's error
// type). Unlike IdentityServiceException this is not the service's verdict
// on the request, so callers must not read it as one ("no such account",
// "wrong password").
class IdentityTransportException : public AuthException
{
public:
    enum class Kind { Unreachable, Unreadable };

    IdentityTransportException(Kind kind, const QString &message)
        : AuthException(message, kind == Kind::Unreachable ? AuthError::Unreachable : AuthError::Unreadable)
        , _kind(kind)
    {
    }
    [[nodiscard]] Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// An error the identity service answered with, carrying the service's own
// error type ("UsernameExistsException", "CodeMismatchException", ...) so
// callers can tell the kinds apart. The named subclasses below let callers
// catch one kind; any other type stays an IdentityServiceException.
class IdentityServiceException : public AuthException
{
public:
    IdentityServiceException(const QString &type, const QString &message)
        : AuthException(message, authErrorOfRefusal(type, message), type)
    {
    }
    [[nodiscard]] QString type() const { return serviceType(); }

    // Raises the subclass that matches the service's error type.
    [[noreturn]] static void raise(const QString &type, const QString &message);
};

#define TOVANA_IDENTITY_ERROR(Name)                                                                                    \
    class Name : public IdentityServiceException                                                                       \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const QString &message)                                                                          \
            : IdentityServiceException(QStringLiteral(#Name), message)                                                 \
        {                                                                                                              \
        }                                                                                                              \
    };
TOVANA_IDENTITY_ERROR(UsernameExistsException)
TOVANA_IDENTITY_ERROR(UserNotFoundException)
TOVANA_IDENTITY_ERROR(UserNotConfirmedException)
TOVANA_IDENTITY_ERROR(NotAuthorizedException)
TOVANA_IDENTITY_ERROR(LimitExceededException)
TOVANA_IDENTITY_ERROR(InvalidPasswordException)
TOVANA_IDENTITY_ERROR(CodeMismatchException)
TOVANA_IDENTITY_ERROR(ExpiredCodeException)
TOVANA_IDENTITY_ERROR(InvalidParameterException)
TOVANA_IDENTITY_ERROR(TooManyRequestsException)
TOVANA_IDENTITY_ERROR(PasswordResetRequiredException)
#undef TOVANA_IDENTITY_ERROR

// The person closed the hosted sign-in page (or it never came back).
class UserCancelledException : public AuthException
{
public:
    explicit UserCancelledException(const QString &message)
        : AuthException(message, AuthError::Cancelled)
    {
    }
};

struct AuthUserAttribute
{
    QString key;
    QString value;
};

// Next steps the service can name after a sign-up, sign-in or reset.
namespace AuthNextStep {
inline constexpr auto Done = "DONE";
inline constexpr auto ConfirmSignUp = "CONFIRM_SIGN_UP";
inline constexpr auto ResetPassword = "RESET_PASSWORD";
inline constexpr auto ConfirmResetPasswordWithCode = "CONFIRM_RESET_PASSWORD_WITH_CODE";
inline constexpr auto NewPasswordRequired = "CONFIRM_SIGN_IN_WITH_NEW_PASSWORD";
} // namespace AuthNextStep

struct SignUpResult
{
    bool isSignUpComplete = false;
    QString nextStep; // AuthNextStep name
    QString userId;   // the new account's subject when the service gives it
};

struct SignInResult
{
    bool isSignedIn = false;
    QString nextStep; // AuthNextStep name, or the service's own name for other steps
};

struct ResetPasswordResult
{
    bool isPasswordReset = false;
    QString nextStep;
};

// The tokens of a signed-in session: either a raw ID token or the error the
// identity service gave when asked for them.
struct UserPoolTokens
{
    QString idToken;
    QString accessToken;
    QString refreshToken;
};

struct AuthSession
{
    bool isSignedIn = false;
    std::optional<UserPoolTokens> tokens; // empty when tokensError is set
    QString tokensError;                  // non-empty when the tokens are an error

    [[nodiscard]] bool hasTokenError() const { return !tokensError.isEmpty() || !tokens; }
};

// The identity service's client as the app uses it. The session operations
// raise AuthException (or a subclass) on failure.
class IdentityClient
{
public:
    virtual ~IdentityClient() = default;

    [[nodiscard]] virtual bool isConfigured() const = 0;
    // Configures the client from its JSON document; raises AuthException when it is unusable.
    virtual QCoro::Task<> configure(QString configurationJson) = 0;

    virtual QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) = 0;
    virtual QCoro::Task<> signOut() = 0;

    // The signed-in user's attributes ("sub", "email", "name", "given_name",
    // "family_name", "identities", ...).
    virtual QCoro::Task<QList<AuthUserAttribute>> fetchUserAttributes() = 0;
    // Hosted-page sign-in with a social provider ("Google") in the system
    // browser; UserCancelledException when the page does not come back.
    virtual QCoro::Task<SignInResult> signInWithWebUI(QString provider, bool preferPrivateSession) = 0;
    virtual QCoro::Task<SignUpResult> signUp(QString username, QString password,
                                             QList<AuthUserAttribute> attributes) = 0;
    virtual QCoro::Task<SignUpResult> confirmSignUp(QString username, QString code) = 0;
    virtual QCoro::Task<> resendSignUpCode(QString username) = 0;
    virtual QCoro::Task<SignInResult> signIn(QString username, QString password) = 0;
    virtual QCoro::Task<ResetPasswordResult> resetPassword(QString username) = 0;
    virtual QCoro::Task<> confirmResetPassword(QString username, QString newPassword, QString code) = 0;
    virtual QCoro::Task<> deleteUser() = 0;

    // The current composition root's client.
    static IdentityClient &instance();
};

// The client used until a real one is installed: never configured, never signed in.
class UnconfiguredIdentityClient final : public IdentityClient
{
public:
    bool isConfigured() const override { return false; }
    QCoro::Task<> configure(QString configurationJson) override;
    QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<QList<AuthUserAttribute>> fetchUserAttributes() override;
    QCoro::Task<SignInResult> signInWithWebUI(QString provider, bool preferPrivateSession) override;
    QCoro::Task<SignUpResult> signUp(QString username, QString password, QList<AuthUserAttribute> attributes) override;
    QCoro::Task<SignUpResult> confirmSignUp(QString username, QString code) override;
    QCoro::Task<> resendSignUpCode(QString username) override;
    QCoro::Task<SignInResult> signIn(QString username, QString password) override;
    QCoro::Task<ResetPasswordResult> resetPassword(QString username) override;
    QCoro::Task<> confirmResetPassword(QString username, QString newPassword, QString code) override;
    QCoro::Task<> deleteUser() override;
};

} // namespace tovana
