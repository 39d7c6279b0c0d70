// UnifiedAuthFlowState, the sign-up side: creating the account, and the
// e-mail code that confirms it with the sign-in and backend steps after it.
#include "unified_auth_flow_state.h"

#include "invite_code_service.h"
#include "phone_verification_controller.h"
#include "referral_service.h"
#include "signin_logging.h"
#include "unified_auth_flow_support.h"
#include "user_lookup_service.h"

#include "foundation/preferences.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/identity_client.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana {

using namespace auth_flow_detail;

// ---- the sign-up step -----------------------------------------------------

QCoro::Task<> UnifiedAuthFlowState::_handleSignup()
{
    // Looks the address up before registering it, then takes one of three ways: a new code for an
    // unconfirmed account, an error text for a confirmed one, or a registration. A registration
    // that completes at once goes on to postSignupLogin, otherwise the code dialog opens and
    // _verifyCode carries on from there.
    if (!validateForm())
        co_return;
    setLoading(true);
    setErrorMessage(std::nullopt);
    track(u"auth_signup_attempted"_s, { { u"method"_s, u"email"_s } });

    QPointer<UnifiedAuthFlowState> self(this);
    // Copies of the fields, taken before the first await, keep the lookup, the registration and
    // the login on the same values even if the user edits the form.
    const QString address = _email;
    const QString password = _passwordText;
    const QString firstName = _firstNameText;
    const QString lastName = _lastNameText;
    auto &identity = IdentityClient::instance();

    std::exception_ptr failure;
    bool signUpComplete = false;
    try {
        UserLookupService lookup;
        auto check = lookup.checkUserExists(address);
        const auto existing = co_await std::move(check);
        if (existing.exists && existing.needsVerification) {
            co_await identity.resendSignUpCode(address);
            // The dialog needs the flow, but the event below is sent even when the flow is gone,
            // since the code was already requested.
            if (self)
                _showVerificationDialog(address);
            track(u"auth_signup_reverification_needed"_s, { { u"email"_s, address } });
        } else if (existing.exists) {
            if (self)
                setErrorMessage(u"Account already exists. Please sign in instead."_s);
            track(u"auth_signup_user_exists"_s, { { u"email"_s, address } });
        } else {
            const QList<AuthUserAttribute> attributes { { u"email"_s, address },
                                                        { u"name"_s, firstName + u' ' + lastName } };
            const auto result = co_await identity.signUp(address, password, attributes);
            if (!result.isSignUpComplete) {
                if (self) {
                    // Loading ends before the dialog opens, because the user now has to act; the
                    // final call at the end repeats it without effect.
                    setLoading(false);
                    _showVerificationDialog(address);
                }
                track(u"auth_signup_requires_verification"_s, { { u"next_step"_s, result.nextStep } });
            } else {
                // The login is left to the block below, outside this try, so that its errors
                // cannot be mistaken for a failed registration.
                signUpComplete = true;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (signUpComplete) {
        std::exception_ptr loginFailure;
        try {
            co_await postSignupLogin(address, password, firstName, lastName);
        } catch (...) {
            loginFailure = std::current_exception();
        }
        // The account exists by now, so a failed login is only logged and an ordinary sign-in is
        // tried instead. The exception is carried here in a variable because a catch block cannot
        // await.
        if (loginFailure) {
            qCDebug(lcSignIn).noquote() << kLogTag << "Error during post-signup login:" << errorText(loginFailure);
            if (self)
                co_await _handleLogin();
        }
    }

    // From here on members are used without further awaits, so this one check covers the rest.
    if (!self)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const IdentityTransportException &) {
            setErrorMessage(u"Sign up failed. Please try again."_s);
            track(u"auth_signup_error"_s, { { u"error"_s, errorText(failure) } });
        } catch (const AuthException &error) {
            setErrorMessage(_getAuthErrorMessage(error));
            track(u"auth_signup_error"_s,
                  { { u"error_type"_s, errorTypeName(error) }, { u"error_message"_s, error.message() } });
        } catch (...) {
            setErrorMessage(u"Sign up failed. Please try again."_s);
            track(u"auth_signup_error"_s, { { u"error"_s, errorText(failure) } });
        }
    }
    setLoading(false);
}

// Signs the new account in, replaces the stored preferences with its data, creates the backend
// user and opens phone verification. Errors before the backend part pass to _handleSignup, which
// then falls back to _handleLogin; errors of the backend part are logged here and do not stop
// phone verification.
QCoro::Task<> UnifiedAuthFlowState::postSignupLogin(QString address, QString password, QString firstName,
                                                    QString lastName)
{
    QPointer<UnifiedAuthFlowState> self(this);
    auto &identity = IdentityClient::instance();
    auto &prefs = Preferences::instance();

    const auto result = co_await identity.signIn(address, password);
    if (!result.isSignedIn)
        co_return;
    // Clearing comes after the sign-in, so a refused one leaves the stored values alone, and
    // before the saves below, which it would otherwise wipe.
    co_await prefs.clearAll();
    const auto session = co_await identity.fetchAuthSession(false);
    const auto token = idTokenOf(session);
    co_await prefs.saveUserToken(token);
    prefs.saveEmail(address);
    const auto attributes = co_await identity.fetchUserAttributes();
    const auto userId = attributeValue(attributes, u"sub"_s);
    // Without an id there is nothing to create a user under, so the token and address stay stored
    // and the method ends before phone verification.
    if (userId.isEmpty())
        co_return;
    co_await prefs.saveUserId(userId);
    // Covers only the backend calls. The invite referral runs after the user has been created and
    // is skipped when creation throws.
    try {
        UserService users;
        auto create = users.createUserWithTimezone(QPointer<QObject>(self.data()), firstName.trimmed(),
                                                   lastName.trimmed(), token, userId);
        co_await std::move(create);
        auto invite = completeInviteReferral(userId, kLogTag);
        co_await std::move(invite);
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << kLogTag << "Error creating user:" << error.what();
    }
    // Opening the next page is the only step tied to the flow; the stored values remain even if it
    // was closed meanwhile.
    if (self) {
        PhoneVerificationController::open(userId, token, navigateAfterPhoneVerification, {},
                                          PhoneVerificationController::OpenMode::Replace);
    }
}

// ---- the e-mail code ------------------------------------------------------

void UnifiedAuthFlowState::_showVerificationDialog(const QString &email)
{
    // An empty address is refused here, before it can overwrite the one kept from an earlier
    // request.
    if (email.isEmpty()) {
        toast(u"Email is required for verification"_s, ToastHub::Type::Warning);
        return;
    }
    // Kept for _resendVerificationCode and _verifyCode, which take no address of their own. It is
    // set before the signal so that a listener reacting at once finds it in place.
    _verificationEmail = email;
    Q_EMIT verificationDialogRequested(email);
}

// Sends another code to the address the dialog was opened for. After the await it uses only its
// local copies and free functions, so it needs no guard for a closed flow.
QCoro::Task<> UnifiedAuthFlowState::_resendVerificationCode()
{
    const QString address = _verificationEmail;
    if (address.isEmpty()) {
        toast(u"Email is required for verification"_s, ToastHub::Type::Warning);
        co_return;
    }
    track(u"verification_resend"_s, { { u"email"_s, address } });
    std::exception_ptr failure;
    try {
        co_await IdentityClient::instance().resendSignUpCode(address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        toast(u"Failed to resend code. Please try again."_s, ToastHub::Type::Error);
        track(u"verification_resend_error"_s, { { u"error"_s, errorText(failure) } });
    } else {
        toast(u"Verification code sent! Check your email."_s, ToastHub::Type::Success);
    }
}

// Confirms the sign-up with the typed code. A rejected code keeps the dialog in use for another
// try. An accepted one closes it and then either finishes a new sign-up without further typing,
// through postVerificationSteps, or asks for the password.
QCoro::Task<> UnifiedAuthFlowState::_verifyCode(QString code)
{
    const QString address = _verificationEmail;
    if (address.isEmpty()) {
        toast(u"Email is required for verification"_s, ToastHub::Type::Warning);
        co_return;
    }
    QPointer<UnifiedAuthFlowState> self(this);
    const QVariantMap attempt { { u"email"_s, address },
                                { u"auth_method"_s, u"six_digit_code"_s },
                                { u"auth_step"_s, u"verification_attempt"_s } };
    track(u"auth_attempt"_s, attempt);

    std::exception_ptr failure;
    // Separate from failure because the service can answer without an error and still not be
    // complete; that case ends below with the dialog left open.
    bool complete = false;
    try {
        const auto result = co_await IdentityClient::instance().confirmSignUp(address, code);
        complete = result.isSignUpComplete;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QVariantMap properties { { u"email"_s, address },
                                 { u"auth_method"_s, u"six_digit_code"_s },
                                 { u"auth_step"_s, u"verification_failed"_s } };
        QString message;
        // The stored exception is rethrown only to select the toast text and the event's reason by
        // type. A wrong code comes first so that it gets its own wording, and an AuthException
        // that no earlier handler took shows its own message.
        try {
            std::rethrow_exception(failure);
        } catch (const CodeMismatchException &) {
            message = u"Invalid verification code"_s;
            properties.insert(u"failure_reason"_s, u"invalid_code"_s);
            properties.insert(u"error"_s, u"code_mismatch"_s);
        } catch (const IdentityTransportException &) {
            message = u"Verification failed. Please try again."_s;
            properties.insert(u"failure_reason"_s, u"unknown_error"_s);
            properties.insert(u"error"_s, errorText(failure));
        } catch (const AuthException &error) {
            message = error.message();
            properties.insert(u"failure_reason"_s, u"auth_exception"_s);
            properties.insert(u"error"_s, errorText(failure));
        } catch (...) {
            message = u"Verification failed. Please try again."_s;
            properties.insert(u"failure_reason"_s, u"unknown_error"_s);
            properties.insert(u"error"_s, errorText(failure));
        }
        toast(message, ToastHub::Type::Error);
        // The toast sits under the dialog's veil; the dialog shows the same
        // words and opens its boxes for another try.
        if (self)
            Q_EMIT verificationCodeRejected(message);
        track(u"auth_failure"_s, properties);
        co_return;
    }
    if (!complete)
        co_return;

    // Requested before the follow-up steps start, so the dialog does not stay up while they wait
    // on the network.
    if (self)
        Q_EMIT verificationDialogCloseRequested();
    track(u"auth_success"_s,
          { { u"email"_s, address },
            { u"auth_method"_s, u"six_digit_code"_s },
            { u"auth_step"_s, u"verification_complete"_s } });

    // The automatic login needs the password that was typed for this sign-up. If the flow is gone,
    // is in another mode or holds no password, the user is asked for it instead; self is tested
    // first so that the members are not read after deletion.
    const bool newSignup = self && _mode == AuthMode::signup && !_passwordText.isEmpty();
    if (!newSignup) {
        toast(u"Email verified! Please enter your password to continue."_s, ToastHub::Type::Success);
        if (self)
            requestMode(AuthMode::password, address);
        co_return;
    }

    // Reading members is possible here because newSignup is true only while the flow exists. The
    // values are copied since the steps below suspend many times.
    const QString password = _passwordText;
    const QString firstName = _firstNameText;
    const QString lastName = _lastNameText;
    const QString referral = _referralCode.trimmed();
    std::exception_ptr postFailure;
    try {
        co_await postVerificationSteps(address, password, firstName, lastName, referral);
    } catch (...) {
        postFailure = std::current_exception();
    }
    // The code was accepted even though the login failed, so the toast reports success and the
    // user goes on to the password step rather than back to the code.
    if (postFailure) {
        qCDebug(lcSignIn).noquote() << kLogTag << "Sign-in after the confirmation failed:" << errorText(postFailure);
        toast(u"Account verified! Please enter your password to continue."_s, ToastHub::Type::Success);
        if (self)
            requestMode(AuthMode::password, address);
    }
}

// Signs in the confirmed account, stores its token, address and id, creates the backend user,
// handles the referral and opens phone verification. Errors up to the saved id reach _verifyCode,
// which then asks for the password; later standard exceptions are logged and phone verification
// still opens.
QCoro::Task<> UnifiedAuthFlowState::postVerificationSteps(QString address, QString password, QString firstName,
                                                          QString lastName, QString referralCode)
{
    QPointer<UnifiedAuthFlowState> self(this);
    auto &identity = IdentityClient::instance();
    auto &prefs = Preferences::instance();
    const QString tag = kLogTag;

    // Must come before every save in this method, including the referral code further down, or the
    // new values would be erased.
    co_await prefs.clearAll();
    auto adoptable = adoptableSession(address);
    // A live session that already belongs to this address is used as it is, and the password
    // sign-in runs only when there is none.
    if (!co_await std::move(adoptable)) {
        const auto result = co_await identity.signIn(address, password);
        if (!result.isSignedIn)
            throw AuthException(u"Sign-in needs a further step: "_s + result.nextStep);
    }
    const auto session = co_await identity.fetchAuthSession(false);
    const auto token = idTokenOf(session);
    co_await prefs.saveUserToken(token);
    prefs.saveEmail(address);
    const auto attributes = co_await identity.fetchUserAttributes();
    const auto subject = subjectOf(attributes);
    // A missing subject is an error and leads the caller to the password step, while an empty one
    // ends the method quietly before anything is created.
    if (!subject)
        throw AuthException(u"The account has no subject id"_s);
    const QString userId = *subject;
    if (userId.isEmpty())
        co_return;
    co_await prefs.saveUserId(userId);

    try {
        // The code is saved and the intent reported before the user is created, so both happen
        // even when creation fails afterwards.
        if (!referralCode.isEmpty()) {
            prefs.saveReferralCode(referralCode);
            track(u"referral_signup_intent"_s, { { u"referral_code"_s, referralCode }, { u"new_user_id"_s, userId } });
        }
        // The backend user gets a non-blank first name: "  Ana " becomes "Ana", and a field of
        // spaces only becomes "User". The last name has no such substitute and may be empty.
        const QString first = firstName.trimmed().isEmpty() ? u"User"_s : firstName.trimmed();
        UserService users;
        auto create = users.createUserWithTimezone(QPointer<QObject>(self.data()), first, lastName.trimmed(), token,
                                                   userId);
        co_await std::move(create);
        auto invite = completeInviteReferral(userId, tag);
        co_await std::move(invite);

        // Reached only when the user creation and the invite step did not throw, since both share
        // the outer try.
        if (!referralCode.isEmpty()) {
            // Referral errors are caught here, whatever their type, and become an event of their
            // own, so they are not logged as a failure to create the user.
            std::exception_ptr referralFailure;
            try {
                co_await Clock::instance().sleep(kReferralSettleMs);
                // The session is read again after the pause, so the referral calls use the token
                // current at that moment instead of the one taken before the user was created.
                const auto fresh = co_await identity.fetchAuthSession(false);
                const auto freshToken = idTokenOf(fresh);
                ReferralService referrals;
                auto validate = referrals.validateReferral(userId, referralCode, freshToken);
                const auto answer = co_await std::move(validate);
                // An answer whose "valid" entry is absent or not a boolean is reported as false.
                // The value only goes into the event; the download is tracked either way.
                track(u"referral_validated"_s,
                      { { u"referral_code"_s, referralCode },
                        { u"new_user_id"_s, userId },
                        { u"valid"_s, answer.value(u"valid"_s).toBool(false) } });
                // This inner try keeps a failed download call from being reported as a failed
                // validation, which by now has already been answered.
                try {
                    ReferralService tracking;
                    auto download = tracking.trackDownload(freshToken, userId);
                    co_await std::move(download);
                    track(u"referral_download_tracked"_s, { { u"new_user_id"_s, userId } });
                } catch (const std::exception &error) {
                    qCDebug(lcSignIn).noquote() << tag << "Could not track the referral download:" << error.what();
                }
            } catch (...) {
                referralFailure = std::current_exception();
            }
            if (referralFailure)
                track(u"referral_validation_failed"_s, { { u"error"_s, errorText(referralFailure) } });
        }
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << tag << "Error creating user:" << error.what();
    }

    // Everything above is stored whether or not the flow is still there; only the move to phone
    // verification needs it. The token handed over is the one saved earlier, not the fresh one
    // from the referral block.
    if (self) {
        PhoneVerificationController::open(userId, token, navigateAfterPhoneVerification, {},
                                          PhoneVerificationController::OpenMode::ClearStack);
    } else {
        qCDebug(lcSignIn).noquote() << tag << "The flow closed before phone verification";
    }
}

} // namespace tovana
