#include "unified_auth_flow_state.h"

#include "biometric_auth_service.h"
#include "email_domain_suggestions.h"
#include "field_validators.h"
#include "signin_logging.h"
#include "unified_auth_flow_support.h"
#include "user_lookup_service.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "foundation/toast_hub.h"
#include "foundation/user_service.h"
#include "platform/detach.h"
#include "platform/identity_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

using namespace auth_flow_detail;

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
    detach(_checkBiometricAvailability(), lcSignIn());
}

void UnifiedAuthFlowState::setMode(AuthMode mode)
{
    if (_mode == mode)
        return;
    _mode = mode;
    Q_EMIT modeChanged();
    Q_EMIT showPasswordRulesChanged();
    _revalidateShownMessages();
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
    _revalidateShownMessages();
}

void UnifiedAuthFlowState::setPasswordText(const QString &text)
{
    if (_passwordText == text)
        return;
    const bool wasShown = showPasswordRules();
    _passwordText = text;
    Q_EMIT passwordTextChanged();
    _updatePasswordValidation();
    _revalidateShownMessages();
    if (wasShown != showPasswordRules())
        Q_EMIT showPasswordRulesChanged();
}

void UnifiedAuthFlowState::setFirstNameText(const QString &text)
{
    if (_firstNameText == text)
        return;
    _firstNameText = text;
    Q_EMIT firstNameTextChanged();
    _revalidateShownMessages();
}

void UnifiedAuthFlowState::setLastNameText(const QString &text)
{
    if (_lastNameText == text)
        return;
    _lastNameText = text;
    Q_EMIT lastNameTextChanged();
    _revalidateShownMessages();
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
    _publishFieldMessages(emailError, passwordError, firstNameError, lastNameError);
    return emailError.isEmpty() && passwordError.isEmpty() && firstNameError.isEmpty() && lastNameError.isEmpty();
}

void UnifiedAuthFlowState::_revalidateShownMessages()
{
    // Fields are not judged while they are typed, but a message already shown
    // must speak of the value as it is now, not as it was at the last submit:
    // it changes or goes as soon as the text no longer earns it.
    // Fields the current step does not show keep no message.
    const auto message = [](const std::optional<QString> &m) { return m.value_or(QString()); };
    const bool emailStep = _mode == AuthMode::email;
    const bool passwordStep = _mode == AuthMode::password || _mode == AuthMode::signup;
    const bool signupStep = _mode == AuthMode::signup;
    _publishFieldMessages(
        !emailStep || _emailError.isEmpty() ? QString() : message(FieldValidators::validateEmail(_emailText)),
        !passwordStep || _passwordError.isEmpty()
            ? QString()
            : message(FieldValidators::validatePassword(_passwordText, _mode)),
        !signupStep || _firstNameError.isEmpty() ? QString() : message(FieldValidators::validateName(_firstNameText)),
        !signupStep || _lastNameError.isEmpty() ? QString() : message(FieldValidators::validateName(_lastNameText)));
}

void UnifiedAuthFlowState::_publishFieldMessages(const QString &emailError, const QString &passwordError,
                                                 const QString &firstNameError, const QString &lastNameError)
{
    if (emailError != _emailError || passwordError != _passwordError || firstNameError != _firstNameError
        || lastNameError != _lastNameError) {
        _emailError = emailError;
        _passwordError = passwordError;
        _firstNameError = firstNameError;
        _lastNameError = lastNameError;
        Q_EMIT validationChanged();
    }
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
    detach(_handleSubmit(), lcSignIn());
}

void UnifiedAuthFlowState::passwordSubmitted()
{
    if (_mode == AuthMode::password)
        detach(_handleSubmit(), lcSignIn());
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
    detach(_handleBiometricLogin(), lcSignIn());
}

void UnifiedAuthFlowState::verifyCode(const QString &code)
{
    detach(_verifyCode(code), lcSignIn());
}

void UnifiedAuthFlowState::resendVerificationCode()
{
    detach(_resendVerificationCode(), lcSignIn());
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
    // By kind, never by wording: the service words one refusal several ways
    // ("Incorrect username or password.", "User not authorized", ...)
    // depending on its settings.
    if (dynamic_cast<const UsernameExistsException *>(&error))
        return u"An account with this email already exists"_s;
    if (dynamic_cast<const UserNotFoundException *>(&error))
        return u"No account found with this email"_s;
    if (dynamic_cast<const UserNotConfirmedException *>(&error))
        return u"Please verify your email first"_s;
    if (dynamic_cast<const LimitExceededException *>(&error) || dynamic_cast<const TooManyRequestsException *>(&error))
        return u"Too many attempts. Please try again later"_s;
    if (dynamic_cast<const InvalidPasswordException *>(&error))
        return u"Password does not meet requirements"_s;
    if (dynamic_cast<const NotAuthorizedException *>(&error))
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
    } catch (const IdentityTransportException &) {
        qCDebug(lcSignIn).noquote() << tag << "Sign-in failed:" << errorText(failure);
        setErrorMessage(u"Sign in failed. Please try again."_s);
        track(u"auth_login_error"_s, { { u"error"_s, errorText(failure) } });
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
