/*
 * Turns identity errors into words for the person and type names for analytics. A code's fixed
 * phrase comes first, and a code without one yields nullopt, which makes the exception overload
 * fall back on the error's own message. The action texts are independent of any error, so the
 * caller decides when a failure calls for one.
 */
#include "auth_error_text.h"

using namespace Qt::StringLiterals;

namespace tovana::AuthErrorText {

std::optional<QString> textOf(AuthError code)
{
    // Codes without words are listed instead of falling under a default, so a compiler that warns
    // about unhandled enumerators can point out a new code.
    switch (code) {
    case AuthError::UsernameExists:
        return u"An account with this email already exists"_s;
    case AuthError::UserNotFound:
        return u"No account found with this email"_s;
    case AuthError::UserNotConfirmed:
        return u"Please verify your email first"_s;
    case AuthError::LimitExceeded:
    case AuthError::TooManyRequests:
        return u"Too many attempts. Please try again later"_s;
    case AuthError::InvalidPassword:
        return u"Password does not meet requirements"_s;
    case AuthError::NotAuthorized:
        return u"Incorrect password"_s;
    case AuthError::CodeMismatch:
        return u"Invalid verification code"_s;
    case AuthError::Other:
    case AuthError::AlreadySignedIn:
    case AuthError::Unauthorized:
    case AuthError::Cancelled:
    case AuthError::Unreachable:
    case AuthError::Unreadable:
    case AuthError::ExpiredCode:
    case AuthError::InvalidParameter:
    case AuthError::AlreadyConfirmed:
    case AuthError::PasswordResetRequired:
    case AuthError::ServiceOther:
        break;
    }
    return std::nullopt;
}

QString textOf(const AuthException &error)
{
    // CodeMismatch gives "Invalid verification code" whatever the message says, while ExpiredCode
    // has no entry and shows the message.
    return textOf(error.code()).value_or(error.message());
}

QString failureText(Action action)
{
    switch (action) {
    case Action::EmailCheck:
        return u"Unable to verify email. Please try again."_s;
    case Action::SignIn:
        return u"Sign in failed. Please try again."_s;
    case Action::SignUp:
        return u"Sign up failed. Please try again."_s;
    case Action::Verification:
        return u"Verification failed. Please try again."_s;
    }
    // Reached only by a value outside the enumerators.
    return u"Sign in failed. Please try again."_s;
}

QString typeName(const AuthException &error)
{
    // The cases listed here ignore any service type the error carries; only the default goes on to
    // read it.
    switch (error.code()) {
    case AuthError::Unauthorized:
        return u"IdentityUnauthorizedException"_s;
    case AuthError::Cancelled:
        return u"UserCancelledException"_s;
    case AuthError::Other:
    case AuthError::AlreadySignedIn:
    case AuthError::Unreachable:
    case AuthError::Unreadable:
        return u"AuthException"_s;
    default:
        break;
    }
    // The service's refusals carry the type it named.
    return error.serviceType().isEmpty() ? u"AuthException"_s : error.serviceType();
}

} // namespace tovana::AuthErrorText
