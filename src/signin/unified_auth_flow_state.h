#pragma once

#include "auth_mode.h"
#include "password_rules.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace tovana {

class AuthException;

// The state and actions of UnifiedAuthFlow.qml, the e-mail part of the
// sign-in screen: the e-mail step with its account lookup, the password step
// (sign-in), the sign-up step, the e-mail code confirmation and biometric
// unlock. The host owns the mode and the chosen address: the flow asks for a
// change through modeChange and reports a finished sign-in through success.
class UnifiedAuthFlowState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(tovana::AuthModeNs::AuthMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)
    // The host's address; empty while the host has none.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)

    Q_PROPERTY(QString emailText READ emailText WRITE setEmailText NOTIFY emailTextChanged)
    Q_PROPERTY(QString passwordText READ passwordText WRITE setPasswordText NOTIFY passwordTextChanged)
    Q_PROPERTY(QString firstNameText READ firstNameText WRITE setFirstNameText NOTIFY firstNameTextChanged)
    Q_PROPERTY(QString lastNameText READ lastNameText WRITE setLastNameText NOTIFY lastNameTextChanged)
    Q_PROPERTY(QString referralCode READ referralCode WRITE setReferralCode NOTIFY referralCodeChanged)

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(bool biometricAvailable READ biometricAvailable NOTIFY biometricAvailableChanged)

    Q_PROPERTY(bool hasMinLength READ hasMinLength NOTIFY passwordRulesChanged)
    Q_PROPERTY(bool hasUppercase READ hasUppercase NOTIFY passwordRulesChanged)
    Q_PROPERTY(bool hasLowercase READ hasLowercase NOTIFY passwordRulesChanged)
    Q_PROPERTY(bool hasNumber READ hasNumber NOTIFY passwordRulesChanged)
    Q_PROPERTY(bool hasSpecialChar READ hasSpecialChar NOTIFY passwordRulesChanged)
    Q_PROPERTY(bool showPasswordRules READ showPasswordRules NOTIFY showPasswordRulesChanged)

    Q_PROPERTY(bool showEmailSuggestions READ showEmailSuggestions NOTIFY showEmailSuggestionsChanged)
    Q_PROPERTY(QStringList emailSuggestions READ emailSuggestions CONSTANT)

    // The field messages of the last validation ("" when the field passed).
    Q_PROPERTY(QString emailError READ emailError NOTIFY validationChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validationChanged)
    Q_PROPERTY(QString firstNameError READ firstNameError NOTIFY validationChanged)
    Q_PROPERTY(QString lastNameError READ lastNameError NOTIFY validationChanged)

    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY modeChanged)
    Q_PROPERTY(QString stepCounter READ stepCounter NOTIFY modeChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY modeChanged)
    Q_PROPERTY(QString passwordHint READ passwordHint NOTIFY modeChanged)

