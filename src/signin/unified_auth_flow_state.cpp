#include "unified_auth_flow_state.h"

#include "biometric_auth_service.h"
#include "email_domain_suggestions.h"
#include "field_validators.h"
#include "invite_code_service.h"
#include "phone_verification_controller.h"
#include "post_auth_gate.h"
#include "referral_service.h"
#include "signin_logging.h"
#include "user_lookup_service.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "foundation/toast_hub.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/identity_client.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

constexpr qint64 kReferralSettleMs = 500;

// The session's ID token; a session whose tokens are an error cannot give one.
QString idTokenOf(const AuthSession &session)
{
    if (session.hasTokenError())
        throw AuthException(session.tokensError.isEmpty() ? u"No tokens in the session"_s : session.tokensError);
    return session.tokens->idToken;
}

QString attributeValue(const QList<AuthUserAttribute> &attributes, const QString &key)
{
    for (const auto &attribute : attributes) {
        if (attribute.key == key)
            return attribute.value;
    }
    return {};
}

std::optional<QString> subjectOf(const QList<AuthUserAttribute> &attributes)
{
    for (const auto &attribute : attributes) {
        if (attribute.key == u"sub"_s)
            return attribute.value;
    }
    return std::nullopt;
}

// Whether the signed-in identity session is the account of `address`. A
// session left behind by someone else must never be taken over by typing
// another address; when its account cannot be read it counts as foreign.
QCoro::Task<bool> sessionBelongsTo(QString address)
{
    try {
        const auto attributes = co_await IdentityClient::instance().fetchUserAttributes();
        const auto sessionEmail = attributeValue(attributes, u"email"_s);
        const auto subject = attributeValue(attributes, u"sub"_s);
        const auto wanted = address.trimmed();
        co_return (!sessionEmail.isEmpty() && sessionEmail.compare(wanted, Qt::CaseInsensitive) == 0)
            || (!subject.isEmpty() && subject.compare(wanted, Qt::CaseInsensitive) == 0);
    } catch (const std::exception &error) {
        qCDebug(lcSignIn) << "[UnifiedAuthFlow] Could not read the session's account:" << error.what();
    }
    co_return false;
}

// Signs a session out when it belongs to another account; answers whether a
// session of `address` is signed in now.
QCoro::Task<bool> adoptableSession(QString address)
{
    const auto session = co_await IdentityClient::instance().fetchAuthSession(false);
    if (!session.isSignedIn)
        co_return false;
    auto check = sessionBelongsTo(address);
    if (co_await std::move(check))
        co_return true;
    qCInfo(lcSignIn) << "[UnifiedAuthFlow] A session of another account is signed in; signing it out";
    co_await IdentityClient::instance().signOut();
    co_return false;
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"Unknown error"_s;
}

void track(const QString &event, const QVariantMap &properties = {})
{
    MixpanelAnalyticsService::instance().track(event, properties);
}

void toast(const QString &message, ToastHub::Type type)
{
    ToastHub::instance().showToast(message, type);
}

// The error's own type name as the identity client renders it.
QString errorTypeName(const AuthException &error)
{
    if (const auto *service = dynamic_cast<const IdentityServiceException *>(&error))
        return service->type();
    if (dynamic_cast<const IdentityUnauthorizedException *>(&error))
        return u"IdentityUnauthorizedException"_s;
    if (dynamic_cast<const UserCancelledException *>(&error))
        return u"UserCancelledException"_s;
    return u"AuthException"_s;
}

void navigateAfterPhoneVerification(PhoneVerificationController *screen)
{
    if (!screen)
        return;
    // Runs on its own: the phone screen's callback does not wait.
    PostAuthGate::navigate(screen);
}

} // namespace

UnifiedAuthFlowState::UnifiedAuthFlowState(QObject *parent)
    : QObject(parent)
{
}

UnifiedAuthFlowState::~UnifiedAuthFlowState() = default;

void UnifiedAuthFlowState::initialize()
{
    if (_initialized)
        return;
    _initialized = true;
    if (!_email.isEmpty())
        setEmailText(_email);
    _checkBiometricAvailability();
}

void UnifiedAuthFlowState::setMode(AuthMode mode)
{
    if (_mode == mode)
        return;
    _mode = mode;
    Q_EMIT modeChanged();
    Q_EMIT showPasswordRulesChanged();
}

void UnifiedAuthFlowState::setEmail(const QString &email)
{
    if (_email == email)
        return;
    _email = email;
    Q_EMIT emailChanged();
}

