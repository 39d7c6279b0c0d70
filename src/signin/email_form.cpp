/*
 * Keeps what is typed in the sign-in steps and signals only real changes: a setter given the value
 * it already holds returns early. Edits to the checked fields end in _revalidateShownMessages,
 * which rechecks messages already on show, while validate checks the current step's fields in
 * full. Both hand four messages to _publishFieldMessages, which stores them and signals the
 * differences. The mode decides which fields count and which wording the step gets.
 */
#include "email_form.h"

#include "email_domain_suggestions.h"
#include "field_validators.h"

using namespace Qt::StringLiterals;

namespace tovana {

// showPasswordRules depends on the mode, so its signal goes out with each mode change, even when
// the answer stays the same. The messages are then rechecked for the new step: a five-character
// password marked too short at sign-up loses that message in the password step, which asks only
// for some text.
void EmailForm::setMode(AuthMode mode)
{
    if (_mode == mode)
        return;
    _mode = mode;
    Q_EMIT modeChanged();
    Q_EMIT showPasswordRulesChanged();
    _revalidateShownMessages();
}

void EmailForm::setEmail(const QString &email)
{
    // The early return also keeps the typed password when the host sends the same address again.
    if (_email == email)
        return;
    _email = email;
    Q_EMIT emailChanged();
    // A password belongs to its address: typed for one, it is not offered for another.
    setPasswordText(QString());
}

void EmailForm::setEmailText(const QString &text)
{
    if (_emailText == text)
        return;
    _emailText = text;
    Q_EMIT emailTextChanged();
    _updateEmailDomainSuggestions();
    _revalidateShownMessages();
}

void EmailForm::setPasswordText(const QString &text)
{
    if (_passwordText == text)
        return;
    // Read before the text is replaced, because showPasswordRules looks at _passwordText. The
    // comparison at the end then signals only a change between empty and filled during sign-up.
    const bool wasShown = showPasswordRules();
    _passwordText = text;
    Q_EMIT passwordTextChanged();
    _updatePasswordValidation();
    _revalidateShownMessages();
    if (wasShown != showPasswordRules())
        Q_EMIT showPasswordRulesChanged();
}

void EmailForm::setFirstNameText(const QString &text)
{
    if (_firstNameText == text)
        return;
    _firstNameText = text;
    Q_EMIT firstNameTextChanged();
    _revalidateShownMessages();
}

void EmailForm::setLastNameText(const QString &text)
{
    if (_lastNameText == text)
        return;
    _lastNameText = text;
    Q_EMIT lastNameTextChanged();
    _revalidateShownMessages();
}

void EmailForm::setReferralCode(const QString &code)
{
    if (_referralCode == code)
        return;
    _referralCode = code;
    Q_EMIT referralCodeChanged();
}

QStringList EmailForm::emailSuggestions()
{
    return EmailDomainSuggestions::suggestions();
}

void EmailForm::_updatePasswordValidation()
{
    const auto rules = PasswordRules::evaluate(_passwordText);
    if (rules == _rules)
        return;
    _rules = rules;
    Q_EMIT passwordRulesChanged();
}

void EmailForm::_updateEmailDomainSuggestions()
{
    const bool show = EmailDomainSuggestions::shouldShow(_emailText);
    if (show == _showEmailSuggestions)
        return;
    _showEmailSuggestions = show;
    Q_EMIT showEmailSuggestionsChanged();
}

void EmailForm::applyEmailSuggestion(const QString &suggestion)
{
    setEmailText(EmailDomainSuggestions::apply(_emailText, suggestion));
    if (_showEmailSuggestions) {
        _showEmailSuggestions = false;
        Q_EMIT showEmailSuggestionsChanged();
    }
    Q_EMIT emailTextReplaced();
}

QString EmailForm::title() const
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when AuthMode grows. The return after the switch answers for a value outside the enum.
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

QString EmailForm::subtitle() const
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

QString EmailForm::stepCounter() const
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

QString EmailForm::buttonText() const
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

QString EmailForm::passwordHint() const
{
    return _mode == AuthMode::signup ? u"Create a secure password"_s : u"Enter your password"_s;
}

bool EmailForm::validate()
{
    const auto message = [](const std::optional<QString> &m) { return m.value_or(QString()); };
    // Fields outside the current step keep an empty message here, so publishing also clears what
    // an earlier step left. In the initial step nothing is checked and the answer is true.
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

void EmailForm::_revalidateShownMessages()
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
        !passwordStep || _passwordError.isEmpty() ? QString()
                                                  : message(FieldValidators::validatePassword(_passwordText, _mode)),
        !signupStep || _firstNameError.isEmpty() ? QString() : message(FieldValidators::validateName(_firstNameText)),
        !signupStep || _lastNameError.isEmpty() ? QString() : message(FieldValidators::validateName(_lastNameText)));
}

void EmailForm::_publishFieldMessages(const QString &emailError, const QString &passwordError,
                                      const QString &firstNameError, const QString &lastNameError)
{
    // The comparisons and stores all come before the first signal, so a slot on emailErrorChanged
    // that reads the other messages gets the new ones too.
    const bool emailChanged = emailError != _emailError;
    const bool passwordChanged = passwordError != _passwordError;
    const bool firstNameChanged = firstNameError != _firstNameError;
    const bool lastNameChanged = lastNameError != _lastNameError;
    _emailError = emailError;
    _passwordError = passwordError;
    _firstNameError = firstNameError;
    _lastNameError = lastNameError;
    if (emailChanged)
        Q_EMIT emailErrorChanged();
    if (passwordChanged)
        Q_EMIT passwordErrorChanged();
    if (firstNameChanged)
        Q_EMIT firstNameErrorChanged();
    if (lastNameChanged)
        Q_EMIT lastNameErrorChanged();
    if (emailChanged || passwordChanged || firstNameChanged || lastNameChanged)
        Q_EMIT validationChanged();
}

} // namespace tovana
