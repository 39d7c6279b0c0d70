#pragma once

#include "auth_mode.h"
#include "password_rules.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace tovana {

// The e-mail flow's form: the step it shows (the host's mode), the host's
// chosen address, what the person typed, the password rules, the address
// chips and the field messages with the step's wording. Fields are judged on
// submit; a message already shown follows the value as it changes.
class EmailForm : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] AuthMode mode() const { return _mode; }
    void setMode(AuthMode mode);
    // The host's address; empty while the host has none.
    [[nodiscard]] QString email() const { return _email; }
    void setEmail(const QString &email);
    // The host's address, or the field's text when the host has none.
    [[nodiscard]] QString currentAddress() const { return _email.isEmpty() ? _emailText : _email; }

    [[nodiscard]] QString emailText() const { return _emailText; }
    void setEmailText(const QString &text);
    [[nodiscard]] QString passwordText() const { return _passwordText; }
    void setPasswordText(const QString &text);
    [[nodiscard]] QString firstNameText() const { return _firstNameText; }
    void setFirstNameText(const QString &text);
    [[nodiscard]] QString lastNameText() const { return _lastNameText; }
    void setLastNameText(const QString &text);
    [[nodiscard]] QString referralCode() const { return _referralCode; }
    void setReferralCode(const QString &code);

    [[nodiscard]] PasswordRules passwordRules() const { return _rules; }
    [[nodiscard]] bool showPasswordRules() const { return _mode == AuthMode::signup && !_passwordText.isEmpty(); }
    [[nodiscard]] bool showEmailSuggestions() const { return _showEmailSuggestions; }
    [[nodiscard]] static QStringList emailSuggestions();
    void applyEmailSuggestion(const QString &suggestion);

    [[nodiscard]] QString emailError() const { return _emailError; }
    [[nodiscard]] QString passwordError() const { return _passwordError; }
    [[nodiscard]] QString firstNameError() const { return _firstNameError; }
    [[nodiscard]] QString lastNameError() const { return _lastNameError; }

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString stepCounter() const;
    [[nodiscard]] QString buttonText() const;
    [[nodiscard]] QString passwordHint() const;

    // Runs the validators for the current step and publishes their messages;
    // answers whether every field passed.
    bool validate();

Q_SIGNALS:
    void modeChanged();
    void emailChanged();
    void emailTextChanged();
    void passwordTextChanged();
    void firstNameTextChanged();
    void lastNameTextChanged();
    void referralCodeChanged();
    void passwordRulesChanged();
    void showPasswordRulesChanged();
    void showEmailSuggestionsChanged();
    void emailErrorChanged();
    void passwordErrorChanged();
    void firstNameErrorChanged();
    void lastNameErrorChanged();
    // Any of the four field messages changed (once per submit or edit).
    void validationChanged();
    // The e-mail text was replaced as a whole (a chip).
    void emailTextReplaced();

private:
    void _updatePasswordValidation();
    void _updateEmailDomainSuggestions();
    void _revalidateShownMessages();
    void _publishFieldMessages(const QString &emailError, const QString &passwordError, const QString &firstNameError,
                               const QString &lastNameError);

    AuthMode _mode = AuthMode::initial;
    QString _email;
    QString _emailText;
    QString _passwordText;
    QString _firstNameText;
    QString _lastNameText;
    QString _referralCode;
    PasswordRules _rules;
    bool _showEmailSuggestions = false;
    QString _emailError;
    QString _passwordError;
    QString _firstNameError;
    QString _lastNameError;
};

} // namespace tovana
