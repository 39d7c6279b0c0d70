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

namespace tovana {

class AppServices;
class AuthFlowStatus;
class CodeVerification;
class EmailForm;
class SignInFlow;
class SignUpFlow;

// The state and actions of UnifiedAuthFlow.qml, the e-mail part of the
// sign-in screen. A façade over the flow's parts: the form (EmailForm), the
// sign-in side with the account lookup and biometric unlock (SignInFlow), the
// sign-up side (SignUpFlow), the e-mail code (CodeVerification) and the shared
// busy and error state (AuthFlowStatus). The host owns the mode and the
// chosen address: the flow asks for a change through modeChange and reports
// a finished sign-in through success.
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
    Q_PROPERTY(QString emailError READ emailError NOTIFY emailErrorChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)
    Q_PROPERTY(QString firstNameError READ firstNameError NOTIFY firstNameErrorChanged)
    Q_PROPERTY(QString lastNameError READ lastNameError NOTIFY lastNameErrorChanged)

    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY modeChanged)
    Q_PROPERTY(QString stepCounter READ stepCounter NOTIFY modeChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY modeChanged)
    Q_PROPERTY(QString passwordHint READ passwordHint NOTIFY modeChanged)

public:
    // The view's: QML builds it with the current composition root.
    explicit UnifiedAuthFlowState(QObject *parent = nullptr);
    // The parts take their services from services, which outlives the flow.
    explicit UnifiedAuthFlowState(AppServices &services, QObject *parent = nullptr);
    ~UnifiedAuthFlowState() override;

    // The creation steps: the host's address into the field and the one
    // biometric availability check. QML runs them when the component is
    // complete; C++ owners call initialize() after setting mode and email.
    void classBegin() override {}
    void componentComplete() override { initialize(); }
    void initialize();

    [[nodiscard]] AuthMode mode() const;
    void setMode(AuthMode mode);
    [[nodiscard]] QString modeName() const { return authModeName(mode()); }
    [[nodiscard]] QString email() const;
    void setEmail(const QString &email);

    [[nodiscard]] QString emailText() const;
    void setEmailText(const QString &text);
    [[nodiscard]] QString passwordText() const;
    void setPasswordText(const QString &text);
    [[nodiscard]] QString firstNameText() const;
    void setFirstNameText(const QString &text);
    [[nodiscard]] QString lastNameText() const;
    void setLastNameText(const QString &text);
    [[nodiscard]] QString referralCode() const;
    void setReferralCode(const QString &code);

    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] QString errorMessage() const;
    [[nodiscard]] bool hasError() const;
    [[nodiscard]] bool biometricAvailable() const;

    [[nodiscard]] PasswordRules passwordRules() const;
    [[nodiscard]] bool hasMinLength() const { return passwordRules().hasMinLength; }
    [[nodiscard]] bool hasUppercase() const { return passwordRules().hasUppercase; }
    [[nodiscard]] bool hasLowercase() const { return passwordRules().hasLowercase; }
    [[nodiscard]] bool hasNumber() const { return passwordRules().hasNumber; }
    [[nodiscard]] bool hasSpecialChar() const { return passwordRules().hasSpecialChar; }
    [[nodiscard]] bool showPasswordRules() const;

    [[nodiscard]] bool showEmailSuggestions() const;
    [[nodiscard]] QStringList emailSuggestions() const;

    [[nodiscard]] QString emailError() const;
    [[nodiscard]] QString passwordError() const;
    [[nodiscard]] QString firstNameError() const;
    [[nodiscard]] QString lastNameError() const;

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString stepCounter() const;
    [[nodiscard]] QString buttonText() const;
    [[nodiscard]] QString passwordHint() const;

    // The address the open code dialog serves.
    [[nodiscard]] QString verificationEmail() const;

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
    // The reset dialog changed the password: the old one typed here goes.
    Q_INVOKABLE void passwordWasReset();
    // The code dialog's actions.
    Q_INVOKABLE void verifyCode(const QString &code);
    Q_INVOKABLE void resendVerificationCode();

    // The coroutines behind the actions (tests await them).
    QCoro::Task<> _handleSubmit();
    QCoro::Task<> _verifyCode(QString code);
    QCoro::Task<> _resendVerificationCode();
    QCoro::Task<> _handleBiometricLogin();
    QCoro::Task<> _checkBiometricAvailability();

    // Runs the form's validators for the current mode and publishes their
    // messages; answers whether every field passed.
    bool validateForm();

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
    void emailErrorChanged();
    void passwordErrorChanged();
    void firstNameErrorChanged();
    void lastNameErrorChanged();
    // Any of the four field messages changed.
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
    EmailForm *_form;
    AuthFlowStatus *_status;
    CodeVerification *_verification;
    SignInFlow *_signIn;
    SignUpFlow *_signUp;
    bool _initialized = false;
};

} // namespace tovana