void UnifiedAuthFlowState::setEmailText(const QString &text)
{
    if (_emailText == text)
        return;
    _emailText = text;
    Q_EMIT emailTextChanged();
    _updateEmailDomainSuggestions();
}

void UnifiedAuthFlowState::setPasswordText(const QString &text)
{
    if (_passwordText == text)
        return;
    const bool wasShown = showPasswordRules();
    _passwordText = text;
    Q_EMIT passwordTextChanged();
    _updatePasswordValidation();
    if (wasShown != showPasswordRules())
        Q_EMIT showPasswordRulesChanged();
}

void UnifiedAuthFlowState::setFirstNameText(const QString &text)
{
    if (_firstNameText == text)
        return;
    _firstNameText = text;
    Q_EMIT firstNameTextChanged();
}

void UnifiedAuthFlowState::setLastNameText(const QString &text)
{
    if (_lastNameText == text)
        return;
    _lastNameText = text;
    Q_EMIT lastNameTextChanged();
}

void UnifiedAuthFlowState::setReferralCode(const QString &code)
{
    if (_referralCode == code)
        return;
    _referralCode = code;
    Q_EMIT referralCodeChanged();
}

QStringList UnifiedAuthFlowState::emailSuggestions() const
{
    return EmailDomainSuggestions::suggestions();
}

