/*
 * Handles the step in which an e-mailed code confirms an account. Showing the dialog stores the
 * address that resending and verifying then work on. A confirmed code leads either to the account
 * bootstrap, when the form is still signing up and holds a password, or to the password step. The
 * view is driven through signals, sent after an await only if this object still exists, whereas
 * toasts and analytics do not depend on it.
 */
#include "code_verification.h"

#include "foundation/app_services.h"

#include "account_bootstrap.h"
#include "auth_error_text.h"
#include "email_form.h"
#include "signin_analytics.h"
#include "signin_logging.h"
#include "unified_auth_flow_support.h"

#include "platform/identity_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

using namespace auth_flow_detail;

CodeVerification::CodeVerification(AppServices &services, EmailForm *form, QObject *parent)
    : QObject(parent)
    , _services(&services)
    , _form(form)
{
}

void CodeVerification::show(const QString &email)
{
    if (email.isEmpty()) {
        toast(u"Email is required for verification"_s, ToastHub::Type::Warning);
        return;
    }
    // Stored before the signal, so a slot that reads email() already gets the new address.
    _email = email;
    Q_EMIT dialogRequested(email);
}

QCoro::Task<> CodeVerification::resend()
{
    const QString address = _email;
    if (address.isEmpty()) {
        toast(u"Email is required for verification"_s, ToastHub::Type::Warning);
        co_return;
    }
    trackSignInEvent(u"verification_resend"_s, {{u"email"_s, address}});
    // Nothing after the await touches a member, so this coroutine needs no guard against the
    // object's destruction.
    std::exception_ptr failure;
    try {
        co_await _services->identityClient().resendSignUpCode(address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        toast(u"Failed to resend code. Please try again."_s, ToastHub::Type::Error);
        trackSignInEvent(u"verification_resend_error"_s, {{u"error"_s, errorText(failure)}});
    } else {
        toast(u"Verification code sent! Check your email."_s, ToastHub::Type::Success);
    }
}

QCoro::Task<> CodeVerification::verify(QString code)
{
    // Copied because another dialog may replace _email, or this object may go away, while the
    // confirmation is awaited. The events and the bootstrap must name the address the code was
    // checked for.
    const QString address = _email;
    if (address.isEmpty()) {
        toast(u"Email is required for verification"_s, ToastHub::Type::Warning);
        co_return;
    }
    // Becomes null if this object is destroyed during an await; every later use of a member or
    // signal tests it first.
    QPointer<CodeVerification> self(this);
    const QVariantMap attempt{
        {u"email"_s, address}, {u"auth_method"_s, u"six_digit_code"_s}, {u"auth_step"_s, u"verification_attempt"_s}};
    trackSignInEvent(u"auth_attempt"_s, attempt);

    std::exception_ptr failure;
    bool complete = false;
    try {
        const auto result = co_await _services->identityClient().confirmSignUp(address, code);
        complete = result.isSignUpComplete;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QVariantMap properties{
            {u"email"_s, address}, {u"auth_method"_s, u"six_digit_code"_s}, {u"auth_step"_s, u"verification_failed"_s}};
        // These defaults stand for failures that are no verdict on the code: a service that could
        // not be reached or read, and exceptions other than AuthException. The person then reads
        // "Verification failed. Please try again." and analytics gets "unknown_error" along with
        // the error's text.
        QString message = AuthErrorText::failureText(AuthErrorText::Action::Verification);
        QString reason = u"unknown_error"_s;
        QString error = errorText(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const AuthException &refusal) {
            switch (refusal.code()) {
            case AuthError::CodeMismatch:
                // The dereference relies on the table having words for CodeMismatch; without that
                // entry the optional would be empty here.
                message = *AuthErrorText::textOf(AuthError::CodeMismatch);
                reason = u"invalid_code"_s;
                error = u"code_mismatch"_s;
                break;
            case AuthError::Unreachable:
            case AuthError::Unreadable:
                break;
            default:
                // The service's words name the other refusals (an expired code, ...).
                message = refusal.message();
                reason = u"auth_exception"_s;
                break;
            }
        } catch (...) {
        }
        properties.insert(u"failure_reason"_s, reason);
        properties.insert(u"error"_s, error);
        toast(message, ToastHub::Type::Error);
        // The toast sits under the dialog's veil; the dialog shows the same
        // words and opens its boxes for another try.
        if (self)
            Q_EMIT codeRejected(message);
        trackSignInEvent(u"auth_failure"_s, properties);
        co_return;
    }
    // An answer that neither fails nor completes the sign-up ends here, with no success event and
    // no request to close the dialog.
    if (!complete)
        co_return;

    if (self)
        Q_EMIT closeRequested();
    trackSignInEvent(
        u"auth_success"_s,
        {{u"email"_s, address}, {u"auth_method"_s, u"six_digit_code"_s}, {u"auth_step"_s, u"verification_complete"_s}});

    // `self` is tested before `_form` because the form pointer is a member of this object. A form
    // in signup mode with an empty password gives false, since the bootstrap could not sign in
    // without one, and the person is sent to the password step.
    const bool newSignup = self && _form && _form->mode() == AuthMode::signup && !_form->passwordText().isEmpty();
    if (!newSignup) {
        toast(u"Email verified! Please enter your password to continue."_s, ToastHub::Type::Success);
        if (self)
            Q_EMIT modeRequested(AuthMode::password, address);
        co_return;
    }

    // The form's values are copied now because the form may be gone while the bootstrap runs.
    // `newSignup` has established that both objects exist, and no await lies in between.
    AccountBootstrap::Request request;
    request.origin = AccountBootstrap::Origin::CodeConfirmed;
    request.address = address;
    request.password = _form->passwordText();
    request.firstName = _form->firstNameText();
    request.lastName = _form->lastNameText();
    request.referralCode = _form->referralCode().trimmed();
    std::exception_ptr postFailure;
    try {
        co_await AccountBootstrap::run(*_services, QPointer<QObject>(self.data()), request);
    } catch (...) {
        postFailure = std::current_exception();
    }
    // The code has already confirmed the account, so a failed sign-in is shown as a success with a
    // request for the password. Typing the code again would not help.
    if (postFailure) {
        qCDebug(lcSignIn).noquote() << kLogTag << "Sign-in after the confirmation failed:" << errorText(postFailure);
        toast(u"Account verified! Please enter your password to continue."_s, ToastHub::Type::Success);
        if (self)
            Q_EMIT modeRequested(AuthMode::password, address);
    }
}

} // namespace tovana
