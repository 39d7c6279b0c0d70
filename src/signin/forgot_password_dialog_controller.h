#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include "password_rules.h"
#include "resend_countdown.h"

namespace tovana {

class ClockTimer;

// Behind the password reset dialog: asks the identity service for a code as
// soon as it opens, collects the code and the new password twice, allows a
// new code after a 30-second countdown and confirms the reset. It does not
// sign anybody in; a successful reset closes the dialog (closeRequested).
class ForgotPasswordDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The view hands in the composition root (`services: AppServices`); built
    // in C++ without one, the controller takes the current root.
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QStringList digits READ digits NOTIFY digitsChanged)
    Q_PROPERTY(QString code READ code NOTIFY digitsChanged)
    Q_PROPERTY(bool codeComplete READ codeComplete NOTIFY digitsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool showRules READ showRules NOTIFY newPasswordChanged)
    Q_PROPERTY(bool hasMinLength READ hasMinLength NOTIFY newPasswordChanged)
    Q_PROPERTY(bool hasUppercase READ hasUppercase NOTIFY newPasswordChanged)
    Q_PROPERTY(bool hasLowercase READ hasLowercase NOTIFY newPasswordChanged)
    Q_PROPERTY(bool hasNumber READ hasNumber NOTIFY newPasswordChanged)
    Q_PROPERTY(bool hasSpecialChar READ hasSpecialChar NOTIFY newPasswordChanged)
    // [{text, met}] in display order.
    Q_PROPERTY(QVariantList rules READ rules NOTIFY newPasswordChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool canResend READ canResend NOTIFY resendStateChanged)
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY resendStateChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY resendStateChanged)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged)
public:
    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    static constexpr int kCodeLength = 6;
    static constexpr int kResendSeconds = 30;

    explicit ForgotPasswordDialogController(QObject *parent = nullptr);
    ~ForgotPasswordDialogController() override;

    [[nodiscard]] QString email() const { return _email; }
    void setEmail(const QString &email);
    [[nodiscard]] QStringList digits() const { return _digits; }
    [[nodiscard]] QString code() const { return _digits.join(QString()); }
    [[nodiscard]] bool codeComplete() const { return code().size() == kCodeLength; }
    [[nodiscard]] QString newPassword() const { return _newPassword; }
    void setNewPassword(const QString &password);
    [[nodiscard]] QString confirmPassword() const { return _confirmPassword; }
    void setConfirmPassword(const QString &password);
    [[nodiscard]] bool showRules() const { return !_newPassword.isEmpty(); }
    [[nodiscard]] bool hasMinLength() const { return _rules.hasMinLength; }
    [[nodiscard]] bool hasUppercase() const { return _rules.hasUppercase; }
    [[nodiscard]] bool hasLowercase() const { return _rules.hasLowercase; }
    [[nodiscard]] bool hasNumber() const { return _rules.hasNumber; }
    [[nodiscard]] bool hasSpecialChar() const { return _rules.hasSpecialChar; }
    [[nodiscard]] QVariantList rules() const;
    [[nodiscard]] bool isBusy() const { return _isBusy; }
    [[nodiscard]] bool canResend() const { return _countdown->canResend(); }
    [[nodiscard]] int resendCountdown() const { return _countdown->remaining(); }
    [[nodiscard]] QString resendLabel() const;
    [[nodiscard]] int focusIndex() const { return _focusIndex; }
    // False once the dialog has closed; late answers then show nothing.
    [[nodiscard]] bool isOpen() const { return _open; }

    // The dialog opened: empty input, then the code goes out.
    Q_INVOKABLE void start();
    // The dialog closed: the countdown stops and late answers show nothing.
    Q_INVOKABLE void stop();
    // The text of box `index` (0-based) became `text`.
    Q_INVOKABLE void setBoxText(int index, const QString &text);
    // Enter in box `index`: on to the first empty box, or to the new
    // password once all six digits are in.
    Q_INVOKABLE void submitBox(int index);
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void resend();
    // The close button; also usable while busy.
    Q_INVOKABLE void requestClose();

    // The awaitable forms of the actions above.
    QCoro::Task<> sendCode();
    QCoro::Task<> runResend();
    QCoro::Task<> runChangePassword();

Q_SIGNALS:
    void servicesChanged();
    void emailChanged();
    void digitsChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();
    void isBusyChanged();
    void resendStateChanged();
    void focusIndexChanged();
    void focusRequested(int index);
    void passwordFocusRequested();
    void closeRequested();
    // The password was changed (before the dialog closes).
    void passwordReset();

private:
    QPointer<AppServices> _services = &AppServices::current();
    void _setBusy(bool busy);
    void _close();
    void _focus(int index);
    void _track(const QString &event, QVariantMap properties = {});

    QString _email;
    QStringList _digits;
    QString _newPassword;
    QString _confirmPassword;
    PasswordRules _rules;
    bool _open = false;
    int _generation = 0;
    bool _isBusy = false;
    int _focusIndex = 0;
    ResendCountdown *_countdown = nullptr;
};

} // namespace tovana
