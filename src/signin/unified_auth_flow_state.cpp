/*
 * Puts one QObject face on an e-mail sign-in flow whose state lives in five child objects: the
 * getters and setters forward to them, and their change signals are relayed to the view. Actions
 * start coroutines through detach, so a call from QML can return while the work still runs. The
 * children share one form and one status object, so the busy flag read before a submit is the same
 * one the sign-in and sign-up parts were given. A mode change the flow wants is emitted as
 * modeChange and not applied here. initialize() belongs after the owner has set the mode and
 * address.
 */
#include "unified_auth_flow_state.h"

#include "foundation/app_services.h"

#include "auth_flow_status.h"
#include "code_verification.h"
#include "email_form.h"
#include "sign_in_flow.h"
#include "sign_up_flow.h"
#include "signin_logging.h"
#include "unified_auth_flow_support.h"

#include "platform/detach.h"

using namespace Qt::StringLiterals;

namespace tovana {

using namespace auth_flow_detail;

UnifiedAuthFlowState::UnifiedAuthFlowState(QObject *parent)
    : UnifiedAuthFlowState(AppServices::current(), parent)
{
}

// Members are initialised in the header's declaration order, which this list follows, and each
// later part takes pointers to earlier ones. Declaring _signUp before _signIn, for instance, would
// hand it an uninitialised pointer. Passing this as parent leaves the deletion of the parts to
// QObject, so the destructor has nothing to free.
UnifiedAuthFlowState::UnifiedAuthFlowState(AppServices &services, QObject *parent)
    : QObject(parent)
    , _form(new EmailForm(this))
    , _status(new AuthFlowStatus(this))
    , _verification(new CodeVerification(services, _form, this))
    , _signIn(new SignInFlow(services, _form, _status, _verification, this))
    , _signUp(new SignUpFlow(services, _form, _status, _verification, _signIn, this))
{
    using Self = UnifiedAuthFlowState;
    // These are signal-to-signal connections, and a QML binding hears of a change only through
    // them. Without the emailTextChanged relay, the getter would return the new text while bound
    // views kept the old one. The title, subtitle, step counter, button text and password hint
    // also depend on the modeChanged relay, their only notifier.
    connect(_form, &EmailForm::modeChanged, this, &Self::modeChanged);
    connect(_form, &EmailForm::emailChanged, this, &Self::emailChanged);
    connect(_form, &EmailForm::emailTextChanged, this, &Self::emailTextChanged);
    connect(_form, &EmailForm::passwordTextChanged, this, &Self::passwordTextChanged);
    connect(_form, &EmailForm::firstNameTextChanged, this, &Self::firstNameTextChanged);
    connect(_form, &EmailForm::lastNameTextChanged, this, &Self::lastNameTextChanged);
    connect(_form, &EmailForm::referralCodeChanged, this, &Self::referralCodeChanged);
    connect(_form, &EmailForm::passwordRulesChanged, this, &Self::passwordRulesChanged);
    connect(_form, &EmailForm::showPasswordRulesChanged, this, &Self::showPasswordRulesChanged);
    connect(_form, &EmailForm::showEmailSuggestionsChanged, this, &Self::showEmailSuggestionsChanged);
    connect(_form, &EmailForm::emailErrorChanged, this, &Self::emailErrorChanged);
    connect(_form, &EmailForm::passwordErrorChanged, this, &Self::passwordErrorChanged);
    connect(_form, &EmailForm::firstNameErrorChanged, this, &Self::firstNameErrorChanged);
    connect(_form, &EmailForm::lastNameErrorChanged, this, &Self::lastNameErrorChanged);
    connect(_form, &EmailForm::validationChanged, this, &Self::validationChanged);
    connect(_form, &EmailForm::emailTextReplaced, this, &Self::emailTextReplaced);

    // errorMessageChanged also notifies hasError, so both properties refresh from this one relay.
    connect(_status, &AuthFlowStatus::isLoadingChanged, this, &Self::isLoadingChanged);
    connect(_status, &AuthFlowStatus::errorMessageChanged, this, &Self::errorMessageChanged);

    // A requested mode goes out to the host and not into _form; the host answers by calling
    // setMode. CodeVerification's requests below take the same route.
    connect(_signIn, &SignInFlow::modeRequested, this, &Self::modeChange);
    connect(_signIn, &SignInFlow::succeeded, this, &Self::success);
    connect(_signIn, &SignInFlow::biometricAvailableChanged, this, &Self::biometricAvailableChanged);

    connect(_verification, &CodeVerification::modeRequested, this, &Self::modeChange);
    connect(_verification, &CodeVerification::dialogRequested, this, &Self::verificationDialogRequested);
    connect(_verification, &CodeVerification::closeRequested, this, &Self::verificationDialogCloseRequested);
    connect(_verification, &CodeVerification::codeRejected, this, &Self::verificationCodeRejected);
}

UnifiedAuthFlowState::~UnifiedAuthFlowState() = default;

void UnifiedAuthFlowState::initialize()
{
    // Both QML completion and a C++ owner can get here. A second run would write the host's
    // address over text typed since, and start the biometric check again.
    if (_initialized)
        return;
    _initialized = true;
    // An empty host address leaves the text field untouched. Later setEmail calls do not pass
    // through this copy, so email and emailText can differ.
    if (!_form->email().isEmpty())
        _form->setEmailText(_form->email());
    detach(_signIn->checkBiometricAvailability(), lcSignIn());
}

AuthMode UnifiedAuthFlowState::mode() const
{
    return _form->mode();
}
void UnifiedAuthFlowState::setMode(AuthMode mode)
{
    _form->setMode(mode);
}
QString UnifiedAuthFlowState::email() const
{
    return _form->email();
}
void UnifiedAuthFlowState::setEmail(const QString &email)
{
    _form->setEmail(email);
}
QString UnifiedAuthFlowState::emailText() const
{
    return _form->emailText();
}
void UnifiedAuthFlowState::setEmailText(const QString &text)
{
    _form->setEmailText(text);
}
QString UnifiedAuthFlowState::passwordText() const
{
    return _form->passwordText();
}
void UnifiedAuthFlowState::setPasswordText(const QString &text)
{
    _form->setPasswordText(text);
}
QString UnifiedAuthFlowState::firstNameText() const
{
    return _form->firstNameText();
}
void UnifiedAuthFlowState::setFirstNameText(const QString &text)
{
    _form->setFirstNameText(text);
}
QString UnifiedAuthFlowState::lastNameText() const
{
    return _form->lastNameText();
}
void UnifiedAuthFlowState::setLastNameText(const QString &text)
{
    _form->setLastNameText(text);
}
QString UnifiedAuthFlowState::referralCode() const
{
    return _form->referralCode();
}
void UnifiedAuthFlowState::setReferralCode(const QString &code)
{
    _form->setReferralCode(code);
}

bool UnifiedAuthFlowState::isLoading() const
{
    return _status->isLoading();
}
QString UnifiedAuthFlowState::errorMessage() const
{
    return _status->errorMessage();
}
bool UnifiedAuthFlowState::hasError() const
{
    return _status->hasError();
}
bool UnifiedAuthFlowState::biometricAvailable() const
{
    return _signIn->biometricAvailable();
}

// The five has... getters in the header each read one field of this value, which is why they share
// passwordRulesChanged.
PasswordRules UnifiedAuthFlowState::passwordRules() const
{
    return _form->passwordRules();
}
bool UnifiedAuthFlowState::showPasswordRules() const
{
    return _form->showPasswordRules();
}
bool UnifiedAuthFlowState::showEmailSuggestions() const
{
    return _form->showEmailSuggestions();
}
QStringList UnifiedAuthFlowState::emailSuggestions() const
{
    return EmailForm::emailSuggestions();
}

QString UnifiedAuthFlowState::emailError() const
{
    return _form->emailError();
}
QString UnifiedAuthFlowState::passwordError() const
{
    return _form->passwordError();
}
QString UnifiedAuthFlowState::firstNameError() const
{
    return _form->firstNameError();
}
QString UnifiedAuthFlowState::lastNameError() const
{
    return _form->lastNameError();
}

QString UnifiedAuthFlowState::title() const
{
    return _form->title();
}
QString UnifiedAuthFlowState::subtitle() const
{
    return _form->subtitle();
}
QString UnifiedAuthFlowState::stepCounter() const
{
    return _form->stepCounter();
}
QString UnifiedAuthFlowState::buttonText() const
{
    return _form->buttonText();
}
QString UnifiedAuthFlowState::passwordHint() const
{
    return _form->passwordHint();
}

QString UnifiedAuthFlowState::verificationEmail() const
{
    return _verification->email();
}

// _handleSubmit does not call this before it hands over to a flow.
bool UnifiedAuthFlowState::validateForm()
{
    return _form->validate();
}

void UnifiedAuthFlowState::applyEmailSuggestion(const QString &suggestion)
{
    _form->applyEmailSuggestion(suggestion);
}

void UnifiedAuthFlowState::submit()
{
    detach(_handleSubmit(), lcSignIn());
}

// On the sign-up step, for example, this key press does nothing. On the password step the busy
// check still applies, inside _handleSubmit.
void UnifiedAuthFlowState::passwordSubmitted()
{
    if (_form->mode() == AuthMode::password)
        detach(_handleSubmit(), lcSignIn());
}

// The empty QVariant is invalid, which tells the host to keep its address while the mode goes back
// to the first step.
void UnifiedAuthFlowState::back()
{
    Q_EMIT modeChange(AuthMode::initial, QVariant());
}

void UnifiedAuthFlowState::changeEmail()
{
    Q_EMIT modeChange(AuthMode::email, QVariant());
}

void UnifiedAuthFlowState::biometricLogin()
{
    // The busy check sits here and not in _handleBiometricLogin, so awaiting that coroutine
    // directly bypasses it. The submit path differs: its check is inside _handleSubmit.
    if (_status->isLoading())
        return;
    detach(_handleBiometricLogin(), lcSignIn());
}

void UnifiedAuthFlowState::showForgotPasswordDialog()
{
    // The address comes from the form, not from the host's email property alone. When it is empty
    // the person gets a warning and no dialog is requested.
    const auto address = _form->currentAddress();
    if (address.isEmpty()) {
        toast(u"Email is required"_s, ToastHub::Type::Warning);
        return;
    }
    Q_EMIT forgotPasswordDialogRequested(address);
}

void UnifiedAuthFlowState::passwordWasReset()
{
    _form->setPasswordText(QString());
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
    if (_status->isLoading())
        co_return;
    // There is no default label, so a compiler with switch warnings on can point here when
    // AuthMode gains a value. The initial step has nothing to submit and ends at once.
    switch (_form->mode()) {
    case AuthMode::email:
        co_await _signIn->submitEmail();
        break;
    case AuthMode::password:
        co_await _signIn->signIn();
        break;
    case AuthMode::signup:
        co_await _signUp->signUp();
        break;
    case AuthMode::initial:
        break;
    }
}

// This is a plain function that returns the task of _verification, so whoever awaits it awaits
// that work directly. The three wrappers below do the same with their parts.
QCoro::Task<> UnifiedAuthFlowState::_verifyCode(QString code)
{
    return _verification->verify(std::move(code));
}

QCoro::Task<> UnifiedAuthFlowState::_resendVerificationCode()
{
    return _verification->resend();
}

QCoro::Task<> UnifiedAuthFlowState::_handleBiometricLogin()
{
    return _signIn->biometricLogin();
}

QCoro::Task<> UnifiedAuthFlowState::_checkBiometricAvailability()
{
    return _signIn->checkBiometricAvailability();
}

} // namespace tovana