void UnifiedAuthFlowState::setLoading(bool loading)
{
    if (_isLoading == loading)
        return;
    _isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void UnifiedAuthFlowState::setErrorMessage(std::optional<QString> message)
{
    if (_errorMessage == message)
        return;
    _errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void UnifiedAuthFlowState::_updatePasswordValidation()
{
    const auto rules = PasswordRules::evaluate(_passwordText);
    if (rules == _rules)
        return;
    _rules = rules;
    Q_EMIT passwordRulesChanged();
}

void UnifiedAuthFlowState::_updateEmailDomainSuggestions()
{
    const bool show = EmailDomainSuggestions::shouldShow(_emailText);
    if (show == _showEmailSuggestions)
        return;
    _showEmailSuggestions = show;
    Q_EMIT showEmailSuggestionsChanged();
}

void UnifiedAuthFlowState::applyEmailSuggestion(const QString &suggestion)
{
    setEmailText(EmailDomainSuggestions::apply(_emailText, suggestion));
    if (_showEmailSuggestions) {
        _showEmailSuggestions = false;
        Q_EMIT showEmailSuggestionsChanged();
    }
    Q_EMIT emailTextReplaced();
}

QString UnifiedAuthFlowState::title() const
{
    switch (_mode) {
    case AuthMode::initial:
        return {};
    case AuthMode::email:
        return u"Let's get started"_s;
    case AuthMode::password:
        return u"Welcome back!"_s;
    case AuthMode::signup:
        return u"Create your account"_s;
    }
    return {};
}

QString UnifiedAuthFlowState::subtitle() const
{
    switch (_mode) {
    case AuthMode::initial:
        return {};
    case AuthMode::email:
        return u"We'll check if you have an account"_s;
    case AuthMode::password:
        return u"Enter your password to continue"_s;
    case AuthMode::signup:
        return u"Let's get you started with Tovana"_s;
    }
    return {};
}

QString UnifiedAuthFlowState::stepCounter() const
{
    switch (_mode) {
    case AuthMode::initial:
        return {};
    case AuthMode::email:
        return u"1 of 2"_s;
    case AuthMode::password:
    case AuthMode::signup:
        return u"2 of 2"_s;
    }
    return {};
}

QString UnifiedAuthFlowState::buttonText() const
{
    switch (_mode) {
    case AuthMode::initial:
    case AuthMode::email:
        return u"Continue"_s;
    case AuthMode::password:
        return u"Sign In"_s;
    case AuthMode::signup:
        return u"Create Account"_s;
    }
    return u"Continue"_s;
}

QString UnifiedAuthFlowState::passwordHint() const
{
    return _mode == AuthMode::signup ? u"Create a secure password"_s : u"Enter your password"_s;
}

bool UnifiedAuthFlowState::validateForm()
{
    const auto message = [](const std::optional<QString> &m) { return m.value_or(QString()); };
    QString emailError, passwordError, firstNameError, lastNameError;
    if (_mode == AuthMode::email)
        emailError = message(FieldValidators::validateEmail(_emailText));
    if (_mode == AuthMode::password || _mode == AuthMode::signup)
        passwordError = message(FieldValidators::validatePassword(_passwordText, _mode));
    if (_mode == AuthMode::signup) {
        firstNameError = message(FieldValidators::validateName(_firstNameText));
        lastNameError = message(FieldValidators::validateName(_lastNameText));
    }
    if (emailError != _emailError || passwordError != _passwordError || firstNameError != _firstNameError
        || lastNameError != _lastNameError) {
        _emailError = emailError;
        _passwordError = passwordError;
        _firstNameError = firstNameError;
        _lastNameError = lastNameError;
        Q_EMIT validationChanged();
    }
    return emailError.isEmpty() && passwordError.isEmpty() && firstNameError.isEmpty() && lastNameError.isEmpty();
}

void UnifiedAuthFlowState::requestMode(AuthMode mode, std::optional<QString> email)
{
    Q_EMIT modeChange(mode, email ? QVariant(*email) : QVariant());
}

QString UnifiedAuthFlowState::currentAddress() const
{
    return _email.isEmpty() ? _emailText : _email;
}

void UnifiedAuthFlowState::submit()
{
    _handleSubmit();
}

void UnifiedAuthFlowState::passwordSubmitted()
{
    if (_mode == AuthMode::password)
        _handleSubmit();
}

void UnifiedAuthFlowState::back()
{
    requestMode(AuthMode::initial);
}

void UnifiedAuthFlowState::changeEmail()
{
    requestMode(AuthMode::email);
}

void UnifiedAuthFlowState::biometricLogin()
{
    if (_isLoading)
        return;
    _handleBiometricLogin();
}

void UnifiedAuthFlowState::verifyCode(const QString &code)
{
    _verifyCode(code);
}

void UnifiedAuthFlowState::resendVerificationCode()
{
    _resendVerificationCode();
}

QCoro::Task<> UnifiedAuthFlowState::_handleSubmit()
{
    // A second press while an action runs would start a second sign-in.
    if (_isLoading)
        co_return;
    switch (_mode) {
    case AuthMode::email:
        co_await _handleEmailSubmit();
        break;
    case AuthMode::password:
        co_await _handleLogin();
        break;
    case AuthMode::signup:
        co_await _handleSignup();
        break;
    case AuthMode::initial:
        break;
    }
}

// ---- the e-mail step ------------------------------------------------------

QCoro::Task<> UnifiedAuthFlowState::_handleEmailSubmit()
{
    if (!validateForm())
        co_return;
    setLoading(true);
    setErrorMessage(std::nullopt);
    const QString address = _emailText.trimmed().toLower();
    co_await _handleEmailLookup(address);
}

QCoro::Task<> UnifiedAuthFlowState::_handleEmailLookup(QString email)
{
    QPointer<UnifiedAuthFlowState> self(this);
    std::exception_ptr failure;
    try {
        track(u"email_submitted"_s, { { u"flow"_s, u"unified_auth"_s } });
        UserLookupService lookup;
        auto check = lookup.checkUserExists(email);
        const auto result = co_await std::move(check);
        if (!self)
            co_return;
        if (!result.exists) {
            requestMode(AuthMode::signup, email);
            track(u"user_exists_check"_s, { { u"exists"_s, false } });
        } else if (result.needsVerification) {
            setLoading(false);
            _showVerificationDialog(email);
            track(u"user_exists_check"_s,
                  { { u"exists"_s, true },
                    { u"needs_verification"_s, true },
                    { u"action"_s, u"showing_verification_dialog"_s } });
        } else {
            requestMode(AuthMode::password, email);
            track(u"user_exists_check"_s, { { u"exists"_s, true }, { u"needs_verification"_s, false } });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setErrorMessage(u"Unable to verify email. Please try again."_s);
        track(u"email_check_error"_s, { { u"error"_s, errorText(failure) } });
    }
    setLoading(false);
}

// ---- the password step ----------------------------------------------------

QString UnifiedAuthFlowState::_getAuthErrorMessage(const AuthException &error)
{
    if (dynamic_cast<const UsernameExistsException *>(&error))
        return u"An account with this email already exists"_s;
    if (dynamic_cast<const UserNotFoundException *>(&error))
        return u"No account found with this email"_s;
    if (dynamic_cast<const UserNotConfirmedException *>(&error))
        return u"Please verify your email first"_s;
    if (dynamic_cast<const LimitExceededException *>(&error))
        return u"Too many attempts. Please try again later"_s;
    if (dynamic_cast<const InvalidPasswordException *>(&error))
        return u"Password does not meet requirements"_s;
    if (error.message().contains(u"Incorrect username or password"_s))
        return u"Incorrect password"_s;
    return error.message();
}

void UnifiedAuthFlowState::_handleAuthNextStep(const QString &nextStep)
{
    if (nextStep == QLatin1StringView(AuthNextStep::ConfirmSignUp))
        toast(u"Please verify your email before signing in"_s, ToastHub::Type::Warning);
    else if (nextStep == QLatin1StringView(AuthNextStep::ResetPassword))
        toast(u"Password reset required"_s, ToastHub::Type::Warning);
    else
        toast(u"Additional steps required: "_s + nextStep, ToastHub::Type::Warning);
}

QCoro::Task<> UnifiedAuthFlowState::_handleLogin()
{
    if (!validateForm())
        co_return;
    setLoading(true);
    setErrorMessage(std::nullopt);

    QPointer<UnifiedAuthFlowState> self(this);
    const QString address = _email;
    const QString password = _passwordText;
    const QString tag = kLogTag;
    auto &identity = IdentityClient::instance();
    auto &prefs = Preferences::instance();

    std::exception_ptr failure;
    try {
        qCDebug(lcSignIn).noquote() << tag << "Checking for an existing session";
        auto adoptable = adoptableSession(address);
        if (co_await std::move(adoptable)) {
            const auto session = co_await identity.fetchAuthSession(false);
            const auto token = idTokenOf(session);
            qCDebug(lcSignIn).noquote() << tag << "Adopting the live session, token length" << token.size();
            co_await prefs.saveUserToken(token);
            prefs.saveEmail(address);
            if (self) {
                Q_EMIT success();
                setLoading(false);
            }
            co_return;
        }

        track(u"auth_login_attempted"_s, { { u"method"_s, u"email"_s } });
        qCDebug(lcSignIn).noquote() << tag << "Signing in";
        const auto result = co_await identity.signIn(address, password);
        if (!result.isSignedIn) {
            if (self) {
                _handleAuthNextStep(result.nextStep);
                setLoading(false);
            }
            co_return;
        }

        const auto session = co_await identity.fetchAuthSession(false);
        const auto token = idTokenOf(session);
        qCDebug(lcSignIn).noquote() << tag << "Signed in, token length" << token.size();
        co_await prefs.saveUserToken(token);
        prefs.saveEmail(address);

        bool idFailed = false;
        try {
            UserService users;
            auto idTask = users.getUserId(QPointer<QObject>(self.data()), token);
            const auto userId = co_await std::move(idTask);
            if (!userId.isEmpty()) {
                co_await prefs.saveUserId(userId);
                MixpanelAnalyticsService::instance().setUserId(userId);
                try {
                    auto dataTask = users.getUserData(QPointer<QObject>(self.data()), userId, token);
                    const auto user = co_await std::move(dataTask);
                    StorageService::saveUserData(user);
                } catch (const std::exception &error) {
                    qCDebug(lcSignIn).noquote() << tag << "Could not cache the user record:" << error.what();
                }
            } else {
                qCDebug(lcSignIn).noquote() << tag << "The backend gave no user id";
            }
        } catch (const std::exception &error) {
            qCDebug(lcSignIn).noquote() << tag << "Could not learn the user id:" << error.what();
            idFailed = true;
        }
        if (idFailed) {
            try {
                const auto attributes = co_await identity.fetchUserAttributes();
                const auto subject = attributeValue(attributes, u"sub"_s);
                co_await prefs.saveUserId(subject);
                MixpanelAnalyticsService::instance().setUserId(subject);
            } catch (const std::exception &error) {
                qCDebug(lcSignIn).noquote() << tag << "Could not read the subject id:" << error.what();
            }
        }

        track(u"auth_login_succeeded"_s, { { u"method"_s, u"email"_s } });
        if (self) {
            Q_EMIT success();
            setLoading(false);
        } else {
            qCDebug(lcSignIn).noquote() << tag << "Signed in after the flow closed";
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // The service refuses a sign-in while someone is signed in: adopt that
    // session, but only when it is this account's.
    bool alreadySignedIn = false;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException &error) {
        alreadySignedIn = error.message().contains(u"already signed in"_s)
            || error.message().contains(u"already authenticated"_s);
    } catch (...) {
    }
    if (alreadySignedIn) {
        bool adopted = false;
        try {
            auto adoptable = adoptableSession(address);
            if (co_await std::move(adoptable)) {
                const auto session = co_await identity.fetchAuthSession(false);
                const auto token = idTokenOf(session);
                co_await prefs.saveUserToken(token);
                prefs.saveEmail(address);
                adopted = true;
            }
        } catch (const std::exception &error) {
            qCDebug(lcSignIn).noquote() << tag << "Could not adopt the session:" << error.what();
        }
        if (adopted) {
            if (self) {
                Q_EMIT success();
                setLoading(false);
            }
            co_return;
        }
    }

    if (!self)
        co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException &error) {
        qCDebug(lcSignIn).noquote() << tag << "Sign-in refused:" << errorTypeName(error);
        setErrorMessage(_getAuthErrorMessage(error));
        track(u"auth_login_error"_s, { { u"error_type"_s, errorTypeName(error) }, { u"error_message"_s, error.message() } });
    } catch (...) {
        qCDebug(lcSignIn).noquote() << tag << "Sign-in failed:" << errorText(failure);
        setErrorMessage(u"Sign in failed. Please try again."_s);
        track(u"auth_login_error"_s, { { u"error"_s, errorText(failure) } });
    }
    setLoading(false);
}

void UnifiedAuthFlowState::showForgotPasswordDialog()
{
    const auto address = currentAddress();
    if (address.isEmpty()) {
        toast(u"Email is required"_s, ToastHub::Type::Warning);
        return;
    }
    Q_EMIT forgotPasswordDialogRequested(address);
}

// ---- the sign-up step -----------------------------------------------------

QCoro::Task<> UnifiedAuthFlowState::_handleSignup()
{
    if (!validateForm())
        co_return;
    setLoading(true);
    setErrorMessage(std::nullopt);
    track(u"auth_signup_attempted"_s, { { u"method"_s, u"email"_s } });

    QPointer<UnifiedAuthFlowState> self(this);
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
                    setLoading(false);
                    _showVerificationDialog(address);
                }
                track(u"auth_signup_requires_verification"_s, { { u"next_step"_s, result.nextStep } });
            } else {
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
        if (loginFailure) {
            qCDebug(lcSignIn).noquote() << kLogTag << "Error during post-signup login:" << errorText(loginFailure);
            if (self)
                co_await _handleLogin();
        }
    }

    if (!self)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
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

QCoro::Task<> UnifiedAuthFlowState::postSignupLogin(QString address, QString password, QString firstName,
                                                    QString lastName)
{
    QPointer<UnifiedAuthFlowState> self(this);
    auto &identity = IdentityClient::instance();
    auto &prefs = Preferences::instance();

    const auto result = co_await identity.signIn(address, password);
    if (!result.isSignedIn)
        co_return;
    co_await prefs.clearAll();
    const auto session = co_await identity.fetchAuthSession(false);
    const auto token = idTokenOf(session);
    co_await prefs.saveUserToken(token);
    prefs.saveEmail(address);
    const auto attributes = co_await identity.fetchUserAttributes();
    const auto userId = attributeValue(attributes, u"sub"_s);
    if (userId.isEmpty())
        co_return;
    co_await prefs.saveUserId(userId);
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
    if (self) {
        PhoneVerificationController::open(userId, token, navigateAfterPhoneVerification, {},
                                          PhoneVerificationController::OpenMode::Replace);
    }
}

// ---- the e-mail code ------------------------------------------------------

void UnifiedAuthFlowState::_showVerificationDialog(const QString &email)
{
    if (email.isEmpty()) {
        toast(u"Email is required for verification"_s, ToastHub::Type::Warning);
        return;
    }
    _verificationEmail = email;
    Q_EMIT verificationDialogRequested(email);
}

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
        try {
            std::rethrow_exception(failure);
        } catch (const CodeMismatchException &) {
            toast(u"Invalid verification code"_s, ToastHub::Type::Error);
            properties.insert(u"failure_reason"_s, u"invalid_code"_s);
            properties.insert(u"error"_s, u"code_mismatch"_s);
        } catch (const AuthException &error) {
            toast(error.message(), ToastHub::Type::Error);
            properties.insert(u"failure_reason"_s, u"auth_exception"_s);
            properties.insert(u"error"_s, errorText(failure));
        } catch (...) {
            toast(u"Verification failed. Please try again."_s, ToastHub::Type::Error);
            properties.insert(u"failure_reason"_s, u"unknown_error"_s);
            properties.insert(u"error"_s, errorText(failure));
        }
        track(u"auth_failure"_s, properties);
        co_return;
    }
    if (!complete)
        co_return;

    if (self)
        Q_EMIT verificationDialogCloseRequested();
    track(u"auth_success"_s,
          { { u"email"_s, address },
            { u"auth_method"_s, u"six_digit_code"_s },
            { u"auth_step"_s, u"verification_complete"_s } });

    const bool newSignup = self && _mode == AuthMode::signup && !_passwordText.isEmpty();
    if (!newSignup) {
        toast(u"Email verified! Please enter your password to continue."_s, ToastHub::Type::Success);
        if (self)
            requestMode(AuthMode::password, address);
        co_return;
    }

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
    if (postFailure) {
        qCDebug(lcSignIn).noquote() << kLogTag << "Sign-in after the confirmation failed:" << errorText(postFailure);
        toast(u"Account verified! Please enter your password to continue."_s, ToastHub::Type::Success);
        if (self)
            requestMode(AuthMode::password, address);
    }
}