public:
    static inline const QString kLogTag = QStringLiteral("[UnifiedAuthFlow]");

    explicit UnifiedAuthFlowState(QObject *parent = nullptr);
    ~UnifiedAuthFlowState() override;

    // The creation steps: the host's address into the field and the one
    // biometric availability check. QML runs them when the component is
    // complete; C++ owners call initialize() after setting mode and email.
    void classBegin() override { }
    void componentComplete() override { initialize(); }
    void initialize();

    [[nodiscard]] AuthMode mode() const { return _mode; }
    void setMode(AuthMode mode);
    [[nodiscard]] QString modeName() const { return authModeName(_mode); }
    [[nodiscard]] QString email() const { return _email; }
    void setEmail(const QString &email);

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

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] QString errorMessage() const { return _errorMessage.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return _errorMessage.has_value(); }
    [[nodiscard]] bool biometricAvailable() const { return _biometricAvailable; }

    [[nodiscard]] PasswordRules passwordRules() const { return _rules; }
    [[nodiscard]] bool hasMinLength() const { return _rules.hasMinLength; }
    [[nodiscard]] bool hasUppercase() const { return _rules.hasUppercase; }
    [[nodiscard]] bool hasLowercase() const { return _rules.hasLowercase; }
    [[nodiscard]] bool hasNumber() const { return _rules.hasNumber; }
    [[nodiscard]] bool hasSpecialChar() const { return _rules.hasSpecialChar; }
    [[nodiscard]] bool showPasswordRules() const { return _mode == AuthMode::signup && !_passwordText.isEmpty(); }

    [[nodiscard]] bool showEmailSuggestions() const { return _showEmailSuggestions; }
    [[nodiscard]] QStringList emailSuggestions() const;

    [[nodiscard]] QString emailError() const { return _emailError; }
    [[nodiscard]] QString passwordError() const { return _passwordError; }
    [[nodiscard]] QString firstNameError() const { return _firstNameError; }
    [[nodiscard]] QString lastNameError() const { return _lastNameError; }

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString stepCounter() const;
    [[nodiscard]] QString buttonText() const;
    [[nodiscard]] QString passwordHint() const;

    // The address the open code dialog serves.
    [[nodiscard]] QString verificationEmail() const { return _verificationEmail; }

    // The submit action of the button and of the fields' submit key.
    Q_INVOKABLE void submit();
    // The keyboard submit of the password field, which submits only on the password step.
    Q_INVOKABLE void passwordSubmitted();
    // The header's back arrow.
    Q_INVOKABLE void back();
    // "Change" in the read-only address row.
    Q_INVOKABLE void changeEmail();
    Q_INVOKABLE void applyEmailSuggestion(const QString &suggestion);
    Q_INVOKABLE void biometricLogin();
    Q_INVOKABLE void showForgotPasswordDialog();
    // The code dialog's actions.
    Q_INVOKABLE void verifyCode(const QString &code);
    Q_INVOKABLE void resendVerificationCode();

    // The coroutines behind the actions (tests await them).
    QCoro::Task<> _handleSubmit();
    QCoro::Task<> _handleEmailSubmit();
    QCoro::Task<> _handleEmailLookup(QString email);
    QCoro::Task<> _handleLogin();
    QCoro::Task<> _handleSignup();
    QCoro::Task<> _verifyCode(QString code);
    QCoro::Task<> _resendVerificationCode();
    QCoro::Task<> _handleBiometricLogin();
    QCoro::Task<> _checkBiometricAvailability();

    // Runs the form's validators for the current mode and publishes their
    // messages; answers whether every field passed.
    bool validateForm();

    [[nodiscard]] static QString _getAuthErrorMessage(const AuthException &error);

Q_SIGNALS:
    void modeChanged();
    void emailChanged();
    void emailTextChanged();
    void passwordTextChanged();
    void firstNameTextChanged();
    void lastNameTextChanged();
    void referralCodeChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void biometricAvailableChanged();
    void passwordRulesChanged();
    void showPasswordRulesChanged();
    void showEmailSuggestionsChanged();
    void validationChanged();

    // Asks the host for another mode; `email` is undefined when the host
    // should keep its address.
    void modeChange(tovana::AuthModeNs::AuthMode mode, const QVariant &email);
    // A finished sign-in; the host runs its post-sign-in checks.
    void success();
    // The e-mail text was replaced as a whole (a chip): the view puts the caret at its end.
    void emailTextReplaced();
    void verificationDialogRequested(const QString &email);
    void verificationDialogCloseRequested();
    // The code was turned down; the open dialog shows why and takes another.
    void verificationCodeRejected(const QString &message);
    void forgotPasswordDialogRequested(const QString &email);

private:
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);
    void _updatePasswordValidation();
    void _updateEmailDomainSuggestions();
    void _revalidateShownMessages();
    void _publishFieldMessages(const QString &emailError, const QString &passwordError, const QString &firstNameError,
                               const QString &lastNameError);
    void _handleAuthNextStep(const QString &nextStep);
    void _showVerificationDialog(const QString &email);
    void requestMode(AuthMode mode, std::optional<QString> email = std::nullopt);
    // The host's address, or the field's text when the host has none.
    [[nodiscard]] QString currentAddress() const;

    QCoro::Task<> postVerificationSteps(QString address, QString password, QString firstName, QString lastName,
                                        QString referralCode);
    QCoro::Task<> postSignupLogin(QString address, QString password, QString firstName, QString lastName);

    bool _initialized = false;
    AuthMode _mode = AuthMode::initial;
    QString _email;

    QString _emailText;
    QString _passwordText;
    QString _firstNameText;
    QString _lastNameText;
    QString _referralCode;

    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    bool _biometricAvailable = false;
    PasswordRules _rules;
    bool _showEmailSuggestions = false;

    QString _emailError;
    QString _passwordError;
    QString _firstNameError;
    QString _lastNameError;

    QString _verificationEmail;
};

} // namespace tovana
