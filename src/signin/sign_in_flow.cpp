/*
 * Drives e-mail sign-in from the account lookup to a stored session. A submitted address goes to
 * lookUp, which either requests the next mode through modeRequested or opens the code
 * verification. signIn first tries to take over a live session of the same account, then signs in
 * with the password, stores the session and the user id, and emits succeeded. The biometric path
 * only recovers an address and hands over to the password step. The coroutines share one form and
 * one status object, and the flow can be destroyed while one of them is suspended, which is what
 * the QPointer named self detects.
 */
#include "sign_in_flow.h"

#include "foundation/app_services.h"

#include "auth_error_text.h"
#include "auth_flow_status.h"
#include "biometric_auth_service.h"
#include "code_verification.h"
#include "email_form.h"
#include "session_establisher.h"
#include "signin_analytics.h"
#include "signin_logging.h"
#include "unified_auth_flow_support.h"
#include "user_lookup_service.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "foundation/user_service.h"
#include "platform/identity_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

using namespace auth_flow_detail;

// Keeps its collaborators without taking ownership: nothing is reparented here, and form, status
// and verification sit in QPointer members that turn null when their object is deleted.
SignInFlow::SignInFlow(AppServices &services, EmailForm *form, AuthFlowStatus *status, CodeVerification *verification,
                       QObject *parent)
    : QObject(parent)
    , _services(&services)
    , _form(form)
    , _status(status)
    , _verification(verification)
{
}

// ---- the e-mail step ------------------------------------------------------

QCoro::Task<> SignInFlow::submitEmail()
{
    // A rejected form ends the step before the loading flag or the old error text is touched.
    if (!_form->validate())
        co_return;
    _status->setLoading(true);
    _status->setErrorMessage(std::nullopt);
    // The lookup gets the address without surrounding spaces and in lower case, so two spellings
    // that differ only in those ways ask for the same account.
    const QString address = _form->emailText().trimmed().toLower();
    co_await lookUp(address);
}