QCoro::Task<> UnifiedAuthFlowState::postVerificationSteps(QString address, QString password, QString firstName,
                                                          QString lastName, QString referralCode)
{
    QPointer<UnifiedAuthFlowState> self(this);
    auto &identity = IdentityClient::instance();
    auto &prefs = Preferences::instance();
    const QString tag = kLogTag;

    co_await prefs.clearAll();
    auto adoptable = adoptableSession(address);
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
    if (!subject)
        throw AuthException(u"The account has no subject id"_s);
    const QString userId = *subject;
    if (userId.isEmpty())
        co_return;
    co_await prefs.saveUserId(userId);

    try {
        if (!referralCode.isEmpty()) {
            prefs.saveReferralCode(referralCode);
            track(u"referral_signup_intent"_s, { { u"referral_code"_s, referralCode }, { u"new_user_id"_s, userId } });
        }
        const QString first = firstName.trimmed().isEmpty() ? u"User"_s : firstName.trimmed();
        UserService users;
        auto create = users.createUserWithTimezone(QPointer<QObject>(self.data()), first, lastName.trimmed(), token,
                                                   userId);
        co_await std::move(create);
        auto invite = completeInviteReferral(userId, tag);
        co_await std::move(invite);

        if (!referralCode.isEmpty()) {
            std::exception_ptr referralFailure;
            try {
                co_await Clock::instance().sleep(kReferralSettleMs);
                const auto fresh = co_await identity.fetchAuthSession(false);
                const auto freshToken = idTokenOf(fresh);
                ReferralService referrals;
                auto validate = referrals.validateReferral(userId, referralCode, freshToken);
                const auto answer = co_await std::move(validate);
                track(u"referral_validated"_s,
                      { { u"referral_code"_s, referralCode },
                        { u"new_user_id"_s, userId },
                        { u"valid"_s, answer.value(u"valid"_s).toBool(false) } });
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

    if (self) {
        PhoneVerificationController::open(userId, token, navigateAfterPhoneVerification, {},
                                          PhoneVerificationController::OpenMode::ClearStack);
    } else {
        qCDebug(lcSignIn).noquote() << tag << "The flow closed before phone verification";
    }
}

// ---- biometric unlock -----------------------------------------------------

QCoro::Task<> UnifiedAuthFlowState::_checkBiometricAvailability()
{
    if (_mode != AuthMode::email)
        co_return;
    QPointer<UnifiedAuthFlowState> self(this);
    auto &service = BiometricAuthService::instance();
    const bool enabled = service.isBiometricEnabled();
    const bool supported = co_await service.isDeviceSupported();
    if (!self)
        co_return;
    const bool available = enabled && supported;
    if (available != _biometricAvailable) {
        _biometricAvailable = available;
        Q_EMIT biometricAvailableChanged();
    }
}

QCoro::Task<> UnifiedAuthFlowState::_handleBiometricLogin()
{
    setErrorMessage(std::nullopt);
    setLoading(true);
    QPointer<UnifiedAuthFlowState> self(this);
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
        setErrorMessage(u"Authentication error. Please try again."_s);
        track(u"auth_login_biometric_error"_s, { { u"error"_s, errorText(failure) } });
    } else if (!address) {
        setErrorMessage(u"Biometric authentication failed"_s);
        track(u"auth_login_biometric_failed"_s);
    } else {
        setEmailText(*address);
        requestMode(AuthMode::password, *address);
        track(u"auth_login_biometric_succeeded"_s);
    }
    setLoading(false);
}

} // namespace tovana
