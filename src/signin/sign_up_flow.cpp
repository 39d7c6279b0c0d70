/*
 * Creates an account from the shared form and takes the user to whatever must come next. The
 * address is looked up first: an unconfirmed account gets a new code, a confirmed one an error
 * text, and an unknown address is registered. A registration that is complete at once runs
 * AccountBootstrap, with SignInFlow as the fallback, while one that is not opens the code
 * verification. Errors are collected during the awaits and shown at the end, once the flow is
 * known to exist.
 */
#include "sign_up_flow.h"

#include "foundation/app_services.h"

#include "account_bootstrap.h"
#include "auth_error_text.h"
#include "auth_flow_status.h"
#include "code_verification.h"
#include "email_form.h"
#include "sign_in_flow.h"
#include "signin_analytics.h"
#include "signin_logging.h"
#include "unified_auth_flow_support.h"
#include "user_lookup_service.h"

#include "platform/identity_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

using namespace auth_flow_detail;

// The sign-in flow is held only as a guarded pointer, because it serves as a fallback and may be
// deleted before this flow needs it.
SignUpFlow::SignUpFlow(AppServices &services, EmailForm *form, AuthFlowStatus *status, CodeVerification *verification,
                       SignInFlow *signIn, QObject *parent)
    : QObject(parent)
    , _services(&services)
    , _form(form)
    , _status(status)
    , _verification(verification)
    , _signIn(signIn)
{
}

// Two kinds of failure are kept apart: one from the lookup or the registration becomes an error
// text, while one from the login after a finished registration leads to a plain sign-in.
QCoro::Task<> SignUpFlow::signUp()
{
    if (!_form->validate())
        co_return;
    _status->setLoading(true);
    _status->setErrorMessage(std::nullopt);
    trackSignInEvent(u"auth_signup_attempted"_s, {{u"method"_s, u"email"_s}});

    QPointer<SignUpFlow> self(this);
    // The form is read once, before the first await; the later steps use these copies even if the
    // fields change meanwhile.
    const QString address = _form->email();
    const QString password = _form->passwordText();
    const QString firstName = _form->firstNameText();
    const QString lastName = _form->lastNameText();
    auto &identity = _services->identityClient();

    std::exception_ptr failure;
    bool signUpComplete = false;
    try {
        UserLookupService lookup;
        auto check = lookup.checkUserExists(address);
        const auto existing = co_await std::move(check);
        if (existing.exists && existing.needsVerification) {
            co_await identity.resendSignUpCode(address);
            // The code has been sent by now whether or not the flow survived; only showing the
            // verification depends on it.
            if (self)
                _verification->show(address);
            trackSignInEvent(u"auth_signup_reverification_needed"_s, {{u"email"_s, address}});
        } else if (existing.exists) {
            if (self)
                _status->setErrorMessage(u"Account already exists. Please sign in instead."_s);
            trackSignInEvent(u"auth_signup_user_exists"_s, {{u"email"_s, address}});
        } else {
            // The two name fields are joined by one space: "Ana" and "Lee" register as "Ana Lee".
            const QList<AuthUserAttribute> attributes{{u"email"_s, address}, {u"name"_s, firstName + u' ' + lastName}};
            const auto result = co_await identity.signUp(address, password, attributes);
            if (!result.isSignUpComplete) {
                if (self) {
                    _status->setLoading(false);
                    _verification->show(address);
                }
                trackSignInEvent(u"auth_signup_requires_verification"_s, {{u"next_step"_s, result.nextStep}});
            } else {
                // Only a flag is set here, so the bootstrap runs outside this try and its errors
                // are not reported as a failed sign-up.
                signUpComplete = true;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (signUpComplete) {
        AccountBootstrap::Request request;
        request.origin = AccountBootstrap::Origin::SignUpComplete;
        request.address = address;
        request.password = password;
        request.firstName = firstName;
        request.lastName = lastName;
        std::exception_ptr loginFailure;
        try {
            co_await AccountBootstrap::run(*_services, QPointer<QObject>(self.data()), request);
        } catch (...) {
            loginFailure = std::current_exception();
        }
        // The fallback sits outside the handler because co_await is not allowed in a catch block.
        // signIn reads the form again and sets its own error text; failure is empty on this path,
        // so the code below leaves that text alone.
        if (loginFailure) {
            qCDebug(lcSignIn).noquote() << kLogTag << "Error during post-signup login:" << errorText(loginFailure);
            if (self && _signIn)
                co_await _signIn->signIn();
        }
    }

    // Several awaits may have passed since the last check, so this one guards all remaining use of
    // members.
    if (!self)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AuthException &error) {
            // Connection and unreadable-answer errors get the general sign-up text; other
            // AuthExceptions show the text chosen for that error.
            if (error.code() == AuthError::Unreachable || error.code() == AuthError::Unreadable) {
                _status->setErrorMessage(AuthErrorText::failureText(AuthErrorText::Action::SignUp));
                trackSignInEvent(u"auth_signup_error"_s, {{u"error"_s, errorText(failure)}});
            } else {
                _status->setErrorMessage(AuthErrorText::textOf(error));
                trackSignInEvent(u"auth_signup_error"_s, {{u"error_type"_s, AuthErrorText::typeName(error)},
                                                          {u"error_message"_s, error.message()}});
            }
        } catch (...) {
            _status->setErrorMessage(AuthErrorText::failureText(AuthErrorText::Action::SignUp));
            trackSignInEvent(u"auth_signup_error"_s, {{u"error"_s, errorText(failure)}});
        }
    }
    _status->setLoading(false);
}

} // namespace tovana