// Takes the address by value because the coroutine still needs it after suspending, when a
// caller's string could be gone. Three outcomes follow: an unknown address requests signup mode,
// an unconfirmed account opens the code verification, and a confirmed one requests password mode.
QCoro::Task<> SignInFlow::lookUp(QString email)
{
    QPointer<SignInFlow> self(this);
    // The error is carried out of the handler and dealt with below, after the check that the flow
    // still exists.
    std::exception_ptr failure;
    try {
        trackSignInEvent(u"email_submitted"_s, {{u"flow"_s, u"unified_auth"_s}});
        UserLookupService lookup;
        auto check = lookup.checkUserExists(email);
        const auto result = co_await std::move(check);
        if (!self)
            co_return;
        if (!result.exists) {
            Q_EMIT modeRequested(AuthMode::signup, email);
            trackSignInEvent(u"user_exists_check"_s, {{u"exists"_s, false}});
        } else if (result.needsVerification) {
            // Loading ends before the verification is shown, so the page is not busy behind it;
            // the call at the end then changes nothing.
            _status->setLoading(false);
            _verification->show(email);
            trackSignInEvent(u"user_exists_check"_s, {{u"exists"_s, true},
                                                      {u"needs_verification"_s, true},
                                                      {u"action"_s, u"showing_verification_dialog"_s}});
        } else {
            Q_EMIT modeRequested(AuthMode::password, email);
            trackSignInEvent(u"user_exists_check"_s, {{u"exists"_s, true}, {u"needs_verification"_s, false}});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked again because the catch path arrives here straight from the await, without passing
    // the check inside the try.
    if (!self)
        co_return;
    if (failure) {
        _status->setErrorMessage(AuthErrorText::failureText(AuthErrorText::Action::EmailCheck));
        trackSignInEvent(u"email_check_error"_s, {{u"error"_s, errorText(failure)}});
    }
    _status->setLoading(false);
}

// ---- the password step ----------------------------------------------------

void SignInFlow::_handleAuthNextStep(const QString &nextStep)
{
    // A sign-in that needs a further step is not an error: the user gets a warning toast and the
    // status error text stays empty. A step other than these two is shown by its raw name.
    if (nextStep == QLatin1StringView(AuthNextStep::ConfirmSignUp))
        toast(u"Please verify your email before signing in"_s, ToastHub::Type::Warning);
    else if (nextStep == QLatin1StringView(AuthNextStep::ResetPassword))
        toast(u"Password reset required"_s, ToastHub::Type::Warning);
    else
        toast(u"Additional steps required: "_s + nextStep, ToastHub::Type::Warning);
}

// Returns true only after the live session of this address has been stored. Both a session that
// cannot be adopted and a flow destroyed during the wait give false, and in either case nothing is
// stored. Errors from the calls pass on to signIn, which treats them differently on its first and
// second attempt.
QCoro::Task<bool> SignInFlow::_adoptSession(QString address)
{
    QPointer<SignInFlow> self(this);
    auto adoptable = adoptableSession(address);
    if (!co_await std::move(adoptable) || !self)
        co_return false;
    auto store = SessionEstablisher::storeSignedInSession(*_services, address);
    const auto token = co_await std::move(store);
    qCDebug(lcSignIn).noquote() << kLogTag << "Adopted the live session, token length" << token.size();
    co_return true;
}

// Static, with everything it needs passed in, so it does not depend on the flow object surviving
// its awaits. The backend's id is preferred; the identity account's "sub" attribute is used only
// when the backend path throws before the id is saved and set. An empty id from the backend is
// logged and does not lead to the fallback.
QCoro::Task<> SignInFlow::_storeUserId(AppServices &services, QPointer<QObject> owner, QString token)
{
    auto &prefs = services.preferences();
    // A flag is needed because C++ does not allow co_await inside a catch handler, and the
    // fallback has to await.
    bool idFailed = false;
    try {
        UserService users;
        auto idTask = users.getUserId(owner, token);
        const auto userId = co_await std::move(idTask);
        if (!userId.isEmpty()) {
            co_await prefs.saveUserId(userId);
            services.productAnalytics().setUserId(userId);
            // The user record is only a cache. Its own try keeps a failed fetch from reaching the
            // outer handler, which would replace the id just saved with the subject id.
            try {
                auto dataTask = users.getUserData(owner, userId, token);
                const auto user = co_await std::move(dataTask);
                StorageService::saveUserData(user);
            } catch (const std::exception &error) {
                qCDebug(lcSignIn).noquote() << kLogTag << "Could not cache the user record:" << error.what();
            }
        } else {
            qCDebug(lcSignIn).noquote() << kLogTag << "The backend gave no user id";
        }
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << kLogTag << "Could not learn the user id:" << error.what();
        idFailed = true;
    }
    if (!idFailed)
        co_return;
    try {
        const auto attributes = co_await services.identityClient().fetchUserAttributes();
        const auto subject = attributeValue(attributes, u"sub"_s);
        co_await prefs.saveUserId(subject);
        services.productAnalytics().setUserId(subject);
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << kLogTag << "Could not read the subject id:" << error.what();
    }
}

// The order is adopt, sign in, store the session, store the user id, then announce success. Errors
// of all these steps land in one handler, and a refusal because someone is already signed in gets
// one more adoption attempt before it is reported.
QCoro::Task<> SignInFlow::signIn()
{
    if (!_form->validate())
        co_return;
    _status->setLoading(true);
    _status->setErrorMessage(std::nullopt);

    QPointer<SignInFlow> self(this);
    // Address and password are copied before the first await, so edits to the form during the wait
    // do not change what is sent.
    const QString address = _form->email();
    const QString password = _form->passwordText();
    // Captures the guarded pointer by value, so a call after the flow is gone does nothing. Both
    // adoption paths and the password path end through it.
    const auto succeed = [self] {
        if (self) {
            Q_EMIT self->succeeded();
            self->_status->setLoading(false);
        }
    };

    std::exception_ptr failure;
    try {
        qCDebug(lcSignIn).noquote() << kLogTag << "Checking for an existing session";
        auto adopt = _adoptSession(address);
        if (co_await std::move(adopt)) {
            succeed();
            co_return;
        }

        trackSignInEvent(u"auth_login_attempted"_s, {{u"method"_s, u"email"_s}});
        qCDebug(lcSignIn).noquote() << kLogTag << "Signing in";
        const auto result = co_await _services->identityClient().signIn(address, password);
        // No exception was thrown, but the account is not signed in yet, so no session is stored
        // and succeeded is not emitted.
        if (!result.isSignedIn) {
            if (self) {
                _handleAuthNextStep(result.nextStep);
                _status->setLoading(false);
            }
            co_return;
        }

        auto store = SessionEstablisher::storeSignedInSession(*_services, address);
        const auto token = co_await std::move(store);
        qCDebug(lcSignIn).noquote() << kLogTag << "Signed in, token length" << token.size();
        // Awaited before success is announced, so listeners of succeeded run after the attempt to
        // store the id has finished.
        auto storeId = _storeUserId(*_services, QPointer<QObject>(self.data()), token);
        co_await std::move(storeId);

        trackSignInEvent(u"auth_login_succeeded"_s, {{u"method"_s, u"email"_s}});
        if (self)
            succeed();
        else
            qCDebug(lcSignIn).noquote() << kLogTag << "Signed in after the flow closed";
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // The service refuses a sign-in while someone is signed in: adopt that
    // session, but only when it is this account's.
    bool alreadySignedIn = false;
    // Rethrowing is how the stored exception's type is examined. Other exception types are dropped
    // here on purpose, since failure still holds them for the report below.
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException &error) {
        alreadySignedIn = error.code() == AuthError::AlreadySignedIn;
    } catch (...) {
    }
    if (alreadySignedIn) {
        // When this attempt fails or finds another account's session, adopted stays false and the
        // original sign-in error is the one reported.
        bool adopted = false;
        try {
            auto adopt = _adoptSession(address);
            adopted = co_await std::move(adopt);
        } catch (const std::exception &error) {
            qCDebug(lcSignIn).noquote() << kLogTag << "Could not adopt the session:" << error.what();
        }
        if (adopted) {
            succeed();
            co_return;
        }
    }

    if (!self)
        co_return;
    _reportFailure(failure);
    _status->setLoading(false);
}

// Chooses the user's text and the analytics properties by exception type. A refusal by the service
// shows its own text and sends its type and message; every other failure shows the general sign-in
// text.
void SignInFlow::_reportFailure(std::exception_ptr failure)
{
    const auto unknown = [&] {
        qCDebug(lcSignIn).noquote() << kLogTag << "Sign-in failed:" << errorText(failure);
        _status->setErrorMessage(AuthErrorText::failureText(AuthErrorText::Action::SignIn));
        trackSignInEvent(u"auth_login_error"_s, {{u"error"_s, errorText(failure)}});
    };
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException &error) {
        // These two codes arrive as AuthException as well, but they are treated like unknown
        // errors and get the general text instead of the exception's own.
        if (error.code() == AuthError::Unreachable || error.code() == AuthError::Unreadable) {
            unknown();
            return;
        }
        const auto type = AuthErrorText::typeName(error);
        qCDebug(lcSignIn).noquote() << kLogTag << "Sign-in refused:" << type;
        _status->setErrorMessage(AuthErrorText::textOf(error));
        trackSignInEvent(u"auth_login_error"_s, {{u"error_type"_s, type}, {u"error_message"_s, error.message()}});
    } catch (...) {
        unknown();
    }
}

// ---- biometric unlock -----------------------------------------------------

QCoro::Task<> SignInFlow::checkBiometricAvailability()
{
    // Availability is worked out only on the e-mail step; in another mode the last value stays as
    // it is.
    if (_form->mode() != AuthMode::email)
        co_return;
    QPointer<SignInFlow> self(this);
    auto &service = BiometricAuthService::instance();
    const bool enabled = service.isBiometricEnabled();
    const bool supported = co_await service.isDeviceSupported();
    if (!self)
        co_return;
    // Both the stored setting and the device must agree. With enabled true and supported false the
    // result is false, which equals the initial value, so a first check emits no signal.
    const bool available = enabled && supported;
    if (available != _biometricAvailable) {
        _biometricAvailable = available;
        Q_EMIT biometricAvailableChanged();
    }
}

// Success here does not sign anyone in. It fills the e-mail field and requests the password step,
// where signIn does the rest. An exception and an empty result get different texts and events.
QCoro::Task<> SignInFlow::biometricLogin()
{
    _status->setErrorMessage(std::nullopt);
    _status->setLoading(true);
    QPointer<SignInFlow> self(this);
    std::optional<QString> address;
    std::exception_ptr failure;
    try {
        address = co_await BiometricAuthService::instance().tryBiometricLogin();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _status->setErrorMessage(u"Authentication error. Please try again."_s);
        trackSignInEvent(u"auth_login_biometric_error"_s, {{u"error"_s, errorText(failure)}});
    } else if (!address) {
        _status->setErrorMessage(u"Biometric authentication failed"_s);
        trackSignInEvent(u"auth_login_biometric_failed"_s);
    } else {
        // The field is filled before the mode change is requested, so listeners already find the
        // address in the form.
        _form->setEmailText(*address);
        Q_EMIT modeRequested(AuthMode::password, *address);
        trackSignInEvent(u"auth_login_biometric_succeeded"_s);
    }
    _status->setLoading(false);
}

} // namespace tovana
